// The virtual camera. Main thread only (the camera's idle and capture steps); the read cache state
// and its row buffer live for the whole run.
//
// Invariants kept here:
//  - every pixel access to the map worlds and the live frame happens between ShareMem_Lock and
//    ShareMem_Unlock of the world;
//  - rectangles are clipped to the map's pixels and to the worlds written before any row is
//    touched: a field partly off the map reads and writes only its visible part;
//  - a slot's last rect names the rectangle its small world holds; it is set only once the file
//    answered, so that a file that could not be reopened is tried again on the next frame.
#include "editor/globalview/virtual_camera.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#endif

#include "camera/doal_worlds.h"
#include "camera/live_hooks.h"
#include "editor/globalview/real_pos.h"
#include "editor/globalview/vr_screen.h"
#include "imaging/iutil/iutil_buffer.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/sharedmem/sharemem.h"
#include "imaging/tasks/world_copies.h"
#include "machine/calibration_port.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/plate_map.h"
#include "machine/side_lamp.h"
#include "machine/stage_moves.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/toolbox/vimage_buffer.h"
#include "platform/ui/alerts.h"

namespace q7n::globalview {
namespace {

// The cache heuristic's thresholds, in microseconds.
constexpr std::int64_t kIdleResetMicros = 2'000'000;
constexpr std::int64_t kSlowReadMicros = 500;
constexpr std::int64_t kFastReadMicros = 99;
constexpr std::int64_t kAfterMissMicros = 1'000'000;

struct ReadCache {
    std::int64_t prevReadTime = 0;
    std::int64_t prevCacheMissTime = 0;
    bool isCacheHit = false;
    std::vector<std::uint8_t> tempBuffer; // one file row; its size is tempSize
    bool requestReadDirectlyFileError = false;
};

ReadCache& readCache() {
    static ReadCache c;
    return c;
}

std::uint64_t gBytesRead = 0;

std::int64_t nowMicros() {
    return std::int64_t(q7n::time::microseconds());
}

Rect boundsOf(GWorldPtr w) {
    return (**GetGWorldPixMap(w)).bounds;
}

short depthOf(GWorldPtr w) {
    return GetPixDepth(GetGWorldPixMap(w));
}

const BitMap* bitsOf(GWorldPtr w) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w));
}

LongRect longRectOf(const Rect& r) {
    return LongRect{r.left, r.top, r.right, r.bottom};
}

Rect rectOf(const LongRect& r) {
    return Rect{short(r.top), short(r.left), short(r.bottom), short(r.right)};
}

bool emptyRect(const LongRect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

bool sameRect(const LongRect& a, const LongRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

LongRect intersection(const LongRect& a, const LongRect& b) {
    return LongRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
}

// What the clip cut from each edge of the source.
struct Cuts {
    SInt32 left, top, right, bottom;
};
Cuts cutsOf(const LongRect& src, const LongRect& clipped) {
    return Cuts{clipped.left - src.left, clipped.top - src.top, src.right - clipped.right,
                src.bottom - clipped.bottom};
}

// A rectangle of a world moved inward by the cuts: where the visible part of the field lands.
Rect inward(const Rect& b, const Cuts& c) {
    return Rect{short(b.top + c.top), short(b.left + c.left), short(b.bottom - c.bottom),
                short(b.right - c.right)};
}

struct Lighting {
    GWorldPtr world;
    int index;
};

// The world of a lighting: the map world in memory, or the one-frame world of its direct-read slot
// when the map is read from its file.
GWorldPtr lightingWorld(UInt32 id, int index) {
    if (GWorldPtr w = vrWorldOf(id)) return w;
    return currentMap().readDirectly[index].smallWorld;
}

Lighting chooseLighting(const VRScreen& s) {
    Lighting l{lightingWorld(s.mainWorld, 0), 0};
    if (GWorldPtr second = lightingWorld(s.secondWorld, 1)) {
        const long lamp = q7n::machine::gSideLampOnOff;
        if (lamp == 2) {
            if (gOLTsideLampFFONCount & 1) l = Lighting{second, 1};
        } else if (lamp == 1 && !(gMMCBIs198_RGB != 0 && gHasDOAL2 != 0)) {
            l = Lighting{second, 1};
        }
    }
    GWorldPtr doal = currentMap().vrscreenForDOAL;
    if (doal == nullptr && s.directSlot != 0) doal = currentMap().readDirectly[2].smallWorld;
    if (gHasDOAL != 0 && doal != nullptr) {
        ++gPCI_CaptureCount;
        if (gDOAL_FF_Stat != 0 && (gPCI_CaptureCount & 1)) l = Lighting{doal, 2};
    }
    return l;
}

// The whole live frame black, or mid grey at the calibration position; the pen is left black.
void paintOutside(bool grey) {
    const q7n::qd::SavedGWorld saved;
    ShareMem_Lock(gVDWorld);
    SetGWorld(gVDWorld, nullptr);
    const RGBColor colour = grey ? RGBColor{0x7FFF, 0x7FFF, 0x7FFF} : RGBColor{0, 0, 0};
    RGBForeColor(&colour);
    const Rect b = boundsOf(gVDWorld);
    PaintRect(&b);
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    ShareMem_Unlock(gVDWorld);
}

std::uint8_t* pixelAt(GWorldPtr w, int h, int v) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect& b = (**pm).bounds;
    return reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) +
           std::ptrdiff_t(v - b.top) * GetPixRowBytes(pm) +
           std::ptrdiff_t(h - b.left) * (GetPixDepth(pm) / 8);
}

// 16-bit src rectangle into the same-sized 32-bit dst rectangle (both locked, both inside).
void convertRect(GWorldPtr src16, const Rect& s, GWorldPtr dst32, const Rect& d) {
    const int rows = std::min(s.bottom - s.top, d.bottom - d.top);
    const int cols = std::min(s.right - s.left, d.right - d.left);
    if (rows <= 0 || cols <= 0) return;
    for (int y = 0; y < rows; ++y)
        Iutil_CpProc_Plane_ARGB1555ToARGB8888(pixelAt(src16, s.left, s.top + y),
                                              pixelAt(dst32, d.left, d.top + y), std::size_t(cols), 0);
}

// A rectangle trimmed to a world's bounds, the other one trimmed alike.
bool trimPair(Rect& a, const Rect& boundsA, Rect& b, const Rect& boundsB) {
    auto cut = [](short& lo, short& hi, short& olo, short& ohi, short blo, short bhi) {
        if (lo < blo) {
            olo = short(olo + (blo - lo));
            lo = blo;
        }
        if (hi > bhi) {
            ohi = short(ohi - (hi - bhi));
            hi = bhi;
        }
    };
    cut(a.left, a.right, b.left, b.right, boundsA.left, boundsA.right);
    cut(a.top, a.bottom, b.top, b.bottom, boundsA.top, boundsA.bottom);
    cut(b.left, b.right, a.left, a.right, boundsB.left, boundsB.right);
    cut(b.top, b.bottom, a.top, a.bottom, boundsB.top, boundsB.bottom);
    return a.right > a.left && a.bottom > a.top && b.right > b.left && b.bottom > b.top;
}

// The map world's src rectangle into the live frame's dst rectangle (same size).
void copyIntoFrame(GWorldPtr map, Rect src, Rect dst) {
    if (!trimPair(src, boundsOf(map), dst, boundsOf(gVDWorld))) return;
    const short sd = depthOf(map), dd = depthOf(gVDWorld);
    if (dd == 32) {
        if (GetPixBaseAddr(GetGWorldPixMap(gVDWorld)) == kShareMemNotMapped) std::puts("vdwd no lock!");
        if (sd == 16)
            convertRect(map, src, gVDWorld, dst);
        else
            VecCopyWorld(map, gVDWorld, src, dst);
    } else if (sd == dd) {
        VecCopyWorld(map, gVDWorld, src, dst);
    } else {
        CopyBits(bitsOf(map), bitsOf(gVDWorld), &src, &dst, srcCopy, nullptr);
    }
}

void reportReopenFailure() {
    ReadCache& c = readCache();
    if (c.requestReadDirectlyFileError) return;
    c.requestReadDirectlyFileError = true;
    const std::string text = q7n::res::localizedString("Load _vs Mode Error").value_or("Load _vs Mode Error");
    Str255 message;
    CopyCStringToPascal(text.c_str(), message);
    doErrorOut2(message);
}

// The slot's file answers, reopened from its FSSpec when its reference no longer works.
bool slotFileWorks(ReadDirectlyFile& slot) {
    if (slot.refNum != 0 && SetFPos(slot.refNum, fsFromStart, 0) == noErr) return true;
    short ref = 0;
    // The old reference is not closed: it no longer names the file, and its number may already
    // name another open file.
    if (FSpOpenDF(&slot.spec, fsRdPerm, &ref) == noErr) {
        slot.refNum = ref;
        return true;
    }
    reportReopenFailure();
    return false;
}

// Reads the clipped map rectangle row by row into the small world at dst's top-left.
void readRows(ReadDirectlyFile& slot, const LongRect& clipped, GWorldPtr small, const Rect& dst, int bpp) {
    ReadCache& c = readCache();
    const std::size_t rowBytes = std::size_t(slot.rowBytes);
    const std::size_t span = std::size_t(clipped.right - clipped.left) * std::size_t(bpp);
    const std::int64_t leftBytes = std::int64_t(clipped.left - slot.mapRect.left) * bpp;
    for (SInt32 y = clipped.top; y < clipped.bottom; ++y) {
        std::uint8_t* out = pixelAt(small, dst.left, dst.top + (y - clipped.top));
        const std::int64_t rowStart =
            std::int64_t(slot.dataOffset) + std::int64_t(y - slot.mapRect.top) * slot.rowBytes;
        const std::int64_t before = nowMicros();
        if (before - c.prevReadTime > kIdleResetMicros) c.isCacheHit = false;
        c.prevReadTime = before;
        UInt32 got = 0;
        if (c.isCacheHit) {
            FSReadFork(slot.refNum, fsFromStart, rowStart + leftBytes, UInt32(span), out, &got);
            gBytesRead += got;
            const std::int64_t after = nowMicros();
            if (after - before > kSlowReadMicros) {
                c.isCacheHit = false;
                c.prevCacheMissTime = after;
            }
        } else {
            if (c.tempBuffer.size() != rowBytes) c.tempBuffer.assign(rowBytes, 0);
            const OSErr err =
                FSReadFork(slot.refNum, fsFromStart, rowStart, UInt32(rowBytes), c.tempBuffer.data(), &got);
            gBytesRead += got;
            const std::int64_t after = nowMicros();
            if (err == noErr && got == rowBytes) std::memcpy(out, c.tempBuffer.data() + leftBytes, span);
            if (after - before <= kFastReadMicros && after - c.prevCacheMissTime > kAfterMissMicros)
                c.isCacheHit = true;
        }
    }
}

// The small world's whole frame into the live frame.
void smallIntoFrame(GWorldPtr small) {
    const Rect sb = boundsOf(small), vb = boundsOf(gVDWorld);
    Rect s = sb, d = vb;
    const int w = std::min(sb.right - sb.left, vb.right - vb.left),
              h = std::min(sb.bottom - sb.top, vb.bottom - vb.top);
    s.right = short(s.left + w);
    s.bottom = short(s.top + h);
    d.right = short(d.left + w);
    d.bottom = short(d.top + h);
    if (depthOf(small) == 16 && depthOf(gVDWorld) == 32)
        convertRect(small, s, gVDWorld, d);
    else if (depthOf(small) == depthOf(gVDWorld))
        VecCopyWorld(small, gVDWorld, s, d);
    else
        CopyBits(bitsOf(small), bitsOf(gVDWorld), &s, &d, srcCopy, nullptr);
}

// The stored frame of the field under the stage in place of the map's crop.
void drawCellImage(int index) {
    if (!isClellImageBindFileLoaded()) return;
    const LongPoint here = getRealPos();
    char name[64] = {};
    if (!getCellImageFileName(name, here.h, here.v)) return;
    PixMapHandle pm = GetGWorldPixMap(gVDWorld);
    const Rect b = (**pm).bounds;
    vImage_Buffer buffer{GetPixBaseAddr(pm), vImagePixelCount(b.bottom - b.top),
                         vImagePixelCount(b.right - b.left), std::size_t(GetPixRowBytes(pm))};
    vImageFromCellImageFile(&buffer, GetPixDepth(pm), name, index);
}

// Map read directly through the slot of the lighting: false when the field misses the map.
bool frameFromFile(const VRScreen& s, const Lighting& lighting, const LongRect& src, Rect& dstOut) {
    ReadDirectlyFile& slot = currentMap().readDirectly[lighting.index];
    GWorldPtr small = slot.smallWorld != nullptr ? slot.smallWorld : lighting.world;
    const int bpp = s.depth / 8;
    if (small == nullptr || slot.rowBytes <= 0 || (bpp != 2 && bpp != 4) || depthOf(small) != s.depth)
        return false;
    const LongRect clipped = intersection(src, slot.mapRect);
    if (emptyRect(clipped)) return false;
    const Cuts cuts = cutsOf(src, clipped);
    const Rect sb = boundsOf(small);
    Rect dst = inward(sb, cuts);
    // The small world is one live frame; a frame of another size is cut to it.
    LongRect readRect = clipped;
    readRect.right = std::min<SInt32>(readRect.right, readRect.left + (dst.right - dst.left));
    readRect.bottom = std::min<SInt32>(readRect.bottom, readRect.top + (dst.bottom - dst.top));
    if (emptyRect(readRect) || dst.right <= dst.left || dst.bottom <= dst.top) return false;
    if (std::int64_t(readRect.right - slot.mapRect.left) * bpp > slot.rowBytes) return false;

    ShareMem_Lock(small);
    if (!sameRect(readRect, slot.lastRect)) {
        const bool fullFrame = readRect.right - readRect.left == sb.right - sb.left &&
                               readRect.bottom - readRect.top == sb.bottom - sb.top;
        if (!fullFrame) {
            PixMapHandle pm = GetGWorldPixMap(small);
            std::memset(GetPixBaseAddr(pm), 0,
                        std::size_t(GetPixRowBytes(pm)) * std::size_t(sb.bottom - sb.top));
        }
        if (slotFileWorks(slot)) {
            slot.lastRect = readRect;
            readRows(slot, readRect, small, dst, bpp);
        } else {
            slot.lastRect = LongRect{};
        }
    }
    ShareMem_Lock(gVDWorld);
    smallIntoFrame(small);
    ShareMem_Unlock(small);
    drawCellImage(lighting.index);
    ShareMem_Unlock(gVDWorld);
    const Rect vb = boundsOf(gVDWorld);
    dstOut = inward(vb, cuts);
    return true;
}

} // namespace

std::uint64_t virtualCameraBytesRead() {
    return gBytesRead;
}

void resetVirtualCameraState() {
    ReadCache& c = readCache();
    c.prevReadTime = c.prevCacheMissTime = 0;
    c.isCacheHit = false;
    c.requestReadDirectlyFileError = false;
}

} // namespace q7n::globalview

Boolean swap2VRScreen() {
    using namespace q7n::globalview;
    if (!q7n::camera::virtualScreenServes()) return 0;
    CurrentMap& current = currentMap();
    const VRScreen& s = *current.vrscreenptr;

    LongPoint pos = getRealPos();
    MappingMovePoint(&pos, 0);
    const std::int64_t x = std::int64_t(pos.h) + gRazuRuvOffsetX, y = std::int64_t(pos.v) + gRazuRuvOffsetY;

    ++gOLTsideLampFFONCount;
    const Lighting lighting = chooseLighting(s);

    const LongRect& a = s.area;
    if (!(a.left <= x && x < a.right && a.top <= y && y < a.bottom)) {
        const bool atCalibration =
            x == q7n::prefs::read<SInt32>(kPrefCalibPosX) && y == q7n::prefs::read<SInt32>(kPrefCalibPosY);
        paintOutside(atCalibration);
        return 1;
    }

    const bool separate = gWorld != gVDWorld;
    const Rect vb = boundsOf(gVDWorld);
    const SInt32 frameW = separate ? vb.right - vb.left : s.frameWidth;
    const SInt32 frameH = separate ? vb.bottom - vb.top : s.frameHeight;
    const SInt32 padX = separate ? s.frameWidth - frameW : 0;
    const SInt32 padY = separate ? s.frameHeight - frameH : 0;
    const SInt32 pX = SInt32(std::trunc(double(x - a.left) * s.dotsPerUnitX)) + padX / 2;
    const SInt32 pY = SInt32(std::trunc(double(y - a.top) * s.dotsPerUnitY)) + padY / 2;

    const bool direct = s.directSlot != 0 && q7n::prefs::read<SInt32>(kPrefReadMapsDirectly) != 0 && separate;
    Rect dst{};
    if (direct) {
        const LongRect& mr = current.readDirectly[lighting.index].mapRect;
        const LongRect src{mr.right - pX - frameW, mr.bottom - pY - frameH, mr.right - pX, mr.bottom - pY};
        if (!frameFromFile(s, lighting, src, dst)) return 0;
    } else {
        GWorldPtr world = lighting.world;
        if (world == nullptr) return 0;
        const LongRect mr = longRectOf(boundsOf(world));
        const LongRect src{mr.right - pX - frameW, mr.bottom - pY - frameH, mr.right - pX, mr.bottom - pY};
        const LongRect clipped = intersection(src, mr);
        if (emptyRect(clipped)) return 0;
        const Cuts cuts = cutsOf(src, clipped);
        Rect from = rectOf(clipped);
        if (!separate) {
            // The frame goes straight into the board view at the live view area.
            const Rect tv = ::tvRect;
            const Rect frame{tv.top, tv.left, short(tv.top + frameH), short(tv.left + frameW)};
            const Rect to = inward(frame, cuts);
            if (gNowDZoom2 == 1) {
                const short w = short(from.right - from.left), h = short(from.bottom - from.top);
                from.left = short(from.left + w / 4);
                from.top = short(from.top + h / 4);
                from.right = short(from.left + w / 2);
                from.bottom = short(from.top + h / 2);
            }
            ShareMem_Lock(world);
            ShareMem_Lock(gWorld);
            CopyBits(bitsOf(world), bitsOf(gWorld), &from, &to, srcCopy, nullptr);
            ShareMem_Unlock(gWorld);
            ShareMem_Unlock(world);
            return 1;
        }
        dst = inward(vb, cuts);
        ShareMem_Lock(world);
        ShareMem_Lock(gVDWorld);
        copyIntoFrame(world, from, dst);
        ShareMem_Unlock(gVDWorld);
        ShareMem_Unlock(world);
    }

    q7n::machine::calibrationPort().SimulationTempGain(gVDWorld, dst);
    VDWorld2World();
    return 1;
}
