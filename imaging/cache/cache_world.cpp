// The image cache's own record: the slot tables of one object's cached picture worlds.
#include "imaging/cache/cache_world.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A copy of a slot block, or null for none (or when memory is short).
Handle duplicate(Handle h) {
    if (!h) return nullptr;
    // HandToHand overwrites the handle it is given with the new one, so a local is passed and the
    // caller's slot keeps its own block.
    Handle copy = h;
    return HandToHand(&copy) == noErr ? copy : nullptr;
}

} // namespace

CacheWorld::CacheWorld() : cacheBounds{0, 0, 0, 0}, cacheDepth(16), cachedCount(0) {
    std::fill(std::begin(filterSlots), std::end(filterSlots), nullptr);
    std::fill(std::begin(pictSlots), std::end(pictSlots), nullptr);
    std::fill(std::begin(slotValues), std::end(slotValues), 0);
    std::fill(std::begin(slotLengths), std::end(slotLengths), 0);
}

CacheWorld::~CacheWorld() {
    // The record owns its blocks, so every slot is released, whatever cachedCount says.
    for (int i = 0; i < kCacheSlots; ++i) {
        DisposeHandle(filterSlots[i]);
        DisposeHandle(pictSlots[i]);
        filterSlots[i] = pictSlots[i] = nullptr;
        slotValues[i] = 0;
    }
}

void CopyCacheWorld(const CacheWorld* from, CacheWorld* to) {
    // Copying a record onto itself would dispose each block before it could be duplicated.
    if (!from || !to || from == to) return;
    to->cacheBounds = from->cacheBounds;
    to->cacheDepth = from->cacheDepth;
    to->cachedCount = from->cachedCount;
    // The count is copied as it stands, but the loop must stay inside the tables: a count of 30
    // copies 25 slots, a negative one none.
    const int n = std::clamp(int(from->cachedCount), 0, kCacheSlots);
    for (int i = 0; i < n; ++i) {
        DisposeHandle(to->filterSlots[i]);
        DisposeHandle(to->pictSlots[i]);
        to->filterSlots[i] = duplicate(from->filterSlots[i]);
        to->pictSlots[i] = duplicate(from->pictSlots[i]);
        to->slotValues[i] = from->slotValues[i];
        to->slotLengths[i] = from->slotLengths[i];
    }
}

void Reverse180CacheWorldPix(char** block, short width, short height, short rowBytes, short pixBytes) {
    // Rows may carry padding, so rowBytes can exceed width * pixBytes; a block too small for
    // rowBytes * height is left untouched.
    if (!block || !*block || width <= 0 || height <= 0 || pixBytes <= 0 || rowBytes < width * pixBytes ||
        GetHandleSize(block) < long(rowBytes) * height)
        return;
    char* base = *block;
    std::vector<char> row(static_cast<std::size_t>(rowBytes));
    // First the rows trade places top to bottom, padding included; the middle row of an odd height
    // stays put.
    for (int k = 0; k < height / 2; ++k) {
        char* a = base + std::ptrdiff_t(k) * rowBytes;
        char* b = base + std::ptrdiff_t(height - 1 - k) * rowBytes;
        std::memcpy(row.data(), a, row.size());
        std::memcpy(a, b, row.size());
        std::memcpy(b, row.data(), row.size());
    }
    // Then each row is mirrored in whole pixels, which keeps the byte order within a pixel. With
    // width 3 and height 2, the pixel at column 0, row 0 moves to row 1, then to column 2.
    std::vector<char> pixel(static_cast<std::size_t>(pixBytes));
    for (int y = 0; y < height; ++y) {
        char* r = base + std::ptrdiff_t(y) * rowBytes;
        for (int k = 0; k < width / 2; ++k) {
            char* a = r + std::ptrdiff_t(k) * pixBytes;
            char* b = r + std::ptrdiff_t(width - 1 - k) * pixBytes;
            std::memcpy(pixel.data(), a, pixel.size());
            std::memcpy(a, b, pixel.size());
            std::memcpy(b, pixel.data(), pixel.size());
        }
    }
}
