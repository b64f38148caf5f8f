// Exact comparison of doubles for the tests: same bits, so the sign of zero counts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <typeinfo>

inline std::uint64_t bits(double value) {
    std::uint64_t out;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

#define EXPECT_SAME_BITS(actual, expected) EXPECT_EQ(bits(actual), bits(expected)) << (actual)

// The message of the std::invalid_argument that call() throws; fails the test
// when it throws anything else, even a class derived from std::invalid_argument.
template <class Call>
std::string invalid_argument_message(Call call) {
    try {
        call();
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(typeid(error), typeid(std::invalid_argument));
        return error.what();
    }
    ADD_FAILURE() << "no std::invalid_argument was thrown";
    return {};
}
