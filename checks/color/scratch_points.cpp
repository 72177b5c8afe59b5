// The picked colour points of a scratch object, their paintings and the image-debug switch.
#include "checks/color/scratch_points.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "checks/color/color_pixels_impl.h"
#include "checks/color/pool_jobs.h"
#include "checks/color/solder_bridge.h"
#include "checks/color/spuit_match_impl.h"
#include "checks/matching/point_ops.h"
#include "imaging/numeric/image_debug.h"
#include "imaging/tasks/mp_tasks.h"
#include "model/objects/obj_memory.h"

namespace q7n::color {

namespace {

// Reads and grows the record of colour points attached to an object, and paints white pixels of
// one 32-bit image by testing the colours of another. Record access starts at
// getScratchUniversalHandle, which may first replace an old attachment; the fields are then
// reached by byte offset, with the usable count taken from pointsInside. The three painting
// functions differ in the exclusion value and paint word they hand to paintPoints. Since painting
// changes white pixels only, the order of paintings on one dst decides which paint a pixel keeps.
UInt8* bytesOf(UniObj** u) {
    return reinterpret_cast<UInt8*>(*u);
}
// Saturation at or below which a colour has no usable hue (the colour test's grey limit).
constexpr float kGreySaturation = 0.05f;

long sizeOf(UniObj** u) {
    return GetHandleSize(reinterpret_cast<Handle>(u));
}

// The caller must already know that offset + sizeof(T) lies within the handle; nothing is checked
// here. Copying bytes avoids forming a typed pointer into the record.
template <typename T> T fieldAt(UniObj** u, std::size_t offset) {
    T v;
    std::memcpy(&v, bytesOf(u) + offset, sizeof(T));
    return v;
}
// The handle is dereferenced anew on each call, so writes stay right after SetHandleSize has moved
// the block.
template <typename T> void setFieldAt(UniObj** u, std::size_t offset, T v) {
    std::memcpy(bytesOf(u) + offset, &v, sizeof(T));
}

// The count of the record, cut to the points that lie wholly inside the handle.
long pointsInside(UniObj** u) {
    const long size = sizeOf(u);
    if (size < long(kSpuitPoints)) return 0;
    const long stored = fieldAt<SInt16>(u, kSpuitCount);
    // Division drops a partial last point: a 60-byte handle with a stored count of 5 gives (60 -
    // 34) / 12 = 2 points.
    const long room = (size - long(kSpuitPoints)) / long(kSpuitPointSize);
    return stored < 0 ? 0 : std::min(stored, room);
}

// An old type-12 record of points: a scratch object's attachment whose size is that of its count.
bool isOldPointRecord(OBJ** obj, UniObj** u) {
    if ((**obj).kind != kKindSCRA) return false;
    const long size = sizeOf(u);
    if (size < long(kSpuitPoints)) return false;
    const long n = fieldAt<SInt16>(u, kSpuitCount);
    return n >= 0 && size == long(spuitRecordSize(n));
}

struct PaintReference {
    SpuitReference ref;
    float tolerance = 0;
};

// The points of one kind, each painting the white pixels of dst that match it, in record order.
// One pass serves them all: a pixel stays white for every point before the first that matches it,
// so it gets the paint that one MP_PaintSpuitColor call per point would give, and its colour is
// converted once instead of once per point. Bands of rows on the worker task pool.
long paintPoints(const SpuitPoints& points, SInt16 exclusion, GWorldPtr src, GWorldPtr dst, Rect rect,
                 UInt32 paint) {
    std::vector<PaintReference> refs;
    for (const SpuitPoint& p : points) {
        if (p.exclusion != exclusion) continue;
        PaintReference r;
        r.ref.skipHue = scratch_rgb2hsl(float(p.red) / 255, float(p.green) / 255, float(p.blue) / 255,
                                        &r.ref.h, &r.ref.s, &r.ref.v);
        // Group 25 gives 0.125. A negative group gives a negative tolerance, which no pixel can
        // meet.
        r.tolerance = float(p.group) / kSpuitGroupScale;
        refs.push_back(r);
    }
    PixMapHandle from = directMap(src, rect);
    PixMapHandle into = from ? directMap(dst, rect) : nullptr;
    // The result is the length of the whole list even when nothing is painted, so it does not tell
    // a caller whether painting took place.
    if (refs.empty() || !into || GetPixDepth(from) != 32 || GetPixDepth(into) != 32)
        return long(points.size());
    const long height = rect.bottom - rect.top;
    const long bands = long(std::clamp<UInt32>(numProcessors, 1, 4));
    // Rounded up so that the bands cover every row: 10 rows in 4 bands give strips of (10 + 3) / 4
    // = 3 rows.
    runStrips(height, int((height + bands - 1) / bands), [&](long top, long bottom) {
        for (long v = rect.top + top; v < rect.top + bottom; ++v) {
            const UInt8* s = pixelAddress(from, rect.left, int(v));
            UInt8* d = pixelAddress(into, rect.left, int(v));
            for (int h = rect.left; h < rect.right; ++h, s += 4, d += 4) {
                if (d[0] != 255 || d[1] != 255 || d[2] != 255 || d[3] != 255) continue;
                const auto parts =
                    q7n::matching::hsl2Parts(float(s[1]) / 255, float(s[2]) / 255, float(s[3]) / 255);
                const bool grey = parts.c <= kGreySaturation;
                float hue = 0;
                // A grey pixel keeps hue 0 and never needs the conversion; for others the hue is
                // computed at most once, when a reference first needs it.
                bool hueKnown = grey;
                for (const PaintReference& r : refs) {
                    const float t = r.tolerance;
                    // Saturation and lightness are compared first, so most distant colours are
                    // dropped before any hue is computed. A difference equal to the tolerance
                    // still passes.
                    if (std::fabs(r.ref.s - parts.c) > t || std::fabs(r.ref.v - parts.l) > t) continue;
                    if (!r.ref.skipHue && !hueKnown) {
                        hue = q7n::matching::hsl2Hue(parts);
                        hueKnown = true;
                    }
                    if (!spuitMatches(r.ref, hue, parts.c, parts.l, t)) continue;
                    std::memcpy(d, &paint, 4);
                    // Stopping here lets the earliest matching point in the list win.
                    break;
                }
            }
        }
    });
    return long(points.size());
}

bool gImageDebug = false;

} // namespace

bool appendSpuitPoint(OBJ** obj, const SpuitPoint& point) {
    if (!obj) return false;
    UniObj** u = getScratchUniversalHandle(obj);
    if (!u) {
        // The cleared block makes the count start at 0, and its 46 bytes already hold one point,
        // so the first append needs no resize.
        u = reinterpret_cast<UniObj**>(newHandleClear(long(kSpuitFirstRecord)));
        if (!u) return false;
        (**u).type = kScratchRefTypeUniversal;
        addUniversalHandleTypes(obj, u);
    }
    // Appending follows the usable count, not the stored one: a 46-byte handle claiming 5 points
    // gives n = 1, grows to 58 bytes and ends with a count of 2.
    const long n = pointsInside(u);
    const long need = long(spuitRecordSize(n + 1));
    if (sizeOf(u) < need) {
        SetHandleSize(reinterpret_cast<Handle>(u), need);
        if (MemError() != noErr || sizeOf(u) < need) return false;
    }
    const std::size_t at = spuitRecordSize(n);
    setFieldAt<UInt8>(u, at + kSpuitAlpha, 0);
    setFieldAt<UInt8>(u, at + kSpuitRed, point.red);
    setFieldAt<UInt8>(u, at + kSpuitGreen, point.green);
    setFieldAt<UInt8>(u, at + kSpuitBlue, point.blue);
    setFieldAt<SInt16>(u, at + kSpuitGroup, point.group);
    setFieldAt<SInt16>(u, at + kSpuitExclusion, point.exclusion);
    setFieldAt<SInt16>(u, at + kSpuitX, point.x);
    setFieldAt<SInt16>(u, at + kSpuitY, point.y);
    // The count goes last, after the point it covers has been filled in.
    setFieldAt<SInt16>(u, kSpuitCount, SInt16(n + 1));
    return true;
}

} // namespace q7n::color

using namespace q7n::color;

UniObj** getScratchUniversalHandle(OBJ** obj) {
    if (!obj) return nullptr;
    if (UniObj** u = getUniversalHandle(obj, kScratchRefTypeUniversal)) return u;
    UniObj** old = getUniversalHandle(obj, kV45DataTypeUniversal);
    if (!old || !isOldPointRecord(obj, old)) return nullptr;
    const long size = sizeOf(old);
    // The copy is made before the old attachment is disposed of, so a failed allocation leaves the
    // object as it was.
    Handle copy = newHandle(size);
    if (!copy) return nullptr;
    std::memcpy(*copy, *reinterpret_cast<Handle>(old), std::size_t(size));
    disposeUniversalType(obj, kV45DataTypeUniversal);
    auto** renamed = reinterpret_cast<UniObj**>(copy);
    (**renamed).type = kScratchRefTypeUniversal;
    addUniversalHandleTypes(obj, renamed);
    return renamed;
}

// An object without a record gives nullopt, while a record holding no usable points gives an empty
// list.
std::optional<SpuitPoints> getSpuitPoints(OBJ** obj) {
    UniObj** u = getScratchUniversalHandle(obj);
    if (!u) return std::nullopt;
    SpuitPoints points(std::size_t(pointsInside(u)));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::size_t at = spuitRecordSize(long(i));
        SpuitPoint& p = points[i];
        p.red = fieldAt<UInt8>(u, at + kSpuitRed);
        p.green = fieldAt<UInt8>(u, at + kSpuitGreen);
        p.blue = fieldAt<UInt8>(u, at + kSpuitBlue);
        p.group = fieldAt<SInt16>(u, at + kSpuitGroup);
        p.exclusion = fieldAt<SInt16>(u, at + kSpuitExclusion);
        p.x = fieldAt<SInt16>(u, at + kSpuitX);
        p.y = fieldAt<SInt16>(u, at + kSpuitY);
    }
    return points;
}

// A record with no points still counts as present, and asking may itself convert an old
// attachment.
Boolean hasMultiSpuitPoints(OBJ** obj) {
    return getScratchUniversalHandle(obj) != nullptr;
}

long paintSpuitColors(const SpuitPoints& points, GWorldPtr src, GWorldPtr dst, Rect rect) {
    return paintPoints(points, 0, src, dst, rect, kScratchBlue);
}

long matchNGColorMasking(const SpuitPoints& points, GWorldPtr src, GWorldPtr dst, Rect rect) {
    return paintPoints(points, 1, src, dst, rect, kScratchGreen);
}

// Selects the same points as matchNGColorMasking, so on a shared dst whichever runs first claims
// their pixels.
long exclusionColorMasking(const SpuitPoints& points, GWorldPtr src, GWorldPtr dst, Rect rect) {
    return paintPoints(points, 1, src, dst, rect, kScratchBlack);
}

void setEnableImageDebug(Boolean flag) {
    gImageDebug = flag;
}

Boolean enableImageDebug() {
    return gImageDebug;
}

void image_debug(GWorldPtr world) {
    if (gImageDebug) imageDebugAddGWorldImage2(world);
}
