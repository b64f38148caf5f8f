// The messages of the core's refusals: every std::invalid_argument the formulas throw
// carries one of these. Bindings that report a refusal themselves (an integer too wide
// for the core's int, say) take their text from here too, so each message lives once.
#pragma once

namespace ks::refusals {

inline constexpr char shares_outstanding_not_positive[] = "shares_outstanding must be > 0";
inline constexpr char previous_price_zero[] = "Previous price must be nonzero";
inline constexpr char series_lengths_differ[] = "prices_now and prices_prev must have the same length";
inline constexpr char S0_zero[] = "S0 must be nonzero";
inline constexpr char growth_not_below_rate[] = "g must be less than r";

// Not thrown by the core, whose counts are C++ ints: a binding whose integers are wider
// refuses those outside 32 bits with the parameter's name followed by this text.
inline constexpr char int32_out_of_range[] = " must fit in a 32-bit signed int";
// Not thrown by the core either: a binding that receives an integer parameter as a double (a SQL
// engine's) refuses one with a fraction with the parameter's name followed by this text.
inline constexpr char integer_not_whole[] = " must be a whole number";

}  // namespace ks::refusals
