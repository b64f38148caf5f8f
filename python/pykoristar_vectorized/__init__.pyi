"""Koristar on arrays: every pykoristar function, element-wise over NumPy arrays."""

from pykoristar_vectorized import equity as equity
from pykoristar_vectorized import options as options
from pykoristar_vectorized import forwards as forwards
from pykoristar_vectorized import rates as rates

__all__ = ['equity', 'options', 'forwards', 'rates']
