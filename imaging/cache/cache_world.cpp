// The per-object image cache.
//
// Invariants:
//  - an object's cache field is 0 or the id of a live holder handle of kind 'ExpH' whose block
//    holds the address of the object's CacheWorld; no other object shares that holder;
//  - every handle in a slot table belongs to that CacheWorld alone and is freed with it, or
//    before another block takes its slot;
//  - slotLengths[p] is the size of the block last stored for picture p.
#include "imaging/cache/cache_world.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "imaging/cache/cache_hooks.h"
#include "imaging/formats/png_pictures.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/model_access.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/alerts.h"
#include "platform/ui/cell_list.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::cache {

namespace {

// The next object of the same list, as the object store links them (null at the end).
OBJ** nextInList(OBJ** obj) {
    return reinterpret_cast<OBJ**>(q7n::log::modelAccess().nextObj(reinterpret_cast<Handle>(obj)));
}

// The id of the holder handle in the object's cache field, or 0.
Handle holderOf(OBJ** obj) {
    if (!obj) return nullptr;
    Handle h = q7n::IdToHandle(objectAccess().cacheId(obj));
    if (!h || q7n::HandleTable::instance().kindOf(h) != kCacheHolderKind ||
        GetHandleSize(h) != Size(sizeof(CacheWorld*)))
        return nullptr;
    return h;
}

// A new empty cache attached to the object; null when the holder cannot be had or the object's
// field does not keep it (no object store).
CacheWorld* attachNew(OBJ** obj) {
    Handle holder = NewHandleClear(sizeof(CacheWorld*));
    if (!holder) return nullptr;
    auto* cache = new CacheWorld;
    std::memcpy(*holder, &cache, sizeof cache);
    q7n::HandleTable::instance().setKind(holder, kCacheHolderKind);
    objectAccess().setCacheId(obj, q7n::HandleToId(holder));
    if (holderOf(obj) != holder) {
        delete cache;
        DisposeHandle(holder);
        return nullptr;
    }
    return cache;
}

// Deletes the object's own cache (not its children's) and clears its field.
void deleteCache(OBJ** obj) {
    Handle holder = holderOf(obj);
    if (!holder) return;
    CacheWorld* cache = nullptr;
    std::memcpy(&cache, *holder, sizeof cache);
    delete cache;
    DisposeHandle(holder);
    objectAccess().setCacheId(obj, 0);
}

short pictureCountOf(OBJ** obj) {
    return hooks::Hooks<q7n::ui::CellListHooks>::get().pictureCount(obj);
}

Handle newClearedBlock(long size) {
    return objectAccess().newHandleClear(size);
}

void setCacheSwitch(SInt32 on) {
    objectAccess().setCacheSwitch(on);
}

void showText(const char* text) {
    Str255 p;
    toPascal(text, p);
    ErrorX(p);
}

// The whole pixel memory of a world: its pixels, its row bytes and its height.
struct WorldPixels {
    Ptr base = nullptr;
    long rowBytes = 0;
    long height = 0;
    short depth = 0;
    Rect bounds{};
    long size() const { return rowBytes * height; }
};

bool worldPixels(GWorldPtr world, WorldPixels* out) {
    if (!world) return false;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm) return false;
    out->base = GetPixBaseAddr(pm);
    out->rowBytes = GetPixRowBytes(pm);
    out->bounds = (**pm).bounds;
    out->height = out->bounds.bottom - out->bounds.top;
    out->depth = (**pm).pixelSize;
    return out->base != nullptr && out->rowBytes > 0 && out->height > 0;
}

bool slotInRange(long picture) {
    return picture >= 0 && picture < kCacheSlots;
}

// A copy of a slot block, or null for none (or when memory is short).
Handle duplicate(Handle h) {
    if (!h) return nullptr;
    Handle copy = h;
    return HandToHand(&copy) == noErr ? copy : nullptr;
}

} // namespace

CacheWorld* cacheOf(OBJ** obj) {
    Handle holder = holderOf(obj);
    if (!holder) return nullptr;
    CacheWorld* cache = nullptr;
    std::memcpy(&cache, *holder, sizeof cache);
    return cache;
}

} // namespace q7n::cache

using q7n::cache::cacheOf;

CacheWorld::CacheWorld() : cacheBounds{0, 0, 0, 0}, cacheDepth(16), cachedCount(0) {
    std::fill(std::begin(filterSlots), std::end(filterSlots), nullptr);
    std::fill(std::begin(pictSlots), std::end(pictSlots), nullptr);
    std::fill(std::begin(slotValues), std::end(slotValues), 0);
    std::fill(std::begin(slotLengths), std::end(slotLengths), 0);
}

CacheWorld::~CacheWorld() {
    for (int i = 0; i < kCacheSlots; ++i) {
        DisposeHandle(filterSlots[i]);
        DisposeHandle(pictSlots[i]);
        filterSlots[i] = pictSlots[i] = nullptr;
        slotValues[i] = 0;
    }
}

Boolean GetCacheWorld(OBJ** obj, long* values) {
    if (!obj) return false;
    CacheWorld* cache = cacheOf(obj);
    if (!cache) {
        q7n::cache::attachNew(obj);
        return false;
    }
    if (cache->cachedCount == q7n::cache::pictureCountOf(obj)) {
        if (values && cache->cachedCount > 0) {
            const int n = std::min(int(cache->cachedCount), kCacheSlots);
            for (int i = 0; i < n; ++i) values[i] = cache->slotValues[i];
        }
        return true;
    }
    disposeExpHandle(obj);
    return false;
}

Boolean ResistCacheWorld(OBJ** obj, GWorldPtr world, long picture, long filtered, long value) {
    CacheWorld* cache = cacheOf(obj);
    if (!cache) return true;
    q7n::cache::WorldPixels px;
    if (!q7n::cache::slotInRange(picture) || !q7n::cache::worldPixels(world, &px)) return true;
    const long size = px.size();
    Handle block = q7n::cache::newClearedBlock(size);
    if (!block) {
        ClearCacheWorld();
        q7n::cache::setCacheSwitch(0);
        q7n::cache::showText("Cash was invalidated because it was shortage of memory.");
        return false;
    }
    std::memcpy(*block, px.base, std::size_t(size));
    Handle& slot = filtered ? cache->filterSlots[picture] : cache->pictSlots[picture];
    // The block stored before for this slot would otherwise be lost for good.
    DisposeHandle(slot);
    slot = block;
    if (filtered) cache->slotValues[picture] = SInt32(value);
    cache->slotLengths[picture] = SInt32(size);
    if (picture == 0) {
        cache->cachedCount = q7n::cache::pictureCountOf(obj);
        cache->cacheDepth = px.depth;
        cache->cacheBounds = px.bounds;
    }
    return true;
}

void RemoveCacheWorld(OBJ** obj, GWorldPtr world, long picture, long filtered) {
    CacheWorld* cache = cacheOf(obj);
    if (!cache || !q7n::cache::slotInRange(picture)) return;
    Handle block = filtered ? cache->filterSlots[picture] : cache->pictSlots[picture];
    if (!block) return;
    q7n::cache::WorldPixels px;
    if (!q7n::cache::worldPixels(world, &px)) return;
    if (px.size() != cache->slotLengths[picture] || GetHandleSize(block) != px.size()) {
        doMemError(128, 64);
        disposeExpHandle(obj);
        q7n::cache::setCacheSwitch(0);
        return;
    }
    std::memcpy(px.base, *block, std::size_t(px.size()));
}

void CopyCacheWorld(const CacheWorld* from, CacheWorld* to) {
    if (!from || !to || from == to) return;
    to->cacheBounds = from->cacheBounds;
    to->cacheDepth = from->cacheDepth;
    to->cachedCount = from->cachedCount;
    const int n = std::clamp(int(from->cachedCount), 0, kCacheSlots);
    for (int i = 0; i < n; ++i) {
        DisposeHandle(to->filterSlots[i]);
        DisposeHandle(to->pictSlots[i]);
        to->filterSlots[i] = q7n::cache::duplicate(from->filterSlots[i]);
        to->pictSlots[i] = q7n::cache::duplicate(from->pictSlots[i]);
        to->slotValues[i] = from->slotValues[i];
        to->slotLengths[i] = from->slotLengths[i];
    }
}

void CopyCacheWorld(OBJ** from, OBJ** to) {
    const CacheWorld* source = cacheOf(from);
    if (!source || !to || from == to) return;
    disposeExpHandle(to);
    CopyCacheWorld(source, q7n::cache::attachNew(to));
}

void Reverse180CacheWorldPix(char** block, short width, short height, short rowBytes, short pixBytes) {
    if (!block || !*block || width <= 0 || height <= 0 || pixBytes <= 0 || rowBytes < width * pixBytes ||
        GetHandleSize(block) < long(rowBytes) * height)
        return;
    char* base = *block;
    std::vector<char> row(static_cast<std::size_t>(rowBytes));
    for (int k = 0; k < height / 2; ++k) {
        char* a = base + std::ptrdiff_t(k) * rowBytes;
        char* b = base + std::ptrdiff_t(height - 1 - k) * rowBytes;
        std::memcpy(row.data(), a, row.size());
        std::memcpy(a, b, row.size());
        std::memcpy(b, row.data(), row.size());
    }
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

void Roll180CacheWorld(OBJ** obj) {
    CacheWorld* cache = cacheOf(obj);
    if (!cache) return;
    const short width = short(cache->cacheBounds.right - cache->cacheBounds.left);
    const short height = short(cache->cacheBounds.bottom - cache->cacheBounds.top);
    if (width <= 0 || height <= 0) return;
    const short rowBytes = short(cache->slotLengths[0] / height);
    const short pixBytes = short(cache->cacheDepth / 8);
    const int n = std::clamp(int(q7n::cache::pictureCountOf(obj)), 0, kCacheSlots);
    for (int i = 0; i < n; ++i) {
        if (cache->filterSlots[i])
            Reverse180CacheWorldPix(cache->filterSlots[i], width, height, rowBytes, pixBytes);
        if (cache->pictSlots[i])
            Reverse180CacheWorldPix(cache->pictSlots[i], width, height, rowBytes, pixBytes);
    }
}

void firstPriorityCache(OBJ** obj, short picture) {
    CacheWorld* cache = cacheOf(obj);
    if (!cache || q7n::cache::pictureCountOf(obj) <= 0 || picture <= 0 || picture >= kCacheSlots) return;
    auto rotate = [picture](auto& table) {
        std::rotate(std::begin(table), std::begin(table) + picture, std::begin(table) + picture + 1);
    };
    rotate(cache->filterSlots);
    rotate(cache->pictSlots);
    rotate(cache->slotValues);
    rotate(cache->slotLengths);
}

unsigned long GetCacheSize(long side) {
    unsigned long total = 0;
    for (OBJ** o = q7n::formats::objectAccess().headObjSide(side); o; o = q7n::cache::nextInList(o)) {
        const CacheWorld* cache = cacheOf(o);
        if (!cache) continue;
        total += kCacheWorldBytes;
        for (int i = 0; i < kCacheSlots; ++i) {
            if (cache->filterSlots[i])
                total += static_cast<unsigned long>(GetHandleSize(cache->filterSlots[i]));
            if (cache->pictSlots[i]) total += static_cast<unsigned long>(GetHandleSize(cache->pictSlots[i]));
        }
    }
    return total;
}

void disposeExpHandle(OBJ** obj) {
    if (!obj) return;
    q7n::cache::deleteCache(obj);
    const auto& a = q7n::cache::objectAccess();
    for (OBJ** child : a.cacheChildren(obj))
        if (child && child != obj) disposeExpHandle(child);
}

void disposeExpHandleGroup(OBJ** obj) {
    if (!obj) return;
    disposeExpHandle(obj);
    const auto& a = q7n::cache::objectAccess();
    for (OBJ** member : a.groupMembers(obj)) disposeExpHandle(member);
}

void ClearCacheWorld() {
    const auto& a = q7n::formats::objectAccess();
    for (long side = 0; side <= 2; ++side)
        for (OBJ** o = a.headObjSide(side); o; o = q7n::cache::nextInList(o)) disposeExpHandle(o);
}

namespace {

// Draws a slot block, laid out as the world of slot 0 was, scaled into a cell of the current port.
void drawSlot(Handle block, const CacheWorld& cache, long length, const Rect& cell) {
    const short height = short(cache.cacheBounds.bottom - cache.cacheBounds.top);
    if (!block || height <= 0 || length <= 0 || GetHandleSize(block) < length) return;
    GWorldPtr view = nullptr;
    HLock(block);
    if (NewGWorldFromPtr(&view, UInt32(cache.cacheDepth), &cache.cacheBounds, nullptr, nullptr, 0, *block,
                         SInt32(length / height)) == noErr) {
        GrafPtr port = nullptr;
        GetPort(&port);
        if (port) {
            CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(view)),
                     reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), &cache.cacheBounds, &cell,
                     srcCopy, nullptr);
        }
        DisposeGWorld(view);
    }
    HUnlock(block);
}

} // namespace

void DebugCacheView(OBJ** obj) {
    auto& hooks = q7n::hooks::Hooks<q7n::cache::CacheHooks>::get();
    GrafPtr saved = nullptr;
    GetPort(&saved);
    GrafPtr port = hooks.debugViewPort();
    if (!obj || !port) return;
    SetPort(port);
    Rect view{};
    GetPortBounds(port, &view);
    EraseRect(&view);
    constexpr short kCell = 48;
    const auto& a = q7n::cache::objectAccess();
    const CacheWorld* cache = cacheOf(obj);
    const int n = std::clamp(int(q7n::cache::pictureCountOf(obj)), 0, kCacheSlots);
    for (int i = 0; i < n; ++i) {
        const short top = short(view.top + i * kCell);
        Rect cell{top, view.left, short(top + kCell), short(view.left + kCell)};
        if (PicHandle pic = a.picture(obj, i)) DrawPicture(pic, &cell);
        if (!cache) continue;
        OffsetRect(&cell, kCell, 0);
        drawSlot(cache->pictSlots[i], *cache, cache->slotLengths[i], cell);
        OffsetRect(&cell, kCell, 0);
        drawSlot(cache->filterSlots[i], *cache, cache->slotLengths[i], cell);
    }
    waitClick(); // the view stays until the operator clicked
    SetPort(saved);
}

Q7N_HOOK_BAG(q7n::cache::ObjectAccess)
