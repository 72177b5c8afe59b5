// Picture worlds and small world utilities.
#include "imaging/pixels/picture_worlds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/geometry/rect_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "platform/services/machine_info.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/dialog_items.h"

// Renders pictures into offscreen worlds, records them again from pixels, and draws, measures,
// erases, captions and blends such worlds. The GetPictureWorld overloads all end in the one taking
// a rectangle and a depth, which makes the world and plays the picture into it. Code that draws
// with QuickDraw switches the current world or port inside a scope object, while code that walks
// bytes locks the pixels and puts their earlier state back. SaveText reaches its dialog and its
// error alert through the hook bag, so with the default hooks it ends before touching the disk.
Q7N_HOOK_BAG(q7n::pixels::PictureWorldHooks)

namespace q7n::pixels {

Boolean PictureWorldHooks::defaultGetSaveFileName(FSSpec*, long, OSType) {
    return false; // no save panel: nothing is chosen
}

// Hands the code back unchanged, so a caller may pass on the result, and logs only real errors.
short PictureWorldHooks::defaultDiskError(short err) {
    if (err != noErr) Write2LogPrintf("DiskError [%d]", int(err));
    return err;
}

} // namespace q7n::pixels

namespace {

// Inverted rectangles count as empty too, which matters because clipToWorld can produce them.
bool hasNoArea(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// The plain intersection, with no test for overlap: columns 0 to 10 against 20 to 30 give left 20
// and right 10. The caller has to pass the result through hasNoArea before using it as a size.
Rect clipToWorld(const Rect& a, const Rect& b) {
    return Rect{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                std::min(a.right, b.right)};
}

// CopyBits takes a pixel map through a BitMap pointer and tells the two apart by the flag bits in
// rowBytes. The pointer goes straight into the handle's block, so fetch it anew for each call
// rather than keeping it.
const BitMap* worldBitMap(GWorldPtr world) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world));
}

// x counts from the left edge of the world's bounds, so captions also land correctly in worlds
// whose bounds do not start at 0. Font, face, size and foreground colour are set on the world's
// own port and stay set there.
void drawWorldCaption(GWorldPtr world, short x, const char* text) {
    if (!world || !text) return;
    q7n::qd::SavedGWorld saved;
    SetGWorld(world, nullptr);
    TextFont(kFontIDTimes);
    TextFace(bold);
    TextSize(12);
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&white);
    const Rect bounds = (**GetGWorldPixMap(world)).bounds;
    MoveTo(short(bounds.left + x), bounds.bottom);
    Str255 p;
    // A Pascal string has one length byte, so longer text is cut at 255 characters.
    p[0] = UInt8(std::min<std::size_t>(std::strlen(text), 255));
    std::memcpy(p + 1, text, p[0]);
    DrawString(p);
}

constexpr OSType kTextType = FOUR_CHAR_CODE("TEXT");
constexpr OSType kTextCreator = FOUR_CHAR_CODE("ttxt");

} // namespace

GWorldPtr GetPictureWorld(PicHandle pic, Rect r, short depth) {
    if (!pic) return nullptr;
    GWorldPtr world = nullptr;
    // r serves as the bounds here and as the destination of DrawPicture below, so a picture whose
    // frame has another size is scaled to fill the world.
    if (NewGWorld(&world, depth, &r, nullptr, nullptr, 0) != noErr || !world) return nullptr;
    q7n::qd::SavedGWorld saved;
    SetGWorld(world, nullptr);
    DrawPicture(pic, &r);
    return world;
}

// The frame is used as it stands, so a picture framed from (10, 20) gives a world whose top-left
// pixel is (10, 20), not (0, 0).
GWorldPtr GetPictureWorld(PicHandle pic, short depth) {
    if (!pic) return nullptr;
    Rect frame{};
    QDGetPictureBounds(pic, &frame);
    return GetPictureWorld(pic, frame, depth);
}

GWorldPtr GetPictureWorld(PicHandle pic) {
    return GetPictureWorld(pic, getDepth());
}

GWorldPtr GetPictureWorld(PicHandle pic, Rect r) {
    return GetPictureWorld(pic, r, getDepth());
}

// Flattens whatever drawing commands the picture holds into a single pixel copy. The caller owns
// both pictures afterwards, as the old one is not disposed of.
PicHandle reNewPicture(PicHandle pic) {
    if (!pic) return nullptr;
    Rect frame{};
    QDGetPictureBounds(pic, &frame);
    GWorldPtr world = nullptr;
    if (hasNoArea(frame) || NewGWorld(&world, 16, &frame, nullptr, nullptr, 0) != noErr || !world)
        return nullptr;
    PicHandle fresh = nullptr;
    {
        q7n::qd::SavedGWorld saved;
        SetGWorld(world, nullptr);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        // CopyBits colours its result by the port's foreground and background, so a white
        // background serves the copy below as well as the erasing, which gives a white ground to
        // parts the picture leaves unpainted.
        RGBBackColor(&white);
        EraseRect(&frame);
        DrawPicture(pic, &frame);
        fresh = OpenPicture(&frame);
        // Copying the world onto itself changes no pixel; it is done because the open picture
        // records the call together with the pixels.
        CopyBits(worldBitMap(world), worldBitMap(world), &frame, &frame, srcCopy, nullptr);
        ClosePicture();
    }
    DisposeGWorld(world);
    // The reserved word of the picture header travels with the picture.
    constexpr Size kReserved = 36;
    // Both sizes are checked because the copy touches bytes 36 to 39 of each block. If either is
    // shorter than 40 bytes, the new picture keeps the word it was recorded with.
    if (fresh && GetHandleSize(reinterpret_cast<Handle>(pic)) >= kReserved + 4 &&
        GetHandleSize(reinterpret_cast<Handle>(fresh)) >= kReserved + 4)
        std::memcpy(reinterpret_cast<char*>(*fresh) + kReserved,
                    reinterpret_cast<const char*>(*pic) + kReserved, 4);
    return fresh;
}

PicHandle getWindowPicture(WindowRef, Rect, Boolean) {
    std::printf("*** NO support getWindowPicture ***\n");
    return nullptr;
}

// The rectangle to draw into starts as src, is fitted to dst and is then centred on it; centring
// has to come last because it depends on the fitted size.
void DrawWorld(GWorldPtr world, WindowRef window, Rect src, Rect dst) {
    if (!world || !window || hasNoArea(src) || hasNoArea(dst)) return;
    CGrafPtr port = GetWindowPort(window);
    if (!port) return;
    const q7n::qd::SavedPort saved;
    SetPort(reinterpret_cast<GrafPtr>(port));
    Rect working = src;
    justRectRect(&dst, &working);
    centerRectRect(&dst, &working);
    PixMapHandle pm = GetGWorldPixMap(world);
    // The earlier state is put back at the end instead of simply unlocking, so pixels a caller had
    // already locked stay locked.
    const GWorldFlags state = GetPixelsState(pm);
    LockPixels(pm);
    CopyBits(worldBitMap(world), reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), &src, &working,
             srcCopy, nullptr);
    SetPixelsState(pm, state);
}

// Adds up the three channels of each pixel in whole numbers per row and collects the rows in a
// double, dividing once at the end. A white 16-bit pixel adds 3 * 31 * 8 = 744 of a possible 765,
// which gives about 0.973.
float GetLightness(GWorldPtr world, Rect r) {
    if (!world) return 0;
    PixMapHandle pm = GetGWorldPixMap(world);
    const short depth = GetPixDepth(pm);
    if (depth != 16 && depth != 32) return 0;
    const Rect bounds = (**pm).bounds;
    const Rect area = clipToWorld(r, bounds);
    // An empty rectangle has no mean; it would divide by zero.
    if (hasNoArea(area)) return 0;
    const GWorldFlags state = GetPixelsState(pm);
    LockPixels(pm);
    const long rowBytes = GetPixRowBytes(pm);
    const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    double sum = 0;
    for (long y = area.top; y < area.bottom; ++y) {
        const UInt8* row = base + std::ptrdiff_t(y - bounds.top) * rowBytes;
        unsigned long rowSum = 0;
        for (long x = area.left; x < area.right; ++x) {
            if (depth == 32) {
                const UInt8* p = row + std::ptrdiff_t(x - bounds.left) * 4;
                rowSum += unsigned(p[1]) + p[2] + p[3];
            } else {
                const UInt8* p = row + std::ptrdiff_t(x - bounds.left) * 2;
                // The two bytes are joined by hand, high byte first, so the result does not depend
                // on the host's byte order.
                const unsigned v = unsigned(p[0]) << 8 | p[1];
                rowSum += (((v >> 10) & 31) + ((v >> 5) & 31) + (v & 31)) * 8;
            }
        }
        sum += double(rowSum);
    }
    SetPixelsState(pm, state);
    const double pixels = double(area.bottom - area.top) * double(area.right - area.left);
    return float(sum / (3.0 * 255.0 * pixels));
}

void ClearGWorld(GWorldPtr world) {
    if (!world) return;
    q7n::qd::SavedGWorld saved;
    SetGWorld(world, nullptr);
    // The background colour belongs to the port, so it is read after SetGWorld and put back while
    // that world is still current.
    RGBColor background{};
    GetBackColor(&background);
    const RGBColor black{0, 0, 0};
    RGBBackColor(&black);
    const Rect bounds = (**GetGWorldPixMap(world)).bounds;
    EraseRect(&bounds);
    RGBBackColor(&background);
}

// Works on byte offsets within a row, from and to, and clears each row with one memset. In a float
// world 100 image pixels wide, bounds are 200 wide and a row ends at 200 * 6 = 1200 bytes; columns
// 10 to 20 of r become bytes 120 to 240.
OSErr ImageUti_EraseRect(GWorldPtr world, Rect r) {
    if (!world) return noErr;
    PixMapHandle pm = GetGWorldPixMap(world);
    const short depth = GetPixDepth(pm);
    const long pixelBytes = depth == 48 ? 12 : depth == 32 ? 4 : depth == 16 ? 2 : 1;
    const Rect bounds = (**pm).bounds;
    const long rowBytes = GetPixRowBytes(pm);
    // The pixels of a row end at its width in the world's own pixels (a float pixel spans two).
    const long rowEnd = std::min<long>(rowBytes, long(bounds.right - bounds.left) * std::max(1, depth / 8));
    const long top = std::max(r.top, bounds.top), bottom = std::min(r.bottom, bounds.bottom);
    const long from = std::max(0L, long(r.left - bounds.left) * pixelBytes);
    const long to = std::min(rowEnd, long(r.right - bounds.left) * pixelBytes);
    // This must come before the memset: a negative to - from would turn into a huge unsigned
    // length.
    if (top >= bottom || from >= to) return noErr;
    const GWorldFlags state = GetPixelsState(pm);
    LockPixels(pm);
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    for (long y = top; y < bottom; ++y)
        std::memset(base + std::ptrdiff_t(y - bounds.top) * rowBytes + from, 0, std::size_t(to - from));
    SetPixelsState(pm, state);
    return noErr;
}

// MoveWindow places the content, not the frame, so the thickness of w2's own frame is added. If
// w1's frame ends at 300 and w2's left border is 4, w2's content goes to 304 and its frame starts
// at 300.
void MoveWinWin(WindowRef w1, WindowRef w2, short side) {
    if (!w1 || !w2 || (side != 0 && side != 1)) return;
    // The frame's width around the content, from the windows' structure and content rectangles.
    const short frameLeft = short(w2->content.left - w2->structure.left);
    const short frameTop = short(w2->content.top - w2->structure.top);
    if (side == 1)
        MoveWindow(w2, short(w1->structure.right + frameLeft), w1->content.top, true);
    else
        MoveWindow(w2, w1->content.left, short(w1->structure.bottom + frameTop), true);
}

void DrawMask8ICon(GWorldPtr world, Rect r, short pictID, short frame) {
    if (!world || frame < 0 || frame > 2) return;
    PixMapHandle pm = GetGWorldPixMap(world);
    const short depth = GetPixDepth(pm);
    if (depth != 16 && depth != 32) return;
    PicHandle pic = GetPicture(pictID);
    if (!pic) return;
    Rect picFrame{};
    QDGetPictureBounds(pic, &picFrame);
    const short width = short(picFrame.right - picFrame.left);
    const short quarter = short((picFrame.bottom - picFrame.top) / 4);
    if (width <= 0 || quarter <= 0) return;
    // The picture's pixels, at 32 bits whatever the world's depth.
    const Rect local{0, 0, short(quarter * 4), width};
    GWorldPtr icons = nullptr;
    if (NewGWorld(&icons, 32, &local, nullptr, nullptr, 0) != noErr || !icons) return;
    {
        q7n::qd::SavedGWorld saved;
        SetGWorld(icons, nullptr);
        DrawPicture(pic, &local);
    }
    PixMapHandle ipm = GetGWorldPixMap(icons);
    const auto* iconBase = reinterpret_cast<const UInt8*>(GetPixBaseAddr(ipm));
    const long iconRow = GetPixRowBytes(ipm);
    const Rect bounds = (**pm).bounds;
    const GWorldFlags state = GetPixelsState(pm);
    LockPixels(pm);
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    const unsigned full = depth == 16 ? 31 : 255;
    // Rows and columns outside the world are skipped one at a time, so an icon partly over the
    // edge still shows its visible part from the right place.
    for (long y = 0; y < quarter; ++y) {
        const long wy = r.top + y;
        if (wy < bounds.top || wy >= bounds.bottom) continue;
        const UInt8* icon = iconBase + std::ptrdiff_t(frame * quarter + y) * iconRow;
        const UInt8* mask = iconBase + std::ptrdiff_t(3 * quarter + y) * iconRow;
        UInt8* row = base + std::ptrdiff_t(wy - bounds.top) * rowBytes;
        for (long x = 0; x < width; ++x) {
            const long wx = r.left + x;
            if (wx < bounds.left || wx >= bounds.right) continue;
            const unsigned m = depth == 16 ? unsigned(mask[4 * x + 1]) >> 3 : mask[4 * x + 1];
            // The two weights add up to full and the division truncates. At 16 bits, icon 31 over
            // world 0 with mask 16 gives 31 * 15 / 31 = 15.
            auto blend = [&](unsigned iconValue, unsigned worldValue) {
                return (iconValue * (full - m) + worldValue * m) / full;
            };
            if (depth == 32) {
                UInt8* p = row + std::ptrdiff_t(wx - bounds.left) * 4;
                for (int k = 1; k < 4; ++k) p[k] = UInt8(blend(icon[4 * x + k], p[k]));
            } else {
                UInt8* p = row + std::ptrdiff_t(wx - bounds.left) * 2;
                const unsigned v = unsigned(p[0]) << 8 | p[1];
                // The spare top bit of the world's pixel is carried over unchanged.
                const unsigned out = (v & 0x8000) | blend(icon[4 * x + 1] >> 3, (v >> 10) & 31) << 10 |
                                     blend(icon[4 * x + 2] >> 3, (v >> 5) & 31) << 5 |
                                     blend(icon[4 * x + 3] >> 3, v & 31);
                p[0] = UInt8(out >> 8);
                p[1] = UInt8(out);
            }
        }
    }
    SetPixelsState(pm, state);
    DisposeGWorld(icons);
}

void drawOffset(GWorldPtr world, Point p) {
    char text[64];
    std::snprintf(text, sizeof text, "offset X:%d Y:%d", int(p.h), int(p.v));
    drawWorldCaption(world, 20, text);
}

void printRect(GWorldPtr world, const Rect* r) {
    if (!r) return;
    char text[96];
    std::snprintf(text, sizeof text, "(t:%d, l:%d, b:%d, r:%d)", int(r->top), int(r->left), int(r->bottom),
                  int(r->right));
    drawWorldCaption(world, 100, text);
}

// The old file is deleted first because FSpCreate refuses a name that exists; a missing file is
// the normal case and not an error. Cancelling the dialog leaves everything as it was.
void SaveText(const char* text, long length) {
    auto& services = q7n::hooks::Hooks<q7n::pixels::PictureWorldHooks>::get();
    FSSpec spec{};
    static constexpr char kDefaultName[] = "TEXT.txt";
    spec.name[0] = UInt8(sizeof kDefaultName - 1);
    std::memcpy(spec.name + 1, kDefaultName, sizeof kDefaultName - 1);
    if (!services.getSaveFileName(&spec, 0, kTextType)) return;
    OSErr err = FSpDelete(&spec);
    if (err != noErr && err != fnfErr) {
        services.diskError(err);
        return;
    }
    err = FSpCreate(&spec, kTextCreator, kTextType, -1);
    short refNum = 0;
    if (err == noErr) err = FSpOpenDF(&spec, fsRdWrPerm, &refNum);
    if (err != noErr) {
        services.diskError(err);
        return;
    }
    // A null text or a negative length counts as no text, which leaves an empty file.
    long count = text ? std::max(length, 0L) : 0;
    if (count > 0) err = FSWrite(refNum, &count, text);
    // The file is closed before a write error is shown, so it does not stay open behind the alert.
    FSClose(refNum);
    if (err != noErr) services.diskError(err);
}
