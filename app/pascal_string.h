// A Pascal string made from a C string, for the alert calls of the shell.
#pragma once

#include <cstddef>
#include <cstring>

namespace q7n::app {

// The text's first 255 bytes, length first.
struct PascalString {
    explicit PascalString(const char* text = "") {
        std::size_t n = text ? std::strlen(text) : 0;
        if (n > 255) n = 255;
        bytes[0] = static_cast<unsigned char>(n);
        if (n) std::memcpy(bytes + 1, text, n);
    }
    const unsigned char* p() const { return bytes; }
    unsigned char bytes[256] = {};
};

} // namespace q7n::app
