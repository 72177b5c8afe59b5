// The one writer of the live worlds. Every function runs on the main thread, as every reader of
// the worlds does.
#include "camera/camera_worlds.h"

#include <utility>

#include "imaging/pixels/live_view_worlds.h"
#include "platform/toolbox/qd_copy.h"

namespace q7n::camera {

namespace {

GWorldPtr newLockedWorld(const Rect& bounds, short depth = 16) {
    GWorldPtr world = nullptr;
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return nullptr;
    if (NewGWorld(&world, depth, &bounds, nullptr, nullptr, 0) != 0 || world == nullptr) return nullptr;
    LockPixels(GetGWorldPixMap(world));
    return world;
}

// Takes the pointer by reference and leaves it null, so dropping the same global twice does
// nothing the second time.
void dropWorld(GWorldPtr& world) {
    if (world == nullptr) return;
    UnlockPixels(GetGWorldPixMap(world));
    DisposeGWorld(world);
    world = nullptr;
}

// Drops a pair, freeing a frame world that is the board world only once.
void dropPair(GWorldPtr& board, GWorldPtr& frame) {
    if (frame == board) frame = nullptr;
    dropWorld(frame);
    dropWorld(board);
}

// Skips a missing world and a copy onto itself. CopyBits maps one rectangle onto the other, so
// worlds of different size would be scaled, not cropped.
void copyWhole(GWorldPtr from, GWorldPtr to) {
    if (!from || !to || from == to) return;
    const Rect a = worldBounds(from), b = worldBounds(to);
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(from)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(to)), &a, &b, srcCopy, nullptr);
}

} // namespace

Rect worldBounds(GWorldPtr world) {
    Rect r{0, 0, 0, 0};
    if (world) GetPortBounds(world, &r);
    return r;
}

bool makeLiveWorlds(const Rect& view, const Rect& frame) {
    // The old pair goes before the new one is allocated, so the two pairs never take up memory
    // together, but a failure cannot bring the old worlds back.
    dropPair(gWorld, gVDWorld);
    gWorld = newLockedWorld(view);
    if (gWorld == nullptr) return false;
    if (EqualRect(&view, &frame)) {
        gVDWorld = gWorld;
    } else {
        gVDWorld = newLockedWorld(frame);
        if (gVDWorld == nullptr) {
            dropWorld(gWorld);
            return false;
        }
    }
    gZoomRect = view;
    return true;
}

void resizeLiveWorlds(const Rect& view) {
    if (gWorld != nullptr && EqualRect(&view, &(*GetGWorldPixMap(gWorld))->bounds)) return;
    const bool hadFrame = gVDWorld != nullptr;
    // Read before dropPair, which sets both pointers to null and with them loses the answer.
    const bool frameWasView = hadFrame && gVDWorld == gWorld;
    dropPair(gWorld, gVDWorld);
    gWorld = newLockedWorld(view);
    if (hadFrame) {
        if (frameWasView) {
            gVDWorld = gWorld;
        } else {
            const short width = short(view.right - view.left), height = short(view.bottom - view.top);
            // Half a view is added on each side: a view of 640 x 480 at the origin gives left
            // -320, top -240, right 960, bottom 720, which is 1280 x 960.
            Rect frame{short(view.top - height / 2), short(view.left - width / 2),
                       short(view.bottom + height / 2), short(view.right + width / 2)};
            gVDWorld = newLockedWorld(frame);
        }
    }
    // The second pair follows the primary sizes the next time it is needed.
    dropPair(gWorld2, gVDWorld2);
    gZoomRect = view;
}

bool makeSecondWorlds() {
    if (gWorld2 != nullptr && gVDWorld2 != nullptr) return true;
    if (gWorld == nullptr || gVDWorld == nullptr) return false;
    // Only the missing companion is made: a present one may be held by its maker (a review
    // drawing's caller hands its own picture in as the board companion), so it is never freed here.
    // Each at its primary's depth, so that copies and the red kernels between them hold.
    const bool makeFrame = gVDWorld2 == nullptr, makeBoard = gWorld2 == nullptr;
    if (makeFrame) gVDWorld2 = newLockedWorld(worldBounds(gVDWorld), GetPixDepth(GetGWorldPixMap(gVDWorld)));
    if (makeBoard) gWorld2 = newLockedWorld(worldBounds(gWorld), GetPixDepth(GetGWorldPixMap(gWorld)));
    if (gVDWorld2 == nullptr || gWorld2 == nullptr) {
        if (makeFrame) dropWorld(gVDWorld2);
        if (makeBoard) dropWorld(gWorld2);
        return false;
    }
    return true;
}

void swapPrimaryAndSecondWorlds() {
    if (gWorld2 == nullptr || gVDWorld2 == nullptr) return;
    // Must be compared before the swap, because afterwards gVDWorld would equal gWorld2 instead.
    const bool frameWasView = gVDWorld == gWorld;
    std::swap(gWorld, gWorld2);
    if (frameWasView) {
        // The frame is the board world: it follows the board world that is now primary.
        gVDWorld = gWorld;
        return;
    }
    std::swap(gVDWorld, gVDWorld2);
}

void copyPrimaryToSecond(bool back) {
    if (back) {
        copyWhole(gWorld2, gWorld);
        // When the frame is the board world, the copy above has already filled it; a second copy
        // from gVDWorld2 would overwrite that picture.
        if (gVDWorld != gWorld) copyWhole(gVDWorld2, gVDWorld);
    } else {
        copyWhole(gWorld, gWorld2);
        if (gVDWorld != gWorld) copyWhole(gVDWorld, gVDWorld2);
    }
}

void disposeLiveWorlds() {
    dropPair(gWorld2, gVDWorld2);
    dropPair(gWorld, gVDWorld);
    gNowDZoom2 = -1;
    gZoomRect = Rect{0, 0, 0, 0};
}

void setDigitalZoom(SInt16 zoom) {
    gNowDZoom2 = zoom;
}

void setZoomRect(const Rect& rect) {
    gZoomRect = rect;
}

} // namespace q7n::camera
