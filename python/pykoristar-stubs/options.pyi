"""
Options pricing and analysis functions
"""
from __future__ import annotations
import typing
__all__: list[str] = ['check_put_call_parity', 'hedge_ratio_binomial', 'loan_binomial', 'payoff_asian_call', 'payoff_binomial_call', 'payoff_call', 'payoff_put', 'price_binomial_one_period', 'price_risk_neutral_one_period', 'profit_call']
def check_put_call_parity(C: typing.SupportsFloat, P: typing.SupportsFloat, S: typing.SupportsFloat, K: typing.SupportsFloat, r: typing.SupportsFloat, tau: typing.SupportsFloat, D: typing.SupportsFloat = 0.0, q: typing.SupportsFloat = ..., tol: typing.SupportsFloat = 1e-08) -> bool:
    """
    Check if put-call parity relationship holds within tolerance
    """
def hedge_ratio_binomial(Cu: typing.SupportsFloat, Cd: typing.SupportsFloat, Su: typing.SupportsFloat, Sd: typing.SupportsFloat) -> float:
    """
    Calculate hedge ratio (delta) for binomial option model
    """
def loan_binomial(Cu: typing.SupportsFloat, Cd: typing.SupportsFloat, Su: typing.SupportsFloat, Sd: typing.SupportsFloat, r: typing.SupportsFloat) -> float:
    """
    Calculate loan amount needed for binomial replication strategy
    """
def payoff_asian_call(average_price: typing.SupportsFloat, K: typing.SupportsFloat) -> float:
    """
    Calculate the payoff of an Asian call option at expiration
    """
def payoff_binomial_call(Su: typing.SupportsFloat, Sd: typing.SupportsFloat, K: typing.SupportsFloat) -> tuple[float, float]:
    """
    Calculate call option payoffs in up and down states for binomial model
    """
def payoff_call(ST: typing.SupportsFloat, K: typing.SupportsFloat) -> float:
    """
    Calculate the payoff of a European call option at expiration
    """
def payoff_put(ST: typing.SupportsFloat, K: typing.SupportsFloat) -> float:
    """
    Calculate the payoff of a European put option at expiration
    """
def price_binomial_one_period(S0: typing.SupportsFloat, Delta: typing.SupportsFloat, B_hat: typing.SupportsFloat, r: typing.SupportsFloat, tau: typing.SupportsFloat = 1.0) -> float:
    """
    Price option using one-period binomial replication
    """
def price_risk_neutral_one_period(S0: typing.SupportsFloat, Su: typing.SupportsFloat, Sd: typing.SupportsFloat, Cu: typing.SupportsFloat, Cd: typing.SupportsFloat, r: typing.SupportsFloat, tau: typing.SupportsFloat = 1.0) -> float:
    """
    Price option using risk-neutral valuation in one-period binomial model
    """
def profit_call(ST: typing.SupportsFloat, K: typing.SupportsFloat, premium: typing.SupportsFloat, r: typing.SupportsFloat, tau: typing.SupportsFloat) -> float:
    """
    Calculate profit/loss from holding a call option to expiration
    """
