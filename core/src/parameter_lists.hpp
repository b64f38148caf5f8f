// The parameters of a row of ks/catalogue.def as (kind, name) pairs, KS_EACH(m, pairs...): m
// applied to each pair of a list of up to nine, comma-separated, and KS_ANY(m, pairs...): 1 where
// m gives 1 for any pair (each m gives 0 or 1), else 0. For the sources that define a
// function per row (the C entry points, the sensitivities); include it after ks/catalogue.hpp,
// which spells the parameters its own way.
#pragma once

#define KS_VALUE(name) (value, name)
#define KS_VALUE_OR(name, default_) (value, name)
#define KS_INTEGER(name) (integer, name)
#define KS_SERIES(name) (series, name)

#define KS_EXPAND(x) x
#define KS_CONCAT(a, b) KS_CONCAT_(a, b)
#define KS_CONCAT_(a, b) a##b
#define KS_COUNT(...) KS_EXPAND(KS_COUNT_(__VA_ARGS__, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0))
#define KS_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, count, ...) count
#define KS_EACH_1(m, x) m x
#define KS_EACH_2(m, x, ...) m x, KS_EXPAND(KS_EACH_1(m, __VA_ARGS__))
#define KS_EACH_3(m, x, ...) m x, KS_EXPAND(KS_EACH_2(m, __VA_ARGS__))
#define KS_EACH_4(m, x, ...) m x, KS_EXPAND(KS_EACH_3(m, __VA_ARGS__))
#define KS_EACH_5(m, x, ...) m x, KS_EXPAND(KS_EACH_4(m, __VA_ARGS__))
#define KS_EACH_6(m, x, ...) m x, KS_EXPAND(KS_EACH_5(m, __VA_ARGS__))
#define KS_EACH_7(m, x, ...) m x, KS_EXPAND(KS_EACH_6(m, __VA_ARGS__))
#define KS_EACH_8(m, x, ...) m x, KS_EXPAND(KS_EACH_7(m, __VA_ARGS__))
#define KS_EACH_9(m, x, ...) m x, KS_EXPAND(KS_EACH_8(m, __VA_ARGS__))
#define KS_EACH(m, ...) KS_EXPAND(KS_CONCAT(KS_EACH_, KS_COUNT(__VA_ARGS__))(m, __VA_ARGS__))

// KS_OR pastes with a macro of its own, not KS_CONCAT: a KS_ANY_n expands as the rescan of the
// KS_CONCAT that named it reads on, where whether a nested KS_CONCAT expands is left to the
// preprocessor.
#define KS_OR(a, b) KS_OR_(a, b)
#define KS_OR_(a, b) KS_OR_##a##b
#define KS_OR_00 0
#define KS_OR_01 1
#define KS_OR_10 1
#define KS_OR_11 1
#define KS_ANY_1(m, x) m x
#define KS_ANY_2(m, x, ...) KS_OR(m x, KS_EXPAND(KS_ANY_1(m, __VA_ARGS__)))
#define KS_ANY_3(m, x, ...) KS_OR(m x, KS_EXPAND(KS_ANY_2(m, __VA_ARGS__)))
#define KS_ANY_4(m, x, ...) KS_OR(m x, KS_EXPAND(KS_ANY_3(m, __VA_ARGS__)))
#define KS_ANY_5(m, x, ...) KS_OR(m x, KS_EXPAND(KS_ANY_4(m, __VA_ARGS__)))
#define KS_ANY_6(m, x, ...) KS_OR(m x, KS_EXPAND(KS_ANY_5(m, __VA_ARGS__)))
#define KS_ANY_7(m, x, ...) KS_OR(m x, KS_EXPAND(KS_ANY_6(m, __VA_ARGS__)))
#define KS_ANY_8(m, x, ...) KS_OR(m x, KS_EXPAND(KS_ANY_7(m, __VA_ARGS__)))
#define KS_ANY_9(m, x, ...) KS_OR(m x, KS_EXPAND(KS_ANY_8(m, __VA_ARGS__)))
#define KS_ANY(m, ...) KS_EXPAND(KS_CONCAT(KS_ANY_, KS_COUNT(__VA_ARGS__))(m, __VA_ARGS__))
