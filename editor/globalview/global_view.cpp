// The global view's record services, its picture world and the picture made from the map.
//
// A record's world field holds an id of this file's world table, never an address: the record
// keeps its 62-byte layout, and a world disposed of here leaves no id behind that names it.
#include "editor/globalview/global_view.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "camera/live_capture.h"
#include "editor/boardview/board_coords.h"
#include "editor/globalview/map_sets.h"
#include "imaging/filters/mirror.h"
#include "imaging/pixels/pixels.h"
#include "imaging/sharedmem/sharemem.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/window_toolkit.h"

// Makes, copies, resets and draws the picture worlds behind the records in gGView, and converts
// object positions to grid coordinates. A record reaches its world through gvWorldOf, and an id
// that yields no world means the side has no picture. Depth and viewRect must be set before a
// world is made, because newPictureWorld takes the pixel format and size from them. A picture
// comes from bytes the caller writes into a new world, from a copy of another side, or from the
// map through Virtual2GlobalView. That last path also keeps the main window's title in
// gVRScreenName, which GetHasVSWorld2 compares later.
Str255 gVRScreenName = {};

using namespace q7n::globalview;
using q7n::boardview::pixelToReal;
using q7n::boardview::pixelToRealZoom;

namespace q7n::globalview {

namespace gvrecord {
namespace {

// The settings version from which the label-and-mirror word comes from the preference record.
constexpr SInt32 kLabelFlagsFromPrefsVersion = 19;
// The record's cell when it is reset: 80 wide, 60 high.
constexpr Rect kResetCell{0, 0, 60, 80};
// The cell of a picture made from the map, and with the square display face.
constexpr short kMapCellWidth = 192, kMapCellHeight = 108, kMapCellSquare = 192;
// The Option key's virtual key code.
constexpr int kOptionKeyCode = 0x3A;
// The display-face bit of the square cell.
constexpr SInt32 kFaceSquareCell = 0x10;
// The blend colour's range.
constexpr long kBlendTop = 0xBFFF, kBlendBase = 0x4000;
// The share of a camera frame that widens the move area of the overlay.
constexpr double kOverlayFrameShare = 0.7;

bool validSide(long side) {
    return side >= 0 && side < kGlobalViewCount;
}

const BitMap* bitsOf(GWorldPtr w) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w));
}

Rect boundsOf(GWorldPtr w) {
    Rect r{};
    GetPortBounds(w, &r);
    return r;
}

// Row bytes x height of a world's pixels.
long byteCountOf(GWorldPtr w) {
    // A missing world counts as 0 bytes, which lets getGlobalViewSize and getGlovalWorldData pass
    // their lookup straight in. Row bytes can include padding, so the count may exceed the visible
    // pixels.
    if (!w) return 0;
    const Rect r = boundsOf(w);
    return long(GetPixRowBytes(GetGWorldPixMap(w))) * std::max(0, r.bottom - r.top);
}

// Unlocks the pixels and has the files side forget the world while the pointer is still valid,
// then disposes of it. The id is zeroed even when it found no world; the record's other fields
// stay for the caller to reset or overwrite.
void disposeWorld(GlobalView& v) {
    if (GWorldPtr w = gvWorldOf(v.world)) {
        UnlockPixels(GetGWorldPixMap(w));
        files::forgetGVWorld(w);
        MyDisposeGWorld(w);
    }
    v.world = 0;
}

// A locked world of depth and bounds; none when it cannot be made.
GWorldPtr newPictureWorld(short depth, const Rect& bounds) {
    // A bad depth or an empty rectangle gives the same null as a failed allocation, so a caller
    // that must tell them apart has to test the record itself.
    if (depth != 16 && depth != 32) return nullptr;
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return nullptr;
    GWorldPtr w = nullptr;
    if (MyNewGWorld(&w, depth, &bounds) != noErr || !w) return nullptr;
    // The pixels stay locked for the life of the world, so the base addresses handed out below
    // hold until disposeWorld unlocks them.
    LockPixels(GetGWorldPixMap(w));
    return w;
}

UInt32 labelFlagsFor(long side) {
    // Older settings get the fixed default word instead of the preference. From version 19 on,
    // side 0 reads the A word and any other side the B word.
    if (q7n::prefs::read<SInt32>(kPrefSettingsVersion) < kLabelFlagsFromPrefsVersion)
        return kGlobalViewLabelFlags;
    return q7n::prefs::read<UInt32>(side == 0 ? kPrefGlobalViewLabelsA : kPrefGlobalViewLabelsB);
}

// The camera frame (tvRect) of the main window.
Rect cameraFrame() {
    return ::tvRect;
}

// A copy out of a world whose pixels may live in shared memory, under its lock.
void copyLocked(GWorldPtr from, const Rect& fromRect, GWorldPtr to, const Rect& toRect) {
    // A shared world is told by its marker base address. The answer is kept so that the unlock
    // matches the lock, whatever the address reads after the copy.
    const bool shared = GetPixBaseAddr(GetGWorldPixMap(from)) == kShareMemNotMapped;
    if (shared) ShareMem_Lock(from);
    QDCopyBits(bitsOf(from), bitsOf(to), &fromRect, &toRect, srcCopy, nullptr);
    if (shared) ShareMem_Unlock(from);
}

// An object's move point as the grid sees it: measured back from the grid's far edge, less half a
// camera frame.
LongPoint gridPoint(const GlobalView& v, OBJ** o) {
    const Rect tv = cameraFrame();
    const long halfW = pixelToReal(long(tv.right - tv.left) / 2);
    const long halfH = pixelToReal(long(tv.bottom - tv.top) / 2);
    // With 4 columns of step 50, start 10, moveX 60 and a half frame of 20, h is 200 + 10 - 60 -
    // 20 = 130. A larger move value gives a smaller grid coordinate.
    return LongPoint{SInt32(long(v.columns) * v.stepX + v.startX - (**o).moveX - halfW),
                     SInt32(long(v.rows) * v.stepY + v.startY - (**o).moveY - halfH)};
}

} // namespace
} // namespace gvrecord

LongRect globalViewFieldRect(long width, long height, long columns, long rows, long c, long r) {
    if (columns <= 0 || rows <= 0) return LongRect{};
    const double cw = double(width) / double(columns);
    const double ch = double(height) / double(rows);
    LongRect f{};
    // Columns count from the right and rows from the bottom. At width 100 with 3 columns, column 0
    // spans 67 to 100 and column 1 spans 34 to 67. Neighbours compute their common edge with the
    // same expression, so rounding leaves neither gap nor overlap.
    f.left = SInt32(width - long(double(c + 1) * cw));
    f.right = SInt32(width - long(double(c) * cw));
    f.top = SInt32(height - long(double(r + 1) * ch));
    f.bottom = SInt32(height - long(double(r) * ch));
    return f;
}

Rect globalViewFieldRect(const GlobalView& v, long c, long r) {
    // Right and bottom serve as width and height, which needs a viewRect that starts at 0,0, as
    // Virtual2GlobalView makes it.
    const LongRect f = globalViewFieldRect(v.viewRect.right, v.viewRect.bottom, v.columns, v.rows, c, r);
    return Rect{short(f.top), short(f.left), short(f.bottom), short(f.right)};
}

Rect globalViewUsableScreen(bool allDevices) {
    // This size stands in when there is no main device.
    Rect screen{0, 0, 1080, 1920};
    if (GDHandle main = GetMainDevice(); main && *main) screen = (**main).gdRect;
    if (allDevices) {
        const bool widest = q7n::input::inputState().keyDown(gvrecord::kOptionKeyCode);
        for (GDHandle d = GetMainDevice(); d && *d; d = GetNextDevice(d)) {
            const Rect r = (**d).gdRect;
            const int w = r.right - r.left, kept = screen.right - screen.left;
            // Picks the narrowest device, or the widest while Option is down. Only widths are
            // compared, and on a tie the earlier device stays.
            if (widest ? w > kept : w < kept) screen = r;
        }
    }
    // Moved to a 0,0 origin, so callers can read right and bottom as the usable width and height.
    return Rect{0, 0, short(screen.bottom - screen.top - kUsableScreenHeightMargin),
                short(screen.right - screen.left - kUsableScreenWidthMargin)};
}

void fitGlobalView(long usableWidth, long usableHeight, long* width, long* height, long* cellWidth,
                   long* cellHeight, double* scale) {
    // One factor goes to the picture, the cell and the scale together, which keeps them in
    // proportion apart from the truncation to whole pixels.
    auto shrink = [&](double f) {
        *width = long(double(*width) * f);
        *height = long(double(*height) * f);
        *cellWidth = long(double(*cellWidth) * f);
        *cellHeight = long(double(*cellHeight) * f);
        *scale *= f;
    };
    if (*width > usableWidth && *width > 0) shrink(double(usableWidth) / double(*width));
    // Tests the height left by the width step. 4000 x 1500 into 2000 x 600 first becomes 2000 x
    // 750, then 1600 x 600, and the scale ends at 0.4 of its start. Nothing is ever enlarged.
    if (*height > usableHeight && *height > 0) shrink(double(usableHeight) / double(*height));
}

unsigned short globalViewBlendLevel(long level) {
    // The cap at 9 keeps the divisor at 1 or more. Level 2 gives 49151 / 8 + 16384 = 22527, and
    // level 9 or above gives the full 65535.
    return static_cast<unsigned short>(gvrecord::kBlendTop / (10 - std::min(level, 9L)) +
                                       gvrecord::kBlendBase);
}

// Needs the side's depth and viewRect already filled in. The span covers the new world's full
// rows, padding included, and its length comes from the world, not from wanted. On failure the
// span is empty and the record is reset.
std::span<std::uint8_t> newGlobalViewWorldBytes(long side, std::size_t wanted) {
    if (!gvrecord::validSide(side)) return {};
    GlobalView& v = gGView[side];
    // The reference read from the file names nothing of this process.
    v.world = 0;
    GWorldPtr w = gvrecord::newPictureWorld(v.depth, v.viewRect);
    if (!w) {
        // A record whose picture cannot exist is damaged, not short of memory.
        const bool recordFits = (v.depth == 16 || v.depth == 32) && v.viewRect.right > v.viewRect.left &&
                                v.viewRect.bottom > v.viewRect.top;
        // The test above repeats newPictureWorld's own conditions, so the memory message appears
        // only when the allocation itself failed.
        if (recordFits) memLessMsg();
        iniGlobalView(short(side));
        return {};
    }
    v.world = gvWorldId(w);
    (void)wanted;
    return {reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(GetGWorldPixMap(w))),
            std::size_t(gvrecord::byteCountOf(w))};
}

std::span<const std::uint8_t> globalViewWorldBytes(long side) {
    GWorldPtr w = getGVWorld(side);
    if (!w) return {};
    return {reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(GetGWorldPixMap(w))),
            std::size_t(gvrecord::byteCountOf(w))};
}

void clearGlobalViewWorld(long side) {
    if (gvrecord::validSide(side)) iniGlobalView(short(side));
}

void* EscapeEuroStampList() {
    return nullptr;
}

} // namespace q7n::globalview

void iniGlobalView(short side) {
    if (!gvrecord::validSide(side)) return;
    GlobalView& v = gGView[side];
    // Must come before the memset, which wipes the only id that leads to the world. The depth is
    // carried across the reset so a later world can still be made from it.
    gvrecord::disposeWorld(v);
    const SInt16 depth = v.depth;
    std::memset(&v, 0, sizeof v);
    v.cellRect = gvrecord::kResetCell;
    v.depth = depth;
    v.labelFlags = gvrecord::labelFlagsFor(side);
}

void copyGView(short dst, short src) {
    // Copying a side onto itself would dispose of the picture it copies.
    if (dst == src || !gvrecord::validSide(dst) || !gvrecord::validSide(src)) return;
    GlobalView& to = gGView[dst];
    const GlobalView& from = gGView[src];
    gvrecord::disposeWorld(to);
    std::memcpy(&to, &from, sizeof to);
    // The memcpy brought the source's id along. Clearing it at once keeps two records from owning
    // one world, and if the allocation below fails the copy keeps its settings with no picture.
    to.world = 0;
    GWorldPtr picture = gvWorldOf(from.world);
    if (!picture) return;
    GWorldPtr w = gvrecord::newPictureWorld(from.depth, from.viewRect);
    if (!w) {
        memLessMsg();
        return;
    }
    gvrecord::copyLocked(picture, from.viewRect, w, from.viewRect);
    to.world = gvWorldId(w);
}

GlobalView* getNowGVPtr() {
    return getNowGVPtr(gSide);
}

GlobalView* getNowGVPtr(long side) {
    return gvrecord::validSide(side) ? &gGView[side] : nullptr;
}

double getGVR1Scale() {
    const GlobalView* v = getNowGVPtr();
    // Zero tells the caller that there is no picture; a set scale without a world is not reported.
    return v && gvWorldOf(v->world) ? v->scale : 0.0;
}

long getGlobalViewSize(long side) {
    return long(kGlobalViewSize) + gvrecord::byteCountOf(getGVWorld(side));
}

Ptr getGlovalWorldData(long* count) {
    GWorldPtr w = getGVGWorldPtr();
    // The count is written even without a world, as 0. The pointer returned still belongs to the
    // record.
    if (count) *count = gvrecord::byteCountOf(w);
    return w ? GetPixBaseAddr(GetGWorldPixMap(w)) : nullptr;
}

// Does for the current side what newGlobalViewWorldBytes does for a given one, but returns a bare
// address and shows the memory message for every failure, a record that cannot have a picture
// included.
Ptr getNewGlovalViewWorldBase() {
    GlobalView* v = getNowGVPtr();
    if (!v) return nullptr;
    v->world = 0;
    GWorldPtr w = gvrecord::newPictureWorld(v->depth, v->viewRect);
    if (!w) {
        memLessMsg();
        iniGlobalView(short(gSide));
        return nullptr;
    }
    v->world = gvWorldId(w);
    return GetPixBaseAddr(GetGWorldPixMap(w));
}

void initGViewMenu() {}

LongPoint GetGlobalViewObjectPoint(OBJ** o) {
    const GlobalView* v = getNowGVPtr();
    // Without a picture there is no grid to measure against, so the object's own move point is
    // returned unchanged.
    if (!v || !gvWorldOf(v->world)) return LongPoint{(**o).moveX, (**o).moveY};
    return gvrecord::gridPoint(*v, o);
}

LongPoint GetGlobalViewObjectRealPoint(GlobalView* v, OBJ** o) {
    if (!v || !gvWorldOf(v->world)) return LongPoint{0, 0};
    const Rect tv = gvrecord::cameraFrame();
    const Rect& r = (**o).rect;
    // The object's offset from the middle of the camera frame in pixels: a frame from 0 to 640 and
    // an object from 100 to 140 give 320 - 120 = 200. It is converted to real units, by the zoom
    // rule for a zoomed object, and taken off the grid point.
    const long dx = (tv.left + tv.right) / 2 - (r.left + r.right) / 2;
    const long dy = (tv.top + tv.bottom) / 2 - (r.top + r.bottom) / 2;
    const bool zoomed = ((**o).flags & kObjFlagZoomed) != 0;
    const long rx = zoomed ? pixelToRealZoom(dx, 1) : pixelToReal(dx);
    const long ry = zoomed ? pixelToRealZoom(dy, 1) : pixelToReal(dy);
    const LongPoint p = gvrecord::gridPoint(*v, o);
    return LongPoint{SInt32(p.h - rx), SInt32(p.v - ry)};
}

void offSetGVStart(long dx, long dy) {
    GlobalView* v = getNowGVPtr();
    if (!v || !gvWorldOf(v->world)) return;
    v->startX = SInt32(v->startX + dx);
    v->startY = SInt32(v->startY + dy);
    ++upeddata;
}

long getMirrorGVFlag(GlobalView* v) {
    // Bits 16 and 17 come down to 0 and 1, the order the wanted-mirroring preference uses: 0x30005
    // gives 3.
    return v ? long((v->labelFlags >> 16) & 3) : 0;
}

long adjustOneRect(GlobalView* v, Rect* r) {
    const long flags = getMirrorGVFlag(v);
    // A null view reads as flags 0 and leaves here, before v is used.
    if (!flags || !r) return flags;
    const Rect& view = v->viewRect;
    // Mirrors by moving, so the size and the order of the edges are kept: in a view from 0 to 100,
    // a rect from 10 to 30 moves by 60 to 70 to 90.
    if (flags & 1) OffsetRect(r, 0, short(view.top + view.bottom - r->top - r->bottom));
    if (flags & 2) OffsetRect(r, short(view.left + view.right - r->left - r->right), 0);
    return flags;
}

void mirrorGVPopUpPic(GWorldPtr world, Rect* r) {
    if (!world || !r) return;
    const UInt32 how = q7n::prefs::read<UInt32>(kPrefPopUpPictureMirror);
    // Follows its own preference, not the record's mirror bits, and flips in place, so a second
    // call on the same pixels undoes the first.
    if (how & 1) reversVertical(GetGWorldPixMap(world), r);
    if (how & 2) reversHorizontal(GetGWorldPixMap(world), r);
}

long drawScalingGV(GWorldPtr target, LongRect* a, Rect* d, long level) {
    const GlobalView* v = getNowGVPtr();
    GWorldPtr picture = v ? gvWorldOf(v->world) : nullptr;
    if (!v || v->scale == 0 || level < 2 || !picture || !a || !d) return 0;
    const unsigned short c = globalViewBlendLevel(level);
    const RGBColor colour{c, c, c};
    // The start of the last column, and below of the last row: the far end from which the grid is
    // counted back.
    const long farX = v->startX + long(v->columns - 1) * v->stepX;
    const long farY = v->startY + long(v->rows - 1) * v->stepY;
    const Rect tv = gvrecord::cameraFrame();
    // The area covers move points only, so a share of the camera frame, in real units, is added
    // for what the camera sees around them.
    const double wA = double(a->right - a->left) +
                      double(long(pixelToReal(gvrecord::kOverlayFrameShare * double(tv.right - tv.left))));
    const double hA = double(a->bottom - a->top) +
                      double(long(pixelToReal(gvrecord::kOverlayFrameShare * double(tv.bottom - tv.top))));
    if (wA <= 0 || hA <= 0 || d->bottom <= d->top || d->right <= d->left) return 0;
    Rect fitted = *d;
    const double dw = double(d->right - d->left), dh = double(d->bottom - d->top);
    // Shrinks one side of the target to the area's proportions. An area of 200 x 100 in a 100 x
    // 100 target keeps the width and gets a height of 50.
    if (dw / dh > wA / hA)
        fitted.right = short(long(wA / hA * dh + d->left));
    else
        fitted.bottom = short(long(hA / wA * dw + d->top));
    // Pixels per real unit, taken after the fitting because the fitted width is the one that
    // matches the area.
    const double s = double(fitted.right - fitted.left) / wA;
    Rect dest{};
    // Places the whole picture so that the wanted area falls on the fitted rectangle; its edges
    // may lie outside. With d->left 0, farX 300, a->left -200 and s 0.5, the picture starts at
    // -50.
    dest.left = short(long(d->left - double(farX + a->left) * s));
    dest.top = short(long(d->top - double(farY + a->top) * s));
    dest.right = short(long(fitted.right - double(a->right + v->startX) * s));
    dest.bottom = short(long(fitted.bottom - double(a->bottom + v->startY) * s));
    const q7n::qd::SavedGWorld saved;
    const Rect from = v->viewRect;
    // With a target, *d is overwritten by the whole picture's rectangle; drawing into the main
    // window leaves *d as it was.
    if (target) {
        SetGWorld(target, nullptr);
        OpColor(&colour);
        QDCopyBits(gvrecord::bitsOf(picture), gvrecord::bitsOf(target), &from, &dest, blend, nullptr);
        *d = dest;
    } else if (gMainWin) {
        CGrafPtr port = GetWindowPort(gMainWin);
        SetGWorld(port, nullptr);
        OpColor(&colour);
        QDCopyBits(gvrecord::bitsOf(picture), reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), &from,
                   &dest, blend, nullptr);
    }
    return 1;
}

short Virtual2GlobalView(VRScreen* s) {
    // Cleared before the first exit, so a failed call does not keep the title of an earlier map.
    gVRScreenName[0] = 0;
    if (!s || !vrWorldOf(s->mainWorld)) return 0;
    GlobalView& v = gGView[0];
    // The map never replaces a picture.
    if (gvWorldOf(v.world)) return 0;
    // Built aside and stored only once its world exists, so an early return leaves side 0
    // untouched.
    GlobalView made{};
    const bool square = (isRenewalWindowFace & gvrecord::kFaceSquareCell) != 0;
    long cellW = gvrecord::kMapCellWidth;
    long cellH = square ? gvrecord::kMapCellSquare : gvrecord::kMapCellHeight;
    made.startX = s->area.left;
    made.startY = s->area.top;
    made.stepX = gXWinmm;
    made.stepY = gYWinmm;
    // Guards the divisions below, which use the steps as divisors.
    if (made.stepX <= 0 || made.stepY <= 0) return 0;
    // Only whole steps count: an area 1050 wide with step 100 gives 10 columns. An area narrower
    // than one step gives none, and newPictureWorld then refuses the empty rectangle.
    made.columns = (s->area.right - s->area.left) / made.stepX;
    made.rows = (s->area.bottom - s->area.top) / made.stepY;
    double scale = double(cellW) / double(made.stepX);
    made.depth = SInt16(s->depth);
    made.labelFlags = kGlobalViewLabelFlags;
    long width = cellW * made.columns, height = cellH * made.rows;
    const Rect usable = globalViewUsableScreen(false);
    // Must run before the cell, scale and viewRect are stored, since it may shrink them all.
    fitGlobalView(usable.right, usable.bottom, &width, &height, &cellW, &cellH, &scale);
    made.scale = scale;
    made.cellRect = Rect{0, 0, short(cellH), short(cellW)};
    made.viewRect = Rect{0, 0, short(height), short(width)};
    GWorldPtr w = gvrecord::newPictureWorld(made.depth, made.viewRect);
    if (!w) return 0;
    v = made;
    v.world = gvWorldId(w);
    GWorldPtr map = vrWorldOf(s->mainWorld);
    gvrecord::copyLocked(map, gvrecord::boundsOf(map), w, v.viewRect);
    getWindowTitleWithPascalString(gMainWin, gVRScreenName);
    return 1;
}

Boolean GetHasVSWorld2() {
    VRScreen* s = GetVRScreenPtr();
    if (!s || !vrWorldOf(s->secondWorld)) return false;
    Str255 title{};
    getWindowTitleWithPascalString(gMainWin, title);
    // The extra byte takes in the Pascal length byte, so a title that merely begins with the kept
    // one does not match.
    return std::memcmp(title, gVRScreenName, std::size_t(title[0]) + 1) == 0;
}

short CopyVRWorld2GlobalView(GlobalView* v, short which) {
    VRScreen* s = GetVRScreenPtr();
    if (!s || !v || (which != 1 && which != 2)) return 0;
    GWorldPtr map = vrWorldOf(which == 1 ? s->mainWorld : s->secondWorld);
    GWorldPtr picture = gvWorldOf(v->world);
    if (!map || !picture) return 0;
    const Rect whole = gvrecord::boundsOf(map);
    ShareMem_Lock(map);
    // Scales the whole map, 1 the main world and 2 the second, over the pixels the view already
    // has. The record itself is not changed, so its grid and scale must already suit the map.
    QDCopyBits(gvrecord::bitsOf(map), gvrecord::bitsOf(picture), &whole, &v->viewRect, srcCopy, nullptr);
    ShareMem_Unlock(map);
    return 1;
}
