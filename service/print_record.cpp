/*
 * Copies 16-bit words in and out of raw record bytes with memcpy, so an offset needs no alignment
 * and the value keeps the host's byte order. Rectangles are built on the two word functions.
 */
#include "service/print_record.h"

#include <cstring>

namespace q7n::service {

SInt16 printWord(const char* record, std::size_t offset) {
    SInt16 value = 0;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

void setPrintWord(char* record, std::size_t offset, SInt16 value) {
    std::memcpy(record + offset, &value, sizeof value);
}

Rect printRect(const char* record, std::size_t offset) {
    // A rectangle at offset 8 takes bytes 8 to 15.
    return Rect{printWord(record, offset), printWord(record, offset + 2), printWord(record, offset + 4),
                printWord(record, offset + 6)};
}

void setPrintRect(char* record, std::size_t offset, const Rect& value) {
    setPrintWord(record, offset, value.top);
    setPrintWord(record, offset + 2, value.left);
    setPrintWord(record, offset + 4, value.bottom);
    setPrintWord(record, offset + 6, value.right);
}

} // namespace q7n::service
