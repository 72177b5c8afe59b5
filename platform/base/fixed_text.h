// Texts in fixed character fields of stored records: terminated within the field when they are
// shorter, filling it when they are not (a record read from a file may lack the terminator).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace q7n {

// Copies text into a field of size bytes, cut to at most max characters and always terminated;
// the rest of the field is zeroed, so no earlier text shows through in the stored bytes.
inline void putFieldText(char* field, std::size_t size, std::string_view text,
                         std::size_t max = ~std::size_t(0)) {
    if (size == 0) return;
    const std::size_t n = std::min({text.size(), max, size - 1});
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), n);
}
template <std::size_t N> void putFieldText(char (&field)[N], std::string_view text, std::size_t max = N - 1) {
    putFieldText(field, N, text, max);
}

// The text of a field: up to its terminator, or the whole field without one.
template <std::size_t N> std::string_view fieldText(const char (&field)[N]) {
    return {field, strnlen(field, N)};
}

} // namespace q7n
