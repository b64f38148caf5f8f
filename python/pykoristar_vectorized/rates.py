"""Interest rate and discounting functions, element-wise over arrays."""

from pykoristar_vectorized._functions import define as _define

__all__ = _define(globals(), "rates")
del _define
