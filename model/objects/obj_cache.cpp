// The per-object image cache kept in the object store.
//
// Invariants:
//  - an object's cache field is 0 or the id of a live holder handle of kind 'ExpH' whose block
//    holds the address of the object's CacheWorld; no other object shares that holder;
//  - every handle in a slot table belongs to that CacheWorld alone and is freed with it, or
//    before another block takes its slot;
//  - slotLengths[p] is the size of the block last stored for picture p.
#include "model/objects/obj_cache.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_record.h"
#include "model/objects/universal_handle.h"
#include "model/objects/universal_impl.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::obj {

std::vector<OBJ**> packChildren(OBJ** o) {
    std::vector<OBJ**> children;
    if (!o || (**o).kind != kKindPACK) return children;
    UniObj** pack = getUniversalHandle(o, SymbolObjTypeUniversal);
    if (!pack) return children;
    const long n = q7n::uni::packEntryCount(pack, SInt32(q7n::uni::get32(pack, q7n::uni::kPackCount)));
    for (long i = 0; i < n; ++i) {
        Handle child =
            q7n::uni::handleAt(pack, q7n::uni::kPackHeadSize + q7n::uni::kPackEntrySize * std::size_t(i) +
                                         q7n::uni::kPackInstance);
        if (child) children.push_back(asObj(child));
    }
    return children;
}

} // namespace q7n::obj

namespace q7n::cache {

namespace {

// The holder handle in the object's cache field, or null.
Handle holderOf(OBJ** obj) {
    if (!obj) return nullptr;
    Handle h = q7n::IdToHandle(UInt32((**obj).cacheWorlds));
    if (!h || q7n::HandleTable::instance().kindOf(h) != kCacheHolderKind ||
        GetHandleSize(h) != Size(sizeof(CacheWorld*)))
        return nullptr;
    return h;
}

// A new empty cache attached to the object; null when the holder cannot be had.
CacheWorld* attachNew(OBJ** obj) {
    Handle holder = NewHandleClear(sizeof(CacheWorld*));
    if (!holder) return nullptr;
    auto* cache = new CacheWorld;
    std::memcpy(*holder, &cache, sizeof cache);
    q7n::HandleTable::instance().setKind(holder, kCacheHolderKind);
    (**obj).cacheWorlds = q7n::HandleToId(holder);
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
    (**obj).cacheWorlds = 0;
}

short pictureCountOf(OBJ** obj) {
    return short((**obj).picNum);
}

// The children whose caches go with a pack's: those of a pack whose children do not keep their
// caches.
std::vector<OBJ**> cacheChildren(OBJ** o) {
    if (obj::get<UInt8>(o, kObjPackCacheFlags) & kObjPackChildrenKeepCaches) return {};
    return obj::packChildren(o);
}

// The members of the object's group in list order, empty when it has no group.
std::vector<OBJ**> groupMembers(OBJ** o) {
    std::vector<OBJ**> members;
    if ((**o).groupNo == 0) return members;
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    const long n = GetGroupObj(o, &first, &last);
    OBJ** m = first;
    for (long i = 0; i < n && m; ++i, m = obj::next(m)) members.push_back(m);
    return members;
}

void setCacheSwitch(SInt32 on) {
    q7n::prefs::write<SInt32>(kPrefImageCache, on);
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

// The object's picture n (0-based; null when it has none).
PicHandle cachedPicture(OBJ** o, int n) {
    if (n < 0 || n >= (**o).picNum || n >= obj::picSlotCapacity(o)) return nullptr;
    return obj::picSlot(o, n);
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
    Handle block = newHandleClear(size);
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

void CopyCacheWorld(OBJ** from, OBJ** to) {
    const CacheWorld* source = cacheOf(from);
    if (!source || !to || from == to) return;
    disposeExpHandle(to);
    CopyCacheWorld(source, q7n::cache::attachNew(to));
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
    for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o)) {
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
    for (OBJ** child : q7n::cache::cacheChildren(obj))
        if (child && child != obj) disposeExpHandle(child);
}

void disposeExpHandleGroup(OBJ** obj) {
    if (!obj) return;
    disposeExpHandle(obj);
    for (OBJ** member : q7n::cache::groupMembers(obj)) disposeExpHandle(member);
}

void ClearCacheWorld() {
    for (long side = 0; side <= 2; ++side)
        for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o)) disposeExpHandle(o);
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
    const q7n::qd::SavedPort saved;
    // The main window's view; nothing is drawn without a main window.
    GrafPtr port = gMainWin ? GetWindowPort(gMainWin) : nullptr;
    if (!obj || !port) return;
    SetPort(port);
    Rect view{};
    GetPortBounds(port, &view);
    EraseRect(&view);
    constexpr short kCell = 48;
    const CacheWorld* cache = cacheOf(obj);
    const int n = std::clamp(int(q7n::cache::pictureCountOf(obj)), 0, kCacheSlots);
    for (int i = 0; i < n; ++i) {
        const short top = short(view.top + i * kCell);
        Rect cell{top, view.left, short(top + kCell), short(view.left + kCell)};
        if (PicHandle pic = q7n::cache::cachedPicture(obj, i)) DrawPicture(pic, &cell);
        if (!cache) continue;
        OffsetRect(&cell, kCell, 0);
        drawSlot(cache->pictSlots[i], *cache, cache->slotLengths[i], cell);
        OffsetRect(&cell, kCell, 0);
        drawSlot(cache->filterSlots[i], *cache, cache->slotLengths[i], cell);
    }
    waitClick(); // the view stays until the operator clicked
}
