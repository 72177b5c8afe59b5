/*
 * Orders two names in one pass with an index into each: digit runs that meet are compared as whole
 * numbers, other bytes one by one, and the first difference decides. If one name runs out first,
 * it comes first.
 */
#include "platform/base/natural_compare.h"

#include <cstddef>

namespace q7n {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

int compareNumerically(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            // Values compare by their digits without leading zeros: a longer run is larger.
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // Comparing lengths, then digits, needs no conversion, so a run of any length cannot
            // overflow. "007" and "7" both shrink to "7" and tie, so different names can give 0.
            const std::size_t li = ei - si, lj = ej - sj;
            if (li != lj) return li < lj ? -1 : 1;
            if (const int c = a.substr(si, li).compare(b.substr(sj, lj)); c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

} // namespace q7n
