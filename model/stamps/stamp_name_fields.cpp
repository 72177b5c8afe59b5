// The field operations on stamp names.
#include "model/stamps/stamp_name_fields.h"

#include <cstring>

// Scans and cuts separated names in place, without allocating; GetSeparateName checks its index
// against GetSeparateCount first, so its search loop always finds the separators it steps over.
short GetSeparateCount(const char* name, char separator) {
    short n = 0;
    for (const char* p = name; p && *p; ++p)
        if (*p == separator) ++n;
    return n;
}

void GetSeparateName(char* name, char separator, short index) {
    if (!name || index < 0 || GetSeparateCount(name, separator) < index) return;
    char* start = name;
    for (short i = 0; i < index; ++i) start = std::strchr(start, separator) + 1;
    const char* end = std::strchr(start, separator);
    const std::size_t length = end ? std::size_t(end - start) : std::strlen(start);
    // Source and target may overlap, hence memmove: for "a/bc/d" and index 1, "bc" moves to the
    // front and is ended at length 2.
    std::memmove(name, start, length);
    name[length] = 0;
}

void GetHeaderName(char* name, char separator, short count) {
    if (!name) return;
    if (count <= 0) {
        name[0] = 0;
        return;
    }
    char* p = name;
    for (short i = 0; i < count; ++i) {
        p = std::strchr(p, separator);
        if (!p) return;
        ++p;
    }
    *p = 0;
}
