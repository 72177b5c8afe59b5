// Ports, offscreen worlds and pixel maps.
//
// A world owns its port record, its pixel map handle, its clip and visible regions and, when
// NewGWorld allocated them, its pixels. NewGWorldFromPtr worlds draw into the caller's block
// and never free it.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/qd_raster_impl.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// The current port is the calling thread's own: a worker that draws into a world of its own never
// moves the port another thread is drawing into. A new thread starts without one.
thread_local CGrafPtr gCurrentPort = nullptr;
// Only SetGWorld writes this and only GetGWorld reads it. SetPort leaves it alone, so a caller
// that must put port and device back together needs the GetGWorld and SetGWorld pair.
thread_local GDHandle gCurrentDevice = nullptr;

// depth is written only when the answer is true, so a caller must test the result before it reads
// the value.
bool validDepthFormat(UInt32 format, short* depth) {
    switch (format) {
    // The pixel-format constants of these depths are the depths themselves.
    case k16BE555PixelFormat:
        *depth = 16;
        return true;
    case k32ARGBPixelFormat:
        *depth = 32;
        return true;
    case k1MonochromePixelFormat:
        *depth = 1;
        return true;
    case k48RGBPixelFormat:
        *depth = 48;
        return true;
    default:
        return false;
    }
}

void initPort(GrafPtr port, PixMapHandle pm, const Rect& bounds) {
    // Clearing first leaves every field not set below at zero. That includes ownedPixels, so a
    // port that never gets a block of its own frees no pixels when it is disposed.
    std::memset(port, 0, sizeof(*port));
    port->portKind = kQDPortKind;
    port->portPixMap = pm;
    port->portRect = bounds;
    port->visRgn = NewRgn();
    port->clipRgn = NewRgn();
    RectRgn(port->visRgn, &bounds);
    // The toolbox's default clip is the widest rectangle.
    SetRectRgn(port->clipRgn, -32767, -32767, 32767, 32767);
    port->rgbFgColor = RGBColor{0, 0, 0};
    port->rgbBkColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    port->rgbOpColor = RGBColor{0, 0, 0};
    port->rgbHiliteColor = RGBColor{0, 0, 0xFFFF};
    port->fgColor = blackColor;
    port->bkColor = whiteColor;
    port->pnSize = Point{1, 1};
    port->pnMode = patCopy;
    std::memset(port->pnPat.pat, 0xFF, 8);
    std::memset(port->fillPat.pat, 0xFF, 8);
    port->txSize = 12;
    port->txMode = srcOr;
}

} // namespace

QDErr NewGWorldFromPtr(GWorldPtr* offscreenGWorld, UInt32 pixelFormat, const Rect* boundsRect, CTabHandle,
                       GDHandle, GWorldFlags flags, Ptr newBuffer, SInt32 rowBytes) {
    if (!offscreenGWorld || !boundsRect) return paramErr;
    *offscreenGWorld = nullptr;
    short depth;
    if (!validDepthFormat(pixelFormat, &depth)) return paramErr;
    // Equal edges pass, so an empty world is legal; a reversed rectangle or a negative row length
    // is refused. The size of newBuffer cannot be checked here: the caller must supply rowBytes
    // for each row of the rectangle.
    if (boundsRect->right < boundsRect->left || boundsRect->bottom < boundsRect->top || rowBytes < 0)
        return paramErr;
    auto pm = reinterpret_cast<PixMapHandle>(NewHandleClear(sizeof(PixMap)));
    if (!pm) return memFullErr;
    auto* port = static_cast<GrafPtr>(std::calloc(1, sizeof(OpaqueGrafPtr)));
    if (!port) {
        DisposeHandle(reinterpret_cast<Handle>(pm));
        return memFullErr;
    }
    PixMap& p = **pm;
    p.baseAddr = newBuffer;
    p.rowBytes = rowBytes;
    p.bounds = *boundsRect;
    q7n::qd::setPixMapFormat(p, depth);
    initPort(port, pm, *boundsRect);
    // LockPixels and its companions keep no state, so these two bits are dropped and the other
    // flags are kept.
    port->gwFlags = flags & ~(pixelsLocked | pixelsPurgeable);
    *offscreenGWorld = port;
    return noErr;
}

QDErr NewGWorld(GWorldPtr* offscreenGWorld, short pixelDepth, const Rect* boundsRect, CTabHandle cTable,
                GDHandle aGDevice, GWorldFlags flags) {
    if (!offscreenGWorld || !boundsRect) return paramErr;
    // A bad depth, a reversed rectangle or a failed pixel allocation returns before
    // NewGWorldFromPtr runs, and the caller's pointer then keeps its old value.
    if (pixelDepth == 0) pixelDepth = 32;
    if (pixelDepth != 16 && pixelDepth != 32 && pixelDepth != 1 && pixelDepth != 48) return paramErr;
    int width = boundsRect->right - boundsRect->left;
    int height = boundsRect->bottom - boundsRect->top;
    if (width < 0 || height < 0) return paramErr;
    // Rows are padded to 4 bytes at depth 1 and to 32 bytes at the other depths. A width of 33
    // gives 8 bytes at depth 1; a width of 9 at depth 32 needs 36 bytes and gets 64.
    SInt32 rowBytes = pixelDepth == 1 ? ((width + 31) / 32) * 4 : ((width * (pixelDepth / 8) + 31) & ~31);
    std::size_t bytes = std::size_t(rowBytes) * std::size_t(height);
    // calloc may return null for a size of zero, which would look like a full memory, so an empty
    // world still asks for one byte. The zeroed block also gives new pixels a known value.
    Ptr block = static_cast<Ptr>(std::calloc(bytes ? bytes : 1, 1));
    if (!block) return memFullErr;
    const UInt32 format = pixelDepth == 48 ? k48RGBPixelFormat : UInt32(pixelDepth);
    QDErr err =
        NewGWorldFromPtr(offscreenGWorld, format, boundsRect, cTable, aGDevice, flags, block, rowBytes);
    // The world owns the block only once ownedPixels is set below, so on failure it has to be
    // freed here.
    if (err != noErr) {
        std::free(block);
        return err;
    }
    (*offscreenGWorld)->ownedPixels = block;
    return noErr;
}

void DisposeGWorld(GWorldPtr world) {
    if (!world || world->portKind != kQDPortKind) return;
    // The current port is per thread, so this clears only the caller's. A world that is current on
    // another thread must be replaced there before it is disposed.
    if (gCurrentPort == world) gCurrentPort = nullptr;
    // An outline recording left open dies with its port; a polygon belongs to its caller.
    DisposeHandle(world->rgnSave);
    DisposeRgn(world->visRgn);
    DisposeRgn(world->clipRgn);
    DisposeHandle(reinterpret_cast<Handle>(world->portPixMap));
    // Null for worlds made by NewGWorldFromPtr directly, and then free does nothing.
    std::free(world->ownedPixels);
    world->portKind = 0;
    std::free(world);
}

// Returns 0 when the bounds already match, reallocPix after a change and gwFlagErr when refused.
// The world pointer stays the same, but after reallocPix the old pixel map handle is gone, so
// callers must fetch it again with GetGWorldPixMap.
GWorldFlags UpdateGWorld(GWorldPtr* offscreenGWorld, short pixelDepth, const Rect* boundsRect,
                         CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags) {
    if (!offscreenGWorld || !boundsRect) return gwFlagErr;
    GWorldPtr world = *offscreenGWorld;
    if (!world || world->portKind != kQDPortKind || !world->ownedPixels || !world->portPixMap ||
        !*world->portPixMap || (flags & stretchPix))
        return gwFlagErr;
    // This refers to the record behind the old handle and must not be used after
    // DisposeGWorld(fresh) below.
    const PixMap& old = **world->portPixMap;
    const short depth = old.pixelSize;
    if (pixelDepth != 0 && pixelDepth != depth) return gwFlagErr;
    if (EqualRect(&old.bounds, boundsRect)) return 0;
    // A fresh world makes the pixel memory; its pixel map then changes places with the old one.
    GWorldPtr fresh = nullptr;
    if (NewGWorld(&fresh, depth, boundsRect, cTable, aGDevice, 0) != noErr || !fresh) return gwFlagErr;
    const PixMap& now = **fresh->portPixMap;
    Rect both{};
    if (SectRect(&old.bounds, boundsRect, &both)) {
        // At depth 1 eight pixels share a byte and the overlap can start inside one, so whole
        // bytes cannot be copied.
        if (depth == 1) {
            CopyBits(reinterpret_cast<const BitMap*>(&old), reinterpret_cast<const BitMap*>(&now), &both,
                     &both, srcCopy, nullptr);
        } else {
            // Pixels keep their coordinates, not their place in the block. If the left edge moves
            // from 0 to 10 at depth 32, each row is read from byte 40 and written at byte 0.
            // Pixels outside the overlap stay zero.
            const long bytes = depth / 8;
            for (short v = both.top; v < both.bottom; ++v)
                std::memcpy(now.baseAddr + long(v - now.bounds.top) * now.rowBytes +
                                (both.left - now.bounds.left) * bytes,
                            old.baseAddr + long(v - old.bounds.top) * old.rowBytes +
                                (both.left - old.bounds.left) * bytes,
                            std::size_t((both.right - both.left) * bytes));
        }
    }
    // After both swaps the fresh world holds the old map and the old block, so disposing it frees
    // exactly those. Swapping only one would leave a map pointing at freed pixels.
    std::swap(world->portPixMap, fresh->portPixMap);
    std::swap(world->ownedPixels, fresh->ownedPixels);
    DisposeGWorld(fresh);
    world->portRect = *boundsRect;
    // The clip, pen, colours and text settings are left as the caller set them.
    RectRgn(world->visRgn, boundsRect);
    return reallocPix;
}

// A port made here draws nothing until SetPortBits gives it pixels; its portRect and visRgn are
// the main screen's, as a new port's were.
CGrafPtr CreateNewPort() {
    auto pm = reinterpret_cast<PixMapHandle>(NewHandleClear(sizeof(PixMap)));
    if (!pm) return nullptr;
    auto* port = static_cast<GrafPtr>(std::calloc(1, sizeof(OpaqueGrafPtr)));
    if (!port) {
        DisposeHandle(reinterpret_cast<Handle>(pm));
        return nullptr;
    }
    q7n::qd::setPixMapFormat(**pm, 32);
    // Without a main device the port gets an empty rectangle and an empty visible region.
    Rect screen{0, 0, 0, 0};
    if (GDHandle gd = GetMainDevice(); gd && *gd) screen = (**gd).gdRect;
    initPort(port, pm, screen);
    return port;
}

void DisposePort(CGrafPtr port) {
    DisposeGWorld(port);
}

void GetGWorld(CGrafPtr* port, GDHandle* gdh) {
    if (port) *port = gCurrentPort;
    if (gdh) *gdh = gCurrentDevice;
}

void SetGWorld(CGrafPtr port, GDHandle gdh) {
    gCurrentPort = port;
    gCurrentDevice = gdh;
}

PixMapHandle GetGWorldPixMap(GWorldPtr world) {
    return world ? world->portPixMap : nullptr;
}
void GetPort(GrafPtr* port) {
    if (port) *port = gCurrentPort;
}
// The pointer is stored unchecked; currentPort does the checking when the port is used.
void SetPort(GrafPtr port) {
    gCurrentPort = port;
}
PixMapHandle GetPortPixMap(CGrafPtr port) {
    return port ? port->portPixMap : nullptr;
}
Rect* GetPortBounds(CGrafPtr port, Rect* rect) {
    if (port && rect) *rect = port->portRect;
    return rect;
}

// Null is answered with null, but any other handle must still hold a record, because it is
// dereferenced twice.
Ptr GetPixBaseAddr(PixMapHandle pm) {
    return pm ? (**pm).baseAddr : nullptr;
}
SInt32 GetPixRowBytes(PixMapHandle pm) {
    return pm ? (**pm).rowBytes : 0;
}
short GetPixDepth(PixMapHandle pm) {
    return pm ? (**pm).pixelSize : 0;
}
// Pixels never move or get purged here, so locking only has to succeed.
Boolean LockPixels(PixMapHandle pm) {
    return pm ? 1 : 0;
}
void UnlockPixels(PixMapHandle) {}
GWorldFlags GetPixelsState(PixMapHandle) {
    return 0;
}
void SetPixelsState(PixMapHandle, GWorldFlags) {}

namespace q7n::qd {

// Gives null both when no port is set and when the record is not of the expected kind, so drawing
// code needs only one test.
GrafPtr currentPort() {
    GrafPtr p = nullptr;
    GetPort(&p);
    return (p && p->portKind == kQDPortKind) ? p : nullptr;
}

// Sets only the fields that follow from the depth; address, row length and bounds remain the
// caller's job.
void setPixMapFormat(PixMap& m, short depth) {
    m.pixelType = depth == 1 ? 0 : RGBDirect;
    m.pixelSize = depth;
    m.cmpCount = depth == 1 ? 1 : 3;
    // Bits per component: at depth 16 three components of 5 bits use 15 bits, and at depth 32
    // three of 8 use 24, leaving the rest outside the colour.
    m.cmpSize = depth == 16 ? 5 : depth == 32 ? 8 : depth == 48 ? 16 : 1;
    m.pixelFormat = depth == 16   ? k16BE555PixelFormat
                    : depth == 32 ? k32ARGBPixelFormat
                    : depth == 48 ? k48RGBPixelFormat
                                  : k1MonochromePixelFormat;
    // The resolution is 16.16 fixed point, so this is 72 dots per inch.
    m.hRes = m.vRes = 72 << 16;
}

} // namespace q7n::qd
