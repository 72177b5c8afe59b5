// The per-object image cache as the object store keeps it: each object's cache field holds the id
// of its CacheWorld's holder (imaging/cache/cache_world.h), valid while the object's picture count
// equals the count it was filled for, deleted whenever the object is edited, and cleared for all
// objects, with the image-cache preference switched off, when memory runs short.
//
// Ownership: the object's cache field holds the id of a small holder handle (kind 'ExpH') that
// points at the CacheWorld; the CacheWorld owns every block of its slot tables. Deleting the
// cache (disposeExpHandle) frees the blocks, the CacheWorld and the holder, and clears the field.
#pragma once

#include <vector>

#include "imaging/cache/cache_world.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

struct OBJ;

namespace q7n::cache {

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
void CopyCacheWorld(OBJ** from, OBJ** to);
// Turns every cached picture of the object by 180 degrees.
void Roll180CacheWorld(OBJ** obj);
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

namespace q7n::obj {

// The child objects listed in a pack's table, in table order (empty entries skipped); none for
// any other object.
std::vector<OBJ**> packChildren(OBJ** o);

} // namespace q7n::obj
