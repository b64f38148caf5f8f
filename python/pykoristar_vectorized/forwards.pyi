"""Forward contract pricing functions, element-wise over arrays."""

from collections.abc import Sequence
from typing import Any, Protocol

import numpy as np
from numpy.typing import ArrayLike, NDArray

class _Column(Protocol):
    """A table column: a Polars Series or expression, a PyArrow array or chunked array.

    (pandas Series are array-likes already.) A column argument gives a column of the same kind.
    """

    def is_null(self) -> Any: ...

__all__ = ['forward_price_no_div', 'forward_price_with_div', 'forward_price_cont_yield']

def forward_price_no_div(S: ArrayLike | _Column, r: ArrayLike | _Column, tau: ArrayLike | _Column, *, out: NDArray[Any] | None = None, where: ArrayLike | _Column = True) -> NDArray[np.float64]: ...
def forward_price_with_div(S: ArrayLike | _Column, D: ArrayLike | _Column, r: ArrayLike | _Column, tau: ArrayLike | _Column, *, out: NDArray[Any] | None = None, where: ArrayLike | _Column = True) -> NDArray[np.float64]: ...
def forward_price_cont_yield(S: ArrayLike | _Column, r: ArrayLike | _Column, q: ArrayLike | _Column, tau: ArrayLike | _Column, *, out: NDArray[Any] | None = None, where: ArrayLike | _Column = True) -> NDArray[np.float64]: ...
