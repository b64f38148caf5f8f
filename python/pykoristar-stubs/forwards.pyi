"""
Forward contract pricing functions
"""
from __future__ import annotations
import typing
__all__: list[str] = ['forward_price_cont_yield', 'forward_price_no_div', 'forward_price_with_div']
def forward_price_cont_yield(S: typing.SupportsFloat, r: typing.SupportsFloat, q: typing.SupportsFloat, tau: typing.SupportsFloat) -> float:
    """
    Calculate forward price for an asset with continuous dividend yield
    """
def forward_price_no_div(S: typing.SupportsFloat, r: typing.SupportsFloat, tau: typing.SupportsFloat) -> float:
    """
    Calculate forward price for an asset with no dividends
    """
def forward_price_with_div(S: typing.SupportsFloat, D: typing.SupportsFloat, r: typing.SupportsFloat, tau: typing.SupportsFloat) -> float:
    """
    Calculate forward price for an asset with known discrete dividend
    """
