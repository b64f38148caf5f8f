"""Options pricing and analysis functions, element-wise over arrays."""

from pykoristar_vectorized._functions import define

__all__ = define(globals(), "options")
