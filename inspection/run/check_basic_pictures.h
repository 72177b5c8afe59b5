// The taught pictures of the ordinary object check: gathered NG samples first, each drawn into a
// world of the object's rectangle or taken back from the object's image cache, ranked against the
// capture so that only the most likely stay, and prepared (reference counts, filter chain) like
// the captures they are compared with.
//
// The image cache holds two kinds of copy per picture: the drawn one (kind 0) and the prepared one
// (kind 1, with the picture's reference count). A set either comes wholly from the cache or is
// drawn and prepared afresh; a fresh set reaches the cache (drawn copies while drawing, prepared
// copies once the check is over), so that the next board copies instead of drawing and filtering.
#pragma once

#include <vector>

#include "inspection/run/check_basic_trials.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection::basic {

struct PictureSet {
    std::vector<TrialPicture> list;
    std::vector<short> index; // slot in the object's picture list, for the cache and the verdict
    bool fromCache = false;   // the worlds were taken from the object's cache
    bool cacheReady = false;  // the object has a cache that takes fresh copies
    bool prepared = false;    // prepare() ran
    PictureSet() = default;
    PictureSet(const PictureSet&) = delete;
    PictureSet& operator=(const PictureSet&) = delete;
    ~PictureSet();
    // Disposes of the worlds of the pictures from `keep` on and drops them.
    void keepFirst(std::size_t keep);
};

// Slot i of the object's pictures, else the picture it borrows from its stamp; none beyond the
// record's room.
PicHandle basicPictureAt(OBJ** obj, short i);

// cacheRefused: the cache could not take a drawn copy (it has told the operator already).
enum class GatherResult { ok, missingPicture, noMemory, cacheRefused };
// Gathers the first count pictures (NG samples first, then the others), each in a world of rect's
// size at depth: from the cache when the image cache is on and holds them, else drawn (and the
// drawn copy given to the cache). On missingPicture, *missing is the picture's 1-based number.
GatherResult gatherPictures(OBJ** obj, short count, const Rect& rect, short depth, PictureSet& set,
                            short* missing);

// Keeps the k best pictures (preference word 1558; 0 or at least the count keeps all) by their
// difference from the capture at rect. A fresh set with the image cache on is not ranked, so that
// all of its pictures reach the cache.
void rankPictures(GWorldPtr world, const Rect& rect, PictureSet& set, bool cacheOn);

// What the preparation needs of the check.
struct PreparationSettings {
    OBJ** obj = nullptr;
    long averaging = 0;
    GWorldPtr averagedWorld = nullptr;
    bool redReference = false; // red-world object with a red-level range
    long whiteRange = 0;       // white-threshold search range, 0 none
    bool filter = true;        // the filter chain (off when a test needs the drawn pictures)
};
// Prepares every picture: from the cache's prepared copies when the set came from the cache, else
// its reference count and the filter chain.
void preparePictures(PictureSet& set, const PreparationSettings& s);

// Gives the cache the prepared copies of a fresh set (once); false when the cache refused them.
bool storePrepared(OBJ** obj, PictureSet& set);

// The white count of a world at the white-threshold step s: pixels brighter than (15 - s) * 100 /
// 32 percent.
long whiteCountAtStep(GWorldPtr world, const Rect& bounds, long step);

} // namespace q7n::inspection::basic
