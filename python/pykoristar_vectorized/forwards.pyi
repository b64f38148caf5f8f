"""Forward contract pricing functions, element-wise over arrays."""

from collections.abc import Sequence
from typing import Any

import numpy as np
from numpy.typing import ArrayLike, NDArray

__all__ = ['forward_price_no_div', 'forward_price_with_div', 'forward_price_cont_yield']

def forward_price_no_div(S: ArrayLike, r: ArrayLike, tau: ArrayLike, *, out: NDArray[Any] | None = None, where: ArrayLike = True) -> NDArray[np.float64]: ...
def forward_price_with_div(S: ArrayLike, D: ArrayLike, r: ArrayLike, tau: ArrayLike, *, out: NDArray[Any] | None = None, where: ArrayLike = True) -> NDArray[np.float64]: ...
def forward_price_cont_yield(S: ArrayLike, r: ArrayLike, q: ArrayLike, tau: ArrayLike, *, out: NDArray[Any] | None = None, where: ArrayLike = True) -> NDArray[np.float64]: ...
