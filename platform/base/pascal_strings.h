// Pascal strings (a length byte, then the bytes) beside the program's UTF-8 text.
//
// Inside the program text is UTF-8; a Pascal string holds at most 255 bytes. Every cut to a
// byte limit here stops before a character that would not fit whole, so that a cut string is
// still valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace q7n {

// The longest prefix of text of at most maxBytes bytes that does not end inside a UTF-8
// character. Bytes that are not valid UTF-8 count as characters of one byte.
std::size_t utf8CutLength(std::string_view text, std::size_t maxBytes);

// Writes text as a Pascal string into dst (room for 1 + maxBytes bytes), cut as above.
// Returns the length written.
std::size_t toPascal(std::string_view text, unsigned char* dst, std::size_t maxBytes = 255);

// The bytes of a Pascal string; empty for null.
std::string fromPascal(const unsigned char* p);
inline std::string_view pascalView(const unsigned char* p) {
    return p ? std::string_view(reinterpret_cast<const char*>(p + 1), p[0]) : std::string_view();
}

// A Pascal string made from a text, for calls that take one (alerts, titles): cut as above.
struct PascalString {
    explicit PascalString(std::string_view text = {}) { toPascal(text, bytes); }
    const unsigned char* p() const { return bytes; }
    unsigned char bytes[256] = {};
};

} // namespace q7n
