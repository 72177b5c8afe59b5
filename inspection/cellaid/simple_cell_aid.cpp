/*
 * Finds a cell's offset by comparing an object's stamp pictures with the capture place by place,
 * then hands that offset to the cell's other objects. One held record carries the result between
 * calls: simpleCellAid fills it from the offset stored in the object or from a fresh cellAid2
 * search, and getCellOffset applies it to rectangles of the same cell. clearCellAid has to run
 * between fields, because simpleCellAid reuses a held offset without comparing cells. The marker
 * match uses a FindPic finder but leaves its offset in the same record.
 */
#include "inspection/cellaid/simple_cell_aid.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "checks/matching/find_pic.h"
#include "imaging/numeric/image_difference.h"
#include "imaging/pixels/pixel_area.h"
#include "imaging/pixels/pixels.h"
#include "inspection/analysis_display.h"
#include "inspection/cell_aid.h"
#include "inspection/cellaid/cell_aid_judge.h"
#include "inspection/cellaid/cell_aid_marker.h"
#include "inspection/cellaid/cell_aid_run.h"
#include "inspection/markers/marker_picture.h"
#include "inspection/run_results.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_pictures.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// Shared by the cell search and the marker match: both write h and v, so an offset must be read
// before the other runs.
q7n::cellaid::HeldOffset held;

using q7n::obj::get;
using q7n::obj::set;

bool zoomedObj(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) != 0;
}

bool holds(const Rect& r, const Rect& bounds) {
    return r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right &&
           r.bottom <= bounds.bottom;
}

// Row sums of |dr| + |dg| + |db| over n pixels, as SubBits3 weighs a pixel: 32-bit pixels
// (A, R, G, B in memory) by their 8-bit channels, 16-bit pixels (big-endian 1-5-5-5 words) by
// their 5-bit channel differences widened to 8 bits ((d << 3) | (d >> 2)).
long rowDifference32(const UInt8* a, const UInt8* b, int n) {
    long sum = 0;
    for (int i = 0; i < n; ++i, a += 4, b += 4)
        sum += std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) + std::abs(a[3] - b[3]);
    return sum;
}

// Repeating the top bits spreads 0..31 over 0..255: 31 gives 248 | 7 = 255, and 4 gives 32 | 1 =
// 33.
int widened(int x, int y, int shift) {
    const int d = std::abs(((x >> shift) & 31) - ((y >> shift) & 31));
    return (d << 3) | (d >> 2);
}

long rowDifference16(const UInt8* a, const UInt8* b, int n) {
    long sum = 0;
    for (int i = 0; i < n; ++i, a += 2, b += 2) {
        const int x = load16(a), y = load16(b);
        sum += widened(x, y, 10) + widened(x, y, 5) + widened(x, y, 0);
    }
    return sum;
}

// The same four 32-bit pixels at a time: the alpha bytes are masked off both sides, so that the
// sum of absolute byte differences counts only the colour channels.
long rowDifference32Vector(const UInt8* a, const UInt8* b, int n) {
    // On a little-endian host the low byte of each lane is the first in memory, here alpha, so
    // this mask clears it.
    const __m128i colour = _mm_set1_epi32(static_cast<int>(0xFFFFFF00u));
    __m128i acc = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i x = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * i)), colour);
        const __m128i y = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * i)), colour);
        acc = _mm_add_epi64(acc, _mm_sad_epu8(x, y));
    }
    const long sum = long(_mm_cvtsi128_si64(acc) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
    return sum + rowDifference32(a + 4 * i, b + 4 * i, n - i);
}

// Eight 16-bit pixels at a time, one channel per 16-bit lane (three widened differences stay
// below 766, so the lanes cannot overflow).
long rowDifference16Vector(const UInt8* a, const UInt8* b, int n) {
    const __m128i five = _mm_set1_epi16(31), ones = _mm_set1_epi16(1), zero = _mm_setzero_si128();
    __m128i acc = _mm_setzero_si128();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * i));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * i));
        x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8)); // the words in host order
        y = _mm_or_si128(_mm_slli_epi16(y, 8), _mm_srli_epi16(y, 8));
        __m128i lanes = zero;
        for (const int shift : {10, 5, 0}) {
            const __m128i cx = _mm_and_si128(_mm_srl_epi16(x, _mm_cvtsi32_si128(shift)), five);
            const __m128i cy = _mm_and_si128(_mm_srl_epi16(y, _mm_cvtsi32_si128(shift)), five);
            const __m128i diff = _mm_sub_epi16(cx, cy);
            const __m128i d = _mm_max_epi16(diff, _mm_sub_epi16(zero, diff));
            lanes = _mm_add_epi16(lanes, _mm_or_si128(_mm_slli_epi16(d, 3), _mm_srli_epi16(d, 2)));
        }
        // Multiplying by one and adding neighbours widens the 16-bit lanes to 32 bits before they
        // accumulate over the row.
        acc = _mm_add_epi32(acc, _mm_madd_epi16(lanes, ones));
    }
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
    return long(_mm_cvtsi128_si32(acc)) + rowDifference16(a + 2 * i, b + 2 * i, n - i);
}

// In analysis the operator is shown where the cell was found, for half a second.
constexpr unsigned long kFoundCellTicks = 30;

void showFoundCell(OBJ** obj) {
    if (Analysis == 0) return;
    Rect place = (**obj).rect;
    OffsetRect(&place, held.h, held.v);
    q7n::inspection::analysis::showSearchPlace(place, kFoundCellTicks);
}

} // namespace

namespace q7n::cellaid {

GWorldPtr workingWorld(GWorldPtr world, const Rect& rect) {
    const short depth = (**GetGWorldPixMap(world)).pixelSize;
    GWorldPtr w = nullptr;
    if (MyNewGWorld(&w, depth, &rect) != noErr || !w) return nullptr;
    return w;
}

// The buffer is cleared first, since one world serves several pictures and a picture need not
// paint every pixel.
void drawInto(GWorldPtr w, PicHandle picture) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect local = (**pm).bounds;
    std::memset((**pm).baseAddr, 0,
                std::size_t((**pm).rowBytes & 0x3FFF) * std::size_t(local.bottom - local.top));
    const q7n::qd::SavedGWorld saved(w);
    DrawPicture(picture, &local);
}
// Sums the colour differences by quadrant and adds the imbalance between diagonal quadrants, so a
// lopsided mismatch costs more than an even one: 100 in one quadrant costs 200, 25 in each costs
// 100. Unmappable maps, differing depths, empty rectangles and places outside either map go to
// SubBits3 instead.
long placeDifference(PixMapHandle picture, PixMapHandle capture, const Rect& local, const Rect& moved,
                     long limit, bool vector) {
    q7n::px::PixelArea a, b;
    if (!q7n::px::mapOf(picture, a) || !q7n::px::mapOf(capture, b) || a.depth() != b.depth())
        return SubBits3(picture, capture, &local, &moved, 1, 1, limit);
    const int width = local.right - local.left, height = local.bottom - local.top;
    const Rect second{moved.top, moved.left, short(moved.top + height), short(moved.left + width)};
    const Rect& ab = a.bounds();
    const Rect& bb = b.bounds();
    if (width <= 0 || height <= 0 || local.left < ab.left || local.top < ab.top || local.right > ab.right ||
        local.bottom > ab.bottom || second.left < bb.left || second.top < bb.top || second.right > bb.right ||
        second.bottom > bb.bottom)
        return SubBits3(picture, capture, &local, &moved, 1, 1, limit);
    // Columns up to the middle one and rows up to the middle one form the left and top halves.
    const int midX = (local.left + local.right) / 2, midY = (local.top + local.bottom) / 2;
    // The middle column counts as left: 10 columns from 0 split into 6 and 4. With negative
    // coordinates the division truncates upward, so left -3 and right -2 would give 2 for a width
    // of 1 without the min.
    const int leftCount = std::min(width, midX - local.left + 1);
    const int bytes = a.depth() / 8;
    const auto row = a.depth() == 32 ? (vector ? rowDifference32Vector : rowDifference32)
                                     : (vector ? rowDifference16Vector : rowDifference16);
    long q[4] = {0, 0, 0, 0};
    long total = 0;
    for (int y = local.top; y < local.bottom; ++y) {
        const UInt8* s = a.at(local.left, y);
        const UInt8* d = b.at(second.left, second.top + (y - local.top));
        const long l = row(s, d, leftCount);
        const long r = row(s + bytes * leftCount, d + bytes * leftCount, width - leftCount);
        const int half = y > midY ? 2 : 0;
        q[half] += l;
        q[half + 1] += r;
        total += l + r;
        // Sums only grow: a place already past the limit cannot come below it.
        if (total > limit) return total + 10000;
    }
    return total + std::labs(q[0] - q[3]) + std::labs(q[1] - q[2]);
}

const HeldOffset& heldOffset() {
    return held;
}
short searchRange(OBJ** obj) {
    const SInt8 r = get<SInt8>(obj, kObjCellAidRange);
    return r == 0 ? 12 : r;
}
} // namespace q7n::cellaid

// Resets everything but zoomed, including the object pointer, so setCellAidNGFlag has no object to
// mark until simpleCellAid succeeds again.
void clearCellAid() {
    held = q7n::cellaid::HeldOffset{.zoomed = held.zoomed};
}

void clearCellAidAll() {
    if (held.object) {
        set<SInt16>(held.object, kObjCellAidStoredH, 0);
        set<SInt16>(held.object, kObjCellAidStoredV, 0);
        set<UInt8>(held.object, kObjCellAidStoredState, 0);
    }
    clearCellAid();
}

// Clearing the stored state is what makes simpleCellAid search anew, but it looks there only once
// clearCellAid has reset the held flag.
void setCellAidNGFlag() {
    if (held.object) {
        (**held.object).flags |= kObjFlagNG;
        set<UInt8>(held.object, kObjCellAidStoredState, 0);
    }
    held.zoomed = 0;
}

void getCellOffsetXY(Point* offset) {
    if (offset) *offset = Point{held.v, held.h};
}

// Leaves rect alone unless an offset is held for this object's cell. The offset is converted to
// the object's geometry: a live (5, -3) moves a board object by (2, -1), and a board (5, -3) moves
// a live one by (10, -6).
void getCellOffset(OBJ** obj, Rect* rect) {
    if (!obj || !rect || !(held.flag & 1) || (**obj).moveX != held.cellX || (**obj).moveY != held.cellY)
        return;
    int h = held.h, v = held.v;
    const bool objZoomed = zoomedObj(obj);
    if (objZoomed && !held.zoomed)
        h *= 2, v *= 2;
    else if (!objZoomed && held.zoomed)
        h /= 2, v /= 2; // C division truncates toward zero
    OffsetRect(rect, short(h), short(v));
}

// Tries the whole-pixel places in range for each picture and holds the cheapest. A place's cost is
// its difference plus |dx| + |dy|, so equal matches favour the smaller shift. It returns 1
// whenever the search ran; the score tells how good the match is. A failed work world returns 0
// and leaves score unwritten.
short cellAid2(GWorldPtr world, OBJ** obj, short rangeH, short rangeV, Rect rect, long* score) {
    const long area = long(rect.right - rect.left) * long(rect.bottom - rect.top);
    if (!world || !obj || area <= 0) {
        if (score) *score = 0;
        return 0;
    }
    GWorldPtr work = q7n::cellaid::workingWorld(world, rect);
    if (!work) {
        memLessMsg();
        return 0;
    }
    PixMapHandle capture = GetGWorldPixMap(world);
    PixMapHandle picture = GetGWorldPixMap(work);
    const Rect local = (**picture).bounds;
    const Rect bounds = (**capture).bounds;
    long best = LONG_MAX > 2147483647L ? 2147483647L : LONG_MAX;
    short bestH = 0, bestV = 0;
    for (short i = 0; i < (**obj).picNum; ++i) {
        PicHandle pic = GetCurrentPicture(obj, i);
        if (!pic) continue;
        q7n::cellaid::drawInto(work, pic);
        long picBest = 2147483647L;
        short picH = 0, picV = 0;
        // Ranges are half-open: 12 covers -12 to 11.
        for (int dy = -rangeV; dy < rangeV; ++dy) {
            for (int dx = -rangeH; dx < rangeH; ++dx) {
                Rect moved = rect;
                OffsetRect(&moved, short(dx), short(dy));
                // A place partly outside the capture has no pixels to compare: it cannot match.
                if (!holds(moved, bounds)) continue;
                // The distance is taken off the limit because it is added to the cost afterwards.
                // With a best of 1000 and a distance of 10, a difference above 990 can be
                // abandoned early.
                const long distance = std::abs(dx) + std::abs(dy);
                // A place whose difference alone passes the best cost less its distance cannot win.
                const long cost = q7n::cellaid::placeDifference(picture, capture, local, moved,
                                                                picBest - distance, gHasSSE != 0) +
                                  distance;
                if (cost < picBest) picBest = cost, picH = short(dx), picV = short(dy);
            }
        }
        if (picBest < best) best = picBest, bestH = picH, bestV = picV;
    }
    MyDisposeGWorld(work);
    held.h = bestH;
    held.v = bestV;
    // Mean cost per pixel, scaled so that 384 is 100 percent off. For 5000 pixels and a cost of
    // 192000, 192000 / 384 = 500, times 100 over 5000 is 10, so the score is 90. Poor matches can
    // go below 0.
    if (score) *score = 100 - ((best / 384) * 100) / area;
    // Bit 15 switches the lock on; bit 2 then holds h at 0 and bit 3 does so for v. The score
    // still describes the unlocked place.
    const UInt16 lock = get<UInt16>(obj, kObjAxisLock);
    if (lock & 0x8000) {
        if (lock & 0x4) held.h = 0;
        if (lock & 0x8) held.v = 0;
    }
    return 1;
}

// Three sources are tried in order: a held offset, which shifts rect at once; the offset an
// earlier search stored in the object; a new search over the object's range. The last two fill the
// held record, and a new result is also written to the object for later passes.
short simpleCellAid(OBJ** obj, GWorldPtr world, Rect* rect) {
    if (held.flag & 1) {
        OffsetRect(rect, held.h, held.v);
        return 1;
    }
    const UInt8 state = get<UInt8>(obj, kObjCellAidStoredState);
    if (state != 0) {
        held.flag = 1;
        held.cellX = (**obj).moveX;
        held.cellY = (**obj).moveY;
        held.h = get<SInt16>(obj, kObjCellAidStoredH);
        held.v = get<SInt16>(obj, kObjCellAidStoredV);
        // Stored state 2 means the offset was measured in live geometry, 1 in board geometry.
        held.zoomed = state == 2;
        (**obj).flags &= ~kObjFlagNG;
        // The object whose offset holds, so that an NG in the cell can still ask for a new search:
        // otherwise a stored offset, once wrong, would be taken on every later board.
        held.object = obj;
        showFoundCell(obj);
        return 1;
    }
    clearCellAid();
    const short range = q7n::cellaid::searchRange(obj);
    long score = 0;
    const short result = cellAid2(world, obj, range, range, (**obj).rect, &score);
    if (result != 1) return result;
    held.flag = 1;
    held.cellX = (**obj).moveX;
    held.cellY = (**obj).moveY;
    // Saved after cellAid2 has applied the axis lock, so later passes get the locked offset.
    set<SInt16>(obj, kObjCellAidStoredH, held.h);
    set<SInt16>(obj, kObjCellAidStoredV, held.v);
    held.zoomed = zoomedObj(obj) ? 1 : 0;
    set<UInt8>(obj, kObjCellAidStoredState, UInt8(held.zoomed ? 2 : 1));
    (**obj).flags &= ~kObjFlagNG;
    held.object = obj;
    showFoundCell(obj);
    return 1;
}

// Matches the object's pictures through one FindPic; the first picture must exist. Returns 1 once
// the search has run, whatever the score; 0 means unusable input or no memory for the work world.
short cellAidForMarker(GWorldPtr world, OBJ** obj, short rangeH, short rangeV, Rect rect, long* score) {
    if (score) *score = 0;
    if (!world || !obj || (**obj).picNum <= 0 || !GetCurrentPicture(obj, 0)) return 0;
    GWorldPtr work = q7n::cellaid::workingWorld(world, rect);
    if (!work) {
        memLessMsg();
        return 0;
    }
    const Rect local = (**GetGWorldPixMap(work)).bounds;
    q7n::cellaid::drawInto(work, GetCurrentPicture(obj, 0));
    Rect search = rect;
    InsetRect(&search, short(-rangeH), short(-rangeV));
    doMakeFilter(world, obj, rect);
    double bestScore = 0.0;
    {
        FindPic finder;
        finder.SetReso(4);
        finder.SetColorValue(2.0);
        finder.SetShapeValue(2.0);
        finder.NewFindPic(world, work, search, rect, 1, 1);
        for (short i = 0; i < (**obj).picNum; ++i) {
            PicHandle pic = GetCurrentPicture(obj, i);
            if (!pic) continue;
            q7n::cellaid::drawInto(work, pic);
            doMakeFilter(work, obj, local);
            finder.ChangeFindPic(work);
            Rect found = rect;
            const double s = finder.Find(&found);
            // Only a score above the best so far, starting at 0, updates the held offset; ties
            // keep the earlier picture.
            if (s > bestScore) {
                bestScore = s;
                held.h = short(found.left - rect.left);
                held.v = short(found.top - rect.top);
            }
        }
        // The finder was handed work, so it is disposed before that world goes.
        finder.Dispose();
    }
    MyDisposeGWorld(work);
    if (score) *score = long(bestScore);
    return 1;
}
