/*
 * Turns an object's picture slots into offscreen worlds that a capture can be compared with.
 * gatherPictures fills a PictureSet by copying or drawing, rankPictures may reorder and shorten
 * it, preparePictures filters the worlds in place, and storePrepared hands the result to the
 * object's cache. The flags fromCache, cacheReady and prepared carry the state from step to step,
 * so the steps belong in that order on one set. The vectors list and index run in parallel:
 * whatever reorders or drops entries must do it in both.
 */
#include "inspection/run/check_basic_pictures.h"

#include <algorithm>
#include <array>

#include "checks/color/fillet_red.h"
#include "checks/matching/picture_search.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/numeric/image_difference.h"
#include "imaging/pixels/picture_worlds.h"
#include "imaging/quartz/picture_handles.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/fillet/upright_picture.h"
#include "inspection/filtering.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/turns/pict_turns.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::inspection::basic {

namespace {

constexpr std::size_t kPrefRankKeep = 1558; // SInt16: pictures kept after ranking, 0 all

GWorldPtr blankWorld(const Rect& bounds, short depth) {
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
    return w;
}

} // namespace

// The set owns its worlds through bare pointers, which is why it cannot be copied: two sets would
// dispose of the same worlds.
PictureSet::~PictureSet() {
    for (TrialPicture& p : list)
        if (p.world) DisposeGWorld(p.world);
}

// The worlds go first, because resizing drops only the pointers. With keep 2 and five pictures,
// entries 2 to 4 are disposed of; a keep at or above the size changes nothing.
void PictureSet::keepFirst(std::size_t keep) {
    for (std::size_t i = keep; i < list.size(); ++i)
        if (list[i].world) DisposeGWorld(list[i].world);
    if (keep < list.size()) {
        list.resize(keep);
        index.resize(keep);
    }
}

PicHandle basicPictureAt(OBJ** obj, short i) {
    if (i < obj::picSlotCapacity(obj))
        if (PicHandle own = obj::picSlot(obj, i)) return own;
    return (**obj).stampNo > 0 ? get_copyobjPic(obj, i) : nullptr; // only a stamp lends pictures
}

// On any result but ok the set keeps the pictures gathered so far, and its destructor frees them.
GatherResult gatherPictures(OBJ** obj, short count, const Rect& rect, short depth, PictureSet& set,
                            short* missing) {
    const Rect bounds{0, 0, short(rect.bottom - rect.top), short(rect.right - rect.left)};
    const bool cacheOn = prefs::read<SInt32>(kPrefImageCache) != 0;
    std::array<long, kCacheSlots> values{};
    if (cacheOn && count > 0) {
        set.fromCache = GetCacheWorld(obj, values.data());
    } else {
        disposeExpHandle(obj);
        set.fromCache = false;
    }
    set.cacheReady = cache::cacheOf(obj) != nullptr;
    if (count < (**obj).picNum) {
        // a partial set (analysis) neither uses nor fills the cache
        set.fromCache = set.cacheReady = false;
    } else if (set.fromCache) {
        // a cache that lacks a copy of one of the pictures cannot serve the set: it is drawn afresh
        // and fills the cache again
        const CacheWorld* c = cache::cacheOf(obj);
        // A count above kCacheSlots fails this test too, so such a set is drawn.
        for (short i = 0; i < count && set.fromCache; ++i)
            set.fromCache = i < kCacheSlots && c->pictSlots[i] && c->filterSlots[i];
    }

    // All handles are looked up before the first world is made, so a missing picture is reported
    // without any drawing.
    std::vector<PicHandle> handles(std::size_t(std::max<short>(count, 0)));
    for (short i = 0; i < count; ++i) {
        handles[std::size_t(i)] = basicPictureAt(obj, i);
        if (!handles[std::size_t(i)]) {
            if (missing) *missing = short(i + 1);
            return GatherResult::missingPicture;
        }
    }
    // Pass 0 takes the NG samples and pass 1 the rest. If only slot 1 of three is a sample, index
    // becomes 1, 0, 2, so a list position must not be used as a cache slot.
    for (int pass = 0; pass < 2; ++pass) {
        for (short i = 0; i < count; ++i) {
            PicHandle h = handles[std::size_t(i)];
            const bool sample = isNGSamplePic(h);
            if (sample != (pass == 0)) continue;
            TrialPicture p;
            p.ngSample = sample;
            p.refined = myConfig[5] == 0;
            if (set.fromCache) {
                p.world = blankWorld(bounds, depth);
                if (!p.world) return GatherResult::noMemory;
                RemoveCacheWorld(obj, p.world, i, 0);
                p.reference = i < kCacheSlots ? values[std::size_t(i)] : 0;
                if (!cache::cacheOf(obj)) {
                    // the cache refused its copy and is gone: this set is drawn afresh
                    DisposeGWorld(p.world);
                    p.world = nullptr;
                    // Pictures already copied in this loop can stay: they are drawn copies, and
                    // with fromCache now false preparePictures filters them along with the newly
                    // drawn ones.
                    set.fromCache = false;
                    set.cacheReady = false;
                }
            }
            if (!p.world) {
                p.world = drawnPicture(obj, h, bounds, depth);
                if (!p.world) return GatherResult::noMemory;
                if (set.cacheReady && !ResistCacheWorld(obj, p.world, i, 0, 0)) {
                    // This world is not in the list yet, so the set's destructor would not free
                    // it.
                    DisposeGWorld(p.world);
                    return GatherResult::cacheRefused;
                }
            }
            set.list.push_back(p);
            set.index.push_back(i);
        }
    }
    return GatherResult::ok;
}

void rankPictures(GWorldPtr world, const Rect& rect, PictureSet& set, bool cacheOn) {
    const long keep = prefs::read<SInt16>(kPrefRankKeep);
    const auto n = long(set.list.size());
    if (keep <= 0 || keep >= n) return;
    if (cacheOn && !set.fromCache) return;
    // The candidates are worlds of the rectangle's size at their own origin: the capture is
    // compared from a copy placed the same way.
    const Rect bounds{0, 0, short(rect.bottom - rect.top), short(rect.right - rect.left)};
    PixMapHandle pm = GetGWorldPixMap(world);
    GWorldPtr capture = blankWorld(bounds, (**pm).pixelSize);
    if (!capture) return;
    myCopyBits(pm, GetGWorldPixMap(capture), &rect, &bounds, srcCopy, nullptr);
    std::vector<GWorldPtr> worlds;
    std::vector<short> order;
    for (std::size_t i = 0; i < set.list.size(); ++i) {
        worlds.push_back(set.list[i].world);
        order.push_back(short(i));
    }
    ::PicMatchRank(capture, worlds.data(), nullptr, order.data(), bounds, short(n));
    DisposeGWorld(capture);
    std::vector<TrialPicture> list;
    std::vector<short> index;
    // Both vectors are rebuilt aside and replaced only once every entry has passed the range
    // check. With keep 2 and the order 3, 0, 1, 2, pictures 3 and 0 stay. The list may then no
    // longer start with the NG samples.
    for (short k : order) {
        if (k < 0 || k >= short(n)) return; // a ranking that lost an entry changes nothing
        list.push_back(set.list[std::size_t(k)]);
        index.push_back(set.index[std::size_t(k)]);
    }
    set.list = std::move(list);
    set.index = std::move(index);
    set.keepFirst(std::size_t(keep));
}

// The division drops the fraction: step 0 gives 46 percent, step 7 gives 25, step 15 gives 0 and
// step -1 gives 50.
long whiteCountAtStep(GWorldPtr world, const Rect& bounds, long step) {
    return CountWhiteThresholdose(world, bounds, short((15 - step) * 100 / 32));
}

void preparePictures(PictureSet& set, const PreparationSettings& s) {
    set.prepared = true;
    // The cast keeps the sign of the low half: 0xFFFF is step -1, not 65535.
    const long whiteStep = s.obj ? SInt16(obj::get<SInt32>(s.obj, kObjFilterWhiteLevel) & 0xFFFF) : 0;
    for (std::size_t i = 0; i < set.list.size(); ++i) {
        TrialPicture& p = set.list[i];
        const Rect bounds = (**GetGWorldPixMap(p.world)).bounds;
        if (set.fromCache) {
            // Overwrites the drawn pixels with the prepared copy. The reference count was already
            // set from the cache's values in gatherPictures.
            RemoveCacheWorld(s.obj, p.world, set.index[i], 1);
            continue;
        }
        // The count must come before filtering, which changes the same world. A red reference
        // takes precedence over a white one.
        if (s.redReference)
            p.reference = FilletRedCount(p.world, bounds, 0);
        else if (s.whiteRange != 0)
            p.reference = whiteCountAtStep(p.world, bounds, whiteStep);
        if (s.filter && s.obj) filtering(p.world, bounds, s.averagedWorld, s.obj, s.averaging);
    }
}

// Having nothing to store counts as success. The flag is cleared before the loop, so a refused
// copy is not offered again by a later call.
bool storePrepared(OBJ** obj, PictureSet& set) {
    if (set.fromCache || !set.cacheReady || !set.prepared) return true;
    set.cacheReady = false; // once
    for (std::size_t i = 0; i < set.list.size(); ++i)
        if (!ResistCacheWorld(obj, set.list[i].world, set.index[i], 1, set.list[i].reference)) return false;
    return true;
}

} // namespace q7n::inspection::basic
