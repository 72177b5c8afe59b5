#include "platform/services/c_strings.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/toolbox/qd_wrappers.h"

short StrCmp(const char* a, const char* b) {
    return std::strcmp(a, b) == 0 ? 0 : 1;
}

void reversStr(char* text) {
    std::size_t n = std::strlen(text);
    if (n == 0) return;
    std::string copy(text, n);
    for (std::size_t i = 0; i < n; ++i) text[i] = copy[n - 1 - i];
}

short checkAllSpaceChar(const char* text) {
    // The walk is not limited to 32,767 bytes as the old 16-bit index was.
    auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        if (*p == 0x20) {
            ++p;
        } else if (p[0] == 0x81 && p[1] == 0x40) {
            p += 2;
        } else {
            return 0;
        }
    }
    return 1;
}

void mytoupperstr(char* text) {
    auto* p = reinterpret_cast<unsigned char*>(text);
    while (*p) {
        if (*p < 0x80) {
            if (*p >= 'a' && *p <= 'z') *p = static_cast<unsigned char>(*p - 'a' + 'A');
            ++p;
        } else {
            ++p; // a lead byte: its second byte passes unchanged
            if (!*p) break;
            ++p;
        }
    }
}

int Randomize(int n) {
    // The toolbox's random numbers lie in -32,767 .. 32,767; the C library's cut to 16 bits can
    // also give -32,768, which would make the result reach n.
    int r = std::abs(int(QDRandom()));
    if (r > 32767) r = 32767;
    return int(UInt16(static_cast<long long>(n) * r / 32768));
}
