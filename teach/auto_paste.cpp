// The automatic paste's picture choice, its placement of new objects and its cell variant.
#include "teach/auto_paste.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "checks/matching/auto_paste.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/open_cv_utility.h"
#include "checks/matching/template_diff.h"
#include "editor/boardview/cell_capture.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/quartz_text.h"
#include "inspection/view_placing.h"
#include "inspection/view_zoom.h"
#include "model/objects/group_object.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/settings/board_units.h"
#include "model/stamps/obj_offsets.h"
#include "model/turns/obj_rolls.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/cg_context.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "teach/auto_paste_match.h"

namespace q7n::teach {
namespace {

// Finds a stamp's pictures in an image and puts a copy of the stamp on each accepted find. The
// cell paste thins the pictures with picUpFindPic, draws those left, paints known objects out of a
// fresh copy of the cell image and calls doPatternMatching; the whole-board paste calls the same
// method with its own windows. That method searches the four turns and hands accepted finds to
// placeInCell or placeOnBoard, which both end in finishPlaced. The flags and unzoomed rectangle
// recorded there are what later cell searches mask by. Quick repeated presses share one static
// state, used by the cell paste alone.
constexpr double kRepeatLevel = 0.9;   // a later picture this alike an earlier one repeats it
constexpr double kRepeatSeconds = 1.0; // presses closer than this at one place search deeper
constexpr int kMaxPresses = 3;
constexpr UInt32 kObjFlagAidPlaced = 0x200000; // placed by a position aid: masked for later searches
constexpr UInt32 kObjFlagNCPlaced = 0x40;
constexpr long kUniChipLeadFirst = 100, kUniChipLeadLast = 102;
constexpr long kUni3DParam = 18;
constexpr UInt8 kMaskWorldBlue = 4; // objects judged in this world are masked in blue, others in red

// The cell paste's repeated-press state (main thread only).
struct CellPresses {
    // Taken at the end of a search, so a long search does not use up the repeat interval.
    double lastSearchTime = 0;
    int searchCount = 0;
    LongPoint lastMovePoint{-1, -1};
};
CellPresses& presses() {
    static CellPresses p;
    return p;
}

// The steady clock keeps a change of the system time from stretching or ending the repeat
// interval.
double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct World {
    GWorldPtr w = nullptr;
    explicit World(GWorldPtr g) : w(g) {}
    ~World() {
        if (w) DisposeGWorld(w);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
};

vImage_Buffer bufferOf(GWorldPtr w) {
    vImage_Buffer b{};
    const Rect r = (**GetGWorldPixMap(w)).bounds;
    GWorld2vImage_Buffer(w, r, &b);
    return b;
}

PicHandle pictureOf(OBJ** obj, int n) {
    if (PicHandle own = obj::picSlot(obj, n)) return own;
    return get_copyobjPic(obj, short(n));
}

bool unusable(PicHandle pic) {
    return !pic || group::isMarkedPicture(pic);
}

// A 32-bit copy of the buffer turned by a half.
OwnedArgb halfTurned(const vImage_Buffer& b) {
    return turnedPicture(b, 2);
}

// The bits every placed object takes, whichever variant placed it.
void finishPlaced(OBJ** o, bool zoomed) {
    undoJob = matching::kUndoJobAutoPaste;
    (**o).undoMark = 3;
    (**o).inspected = 0;
    (**o).flags = ((**o).flags & ~UInt32(kObjFlagSelected)) | kObjFlagAidPlaced;
    // Read after the copy has been moved and turned: the cell paste masks by rect2, so an earlier
    // call would leave the wrong area painted.
    Rect second = (**o).rect;
    if (zoomed) ZoomToUnZoomRect(&second);
    (**o).rect2 = second;
    (**o).changeBits = 0;
    setBeginningDay(o);
    (**o).inspected = 1;
    (**o).flags |= kObjFlagNG;
    (**o).flagBytes262[1] |= kObjAutoPasteMark;
    std::memset((**o).objId, 0, sizeof((**o).objId));
    AutomaticPaste_thread::disposePic(o);
    if ((**o).kind == kKindICType) {
        for (long t = kUniChipLeadFirst; t <= kUniChipLeadLast; ++t) disposeUniversalType(o, t);
    } else if ((**o).kind == kKind3DCA || (**o).kind == kKind3D) {
        disposeUniversalType(o, kUni3DParam);
    }
}

OBJ** newCopyOf(OBJ** stamp) {
    OBJ** o = newObj();
    if (!o) return nullptr;
    if (!copyObj(stamp, o)) {
        disposeObj(o);
        return nullptr;
    }
    return o;
}

// Vertical first, as in Point. Dividing by 2.0 keeps half pixels: top 0, left 0, bottom 5, right 8
// gives (2.5, 4.0).
DoublePoint rectCentre(const Rect& r) {
    return DoublePoint{(r.top + r.bottom) / 2.0, (r.left + r.right) / 2.0};
}

bool placeInCell(OBJ** stamp, const PasteFind& f, LongPoint movePoint, Point origin) {
    const bool zoomed = ((**stamp).flags & kObjFlagZoomed) != 0;
    // Centre of the hit, moved from image pixels to view coordinates by the origin: x 40, width 25
    // and origin 100 give 40 + 12 + 100 = 152.
    DoublePoint c{double(f.y + f.height / 2 + origin.v), double(f.x + f.width / 2 + origin.h)};
    if (zoomed) {
        UnZoomToZoomPoint(&c);
        // The integer halving above loses half a pixel of an odd side; a zoomed copy gets one unit
        // back for it, so width 25 adds 1 and width 24 adds 0.
        c.h += f.width % 2;
        c.v += f.height % 2;
    }
    OBJ** o = newCopyOf(stamp);
    if (!o) return false;
    (**o).moveX = movePoint.h;
    (**o).moveY = movePoint.v;
    const DoublePoint at = rectCentre((**o).rect);
    model::OffsetObj(o, long(c.h - at.h), long(c.v - at.v));
    if (gVDWorld) {
        const Rect bounds = (**GetGWorldPixMap(gVDWorld)).bounds;
        Rect held = (**o).rect;
        putInRectInRect(&bounds, &held);
        model::OffsetObj(o, held.left - (**o).rect.left, held.top - (**o).rect.top);
    }
    if (f.turn > 0) {
        // Taken anew because the fitting may have moved the object; the roll then turns it about
        // its own centre by 90, 180 or 270 degrees.
        const DoublePoint m = rectCentre((**o).rect);
        doRollObj(o, short(f.turn * 90), m.h, m.v);
    }
    finishPlaced(o, zoomed);
    return true;
}

bool placeOnBoard(OBJ** stamp, const PasteFind& f, const BoardWindow& w) {
    const short fieldW = short(tvRect.right - tvRect.left), fieldH = short(tvRect.bottom - tvRect.top);
    // Column and strip count whole fields, since windows start one field apart: with a field 640
    // wide, column 2, x 100 and width 50, cx is 100 + 1280 + 25 = 1405.
    const long cx = f.x + w.countX * fieldW + f.width / 2;
    const long cy = f.y + w.count * fieldH + f.height / 2;
    // The stage runs against the image: pixel column 0 lies farthest from realRect.right, and
    // column dataWidth falls on it. maskObjects does the reverse conversion, so the two must
    // change together.
    const double X = model::pixelToReal(double(w.dataWidth - cx)) + w.realRect.right;
    const double Y = model::pixelToReal(double(w.dataHeight - cy)) + w.realRect.bottom;
    OBJ** o = newCopyOf(stamp);
    if (!o) return false;
    const DoublePoint s = rectCentre((**stamp).rect);
    if (f.turn > 0) doRollObj(o, short(f.turn * 90), s.h, s.v);
    const DoublePoint now = rectCentre((**o).rect);
    const DoublePoint tv = rectCentre(tvRect);
    // The copy itself is centred in the camera field; its place on the board is held by its move
    // point. Its centre is read after the roll, which may shift the rectangle.
    model::OffsetObj(o, long(tv.h - now.h), long(tv.v - now.v));
    (**o).moveX = SInt32(X);
    (**o).moveY = SInt32(Y);
    finishPlaced(o, ((**stamp).flags & kObjFlagZoomed) != 0);
    return true;
}

} // namespace

GWorldPtr drawnObjPicture(OBJ** obj, int n, Rect frame, float alpha) {
    const Rect r{0, 0, short(frame.bottom - frame.top), short(frame.right - frame.left)};
    if (r.bottom <= 0 || r.right <= 0) return nullptr;
    GWorldPtr g = nullptr;
    if (NewGWorld(&g, 32, &r, nullptr, nullptr, 0) != noErr || !g) return nullptr;
    if (PicHandle pic = pictureOf(obj, n)) {
        if (alpha >= 1.0f) {
            CGDrawPicture(g, pic, &r);
        } else {
            CGContextRef ctx = nullptr;
            if (QDCreateCGContextForPort(g, &ctx) == noErr && ctx) {
                CGDrawPicture(g, pic, &r, ctx, alpha, 0);
                CGContextFlush(ctx);
                CGContextRelease(ctx);
            }
        }
    }
    return g;
}

int picUpFindPic(OBJ** obj, Rect frame, PictureSkipList& skip) {
    // skip must come in zeroed: left starts from the full count and falls by one for each mark
    // made here.
    const int count = std::clamp(int((**obj).picNum), 0, kMaxObjPictures);
    // A single picture is not judged here; both pastes test its feature ratio themselves.
    if (count < 2) return count;
    int left = count;
    auto drop = [&](int i) {
        skip[std::size_t(i)] = -1;
        --left;
    };
    for (int a = 0; a + 1 < count; ++a) {
        if (skip[std::size_t(a)] == -1) continue;
        if (unusable(pictureOf(obj, a))) {
            drop(a);
            continue;
        }
        World wa(drawnObjPicture(obj, a, frame, 1.0f));
        if (!wa.w) continue;
        const vImage_Buffer ba = bufferOf(wa.w);
        const OwnedArgb turned = halfTurned(ba);
        if (GetImageFeatureRatio(&ba, 32) < kFeaturelessRatio) {
            drop(a);
            continue;
        }
        for (int b = a + 1; b < count; ++b) {
            if (skip[std::size_t(b)] != 0) continue;
            if (unusable(pictureOf(obj, b))) {
                drop(b);
                continue;
            }
            World wb(drawnObjPicture(obj, b, frame, 1.0f));
            if (!wb.w) continue;
            const vImage_Buffer bb = bufferOf(wb.w);
            if (GetImageFeatureRatio(&bb, 32) < kFeaturelessRatio) {
                drop(b);
                continue;
            }
            double level = cvPatternMatching_MatchLevel(&ba, &bb);
            // A half turn keeps the frame's size, so the pictures still compare like for like.
            // Such a repeat can go because the search tries all four turns anyway.
            if (level < kRepeatLevel && turned.ok()) level = cvPatternMatching_MatchLevel(&turned.b, &bb);
            if (level >= kRepeatLevel) drop(b);
        }
    }
    return left;
}

int AutomaticPaste_thread::doPatternMatching(OBJ** stamp, const vImage_Buffer& pic,
                                             const vImage_Buffer& image, const BoardWindow& window,
                                             short fromStamp, LongPoint movePoint, short sense) {
    // A worker thread has to set confirmLevel beforehand, since the fallback reads the keyboard.
    const float confirm = confirmLevel < 0 ? pasteConfirmLevel() : confirmLevel;
    const float level = get_global_matchLevel(&pic, float(sense));
    FourTurnFinds finds;
    // The cell paste is the main thread's, the whole-board paste a worker's.
    searchFourTurns(pic, image, level, finds, fromStamp ? WorkerWait::turnMainRunLoop : WorkerWait::join);
    const Point origin = cellOrigin;
    // searchFourTurns has returned, so no worker of this search runs while the callback makes
    // objects on the calling thread.
    return resolveFinds(finds, image, confirm, sense, [&](const PasteFind& f) {
        return fromStamp ? placeInCell(stamp, f, movePoint, origin) : placeOnBoard(stamp, f, window);
    });
}

void AutomaticPaste_thread::disposePic(OBJ** obj) {
    if (!obj || (**obj).stampNo == 0) return;
    const int count = std::clamp(int((**obj).picNum), 0, int(obj::picSlotCapacity(obj)));
    for (int i = 0; i < count; ++i) {
        if (PicHandle p = obj::picSlot(obj, i)) KillPicture(p);
        // Cleared at once so the killed picture cannot be reached again; picNum stays, and
        // pictureOf now goes on to get_copyobjPic for these slot numbers.
        obj::setPicSlotId(obj, i, 0);
    }
}

void resetCellPasteState() {
    presses() = CellPresses{};
}

long doAutomaticPasteObjToCell(OBJ** stamp, GWorldPtr world) {
    if (!stamp || !world) return -1;
    Rect frame = (**stamp).rect;
    if ((**stamp).flags & kObjFlagZoomed) ZoomToUnZoomRect(&frame);

    CellPresses& state = presses();
    const LongPoint move = boardview::GetNearMovePoint();
    int b = state.searchCount;
    if (nowSeconds() - state.lastSearchTime > kRepeatSeconds ||
        (move.h != state.lastMovePoint.h && move.v != state.lastMovePoint.v)) {
        b = 0;
        state.lastMovePoint = move;
    }
    state.searchCount = std::min(b + 1, kMaxPresses);
    // Integer division gives 0 for b 0 (1/3), -1 for b 1 (4/3) and -3 for b 2 (9/3); further quick
    // presses stay at -3.
    const short sense = b <= 2 ? short(-((b + 1) * (b + 1) / 3)) : short(-3);

    const Rect cell = (**GetGWorldPixMap(world)).bounds;
    PictureSkipList skip{};
    if (picUpFindPic(stamp, frame, skip) <= 0) return -1;
    const int count = std::clamp(int((**stamp).picNum), 0, kMaxObjPictures);
    int left = 0;
    for (int i = 0; i < count; ++i) left += skip[std::size_t(i)] == 0;

    const bool blue = (**stamp).worldNo == kMaskWorldBlue;
    const std::array<UInt8, 4> mask =
        blue ? std::array<UInt8, 4>{255, 0, 0, 255} : std::array<UInt8, 4>{255, 255, 0, 0};
    const short cw = short(cell.right - cell.left), ch = short(cell.bottom - cell.top);
    long total = 0;
    World templ(nullptr);
    for (int i = 0; i < count; ++i) {
        if (skip[std::size_t(i)] != 0) continue;
        // A missing picture leaves the drawing of the one before.
        if (pictureOf(stamp, i) || !templ.w) {
            if (GWorldPtr g = drawnObjPicture(stamp, i, frame, 1.0f)) {
                if (templ.w) DisposeGWorld(templ.w);
                templ.w = g;
            }
        }
        if (!templ.w) continue;
        vImage_Buffer search{};
        // A fresh copy for each picture: objects placed for the previous picture are now in the
        // list and get painted out, so two pictures of one stamp do not land on the same part.
        if (CopyWorld2Vimage(world, cell, &search) != noErr) continue;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            if (!((**o).flags & (kObjFlagNCPlaced | kObjFlagAidPlaced))) continue;
            Rect r = (**o).rect2;
            // One pixel more on each side, then from view to image coordinates; cellOrigin below
            // adds the same offset back.
            InsetRect(&r, -1, -1);
            OffsetRect(&r, short(-cell.left), short(-cell.top));
            fillArgbRect(search, r, mask);
        }
        // A border of a thirty-second of each side is painted out as well: 20 and 15 pixels for a
        // 640 by 480 cell. For a side under 32 pixels it is zero and paints nothing.
        const short bw = short(cw / 32), bh = short(ch / 32);
        fillArgbRect(search, Rect{0, 0, ch, bw}, mask);
        fillArgbRect(search, Rect{0, short(cw - bw), ch, cw}, mask);
        fillArgbRect(search, Rect{0, 0, bh, cw}, mask);
        fillArgbRect(search, Rect{short(ch - bh), 0, ch, cw}, mask);

        const vImage_Buffer pic = bufferOf(templ.w);
        if (left == 1 && GetImageFeatureRatio(&pic, 32) < kFeaturelessRatio &&
            state.searchCount < kMaxPresses) {
            // With one picture left the loop searches once, so -1 becomes the result. The third
            // quick press searches the picture in spite of its low ratio.
            total += -1;
        } else {
            AutomaticPaste_thread search4;
            search4.cellOrigin = Point{cell.top, cell.left};
            total += search4.doPatternMatching(stamp, pic, search, BoardWindow{}, 1, move, sense);
        }
        // Freed after doPatternMatching, which does not return before its workers have stopped
        // reading it.
        std::free(search.data);
    }
    state.lastSearchTime = nowSeconds();
    return total;
}

} // namespace q7n::teach
