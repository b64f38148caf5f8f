"""
Equity analysis functions
"""
from __future__ import annotations
import collections.abc
import typing
__all__: list[str] = ['cost_of_equity', 'ddm_gordon_growth', 'ddm_infinite', 'ddm_multi_period', 'ddm_single_period', 'index_cap_weighted', 'index_price_weighted', 'index_value_line_arith', 'index_value_line_geo', 'market_cap', 'ownership_fraction', 'profit_simple', 'profit_with_costs', 'return_simple']
def cost_of_equity(D1: typing.SupportsFloat, S1: typing.SupportsFloat, S0: typing.SupportsFloat) -> float:
    """
    Calculate cost of equity using dividend growth model
    """
def ddm_gordon_growth(D1: typing.SupportsFloat, r: typing.SupportsFloat, g: typing.SupportsFloat) -> float:
    """
    Gordon growth model for dividend discount valuation
    """
def ddm_infinite(dividends: collections.abc.Sequence[typing.SupportsFloat], r: typing.SupportsFloat) -> float:
    """
    Infinite-period dividend discount model (perpetuity)
    """
def ddm_multi_period(dividends: collections.abc.Sequence[typing.SupportsFloat], ST: typing.SupportsFloat, r: typing.SupportsFloat) -> float:
    """
    Multi-period dividend discount model with terminal value
    """
def ddm_single_period(D1: typing.SupportsFloat, S1: typing.SupportsFloat, r: typing.SupportsFloat) -> float:
    """
    Single-period dividend discount model
    """
def index_cap_weighted(prev_index: typing.SupportsFloat, caps_now: collections.abc.Sequence[typing.SupportsFloat], caps_prev: collections.abc.Sequence[typing.SupportsFloat], J: typing.SupportsFloat = 0.0) -> float:
    """
    Calculate capitalization-weighted index value
    """
def index_price_weighted(prices: collections.abc.Sequence[typing.SupportsFloat], D: typing.SupportsFloat) -> float:
    """
    Calculate price-weighted index value
    """
def index_value_line_arith(prev_index: typing.SupportsFloat, prices_now: collections.abc.Sequence[typing.SupportsFloat], prices_prev: collections.abc.Sequence[typing.SupportsFloat]) -> float:
    """
    Calculate Value Line arithmetic index
    """
def index_value_line_geo(prev_index: typing.SupportsFloat, prices_now: collections.abc.Sequence[typing.SupportsFloat], prices_prev: collections.abc.Sequence[typing.SupportsFloat]) -> float:
    """
    Calculate Value Line geometric index
    """
def market_cap(shares_outstanding: typing.SupportsFloat, price: typing.SupportsFloat) -> float:
    """
    Calculate the market capitalization of a company
    """
def ownership_fraction(shares_owned: typing.SupportsFloat, shares_outstanding: typing.SupportsFloat) -> float:
    """
    Calculate the ownership fraction for a given number of shares
    """
def profit_simple(S0: typing.SupportsFloat, ST: typing.SupportsFloat, r: typing.SupportsFloat, tau: typing.SupportsFloat) -> float:
    """
    Calculate simple profit from holding a stock position
    """
def profit_with_costs(S0: typing.SupportsFloat, ST: typing.SupportsFloat, r: typing.SupportsFloat, tau: typing.SupportsFloat, D_tau: typing.SupportsFloat, C0: typing.SupportsFloat) -> float:
    """
    Calculate profit from holding a stock position with transaction costs and dividends
    """
def return_simple(Pt: typing.SupportsFloat, Pt_prev: typing.SupportsFloat) -> float:
    """
    How much did this stock gain/lose relative to its previous price?
    """
