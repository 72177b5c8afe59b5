// The per-object image cache's record: the pixels of every picture world the judgement of an
// object made, kept per picture so that the next board copies them back instead of drawing and
// filtering again.
//
// The object store keeps one CacheWorld per object and looks after it (model/objects/obj_cache.h):
// the image layer knows the record and its pixel blocks, never the object.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw_types.h"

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

void CopyCacheWorld(const CacheWorld* from, CacheWorld* to);
// Turns a block of height rows of width pixels by 180 degrees in place.
void Reverse180CacheWorldPix(char** block, short width, short height, short rowBytes, short pixBytes);
