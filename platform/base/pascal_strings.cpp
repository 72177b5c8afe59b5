#include "platform/base/pascal_strings.h"

#include <cstring>

namespace q7n {

std::size_t utf8CutLength(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    // Step back over continuation bytes (10xxxxxx) to the lead byte of the character that
    // straddles the limit; cut before it when it does not fit whole.
    std::size_t cut = maxBytes;
    std::size_t lead = cut;
    while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80 && cut - lead < 3) --lead;
    const auto b = static_cast<unsigned char>(text[lead]);
    std::size_t len = 1;
    if ((b & 0xE0) == 0xC0) {
        len = 2;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
    }
    if (lead < cut && lead + len > cut) return lead;
    return cut;
}

std::size_t toPascal(std::string_view text, unsigned char* dst, std::size_t maxBytes) {
    if (!dst) return 0;
    if (maxBytes > 255) maxBytes = 255;
    const std::size_t n = utf8CutLength(text, maxBytes);
    if (n) std::memmove(dst + 1, text.data(), n);
    dst[0] = static_cast<unsigned char>(n);
    return n;
}

std::string fromPascal(const unsigned char* p) {
    return std::string(pascalView(p));
}

} // namespace q7n
