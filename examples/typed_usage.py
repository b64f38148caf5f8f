"""Typed use of pykoristar across its four areas; checked with `mypy --strict`."""

from pykoristar import equity, forwards, options, rates


def replication_price(spot: float, up: float, down: float, strike: float, rate: float) -> float:
    """The one-period call price by replication: hedge ratio and loan from the payoff pair."""
    call_up, call_down = options.payoff_binomial_call(up, down, strike)
    delta = options.hedge_ratio_binomial(call_up, call_down, up, down)
    loan = options.loan_binomial(call_up, call_down, up, down, rate)
    return options.price_binomial_one_period(spot, delta, loan, rate, tau=1.0)


def index_step(previous_level: float, caps_now: list[float], caps_prev: list[float]) -> float:
    return equity.index_cap_weighted(previous_level, caps_now, caps_prev)


def main() -> None:
    prices: tuple[float, ...] = (10.0, 20.0, 30.0)
    level: float = equity.index_price_weighted(prices, 3.0)
    value: float = equity.ddm_multi_period([1.0, 2.0, 3.0], ST=100.0, r=0.1)
    parity: bool = options.check_put_call_parity(3.0, 5.0, 100.0, 100.0, 0.0, 1.0, D=2.0)
    forward: float = forwards.forward_price_cont_yield(100.0, r=0.05, q=0.02, tau=1.0)
    amount: float = rates.compound_discrete(100.0, 0.05, 12, 2.0)
    continuous: float = rates.nominal_to_continuous(0.05, 12)
    print(level, value, parity, forward, amount, continuous)
    print(replication_price(100.0, 120.0, 90.0, 100.0, 0.05))
    print(index_step(100.0, [110.0, 220.0], [100.0, 200.0]))


if __name__ == "__main__":
    main()
