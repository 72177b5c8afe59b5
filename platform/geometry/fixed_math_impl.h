// 16.16 fixed-point arithmetic as the toolbox's mathematics utilities computed it, for the few
// geometry routines whose results depend on that rounding.
#pragma once

#include <cstdint>

#include "platform/base/mac_types.h"

namespace q7n::fixed {

inline Fixed fromInt(std::int32_t n) {
    return Fixed(std::uint32_t(n) << 16);
}

// a / b; division by zero saturates toward the sign of a.
inline Fixed div(Fixed a, Fixed b) {
    if (b == 0) return a < 0 ? Fixed(INT32_MIN) : Fixed(INT32_MAX);
    std::int64_t q = (std::int64_t(a) * 65536) / b;
    if (q > INT32_MAX) return INT32_MAX;
    if (q < INT32_MIN) return INT32_MIN;
    return Fixed(q);
}

// a * b, rounded to the nearest 1/65536.
inline Fixed mul(Fixed a, Fixed b) {
    std::int64_t p = std::int64_t(a) * b + 0x8000;
    p >>= 16;
    if (p > INT32_MAX) return INT32_MAX;
    if (p < INT32_MIN) return INT32_MIN;
    return Fixed(p);
}

// The nearest integer, halves rounded up.
inline std::int32_t round(Fixed x) {
    return std::int32_t((std::int64_t(x) + 0x8000) >> 16);
}

// numer / denom of two integers.
inline Fixed ratio(std::int32_t numer, std::int32_t denom) {
    if (denom == 0) return numer < 0 ? Fixed(INT32_MIN) : Fixed(INT32_MAX);
    std::int64_t q = std::int64_t(numer) * 65536 / denom;
    if (q > INT32_MAX) return INT32_MAX;
    if (q < INT32_MIN) return INT32_MIN;
    return Fixed(q);
}

} // namespace q7n::fixed
