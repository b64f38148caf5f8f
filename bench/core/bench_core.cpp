// What each core function costs in C++, next to the libm calls it makes, and the cost per element
// of the series functions. Scalar arguments are volatile, read afresh on every iteration, so that
// no call is folded into a constant or hoisted out of the loop.
#include <benchmark/benchmark.h>
#include <ks/equity.hpp>
#include <ks/forwards.hpp>
#include <ks/options.hpp>
#include <ks/rates.hpp>

#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Arguments {
    volatile double a = 101.5, b = 0.05, c = 100.0, d = 1.25, e = 0.02, f = 2.0, g = 0.5, h = 0.01, i = 1e-8;
    volatile int m = 12;
};

// One benchmark per scalar function; `x` holds the arguments.
#define KS_SCALAR(name, call)                          \
    void name(benchmark::State& state) {               \
        Arguments x;                                   \
        for (auto _ : state) {                         \
            benchmark::DoNotOptimize(call);            \
        }                                              \
    }                                                  \
    BENCHMARK(name)

// The math library alone: the floor under the functions that call it.
KS_SCALAR(libm_exp, std::exp(x.b * x.d));
KS_SCALAR(libm_log, std::log(x.b / x.f + 1.0));
KS_SCALAR(libm_pow, std::pow(x.b / x.m + 1.0, x.m * x.d));

KS_SCALAR(market_cap, ks::equity::market_cap(x.a, x.c));
KS_SCALAR(ownership_fraction, ks::equity::ownership_fraction(x.a, x.c));
KS_SCALAR(return_simple, ks::equity::return_simple(x.a, x.c));
KS_SCALAR(profit_simple, ks::equity::profit_simple(x.c, x.a, x.b, x.d));
KS_SCALAR(profit_with_costs, ks::equity::profit_with_costs(x.c, x.a, x.b, x.d, x.f, x.c));
KS_SCALAR(ddm_single_period, ks::equity::ddm_single_period(x.f, x.a, x.b));
KS_SCALAR(cost_of_equity, ks::equity::cost_of_equity(x.f, x.a, x.c));
KS_SCALAR(ddm_gordon_growth, ks::equity::ddm_gordon_growth(x.f, x.b, x.h));
KS_SCALAR(payoff_call, ks::options::payoff_call(x.a, x.c));
KS_SCALAR(payoff_put, ks::options::payoff_put(x.a, x.c));
KS_SCALAR(payoff_asian_call, ks::options::payoff_asian_call(x.a, x.c));
KS_SCALAR(payoff_binomial_call, ks::options::payoff_binomial_call(x.a, x.g, x.c));
KS_SCALAR(hedge_ratio_binomial, ks::options::hedge_ratio_binomial(x.f, x.g, x.a, x.c));
KS_SCALAR(loan_binomial, ks::options::loan_binomial(x.f, x.g, x.a, x.c, x.b));
KS_SCALAR(price_binomial_one_period, ks::options::price_binomial_one_period(x.c, x.g, x.f, x.b, x.d));
KS_SCALAR(price_risk_neutral_one_period,
          ks::options::price_risk_neutral_one_period(x.c, x.a + 20.0, x.c - 10.0, x.f, x.g, x.b, x.d));
KS_SCALAR(check_put_call_parity,
          ks::options::check_put_call_parity(x.a, x.f, x.c, x.c, x.b, x.d, x.g, std::nan(""), x.i));
KS_SCALAR(check_put_call_parity_with_yield,
          ks::options::check_put_call_parity(x.a, x.f, x.c, x.c, x.b, x.d, x.g, x.e, x.i));
KS_SCALAR(profit_call, ks::options::profit_call(x.a, x.c, x.f, x.b, x.d));
KS_SCALAR(forward_price_no_div, ks::forwards::forward_price_no_div(x.c, x.b, x.d));
KS_SCALAR(forward_price_with_div, ks::forwards::forward_price_with_div(x.c, x.f, x.b, x.d));
KS_SCALAR(forward_price_cont_yield, ks::forwards::forward_price_cont_yield(x.c, x.b, x.e, x.d));
KS_SCALAR(compound_discrete, ks::rates::compound_discrete(x.c, x.b, x.m, x.d));
KS_SCALAR(compound_continuous, ks::rates::compound_continuous(x.c, x.b, x.d));
KS_SCALAR(roll_forward_cont, ks::rates::roll_forward_cont(x.c, x.b, x.d));
KS_SCALAR(roll_back_cont, ks::rates::roll_back_cont(x.c, x.b, x.d));
KS_SCALAR(nominal_to_continuous, ks::rates::nominal_to_continuous(x.b, x.f));
KS_SCALAR(continuous_to_nominal, ks::rates::continuous_to_nominal(x.b, x.f));

// Series functions, reported per element ("per_item" is the time for one element).
std::vector<double> relatives(std::size_t n) {
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = 1.0 + static_cast<double>(i % 7) * 1e-3;
    return values;
}

template <class Call>
void series(benchmark::State& state, Call call) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<double> now = relatives(n);
    const std::vector<double> prev(n, 1.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(now.data());
        benchmark::DoNotOptimize(call(now, prev));
    }
    state.counters["per_item"] = benchmark::Counter(static_cast<double>(n),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

#define KS_SERIES(name, call) \
    BENCHMARK_CAPTURE(series, name, [](const auto& now, const auto& prev) { return call; }) \
        ->Arg(10)->Arg(1000)->Arg(1000000)

KS_SERIES(index_price_weighted, (static_cast<void>(prev), ks::equity::index_price_weighted(now, 2.0)));
KS_SERIES(index_cap_weighted, ks::equity::index_cap_weighted(100.0, now, prev, 0.0));
KS_SERIES(index_value_line_geo, ks::equity::index_value_line_geo(100.0, now, prev));
KS_SERIES(index_value_line_arith, ks::equity::index_value_line_arith(100.0, now, prev));
KS_SERIES(ddm_multi_period, (static_cast<void>(prev), ks::equity::ddm_multi_period(now, 100.0, 0.05)));
KS_SERIES(ddm_infinite, (static_cast<void>(prev), ks::equity::ddm_infinite(now, 0.05)));

}  // namespace
