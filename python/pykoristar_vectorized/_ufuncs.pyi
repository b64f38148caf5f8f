"""The ufuncs behind pykoristar_vectorized; use the functions of its submodules."""

from typing import Any

import numpy as np

# (area, name, parameters, summary, formula, valid, refusal, ufunc), in registration order
functions: tuple[tuple[str, str, str, str, str, str | None, str | None, np.ufunc], ...]
market_cap: np.ufunc
ownership_fraction: np.ufunc
return_simple: np.ufunc
index_price_weighted: np.ufunc
index_cap_weighted: np.ufunc
index_value_line_geo: np.ufunc
index_value_line_arith: np.ufunc
profit_simple: np.ufunc
profit_with_costs: np.ufunc
ddm_single_period: np.ufunc
ddm_multi_period: np.ufunc
ddm_infinite: np.ufunc
cost_of_equity: np.ufunc
ddm_gordon_growth: np.ufunc
payoff_call: np.ufunc
payoff_put: np.ufunc
payoff_asian_call: np.ufunc
payoff_binomial_call: np.ufunc
hedge_ratio_binomial: np.ufunc
loan_binomial: np.ufunc
price_binomial_one_period: np.ufunc
price_risk_neutral_one_period: np.ufunc
check_put_call_parity: np.ufunc
profit_call: np.ufunc
forward_price_no_div: np.ufunc
forward_price_with_div: np.ufunc
forward_price_cont_yield: np.ufunc
compound_discrete: np.ufunc
compound_continuous: np.ufunc
roll_forward_cont: np.ufunc
roll_back_cont: np.ufunc
nominal_to_continuous: np.ufunc
continuous_to_nominal: np.ufunc
def get_num_threads() -> int: ...
def set_num_threads(threads: int) -> int: ...
def set_serial(serial: bool) -> bool: ...
def call_plain(ufunc: np.ufunc, /, *inputs: object) -> Any: ...
