// 16.16 fixed point of the angled copies.
#include "platform/geometry/fixed_point.h"

#include <cmath>
#include <cstdint>

#include "platform/geometry/fixed_math_impl.h"

Fixed X2Fix(double x) {
    const double scaled = x * 65536.0;
    // Written as a negated test so that NaN, which fails every comparison, lands here and becomes
    // 0.
    if (!(scaled < double(INT32_MAX))) return std::isnan(scaled) ? 0 : Fixed(INT32_MAX);
    if (scaled <= double(INT32_MIN)) return Fixed(INT32_MIN);
    return Fixed(std::lround(scaled));
}

Fixed Long2Fix(long n) {
    // Checked before the conversion because fromInt shifts by 16 bits and would lose the high
    // ones.
    if (n > 32767) return Fixed(INT32_MAX);
    if (n < -32768) return Fixed(INT32_MIN);
    return q7n::fixed::fromInt(std::int32_t(n));
}

Fixed FixMul(Fixed a, Fixed b) {
    return q7n::fixed::mul(a, b);
}

long Fix2Long(Fixed x) {
    return q7n::fixed::round(x);
}
