/*
 * Works on one window of a picture world for the marker search. Filtering and frame merging copy
 * the window into a temporary world whose bounds are that same rectangle, work there and copy the
 * result back, so coordinates need no conversion and a failed allocation leaves the picture as it
 * was. The picture match does not change the world: it copies the area round the object and the
 * object's stamp pictures into 32-bit buffers, scores them plain, then as edges if needed, and
 * answers with a shift.
 */
#include "inspection/markers/marker_picture.h"

#include <algorithm>
#include <cstdlib>

#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "checks/color/color_hooks.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/filters.h"
#include "checks/matching/open_cv_utility.h"
#include "imaging/pixels/picture_worlds.h"
#include "inspection/fillet/fillet_hooks.h"
#include "inspection/markers/marker_search.h"
#include "machine/lighting_state.h"
#include "platform/system/clock.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

Q7N_HOOK_BAG(q7n::markers::MarkerSearchHooks)

namespace q7n::markers {

// The record holds an id, not a handle, so it is looked up again on each call. A block smaller
// than an OBJ is refused, since callers would read past its end after the cast.
OBJ** markerFilterObject(const MarkerRec& record) {
    const UInt32 id = field<UInt32>(record, kMarkerFilterObj);
    if (id == 0) return nullptr;
    Handle h = IdToHandle(id);
    if (!h || !*h || std::size_t(GetHandleSize(h)) < sizeof(OBJ)) return nullptr;
    return obj::asObj(h);
}

} // namespace q7n::markers

namespace {

// A 32-bit buffer of a world's rectangle, freed with the holder.
struct OwnedBuffer : OwnedVimageBuffer {
    // The buffer held before is let go first, so a holder can be filled again. A copy that reports
    // noErr but has no data counts as failed.
    bool take(GWorldPtr world, Rect rect) {
        reset();
        return CopyWorld2Vimage(world, rect, &b) == noErr && b.data;
    }
};

// Copying is deleted because two owners would dispose the same world twice.
struct WorldOwner {
    GWorldPtr w = nullptr;
    WorldOwner() = default;
    WorldOwner(const WorldOwner&) = delete;
    WorldOwner& operator=(const WorldOwner&) = delete;
    ~WorldOwner() {
        if (w) DisposeGWorld(w);
    }
};

// CopyBits takes a PixMap through a BitMap pointer. Unlike in boundsOf, the world must not be
// null; the pointer comes from a dereferenced handle, so use it at once and do not keep it.
const BitMap* bitsOf(GWorldPtr w) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w));
}

Rect boundsOf(GWorldPtr w) {
    PixMapHandle pm = w ? GetGWorldPixMap(w) : nullptr;
    return pm && *pm ? (**pm).bounds : Rect{0, 0, 0, 0};
}

// One picture match: the best score of templ in image and where its top-left lies; -1 below the
// minimum score.
double bestMatch(const vImage_Buffer& templ, const vImage_Buffer& image, Point* at) {
    float level = float(q7n::markers::kPictureMinScore);
    CGPoint hit{0, 0};
    float score = 0;
    // At most one hit is asked for. The point is written after both tests, so a result of -1
    // leaves the caller's value alone.
    if (cvPatternMatching(&templ, &image, &level, 1, &hit, &score) < 1) return -1;
    if (score < q7n::markers::kPictureMinScore) return -1;
    *at = Point{short(hit.y), short(hit.x)};
    return score;
}

// Waits between two grabs, except while a DOAL world is wanted on a DOAL machine.
void waitBetweenGrabs() {
    if (!(gHasDOAL && gWantsWorld)) q7n::time::sleepTicks(2);
}

// Grabs `frames` further frames into world and merges each into the window of a working copy with
// mode; opColour, when given, weighs the blend.
void mergeFrames(GWorldPtr world, Rect rect, short frames, short mode, const RGBColor* opColour) {
    if (!world || frames <= 0 || EmptyRect(&rect)) return;
    WorldOwner work;
    if (NewGWorld(&work.w, GetPixDepth(GetGWorldPixMap(world)), &rect, nullptr, nullptr, 0) != noErr ||
        !work.w)
        return;
    // The working copy starts as the present window, so the old picture keeps a share in the
    // merged result.
    CopyBits(bitsOf(world), bitsOf(work.w), &rect, &rect, srcCopy, nullptr);
    {
        // OpColor acts on the current port, so the working world has to be current before it is
        // called. The former port is back before the final copy.
        const q7n::qd::SavedGWorld saved(work.w);
        if (opColour) OpColor(opColour);
        // Each round merges the window twice, each time after a live-view step. With the
        // half-weight blend, frames 2 makes four merges: the starting picture keeps about 1/16 and
        // the last merge counts for half.
        for (short i = 0; i < frames; ++i) {
            doSGIdleIdle();
            CopyBits(bitsOf(world), bitsOf(work.w), &rect, &rect, mode, nullptr);
            waitBetweenGrabs();
            doSGIdleIdle();
            CopyBits(bitsOf(world), bitsOf(work.w), &rect, &rect, mode, nullptr);
        }
    }
    CopyBits(bitsOf(work.w), bitsOf(world), &rect, &rect, srcCopy, nullptr);
}

constexpr RGBColor kHalf{0x8000, 0x8000, 0x8000};

} // namespace

using namespace q7n::markers;

short doMakeFilter(GWorldPtr world, OBJ** object, Rect rect) {
    if (!world || !object || !*object || !((**object).filterFlags & kObjMarkerFilterOn) || EmptyRect(&rect))
        return 0;
    WorldOwner temp;
    if (NewGWorld(&temp.w, GetPixDepth(GetGWorldPixMap(world)), &rect, nullptr, nullptr, 0) != noErr ||
        !temp.w)
        return 0;
    CopyBits(bitsOf(world), bitsOf(temp.w), &rect, &rect, srcCopy, nullptr);
    // The chain works on the copy, so the world's window is replaced in one step afterwards. The 1
    // returned says that the chain was called, not that it altered pixels.
    q7n::color::colorHooks().filtering(temp.w, rect, nullptr, object, 0);
    CopyBits(bitsOf(temp.w), bitsOf(world), &rect, &rect, srcCopy, nullptr);
    return 1;
}

short doMakeFilter(GWorldPtr world, const MarkerRec* record, Rect rect) {
    return record ? doMakeFilter(world, markerFilterObject(*record), rect) : short(0);
}

Point findOffsetByPicture(GWorldPtr world, OBJ** object) {
    Point offset{0, 0};
    findPictureOffset(world, object, &offset);
    return offset;
}

bool findPictureOffset(GWorldPtr world, OBJ** object, Point* found) {
    *found = Point{0, 0};
    if (!world || !object || !*object) return false;
    const Rect r = (**object).rect;
    const short w = short(r.right - r.left), h = short(r.bottom - r.top);
    if (w <= 0 || h <= 0) return false;
    // An object 40 wide and 30 high gets a search area of 120 by 90, which is then cut to the
    // world's bounds.
    Rect search{short(r.top - h), short(r.left - w), short(r.bottom + h), short(r.right + w)};
    const Rect bounds = boundsOf(world);
    SectRect(&search, &bounds, &search);
    OwnedBuffer area;
    if (EmptyRect(&search) || !area.take(world, search)) return false;
    const Rect tBounds{0, 0, h, w};
    // The stamp pictures as 32-bit templates of the object's size.
    std::vector<std::unique_ptr<OwnedBuffer>> templates;
    // Both limits are needed: picNum may exceed the slots the object has room for. Empty slots and
    // pictures that cannot be drawn are skipped, and the others still take part.
    for (long i = 0; i < std::min<long>((**object).picNum, q7n::obj::picSlotCapacity(object)); ++i) {
        PicHandle pic = q7n::obj::picSlot(object, int(i));
        if (!pic || !*pic) continue;
        WorldOwner pw;
        pw.w = GetPictureWorld(pic, tBounds, 32);
        if (!pw.w) continue;
        auto t = std::make_unique<OwnedBuffer>();
        if (t->take(pw.w, tBounds)) templates.push_back(std::move(t));
    }
    // Offset from the centred position: the found top-left minus half the size difference.
    const short centredH = short((search.right - search.left - w) / 2);
    const short centredV = short((search.bottom - search.top - h) / 2);
    // Runs all templates over one version of the area and keeps the shift of the best. With best
    // starting at -1, a failed match, also -1, never replaces the zero shift.
    auto pass = [&](bool edges, double* best) {
        Point offset{0, 0};
        vImage_Buffer image = area.b;
        OwnedBuffer edgeArea;
        if (edges) {
            if (!edgeArea.take(world, search)) return offset;
            Sobel4(&edgeArea.b);
            image = edgeArea.b;
        }
        for (auto& t : templates) {
            OwnedBuffer edgeTemplate;
            vImage_Buffer templ = t->b;
            if (edges) {
                // The assignment copies the size fields but also the data pointer of t. The next
                // line replaces that pointer at once, so the two holders never free the same
                // block, even when malloc fails.
                edgeTemplate.b = t->b;
                edgeTemplate.b.data = std::malloc(t->b.rowBytes * t->b.height);
                if (!edgeTemplate.b.data) continue;
                std::memcpy(edgeTemplate.b.data, t->b.data, t->b.rowBytes * t->b.height);
                Sobel4(&edgeTemplate.b);
                templ = edgeTemplate.b;
            }
            Point at{0, 0};
            const double score = bestMatch(templ, image, &at);
            if (score > *best) {
                *best = score;
                // For an object 40 wide in an uncut area 120 wide, centredH is 40, so a hit at h
                // 47 means a shift of 7.
                offset = Point{short(at.v - centredV), short(at.h - centredH)};
            }
        }
        return offset;
    };
    double best = -1.0;
    const Point plain = pass(false, &best);
    if (best > kPictureGoodScore) {
        *found = plain;
        return true;
    }
    // The plain score is dropped, not compared: after a plain 0.45, an edge score of 0.42 still
    // decides the shift, because edges are measured against their own limit.
    best = -1.0;
    const Point edge = pass(true, &best);
    if (best < kPictureEdgeScore) return false;
    *found = edge;
    return true;
}

void makeBlendPicture_OLD(GWorldPtr world, Rect rect, short frames) {
    mergeFrames(world, rect, frames, blend, &kHalf);
}

void makeBlendPicture_ReNew(GWorldPtr world, Rect rect, short frames) {
    mergeFrames(world, rect, frames, blend, &kHalf);
}

void makeBlendPicture(GWorldPtr world, Rect rect, short frames) {
    if (frames != 0) makeBlendPicture_OLD(world, rect, frames);
}

void makeOrPicture(GWorldPtr world, Rect rect, short frames) {
    mergeFrames(world, rect, frames, srcOr, nullptr);
}

void AddMarkerBrowaer(GWorldPtr world, Rect rect, Point centre, short kind) {
    markerSearchHooks().AddDatas_Marker_Monitor(world, rect, centre, kind);
}
