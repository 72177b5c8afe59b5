/*
 * Fetches a numbered text, cuts it to 255 bytes and lays it out in one shared buffer as either a
 * Pascal or a C string. Because both forms use the same bytes, fetching one destroys the other.
 */
#include "platform/log/message_strings.h"

#include <cstring>
#include <string>

#include "platform/resources/resources.h"
#include "platform/system/text_encoding.h"

namespace {

unsigned char gStringBuffer[256];

// The text, cut between UTF-8 characters to at most 255 bytes; empty when missing.
std::string lookup(short list, short index) {
    auto text = q7n::res::indString(list, index);
    if (!text) return {};
    std::string s = std::move(*text);
    if (s.size() > 255) s.resize(q7n::enc::fitCharacters(s, kUTF8StringEncoding, 255));
    return s;
}

} // namespace

StringPtr getPStrings(short list, short index) {
    gStringBuffer[0] = 0;
    const std::string s = lookup(list, index);
    // The cut to 255 bytes in lookup makes the length fit this single byte.
    gStringBuffer[0] = static_cast<unsigned char>(s.size());
    std::memcpy(gStringBuffer + 1, s.data(), s.size());
    return gStringBuffer;
}

char* getCStrings(short list, short index) {
    gStringBuffer[0] = 0;
    const std::string s = lookup(list, index);
    std::memcpy(gStringBuffer, s.data(), s.size());
    gStringBuffer[s.size()] = 0;
    return reinterpret_cast<char*>(gStringBuffer);
}

void str2str(StringPtr dst, ConstStringPtr src) {
    if (!dst || !src) return;
    // dst needs src[0] + 1 bytes; memmove allows the two strings to overlap.
    std::memmove(dst, src, std::size_t(src[0]) + 1);
}
