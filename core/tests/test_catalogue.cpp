// The catalogue describes the core as it is: each row's parameter kinds and result are those of
// the function it names (checked at compile time), and the descriptions are complete.
#include <gtest/gtest.h>
#include <ks/catalogue.hpp>
#include <ks/koristar.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using ks::catalogue::Kind;
using ks::catalogue::Result;

// Maps a C++ parameter type to its catalogue kind. The static_assert depends on T, so it fires
// only for a function that has a parameter of some fourth type, and then stops the build.
template <typename T>
constexpr Kind kind_of() {
    if constexpr (std::is_same_v<T, double>) return Kind::value;
    else if constexpr (std::is_same_v<T, int>) return Kind::integer;
    else {
        static_assert(std::is_same_v<T, const std::vector<double>&>, "a parameter of no catalogue kind");
        return Kind::series;
    }
}

// Works like kind_of for return types: a function that returns anything but double, bool or a pair
// of doubles does not compile here.
template <typename R>
constexpr Result result_of() {
    if constexpr (std::is_same_v<R, double>) return Result::value;
    else if constexpr (std::is_same_v<R, bool>) return Result::boolean;
    else {
        static_assert(std::is_same_v<R, std::pair<double, double>>, "a result of no catalogue kind");
        return Result::pair;
    }
}

// R and A are deduced from the function pointer, so the real declaration is compared with the row.
// The result and the count are checked first, then the kinds in order.
template <typename R, typename... A>
constexpr bool describes(R (*)(A...), Result result, std::initializer_list<Kind> kinds) {
    // The trailing Kind::value keeps the array from being empty when the function takes no
    // parameters. It is never compared, because the counts must already agree.
    const Kind actual[] = {kind_of<A>()..., Kind::value};
    // The count has to be settled before the loop, which indexes actual by the row's kinds and
    // would run past its end if the row listed too many.
    if (result != result_of<R>() || kinds.size() != sizeof...(A)) return false;
    std::size_t i = 0;
    for (Kind kind : kinds) {
        if (kind != actual[i++]) return false;
    }
    return true;
}

// Each parameter macro drops the name and any default and leaves only the kind, so a row's
// trailing arguments become the initializer list that describes takes.
#define KS_VALUE(name) Kind::value
#define KS_VALUE_OR(name, default_) Kind::value
#define KS_INTEGER(name) Kind::integer
#define KS_SERIES(name) Kind::series
#define KS_FUNCTION(area, name, result, summary, formula, guard, ...)                       \
    static_assert(describes(&ks::area::name, Result::result, {__VA_ARGS__}),               \
                  "the catalogue's row of " #name " does not match its declaration in ks/" #area ".hpp");
#include <ks/catalogue.def>
#undef KS_VALUE
#undef KS_VALUE_OR
#undef KS_INTEGER
#undef KS_SERIES

TEST(Catalogue, EveryRowIsComplete) {
    std::set<std::string> names;
    std::set<std::string> areas;
    for (const auto& area : ks::catalogue::areas) areas.insert(area.name);
    for (const auto& function : ks::catalogue::functions) {
        SCOPED_TRACE(function.name);
        // The set is keyed by the name alone, so two areas may not share a function name either.
        EXPECT_TRUE(names.insert(function.name).second) << "listed twice";
        EXPECT_EQ(areas.count(function.area), 1u);
        EXPECT_GT(std::strlen(function.summary), 0u);
        EXPECT_GT(std::strlen(function.formula), 0u);
        EXPECT_EQ(function.guard.condition == nullptr, function.guard.refusal == nullptr);
        bool defaults = false;  // defaults trail: none may be followed by a parameter without one
        for (std::size_t i = 0; i < function.parameter_count; ++i) {
            // With defaults in the order no, yes, no, the third parameter fails: defaults was set
            // by the second.
            EXPECT_FALSE(defaults && !function.parameters[i].has_default) << function.parameters[i].name;
            defaults = defaults || function.parameters[i].has_default;
        }
    }
    EXPECT_EQ(names.size(), std::size(ks::catalogue::functions));
}

TEST(Catalogue, RefusalsAreTheCoresMessages) {
    try {
        ks::equity::ddm_gordon_growth(1.0, 0.05, 0.05);
        FAIL() << "no refusal";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), ks::refusals::growth_not_below_rate);
    }
    std::size_t not_given = 0;  // KS_NAN, a default meaning "not given", is a NaN; the others finite
    for (const auto& function : ks::catalogue::functions) {
        for (std::size_t i = 0; i < function.parameter_count; ++i) {
            const double value = function.parameters[i].default_value;
            not_given += function.parameters[i].has_default && std::isnan(value);
            // This reads default_value even where has_default is false, so such a parameter must
            // hold a NaN or a finite number too. An infinity fails in either case.
            EXPECT_TRUE(std::isnan(value) || std::isfinite(value)) << function.name;
        }
    }
    EXPECT_GT(not_given, 0u);
}

TEST(Catalogue, AnIntegerFitsTheCoresIntOrIsRefusedWithItsNameAndTheCoresWording) {
    using ks::catalogue::fits_integer;
    constexpr std::int64_t least = std::numeric_limits<int>::min(), greatest = std::numeric_limits<int>::max();
    EXPECT_TRUE(fits_integer(least) && fits_integer(greatest) && fits_integer(std::int64_t{0}));
    // Both limits are held as 64-bit values, so stepping one past them gives 2147483648 and
    // -2147483649 rather than overflowing int.
    EXPECT_FALSE(fits_integer(least - 1) || fits_integer(greatest + 1));
    EXPECT_TRUE(fits_integer(static_cast<double>(least)) && fits_integer(static_cast<double>(greatest)));
    EXPECT_TRUE(fits_integer(2147483647.5));  // in range: a whole-number rule is the binding's own
    EXPECT_FALSE(fits_integer(2147483648.0) || fits_integer(-2147483649.0) ||
                 fits_integer(std::numeric_limits<double>::quiet_NaN()) ||
                 fits_integer(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(std::string(ks::catalogue::integer_refusal("m").what()),
              std::string("m") + ks::refusals::int32_out_of_range);
}

}  // namespace
