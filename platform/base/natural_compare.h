// Names compared as people read them: each run of digits by its number ("A2" before "A10").
#pragma once

#include <string_view>

namespace q7n {

// Byte by byte (case-sensitive), but a run of digits against a run of digits compares by its
// value (leading zeros ignored). Negative, zero or positive as a is before, equal to or after b.
int compareNumerically(std::string_view a, std::string_view b);

} // namespace q7n
