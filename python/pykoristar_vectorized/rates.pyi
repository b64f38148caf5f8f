"""Interest rate and discounting functions, element-wise over arrays."""

from collections.abc import Sequence
from typing import Any, Protocol

import numpy as np
from numpy.typing import ArrayLike, NDArray

class _Column(Protocol):
    """A table column: a Polars Series or expression, a PyArrow array or chunked array.

    (pandas Series are array-likes already.) A column argument gives a column of the same kind.
    """

    def is_null(self) -> Any: ...

__all__ = ['compound_discrete', 'compound_continuous', 'roll_forward_cont', 'roll_back_cont', 'nominal_to_continuous', 'continuous_to_nominal']

def compound_discrete(p0: ArrayLike | _Column, r: ArrayLike | _Column, m: int | np.integer[Any] | NDArray[np.integer[Any]] | Sequence[int] | _Column, years: ArrayLike | _Column, *, out: NDArray[Any] | None = None, where: ArrayLike | _Column = True) -> NDArray[np.float64]: ...
def compound_continuous(p0: ArrayLike | _Column, r: ArrayLike | _Column, t: ArrayLike | _Column, *, out: NDArray[Any] | None = None, where: ArrayLike | _Column = True) -> NDArray[np.float64]: ...
def roll_forward_cont(P_t: ArrayLike | _Column, r: ArrayLike | _Column, tau: ArrayLike | _Column, *, out: NDArray[Any] | None = None, where: ArrayLike | _Column = True) -> NDArray[np.float64]: ...
def roll_back_cont(P_t: ArrayLike | _Column, r: ArrayLike | _Column, tau: ArrayLike | _Column, *, out: NDArray[Any] | None = None, where: ArrayLike | _Column = True) -> NDArray[np.float64]: ...
def nominal_to_continuous(R: ArrayLike | _Column, m: ArrayLike | _Column, *, out: NDArray[Any] | None = None, where: ArrayLike | _Column = True) -> NDArray[np.float64]: ...
def continuous_to_nominal(r: ArrayLike | _Column, m: ArrayLike | _Column, *, out: NDArray[Any] | None = None, where: ArrayLike | _Column = True) -> NDArray[np.float64]: ...
