// The parameters of a row of ks/catalogue.def as (kind, name) pairs, and KS_EACH(m, pairs...): m
// applied to each pair of a list of up to nine, comma-separated. For the sources that define a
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
