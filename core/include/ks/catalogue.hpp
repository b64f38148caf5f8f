// The catalogue as C++ data: what each core function is called, takes and gives, for
// bindings and tools that describe the functions (they call them through the function
// pointers of their own expansion of ks/catalogue.def). Nothing here computes a formula.
#pragma once

#include "ks/refusals.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>

namespace ks::catalogue {

enum class Kind { value, integer, series };
enum class Result { value, pair, boolean };

// An integer parameter is the core's int. A binding whose integers are wider (NumPy's int64, a
// SQL engine's whole doubles) narrows them with these: outside the int, a value is refused with
// the parameter's name and the core's wording, as every front refuses it.
inline bool fits_integer(std::int64_t value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}
inline bool fits_integer(double value) {  // NaN does not fit
    return value >= static_cast<double>(std::numeric_limits<int>::min()) &&
           value < static_cast<double>(std::numeric_limits<int>::max()) + 1.0;
}
inline std::invalid_argument integer_refusal(const char* parameter) {
    return std::invalid_argument(std::string(parameter) + refusals::int32_out_of_range);
}

struct Parameter {
    const char* name;
    Kind kind;
    bool has_default;
    double default_value;
};

// What makes the function refuse its arguments: nullptrs for a function that never does.
// `per_element` is false for the series that must pair up, which no element mask can avoid.
struct Guard {
    const char* condition;
    const char* refusal;
    bool per_element;
};

struct Function {
    const char* area;
    const char* name;
    Result result;
    const char* summary;
    const char* formula;
    Guard guard;
    const Parameter* parameters;
    std::size_t parameter_count;
};

struct Area {
    const char* name;
    const char* description;
};

#define KS_VALUE(name) Parameter{#name, Kind::value, false, 0.0}
#define KS_VALUE_OR(name, default_) Parameter{#name, Kind::value, true, default_}
#define KS_INTEGER(name) Parameter{#name, Kind::integer, false, 0.0}
#define KS_SERIES(name) Parameter{#name, Kind::series, false, 0.0}
#define KS_NAN std::numeric_limits<double>::quiet_NaN()
#define KS_UNGUARDED Guard{nullptr, nullptr, false}
#define KS_GUARD(condition, refusal) Guard{condition, refusals::refusal, true}
#define KS_LENGTHS_GUARD(condition, refusal) Guard{condition, refusals::refusal, false}

namespace parameters {
#define KS_FUNCTION(area, name, result, summary, formula, guard, ...) \
    inline constexpr Parameter name[] = {__VA_ARGS__};
#include "ks/catalogue.def"
}  // namespace parameters

inline constexpr Area areas[] = {
#define KS_AREA(area, description) Area{#area, description},
#include "ks/catalogue.def"
};

inline constexpr Function functions[] = {
#define KS_FUNCTION(area, name, result, summary, formula, guard, ...) \
    Function{#area, #name, Result::result, summary, formula, guard, parameters::name, std::size(parameters::name)},
#include "ks/catalogue.def"
};

#undef KS_VALUE
#undef KS_VALUE_OR
#undef KS_INTEGER
#undef KS_SERIES
#undef KS_NAN
#undef KS_UNGUARDED
#undef KS_GUARD
#undef KS_LENGTHS_GUARD

}  // namespace ks::catalogue
