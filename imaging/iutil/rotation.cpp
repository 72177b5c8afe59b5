// Turning image worlds.
#include "imaging/iutil/rotation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imaging/iutil/iutil_buffer.h"
#include "imaging/vimage/vimage.h"
#include "platform/log/debug_log.h"
#include "platform/qd/copy_bits.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// The copy routine takes a BitMap, so the world's PixMap is handed over through a cast. The
// pointer comes straight from the dereferenced handle and must not be kept once the world is
// disposed of.
const BitMap* bitsOf(GWorldPtr w) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w));
}

} // namespace

// Two routes lead to the result. A 32-bit source that contains the whole rectangle is turned
// directly out of its own memory; any other source is first copied into the new 32-bit world,
// turned into a scratch block and copied back. An empty or inverted rectangle gives null before
// anything is allocated.
GWorldPtr rotationGWorld(GWorldPtr world, const Rect* rect, float angle) {
    if (!world) return nullptr;
    PixMapHandle spm = GetGWorldPixMap(world);
    if (!spm || !*spm) return nullptr;
    const Rect r = rect ? *rect : (**spm).bounds;
    if (r.right <= r.left || r.bottom <= r.top) return nullptr;
    GWorldPtr w32 = nullptr;
    if (NewGWorld(&w32, 32, &r, nullptr, nullptr, 0) != noErr || !w32) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(w32);
    vImage_Buffer turned{(**pm).baseAddr, vImagePixelCount(r.bottom - r.top),
                         vImagePixelCount(r.right - r.left), std::size_t((**pm).rowBytes)};
    const Pixel_8888 black = {255, 0, 0, 0};
    // The remainder is exactly zero for any multiple of 90, negative ones included, so those
    // angles move whole pixels without resampling.
    const bool quarter = std::fmod(angle, 90.0f) == 0.0f;
    std::uint8_t quarters = 0;
    if (quarter) {
        // The angle is brought into 0 to 359 and counted in quarters: -90 becomes 270 and gives 3,
        // 450 becomes 90 and gives 1.
        float a = std::fmod(angle, 360.0f);
        if (a < 0) a += 360.0f;
        quarters = std::uint8_t(int(a) / 90);
    }
    const float radians = float(double(angle) * 3.141592653589793 / 180.0);
    // Both vImage calls need a destination separate from the source, so from and to must never
    // share memory.
    auto turn = [&](const vImage_Buffer& from, const vImage_Buffer& to) {
        if (quarter)
            vImageRotate90_ARGB8888(&from, &to, quarters, black, kvImageBackgroundColorFill);
        else
            vImageRotate_ARGB8888(&from, &to, nullptr, radians, black, kvImageBackgroundColorFill);
    };

    const Rect& sb = (**spm).bounds;
    // The direct route addresses source pixels by offset from the world's top-left, so a rectangle
    // that sticks out on any side would read outside the pixel block and has to take the copying
    // route.
    const bool inside = r.top >= sb.top && r.left >= sb.left && r.bottom <= sb.bottom && r.right <= sb.right;
    if ((**spm).pixelSize == 32 && inside && (**spm).baseAddr) {
        // The rectangle turns straight from the source into the new world. The copy into a 32-bit
        // world would make every pixel opaque first; channels turn independently and the
        // background is opaque, so making the result opaque afterwards gives the same bytes.
        vImage_Buffer from{(**spm).baseAddr + std::ptrdiff_t(r.top - sb.top) * (**spm).rowBytes +
                               std::ptrdiff_t(r.left - sb.left) * 4,
                           turned.height, turned.width, std::size_t((**spm).rowBytes)};
        turn(from, turned);
        for (std::size_t y = 0; y < turned.height; ++y) {
            // Rows of a world start 32-byte aligned in its block, so they can be walked as words;
            // the alpha byte is the first in memory, the low byte of a host-order word.
            auto* row =
                reinterpret_cast<std::uint32_t*>(static_cast<UInt8*>(turned.data) + y * turned.rowBytes);
            for (std::size_t x = 0; x < turned.width; ++x) row[x] |= 0xFFu;
        }
        return w32;
    }

    // Source and destination use the same rectangle because the new world was made with r as its
    // bounds. The copy also converts the depth, which the ARGB8888 turn below depends on.
    copyBits(bitsOf(world), bitsOf(w32), &r, &r, 0, nullptr);
    // The scratch buffer takes over the row length as well as the size, so the turned picture can
    // go back in a single block copy.
    vImage_Buffer work = turned;
    work.data = std::malloc(turned.rowBytes * turned.height);
    if (!work.data) {
        DisposeGWorld(w32);
        return nullptr;
    }
    turn(turned, work);
    std::memcpy(turned.data, work.data, turned.rowBytes * turned.height);
    std::free(work.data);

    // Only a 16-bit source gets a result of its own depth; any other depth that arrives here is
    // returned as 32 bits.
    if ((**spm).pixelSize != 16) return w32;
    GWorldPtr w16 = nullptr;
    if (NewGWorld(&w16, 16, &r, nullptr, nullptr, 0) != noErr || !w16) {
        DisposeGWorld(w32);
        return nullptr;
    }
    copyBits(bitsOf(w32), bitsOf(w16), &r, &r, 0, nullptr);
    DisposeGWorld(w32);
    return w16;
}

namespace {

// Alpha, the first byte, is not looked at: a pixel with zero colour counts as black whether it is
// opaque or clear.
bool blackPixel(const UInt8* p) {
    return p[1] == 0 && p[2] == 0 && p[3] == 0;
}

} // namespace

// Works through image records: the source is copied into one, turned into a second of the same
// rectangle, and the second becomes a world of the source's depth. There is no shortcut for
// quarter turns here; 90 degrees also goes through the general rotation.
GWorldPtr rotationGWorld(GWorldPtr world, const Rect* rect, float angle, UInt8 red, UInt8 green, UInt8 blue,
                         UInt8 alpha) {
    PixMapHandle spm = world ? GetGWorldPixMap(world) : nullptr;
    if (!spm || !*spm) return nullptr;
    const short depth = (**spm).pixelSize;
    if (depth != 16 && depth != 32) return nullptr;
    Iutil_BufferRec src{}, dst{};
    if (rect) {
        Rect r = *rect;
        // Only the local copy grows. Rows 10 to 14 are four high and have no middle row; with
        // bottom at 15 there are five and row 12 is the centre. A height or width of 0 becomes 1.
        if ((r.bottom - r.top) % 2 == 0) ++r.bottom;
        if ((r.right - r.left) % 2 == 0) ++r.right;
        if (Iutil_GWorldToHollowOutvImageCreate(world, &src, &r) != 0) return nullptr;
    } else if (Iutil_GWorldTovImageCreate(world, &src, Iutil_ARGB8888) != 0) {
        return nullptr;
    }
    Rect r;
    Iutil_GetRect(&src, &r);
    if (Iutil_CreateImageFromRect(&dst, &r, Iutil_ARGB8888) != 0) {
        Iutil_DisposeImage(&src);
        return nullptr;
    }
    // vImage takes the fill colour in memory order, alpha first, unlike the parameter order of
    // this function.
    const Pixel_8888 back = {alpha, red, green, blue};
    const float radians = float(double(angle) * 3.141592653589793 / 180.0);
    vImageRotate_ARGB8888(&src.image, &dst.image, nullptr, radians, back, kvImageBackgroundColorFill);
    GWorldPtr out = nullptr;
    if (Iutil_vImageToGWorld(&dst, &out, depth) != 0) out = nullptr;
    // Both records are released whether or not the world could be made; the world is all the
    // caller receives.
    Iutil_DisposeImage(&src);
    Iutil_DisposeImage(&dst);
    return out;
}

void CreateUnionGWorld(GWorldPtr a, Point pa, GWorldPtr b, Point pb, GWorldPtr* out) {
    if (!out) return;
    *out = nullptr;
    PixMapHandle ma = a ? GetGWorldPixMap(a) : nullptr, mb = b ? GetGWorldPixMap(b) : nullptr;
    if (!ma || !*ma || !mb || !*mb || (**ma).pixelSize != 32 || (**mb).pixelSize != 32) return;
    if (!(**ma).baseAddr || !(**mb).baseAddr) return;
    const Rect& ba = (**ma).bounds;
    const Rect& bb = (**mb).bounds;
    // Only the sizes of the worlds' bounds count; their own origins are replaced by pa and pb.
    // Bounds from 5 to 15 placed at 100 cover 100 to 110.
    const Rect placedA{pa.v, pa.h, short(pa.v + (ba.bottom - ba.top)), short(pa.h + (ba.right - ba.left))};
    const Rect placedB{pb.v, pb.h, short(pb.v + (bb.bottom - bb.top)), short(pb.h + (bb.right - bb.left))};
    Rect u;
    UnionRect(&placedA, &placedB, &u);
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, 32, &u, nullptr, nullptr, 0) != noErr || !w) return;
    PixMapHandle mu = GetGWorldPixMap(w);
    auto* base = reinterpret_cast<UInt8*>((**mu).baseAddr);
    const int height = u.bottom - u.top, width = u.right - u.left;
    // The black pixels decide below where the second world shows, so the new world starts black
    // whatever memory the world was given.
    for (int y = 0; y < height; ++y) {
        UInt8* row = base + std::ptrdiff_t(y) * (**mu).rowBytes;
        for (int x = 0; x < width; ++x) {
            row[4 * x] = 255;
            row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = 0;
        }
    }
    // Copies one world row by row to its place relative to the union's corner. Whole pixels are
    // copied, so alpha comes along from the source instead of staying 255.
    auto place = [&](PixMapHandle m, const Rect& placed, bool onlyOverBlack) {
        const int h = placed.bottom - placed.top, wd = placed.right - placed.left;
        for (int y = 0; y < h; ++y) {
            const UInt8* s =
                reinterpret_cast<const UInt8*>((**m).baseAddr) + std::ptrdiff_t(y) * (**m).rowBytes;
            UInt8* d = base + std::ptrdiff_t(placed.top - u.top + y) * (**mu).rowBytes +
                       std::ptrdiff_t(placed.left - u.left) * 4;
            for (int x = 0; x < wd; ++x) {
                if (blackPixel(s + 4 * x)) continue;
                if (onlyOverBlack && !blackPixel(d + 4 * x)) continue;
                std::memcpy(d + 4 * x, s + 4 * x, 4);
            }
        }
    };
    // The order decides who is on top: the second pass tests what the first has written, so b
    // shows only where a is black or absent.
    place(ma, placedA, false);
    place(mb, placedB, true);
    *out = w;
}

// Goes through polar coordinates. With v growing downward, a point 10 to the right of c turned by
// a quarter of a circle lands 10 below it.
Point rotatePt(Point c, Point p, double theta) {
    const double dh = p.h - c.h, dv = p.v - c.v;
    const double r = std::sqrt(dh * dh + dv * dv);
    // The centre has no direction, and the division by r below would fail for it.
    if (r == 0) return p;
    // Rounding can push the quotient just past 1, where acos gives no number. acos covers only the
    // half circle with dv >= 0, so points above the centre are mirrored into the other half.
    double phi = std::acos(std::clamp(dh / r, -1.0, 1.0));
    if (dv < 0) phi = 2 * 3.141592653589793 - phi;
    return Point{short(std::trunc(c.v + r * std::sin(phi + theta))),
                 short(std::trunc(c.h + r * std::cos(phi + theta)))};
}

// A positive angle turns the polygon clockwise on the screen, the opposite sense to
// rotationGWorld. Since the box is not updated, repeated calls keep turning about the same centre,
// while the truncation of each call adds up.
void rotationPoly(PolyHandle poly, float angle) {
    if (!poly || !*poly) return;
    MacPolygon& p = **poly;
    const Rect& box = p.polyBBox;
    const Point c{short(box.top + (box.bottom - box.top) / 2), short(box.left + (box.right - box.left) / 2)};
    const double theta = double(angle) * 3.141592653589793 / 180.0;
    const long header = long(sizeof(short) + sizeof(Rect));
    const long count = (long(p.polySize) - header) / long(sizeof(Point));
    // The size field counts the 10 header bytes too, so 26 means four points of 4 bytes. The
    // handle's real size gives a second limit, and the smaller one keeps the loop inside the block
    // when the field claims more.
    const long room = (GetHandleSize(reinterpret_cast<Handle>(poly)) - header) / long(sizeof(Point));
    Point* pts = p.polyPoints;
    for (long i = 0; i < std::min(count, room); ++i) pts[i] = rotatePt(c, pts[i], theta);
}

GWorldPtr rotationGWorld_poly(GWorldPtr, const Rect*, PolyHandle, float) {
    return nullptr;
}
// Neither record is touched, so dst holds no result after the call.
short Iutil_ReturnRotatevImageCreate(Iutil_BufferRec*, Iutil_BufferRec*, float, UInt16) {
    return -1;
}
short Iutil_RotateHollowOutvImageCreate(Iutil_BufferRec*, Iutil_BufferRec*, float, UInt16) {
    return -1;
}

void IutilTest_Window() {
    DebugPrintfWithTime("IutilTest_Window");
}
void IutilTest_DrawGWorld(GWorldPtr world) {
    PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
    if (!pm || !*pm) {
        DebugPrintfWithTime("IutilTest_DrawGWorld: no world");
        return;
    }
    const Rect& b = (**pm).bounds;
    DebugPrintfWithTime("IutilTest_DrawGWorld: depth %d bounds %d %d %d %d", (**pm).pixelSize, b.top, b.left,
                        b.bottom, b.right);
}
// A null record is accepted and logged as type 0 with the rectangle that Iutil_GetRect supplies
// for null.
void IutilTest_DrawBuffer(const Iutil_BufferRec* rec) {
    Rect r;
    Iutil_GetRect(rec, &r);
    DebugPrintfWithTime("IutilTest_DrawBuffer: type %u rect %d %d %d %d", rec ? unsigned(rec->type) : 0u,
                        r.top, r.left, r.bottom, r.right);
}
void IutilTest_DrawPixMapPtr(PixMapPtr pm) {
    if (!pm) {
        DebugPrintfWithTime("IutilTest_DrawPixMapPtr: no pixel map");
        return;
    }
    DebugPrintfWithTime("IutilTest_DrawPixMapPtr: depth %d bounds %d %d %d %d", pm->pixelSize, pm->bounds.top,
                        pm->bounds.left, pm->bounds.bottom, pm->bounds.right);
}
