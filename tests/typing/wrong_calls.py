# Calls that a type checker must reject: each line names the error it expects.
from pykoristar import equity, options, rates

rates.compound_discrete(100.0, 0.05, "12", 1.0)  # arg-type
rates.compound_discrete(100.0, 0.05, 12.0, 1.0)  # arg-type
equity.market_cap(1.0)  # call-arg
up, down, extra = options.payoff_binomial_call(120.0, 90.0, 100.0)  # misc
verdict: str = options.check_put_call_parity(1.0, 1.0, 1.0, 1.0, 0.0, 1.0)  # assignment
equity.index_price_weighted("123", 1.0)  # arg-type
