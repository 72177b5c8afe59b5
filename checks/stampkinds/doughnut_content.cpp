// The content check of a Doughnut object (see the header).
#include "checks/stampkinds/doughnut_content.h"

#include <cstring>

namespace {

void clearEntries(ContentCountTable* rim, ContentCountTable* centre) {
    std::memset(rim, 0, sizeof *rim);
    std::memset(centre, 0, sizeof *centre);
}

} // namespace

int doughnut3(OBJ**, GWorldPtr, Rect) {
    return 0;
}
int doughnut4(OBJ**, GWorldPtr, Rect) {
    return 0;
}

void doughnut3_rgb_count(const UInt8*, const UInt8*, int, int, ContentCountTable* rim,
                         ContentCountTable* centre) {
    clearEntries(rim, centre);
}
void doughnut4_rgb_count(const UInt8*, const UInt8*, int, int, ContentCountTable* rim,
                         ContentCountTable* centre) {
    clearEntries(rim, centre);
}

int sort_ContentCountTable(const void* a, const void* b) {
    return static_cast<const ContentCountTable*>(a)->index - static_cast<const ContentCountTable*>(b)->index;
}
