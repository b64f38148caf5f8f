// What each core function costs in C++, next to the libm calls it makes, and the cost per element
// of the series functions. One benchmark per row of the catalogue, made from the row: a function
// with a series parameter is timed per element at three lengths, any other per call, each on
// typical figures chosen by its parameters' names. Scalar arguments are volatile, read afresh on
// every iteration, so that no call is folded into a constant or hoisted out of the loop.
#include <benchmark/benchmark.h>
#include <ks/catalogue.hpp>
#include <ks/koristar.hpp>

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t value_positions = 12;

struct Arguments {
    volatile double values[value_positions] = {101.5, 0.05, 0.02, 1.25, 2.0, 100.0, 0.5, 1e-8};  // the extras'
    volatile int m = 12;
};

// A parameter's figure, by what the list's names say it is: its default if it has one, a rate,
// a time in years, a count of periods; any other parameter is an amount, taken in turn from
// `amounts`. The figures meet every guard (a divisor is never zero, a growth g is below r).
double typical(const ks::catalogue::Parameter& parameter, std::size_t& amount) {
    constexpr double amounts[] = {101.5, 100.0, 2.0, 0.5, 120.0, 80.0};
    const std::string_view name = parameter.name;
    if (parameter.has_default) return parameter.default_value;
    if (name == "r" || name == "R") return 0.05;
    if (name == "q" || name == "g") return 0.02;
    if (name == "tau" || name == "t" || name == "years") return 1.25;
    if (name == "m") return 12.0;
    return amounts[amount++ % std::size(amounts)];
}

std::vector<double> relatives(std::size_t n) {
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = 1.0 + static_cast<double>(i % 7) * 1e-3;
    return values;
}

template <typename T>
constexpr bool is_series = std::is_same_v<std::decay_t<T>, std::vector<double>>;

template <typename Function, Function function>
struct Timed;

template <typename R, typename... A, R (*function)(A...)>
struct Timed<R (*)(A...), function> {
    static constexpr bool series = (is_series<A> || ...);

    // The argument at position I: its double, the count, or a series (the first one the
    // relatives, any later one ones, as a previous period).
    template <std::size_t I, typename T>
    static decltype(auto) argument(Arguments& x, const std::vector<double>& now, const std::vector<double>& prev) {
        if constexpr (is_series<T>) {
            constexpr std::size_t series_before = [] {
                constexpr bool flags[] = {is_series<A>...};
                std::size_t count = 0;
                for (std::size_t i = 0; i < I; ++i) count += flags[i] ? 1 : 0;
                return count;
            }();
            return series_before == 0 ? now : prev;
        } else if constexpr (std::is_same_v<T, int>) {
            return static_cast<int>(x.m);
        } else {
            return static_cast<double>(x.values[I]);
        }
    }

    template <std::size_t... I>
    static R call(Arguments& x, const std::vector<double>& now, const std::vector<double>& prev,
                  std::index_sequence<I...>) {
        return function(argument<I, A>(x, now, prev)...);
    }

    static void run(benchmark::State& state, const ks::catalogue::Parameter* parameters) {
        static_assert(sizeof...(A) <= value_positions, "a row with more parameters than Arguments holds");
        Arguments x;
        std::size_t amount = 0;
        for (std::size_t i = 0; i < sizeof...(A); ++i) x.values[i] = typical(parameters[i], amount);
        const auto n = series ? static_cast<std::size_t>(state.range(0)) : 0;
        const std::vector<double> now = relatives(n);
        const std::vector<double> prev(n, 1.0);
        for (auto _ : state) {
            benchmark::DoNotOptimize(now.data());
            benchmark::DoNotOptimize(call(x, now, prev, std::index_sequence_for<A...>{}));
        }
        if constexpr (series) {  // "per_item" is the time for one element
            state.counters["per_item"] = benchmark::Counter(
                static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        }
    }
};

// Beside the rows: the math library alone (the floor under the functions that call it), and the
// parity check's other path, with a yield (the row takes the defaults: no yield).
#define KS_EXTRA(name, call)                  \
    void name(benchmark::State& state) {      \
        Arguments x;                          \
        for (auto _ : state) {                \
            benchmark::DoNotOptimize(call);   \
        }                                     \
    }                                         \
    BENCHMARK(name)

KS_EXTRA(libm_exp, std::exp(x.values[1] * x.values[3]));
KS_EXTRA(libm_log, std::log(x.values[1] / x.values[4] + 1.0));
KS_EXTRA(libm_pow, std::pow(x.values[1] / x.m + 1.0, x.m * x.values[3]));
KS_EXTRA(check_put_call_parity_with_yield,
         ks::options::check_put_call_parity(x.values[0], x.values[4], x.values[5], x.values[5], x.values[1],
                                            x.values[3], x.values[6], x.values[2], x.values[7]));

template <typename Function, Function function>
void add(const char* name, const ks::catalogue::Parameter* parameters) {
    using T = Timed<Function, function>;
    if constexpr (T::series) {
        benchmark::RegisterBenchmark((std::string("series/") + name).c_str(), T::run, parameters)
            ->Arg(10)->Arg(1000)->Arg(1000000);
    } else {
        benchmark::RegisterBenchmark(name, T::run, parameters);
    }
}

// Every row: a scalar one under its name, a series one as series/<name>/<length>.
[[maybe_unused]] const bool registered = [] {
#define KS_FUNCTION(area, name, ...) \
    add<decltype(&ks::area::name), &ks::area::name>(#name, ks::catalogue::parameters::name);
#include <ks/catalogue.def>
    return true;
}();

}  // namespace
