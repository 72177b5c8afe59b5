/*
 * Assembles the line's byte sequences by appending to a fresh string, without escaping or checking
 * what the caller passes; the finished loader frame is built on the open one, so both begin with
 * the same bytes.
 */
#include "sim/wire_text.h"

namespace q7n::sim {

std::string replyLine(std::string_view text) {
    std::string out(text);
    out += kCR;
    out += kLF;
    return out;
}

std::string eventLine(char letter, int unit) {
    std::string out(1, kEventByte);
    if (unit == 1 || unit == 2) out += static_cast<char>('0' + unit);
    out += letter;
    out += kCR;
    out += kLF;
    return out;
}

std::string errorLine(int code, int axis) {
    std::string out(1, kEventByte);
    out += '!';
    out += std::to_string(code);
    // Axis 0 counts as an axis: errorLine(6, 0) holds "!6 0", errorLine(6) only "!6".
    if (axis >= 0) {
        out += ' ';
        out += std::to_string(axis);
    }
    out += kCR;
    out += kLF;
    return out;
}

std::string loaderFrame(std::string_view text) {
    std::string out = openLoaderFrame(text);
    out += kCR;
    return out;
}

std::string openLoaderFrame(std::string_view text) {
    std::string out(1, kSTX);
    out += text;
    return out;
}

} // namespace q7n::sim
