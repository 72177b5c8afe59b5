// The per-object image cache: the pixels of every picture world the judgement of an object made,
// kept per object and per picture so that the next board copies them back instead of drawing
// and filtering again.
//
// The cache belongs to the object record (its cache field), is valid while the object's picture
// count equals the count it was filled for, is deleted whenever the object is edited, and is
// cleared for all objects, with the image-cache preference switched off, when memory runs short.
//
// The image layer does not know the object record: what it reads and writes of an object goes
// through ObjectAccess, whose slots the object store fills at start-up. Until it does, no object
// can have a cache: GetCacheWorld attaches nothing and every other call finds no cache.
//
// Ownership: the object's cache field holds the id of a small holder handle (kind 'ExpH') that
// points at the CacheWorld; the CacheWorld owns every block of its slot tables. Deleting the
// cache (disposeExpHandle) frees the blocks, the CacheWorld and the holder, and clears the field.
#pragma once

#include <vector>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw_types.h"

struct OBJ;

// Slots per table: pictures 0 to 24 (an object has at most 24 pictures).
constexpr int kCacheSlots = 25;
// What GetCacheSize counts for the cache object itself, besides its blocks.
constexpr unsigned long kCacheWorldBytes = 420;
// The kind of the holder handle in the object's cache field.
constexpr q7n::HandleKind kCacheHolderKind = 0x45787048; // 'ExpH'

class CacheWorld {
public:
    CacheWorld();
    virtual ~CacheWorld();
    CacheWorld(const CacheWorld&) = delete;
    CacheWorld& operator=(const CacheWorld&) = delete;

    Handle filterSlots[kCacheSlots]; // blocks of the filtered picture worlds, by picture number
    Handle pictSlots[kCacheSlots];   // blocks of the drawn (unfiltered) picture worlds
    SInt32 slotValues[kCacheSlots];  // the judgement's value stored with each filtered slot
    SInt32 slotLengths[kCacheSlots]; // byte length of the block last stored for each picture
    Rect cacheBounds;                // bounds of the world stored in slot 0
    SInt16 cacheDepth;               // pixel size of the world stored in slot 0 (16 when new)
    SInt32 cachedCount;              // the object's picture count when slot 0 was stored
};

namespace q7n::cache {

// What the cache reads and writes of the object store, filled by the store at start-up.
struct ObjectAccess {
    static constexpr const char* kHookBag = "imaging.cacheObjects";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The object's cache field: a handle id, 0 for none. Without the store the field keeps
    // nothing, so no object has a cache.
    Slot<UInt32(OBJ** obj)> cacheId{"cacheId", [](OBJ**) -> UInt32 { return 0; }};
    Slot<void(OBJ** obj, UInt32 id)> setCacheId{"setCacheId", [](OBJ**, UInt32) {}};
    // The object's picture n (0-based; null when it has none). Its number of pictures is asked of
    // the cell list's bag (platform/ui/cell_list.h).
    Slot<PicHandle(OBJ** obj, int n)> picture{"picture", [](OBJ**, int) -> PicHandle { return nullptr; }};
    // The children whose caches go with a pack's: those of a pack whose children do not keep
    // their caches; empty for any other object.
    Slot<std::vector<OBJ**>(OBJ** obj)> cacheChildren{"cacheChildren",
                                                      [](OBJ**) { return std::vector<OBJ**>(); }};
    // The members of the object's group in list order, empty when it has no group.
    Slot<std::vector<OBJ**>(OBJ** obj)> groupMembers{"groupMembers",
                                                     [](OBJ**) { return std::vector<OBJ**>(); }};
    // The first object of a side is asked of the picture formats' bag (imaging/formats/png_pictures.h),
    // the next object of a list of the log's model access (platform/log/model_access.h).
    // A zero-filled block after the store's free-memory check; null when memory is short.
    // Without the store's check the plain zero-filled block.
    Slot<Handle(long size)> newHandleClear{"newHandleClear", [](long size) { return NewHandleClear(size); }};
    // The image-cache switch of the preference record (0 off).
    Slot<SInt32()> cacheSwitch{"cacheSwitch", []() -> SInt32 { return 0; }};
    Slot<void(SInt32 on)> setCacheSwitch{"setCacheSwitch", [](SInt32) {}};
};

inline ObjectAccess& objectAccess() {
    return hooks::Hooks<ObjectAccess>::get();
}

// The object's cache, null when it has none.
CacheWorld* cacheOf(OBJ** obj);

} // namespace q7n::cache

// With no cache: attaches a new empty one and returns false. With a cache filled for the
// object's current picture count: copies the first cachedCount values into `values` (when
// given) and returns true. Otherwise deletes the cache and returns false.
Boolean GetCacheWorld(OBJ** obj, long* values);
// Stores a copy of the world's whole pixel memory in the slot of the picture (filtered != 0:
// the filtered table, with value; else the drawn table). Without a cache stores nothing and
// returns true. A block already in the slot is freed first. On memory shortage every cache is
// cleared, the image-cache switch turned off, the operator told, and false returned.
Boolean ResistCacheWorld(OBJ** obj, GWorldPtr world, long picture, long filtered, long value);
// Copies the slot's block back over the world's pixels. A block of another size than the
// world's pixel memory is refused: the memory error alert, the cache deleted, the switch off.
void RemoveCacheWorld(OBJ** obj, GWorldPtr world, long picture, long filtered);
void CopyCacheWorld(const CacheWorld* from, CacheWorld* to);
void CopyCacheWorld(OBJ** from, OBJ** to);
// Turns every cached picture of the object by 180 degrees.
void Roll180CacheWorld(OBJ** obj);
// Turns a block of height rows of width pixels by 180 degrees in place.
void Reverse180CacheWorldPix(char** block, short width, short height, short rowBytes, short pixBytes);
// Moves slot `picture` to slot 0 in all four tables, slots 0 .. picture - 1 up by one.
void firstPriorityCache(OBJ** obj, short picture);
// Bytes held by the caches of the objects of a side: 420 per cache plus its blocks.
unsigned long GetCacheSize(long side);
// Deletes the object's cache, and those of a pack's children unless they keep theirs.
void disposeExpHandle(OBJ** obj);
// disposeExpHandle for the object and every member of its group.
void disposeExpHandleGroup(OBJ** obj);
// Deletes the caches of every object of both board sides and the stamps.
void ClearCacheWorld();
// Diagnostic drawing of the object's pictures and cached slots into the current port.
void DebugCacheView(OBJ** obj);

extern template class q7n::hooks::Hooks<q7n::cache::ObjectAccess>;
