"""Koristar on arrays: every pykoristar function, element-wise over NumPy arrays."""

# Written by python/generate_fronts.py from the catalogue (make regenerate): do not edit.

from collections.abc import Callable
from types import MappingProxyType
from typing import Any, Literal, SupportsIndex

from pykoristar_vectorized import equity as equity
from pykoristar_vectorized import options as options
from pykoristar_vectorized import forwards as forwards
from pykoristar_vectorized import rates as rates

__all__ = ['equity', 'options', 'forwards', 'rates', 'get_num_threads', 'set_num_threads', 'get_include', 'get_library', 'sensitivities', 'Sensitivities', 'accepted']

def get_num_threads() -> int: ...
def set_num_threads(n: SupportsIndex) -> int: ...
def get_include() -> str: ...
def get_library() -> str: ...

class Sensitivities:
    __match_args__ = ('value', 'partials')
    value: Any
    partials: MappingProxyType[str, Any]
    def __init__(self, value: Any, partials: MappingProxyType[str, Any]) -> None: ...

def sensitivities(function: Callable[..., Any], /, *args: Any, out: Any = None, where: Any = True,
                  errors: Literal['raise', 'coerce'] = 'raise', **kwargs: Any) -> Sensitivities: ...
def accepted(function: Callable[..., Any], /, *args: Any, **kwargs: Any) -> Any: ...
