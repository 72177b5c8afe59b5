// The difference and correlation template searches. Invariants kept here:
// - a compared rectangle lies inside its world and its picture before any pixel is read (the
//   searches skip a position that would leave them, SubImage16 trusts its caller);
// - every working buffer is owned by a TdBuffer and freed on every path out;
// - offsets are truncated toward zero after dividing by the reduction, as the coarse hits are.
#include "checks/matching/template_diff.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "checks/matching/buffer_bridge.h"
#include "checks/matching/buffer_copies.h"
#include "checks/matching/filters.h"
#include "checks/matching/integral_image_match.h"
#include "checks/matching/open_cv_utility.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/pixels.h"
#include "machine/controller_flags.h"
#include "model/obj_moves.h"
#include "model/objects/group_hooks.h"
#include "model/objects/store_hooks.h"
#include "model/stamps/pack_hooks.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"

namespace {

// Sizes the fixed picture lists of the chip and object searches. The lists have one slot more than
// this, which stays null and ends the walk even when all 24 are taken.
constexpr int kTdMaxChipPictures = 24;

// Owner of one working image. The pixels are released with std::free, so only malloc-family memory
// may be put in b; copying is deleted because two owners would free the same block twice. Buffers
// that merely describe a world's pixels are kept as bare vImage_Buffer values instead.
struct TdBuffer {
    vImage_Buffer b{nullptr, 0, 0, 0};
    TdBuffer() = default;
    TdBuffer(const TdBuffer&) = delete;
    TdBuffer& operator=(const TdBuffer&) = delete;
    ~TdBuffer() { std::free(b.data); }
};

// Owner of one temporary drawing world, disposed when it leaves scope, also when drawing into it
// failed half way.
struct TdWorld {
    GWorldPtr w = nullptr;
    TdWorld() = default;
    TdWorld(const TdWorld&) = delete;
    TdWorld& operator=(const TdWorld&) = delete;
    ~TdWorld() {
        if (w) MyDisposeGWorld(w);
    }
};

Rect tdBounds(GWorldPtr world) {
    return (**GetGWorldPixMap(world)).bounds;
}

// Edges may coincide: right and bottom are exclusive, so a rectangle equal to outer counts as
// inside.
bool tdInside(const Rect& r, const Rect& outer) {
    return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right && r.bottom <= outer.bottom;
}

// Rect lists top and left before bottom and right, so dv goes first. The sums are narrowed to 16
// bits; callers must keep them in short range.
Rect tdMoved(Rect r, int dh, int dv) {
    return Rect{short(r.top + dv), short(r.left + dh), short(r.bottom + dv), short(r.right + dh)};
}

Rect tdGrown(Rect r, int h, int v) {
    return Rect{short(r.top - v), short(r.left - h), short(r.bottom + v), short(r.right + h)};
}

// The object's search margins for a search: a histogram object without margins searches its
// search-range byte both ways. The word is not written back into the object.
UInt16 tdMargins(OBJ** obj) {
    // Without an object the margins are 0, which leaves only the expected place to compare.
    if (!obj || !*obj) return 0;
    const OBJ& o = **obj;
    if (o.kind == kKindHISTs && o.searchMargins == 0) {
        // The byte is used for both halves: a range of 12 gives 0x0C0C, 12 pixels horizontally
        // (low byte) and 12 vertically (high byte).
        const UInt8 range = UInt8(o.searchMargin);
        return UInt16((range << 8) | range);
    }
    return o.searchMargins;
}

// A starting bound no comparison can exceed: a pixel adds at most 124 to the sum, far below 31999.
// Negative sizes count as 0, and the product is formed in 64 bits so that large rectangles do not
// overflow.
std::uint64_t tdBound(int width, int height) {
    return std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0)) * 31999u;
}

// Red × 4 of the eight big-endian pixels at p and q, summed as absolute differences.
std::uint64_t tdRowSumPlain(const UInt8* p, const UInt8* q, int width) {
    std::uint64_t sum = 0;
    for (int x = 0; x < width; ++x) {
        // The mask keeps the five red bits where they stand in the high byte, which makes the
        // value red × 4. Bytes 0x7C and 0x40 give 124 and 64, so this pixel adds 60.
        const int a = p[2 * x] & 0x7C, b = q[2 * x] & 0x7C;
        sum += std::uint64_t(a > b ? a - b : b - a);
    }
    return sum;
}

// Gives the same sum as the plain row: whole groups of eight pixels go through the vector
// registers and the remainder through tdRowSumPlain.
std::uint64_t tdRowSumVector(const UInt8* p, const UInt8* q, int width) {
    // In a little-endian 16-bit lane the byte that comes first in memory is the low one, hence
    // 0x007C. The other byte becomes 0 on both sides and adds nothing to the differences.
    const __m128i mask = _mm_set1_epi16(0x007C); // the first (high) byte of each word in memory
    __m128i acc = _mm_setzero_si128();
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        // Unaligned loads, because a rectangle may begin at any pixel of a row.
        const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * x)), mask);
        const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 2 * x)), mask);
        // The instruction leaves two partial sums, one for each half of the register, in 64-bit
        // lanes; they are therefore added as 64-bit numbers and joined only at the end.
        acc = _mm_add_epi64(acc, _mm_sad_epu8(a, b));
    }
    alignas(16) std::uint64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    // x is now the number of pixels done: for a width of 21 the loop covered 16 and the plain row
    // adds the last 5.
    return lanes[0] + lanes[1] + tdRowSumPlain(p + 2 * x, q + 2 * x, width - x);
}

// The shared body of both public comparisons. 100 stands for unusable input as well as for a
// comparison given up, and in both cases the bound keeps its old value; only a completed
// comparison lowers it.
float tdSubImage(GWorldPtr world, Rect wr, GWorldPtr picture, Rect pr, std::uint64_t* bound, bool vector) {
    if (!world || !picture || !bound) return 100.0f;
    PixMapHandle wpm = GetGWorldPixMap(world), ppm = GetGWorldPixMap(picture);
    // The row sums step two bytes a pixel, so worlds of another depth are refused before any row
    // is read.
    if (GetPixDepth(wpm) != 16 || GetPixDepth(ppm) != 16) return 100.0f;
    // With rectangles of different size only the common part from the top-left corner is compared.
    const int width = std::min(wr.right - wr.left, pr.right - pr.left);
    const int height = std::min(wr.bottom - wr.top, pr.bottom - pr.top);
    if (width <= 0 || height <= 0) return 100.0f;
    std::uint64_t sum = 0;
    for (int y = 0; y < height; ++y) {
        const UInt8* p = pixelAddress(wpm, wr.left, wr.top + y);
        const UInt8* q = pixelAddress(ppm, pr.left, pr.top + y);
        sum += vector ? tdRowSumVector(p, q, width) : tdRowSumPlain(p, q, width);
        // Tested once a row, not once a pixel. A sum equal to the bound still passes, so a tie is
        // reported with its real percentage and the caller decides.
        if (sum > *bound) return 100.0f;
    }
    *bound = sum;
    // 31 × 4 = 124 is the largest difference of one pixel, so an average difference of 62 comes
    // out as 50 percent.
    return float(double(sum) / (double(width) * double(height) * 31.0 * 4.0)) * 100.0f;
}

// The picture's place at full size, its level and the place found; false when nothing could be
// matched.
bool tdMatch(const vImage_Buffer& templ, const vImage_Buffer& image, float threshold, float* level,
             CGPoint* place) {
    // lv carries the threshold in and is read back as the level of the single hit asked for. On
    // failure level and place stay as the caller set them. The place is in pixels of the image
    // passed, so callers that reduced the image divide it by their scale.
    float lv = threshold, levels[1] = {-1};
    CGPoint hits[1] = {CGPoint{0, 0}};
    if (cvPatternMatching(&templ, &image, &lv, 1, hits, levels) < 1) return false;
    *level = lv;
    *place = hits[0];
    return true;
}

// Refines a coarse offset at full size: the pattern placed at the coarse hit and grown by m on
// every side, cut out of the full-size image (clipped to it) and searched once more. The offset is
// measured from the expected place (expectH, expectV). (0, 0) when the refined level is under 0.3
// or the window holds nothing.
Point tdRefine(vImage_Buffer* full, const vImage_Buffer& templ, Point coarse, int expectH, int expectV,
               int m) {
    const int ph = int(templ.width), pv = int(templ.height);
    // With an expected place of 20, a coarse offset of 6, a pattern 40 wide and m = 5, the window
    // runs horizontally from 21 to 71, leaving 5 pixels of play on either side.
    const Rect window{short(expectV + coarse.v - m), short(expectH + coarse.h - m),
                      short(expectV + coarse.v + pv + m), short(expectH + coarse.h + ph + m)};
    const Rect fullBounds{0, 0, short(full->height), short(full->width)};
    Rect cut;
    // The cut is made in the caller's buffer itself, so the full-size copy serves for one
    // refinement only.
    if (!SectRect(&window, &fullBounds, &cut) || !vImaClip(full, cut)) return Point{0, 0};
    float level = -1;
    CGPoint place{0, 0};
    if (!tdMatch(templ, *full, kLeastMatchLevel, &level, &place) || level < kLeastMatchLevel)
        return Point{0, 0};
    // The place is relative to the cut, so the cut's corner is added back before the expected
    // place is taken off: cut.left 21, place 4 and expectH 20 give an offset of 5.
    return Point{short(cut.top + int(place.y) - expectV), short(cut.left + int(place.x) - expectH)};
}

// The detour through UInt16 keeps the sign bits of a negative v out of the upper half: h = 1, v =
// -1 packs to 0x0001FFFF. The result is sign-extended from 32 bits, so a negative h makes the
// whole value negative.
long tdPack(Point p) {
    return long(std::int32_t((std::uint32_t(UInt16(p.h)) << 16) | UInt16(p.v)));
}

} // namespace

float SubImage16(GWorldPtr world, Rect worldRect, GWorldPtr picture, Rect pictureRect, std::uint64_t* bound) {
    return tdSubImage(world, worldRect, picture, pictureRect, bound, gHasSSE != 0);
}

float SubImage16Plain(GWorldPtr world, Rect worldRect, GWorldPtr picture, Rect pictureRect,
                      std::uint64_t* bound) {
    return tdSubImage(world, worldRect, picture, pictureRect, bound, false);
}

float FindImage_SSE(OBJ** obj, GWorldPtr world, GWorldPtr* pictures, Rect rect, Point* offset, short* count) {
    // This exit comes before offset is cleared, so with no pictures the caller's offset keeps its
    // value.
    if (!count || *count <= 0) return 0;
    if (offset) *offset = Point{0, 0};
    if (!world || !pictures) return 100.0f;
    const UInt16 margins = tdMargins(obj);
    const Rect bounds = tdBounds(world);
    const Rect grown = tdGrown(rect, margins & 0xFF, margins >> 8);
    Rect area;
    if (!SectRect(&grown, &bounds, &area)) return 100.0f;
    // L, T, R and B are the room left on the four sides after clipping to the world, so the search
    // range shrinks at an edge and need not be symmetrical.
    const int L = rect.left - area.left, T = rect.top - area.top;
    int R = area.right - rect.right, B = area.bottom - rect.bottom;
    // The step grows with the range: 50 pixels on both sides make a range of 100, a step of 3 and
    // 34 coarse positions. Ranges below 64 are walked pixel by pixel.
    const int sx = L + R < 32 ? 1 : (L + R) / 32, sy = T + B < 32 ? 1 : (T + B) / 32;
    // The loops below stop before R and B, so an axis without any room would try nothing; 1 makes
    // it try displacement 0.
    if (L + R == 0) R = 1;
    if (T + B == 0) B = 1;

    std::uint64_t bound = tdBound(rect.right - rect.left, rect.bottom - rect.top);
    Rect cmp = rect;
    // Rounds the compared width down to a multiple of 8, 45 becoming 40, so the vector row has no
    // remainder. A width under 8 becomes 0 and leaves on the next line.
    cmp.right = short(cmp.left + ((cmp.right - cmp.left) & ~7));
    if (cmp.right <= cmp.left || cmp.bottom <= cmp.top) return 100.0f;

    const int pictureCount = *count;
    float best = 100.0f;
    int bdx = 0, bdy = 0, bpic = 0;
    // Tries one picture at one displacement. All calls share bound, which each completed
    // comparison lowers to its own sum, so later positions are given up as soon as they are worse.
    // The picture is read at cmp, unmoved, because it is stored at the pattern's own coordinates.
    auto compare = [&](int pic, int dx, int dy) {
        GWorldPtr p = pictures[pic];
        if (!p) return;
        const Rect at = tdMoved(cmp, dx, dy);
        if (!tdInside(at, bounds) || !tdInside(cmp, tdBounds(p))) return;
        const float d = SubImage16(world, at, p, cmp, &bound);
        // Strictly smaller, so on a tie the position and picture tried first stay.
        if (d < best) {
            best = d;
            bdx = dx, bdy = dy, bpic = pic;
        }
    };
    for (int pic = 0; pic < pictureCount; ++pic)
        for (int dy = -T; dy < B; dy += sy)
            for (int dx = -L; dx < R; dx += sx) compare(pic, dx, dy);

    if (sx > 1 || sy > 1) {
        bound = tdBound(cmp.right - cmp.left, cmp.bottom - cmp.top);
        // compare overwrites bdx and bdy as it finds better places; the centre is copied so that
        // the fine window does not wander while it is walked. With a step of 3 it covers
        // displacements -3 to +2 around the coarse hit, for the winning picture alone.
        const int cdx = bdx, cdy = bdy;
        best = 100.0f;
        for (int dy = cdy - sy; dy <= cdy + sy - 1; ++dy)
            for (int dx = cdx - sx; dx <= cdx + sx - 1; ++dx) compare(bpic, dx, dy);
    }
    if (offset) *offset = Point{short(bdy), short(bdx)};
    *count = short(bpic);
    return best;
}

double getFindScale(const Rect* pattern) {
    if (!pattern) return 0;
    const int h = pattern->bottom - pattern->top, w = pattern->right - pattern->left;
    if (h <= 0 || w <= 0) return 0;
    // The larger quotient belongs to the shorter side: 80 × 40 pixels give 16 / 40 = 0.4. A
    // 30-pixel side would need 0.53 and is searched unreduced, while 400 × 400 is held at 0.1.
    const double s = std::max(std::max(16.0 / h, 16.0 / w), 0.1);
    return s > 0.5 ? 0 : s;
}

float FindByCV(OBJ** obj, GWorldPtr world, GWorldPtr* pictures, Rect rect, Point* offset, short* count) {
    if (!count || *count <= 0) return 0;
    if (offset) *offset = Point{0, 0};
    if (!world || !pictures) return -100.0f;
    const UInt16 margins = tdMargins(obj);
    const int mh = margins & 0xFF, mv = margins >> 8;
    double s = getFindScale(&rect);
    // A margin that shrinks to less than one pixel would leave no play in the reduced image. At
    // scale 0.2 a margin of 4 becomes 0.8, truncated to 0, so the search runs at full size.
    if (s > 0 && s < 1 && (int(mh * s) == 0 || int(mv * s) == 0)) s = 0;

    const Rect bounds = tdBounds(world);
    const Rect grown = tdGrown(rect, mh, mv);
    // Noted before clipping, since area no longer shows which sides were lost.
    const bool cutH = grown.left < bounds.left || grown.right > bounds.right;
    const bool cutV = grown.top < bounds.top || grown.bottom > bounds.bottom;
    Rect area;
    if (!SectRect(&grown, &bounds, &area)) return -100.0f;
    const int expectH = rect.left - area.left, expectV = rect.top - area.top;

    TdBuffer image, full;
    if (CopyWorld2Vimage(world, area, &image.b) != noErr) return -100.0f;
    if (s > 0) {
        // The scaling below works on image in place, so the untouched copy for the refinement has
        // to be taken first.
        if (!vImageCopy(&image.b, &full.b)) return -100.0f;
        if (!vImageScale(&image.b, s)) return -100.0f;
    }

    float bestLevel = -1.0f;
    int bestIndex = -1;
    Point found{0, 0};
    for (int i = 0; i < *count; ++i) {
        // A null entry is passed over without shifting the rest, so the index reported through
        // count still refers to the caller's list.
        if (!pictures[i]) continue;
        TdBuffer templ;
        if (CopyWorld2Vimage(pictures[i], rect, &templ.b) != noErr) continue;
        if (s > 0 && !vImageScale(&templ.b, s)) continue;
        float level = -1;
        CGPoint place{0, 0};
        if (!tdMatch(templ.b, image.b, kLeastMatchLevel, &level, &place)) continue;
        if (level > bestLevel) {
            // Brings the hit back to full size before the expected place is subtracted: place 9 at
            // scale 0.4 is 22.5, cut to 22, and with expectH 20 the offset is 2.
            const double x = s > 0 ? place.x / s : place.x, y = s > 0 ? place.y / s : place.y;
            bestLevel = level;
            bestIndex = i;
            found = Point{short(int(y) - expectV), short(int(x) - expectH)};
        }
    }
    if (bestIndex < 0) return -100.0f;

    if (s > 0) {
        TdBuffer templ;
        // Only the winner is refined, within one reduced pixel: 5 full pixels at scale 0.2. The
        // refinement changes the offset alone; the level returned is still the one from the
        // reduced images.
        if (CopyWorld2Vimage(pictures[bestIndex], rect, &templ.b) == noErr)
            found = tdRefine(&full.b, templ.b, found, expectH, expectV, int(std::rint(1.0 / s)));
        else
            found = Point{0, 0};
    }
    if (cutH) found.h = 0;
    if (cutV) found.v = 0;
    if (offset) *offset = found;
    *count = short(bestIndex);
    return bestLevel * 100.0f;
}

int cvVecFind16_Scale(GWorldPtr image, GWorldPtr* templates, Rect* searchRect, Rect* objectRect,
                      Point* offsets, short* best, float scale, float stopLevel) {
    if (!image || !templates || !searchRect || !objectRect || !offsets) return -100;
    const Rect bounds = tdBounds(image);
    Rect area;
    // The clipped rectangle is handed back through searchRect, so the caller's rectangle may be
    // smaller after the call.
    if (!SectRect(searchRect, &bounds, &area)) return -100;
    *searchRect = area;
    const Rect pattern = *objectRect;
    const double s = scale > 0 ? double(scale) : 0;

    TdBuffer picture, full;
    if (CopyWorld2Vimage(image, area, &picture.b) != noErr) return -100;
    if (s > 0) {
        // The full-size copy is made only for a real reduction; whether full holds data later
        // decides if the best hit is refined.
        if (s < 1 && !vImageCopy(&picture.b, &full.b)) return -100;
        if (!vImageScale(&picture.b, s)) return -100;
    }
    const int expectH = pattern.left - area.left, expectV = pattern.top - area.top;

    float bestLevel = -1;
    int bestIndex = -1;
    // The list must end in null, and offsets needs room for as many entries as precede it. Entries
    // behind an early stop are not written.
    for (int i = 0; templates[i]; ++i) {
        offsets[i] = Point{0, 0};
        TdBuffer templ;
        if (CopyWorld2Vimage(templates[i], pattern, &templ.b) != noErr) continue;
        if (s > 0 && !vImageScale(&templ.b, s)) continue;
        float level = -1;
        CGPoint place{0, 0};
        if (!tdMatch(templ.b, picture.b, kLeastMatchLevel, &level, &place)) continue;
        const double x = s > 0 ? place.x / s : place.x, y = s > 0 ? place.y / s : place.y;
        if (level >= kLeastMatchLevel) offsets[i] = Point{short(int(y) - expectV), short(int(x) - expectH)};
        if (level > bestLevel) {
            bestLevel = level;
            bestIndex = i;
        }
        if (stopLevel > 0 && bestLevel > stopLevel) break;
    }
    if (bestIndex < 0) return -100;
    if (best) *best = short(bestIndex);

    if (full.b.data) {
        TdBuffer templ;
        Point& off = offsets[bestIndex];
        // Replaces the winner's offset only; the other pictures keep their coarse ones, exact to
        // about one reduced pixel.
        off = CopyWorld2Vimage(templates[bestIndex], pattern, &templ.b) == noErr
                  ? tdRefine(&full.b, templ.b, off, expectH, expectV, int(std::rint(1.0 / s)))
                  : Point{0, 0};
    }
    return int(bestLevel * 100);
}

int cvVecFind16(GWorldPtr image, GWorldPtr* templates, Rect* searchRect, Rect* objectRect, Point* offsets,
                short* best) {
    return cvVecFind16_Scale(image, templates, searchRect, objectRect, offsets, best,
                             float(getFindScale(objectRect)), 0);
}

long cvVecFind16_ForChip(GWorldPtr image, GWorldPtr* templates, Rect* searchRect, Rect* objectRect,
                         long* level, short* best, unsigned char reduce) {
    if (!templates || !objectRect) return 0;
    GWorldPtr list[kTdMaxChipPictures + 1] = {};
    int n = 0;
    // Copies at most 24 entries, so a longer caller's list is cut and cannot overrun the offsets
    // array.
    while (n < kTdMaxChipPictures && templates[n]) {
        list[n] = templates[n];
        ++n;
    }
    Point offsets[kTdMaxChipPictures] = {};
    short index = 0;
    const float scale = reduce ? float(getFindScale(objectRect)) : 0.0f;
    const int found = cvVecFind16_Scale(image, list, searchRect, objectRect, offsets, &index, scale, 0.85f);
    if (level) *level = found;
    if (best) *best = index;
    // A result of 0 also stands for a match exactly at the expected place; level, which is -100
    // after a failed search, tells the two apart.
    if (found < 0 || n == 0) return 0;
    return tdPack(offsets[index]);
}

namespace {

// The picture drawn into a new 32-bit world of the pattern's size.
bool tdDrawPicture(PicHandle picture, Rect pattern, TdWorld* into) {
    const Rect local{0, 0, short(pattern.bottom - pattern.top), short(pattern.right - pattern.left)};
    if (MyNewGWorld(&into->w, 32, &local) != noErr || !into->w) return false;
    PixMapHandle pm = GetGWorldPixMap(into->w);
    // Clears the world first, so that parts the picture does not paint hold zeros instead of
    // leftover memory. The mask strips the flag bits QuickDraw keeps at the top of rowBytes.
    std::memset((**pm).baseAddr, 0, std::size_t((**pm).rowBytes & 0x3FFF) * std::size_t(local.bottom));
    // DrawPicture draws into the current port, so the port has to be switched before it; the scope
    // object covers the rest of the function.
    const q7n::qd::SavedGWorld saved(into->w);
    DrawPicture(picture, &local);
    return true;
}

} // namespace

long FindPicByCV(GWorldPtr world, Rect area, PicHandle* pictures, Rect pattern, float level) {
    if (!world || !pictures || !pictures[0]) return 0;
    const Rect bounds = tdBounds(world);
    Rect cut;
    if (!SectRect(&area, &bounds, &cut)) return 0;
    area = cut;
    const int pw = pattern.right - pattern.left, ph = pattern.bottom - pattern.top;
    if (pw <= 0 || ph <= 0) return 0;

    TdBuffer image;
    if (CopyWorld2Vimage(world, area, &image.b) != noErr) return 0;
    const int expectH = pattern.left - area.left, expectV = pattern.top - area.top;
    float best = -1.0f;
    Point offset{0, 0};
    for (int i = 0; pictures[i]; ++i) {
        TdWorld drawn;
        if (!tdDrawPicture(pictures[i], pattern, &drawn)) continue;
        // A bare buffer over the pixels of drawn, which must therefore stay alive until the match
        // is done.
        vImage_Buffer templ;
        GWorld2vImage_Buffer(drawn.w, tdBounds(drawn.w), &templ);
        float lv = -1;
        CGPoint place{0, 0};
        if (!tdMatch(templ, image.b, level, &lv, &place)) continue;
        if (lv > best) {
            best = lv;
            offset = Point{short(int(place.y) - expectV), short(int(place.x) - expectH)};
        }
    }
    // Also reached when no colour match was found at all, with best still -1. The edge pass
    // carries best on, so an edge hit replaces a colour hit only with a higher level.
    if (best < level) {
        // Edge pictures match where the colours differ by lighting.
        TdBuffer edges;
        if (!vImageCopy(&image.b, &edges.b)) return 0;
        Sobel4(&edges.b);
        // The play on one side when the pattern sits centred: an area 110 wide and a pattern of
        // 100 give 5.
        const int centreH = (int(area.right - area.left) - pw) / 2,
                  centreV = (int(area.bottom - area.top) - ph) / 2;
        for (int i = 0; pictures[i]; ++i) {
            TdWorld drawn;
            if (!tdDrawPicture(pictures[i], pattern, &drawn)) continue;
            vImage_Buffer over;
            GWorld2vImage_Buffer(drawn.w, tdBounds(drawn.w), &over);
            TdBuffer templ;
            // Sobel4 works in place, so the picture is copied out of its world before the edges
            // are drawn.
            if (!vImageCopy(&over, &templ.b)) continue;
            Sobel4(&templ.b);
            float lv = -1;
            CGPoint place{0, 0};
            if (!tdMatch(templ.b, edges.b, kLeastMatchLevel, &lv, &place)) continue;
            if (lv > best) {
                best = lv;
                offset = Point{short(int(place.y) - centreV), short(int(place.x) - centreH)};
            }
        }
        // Edge matches are allowed 0.1 less than the requested level: for 0.8 a best of 0.72 keeps
        // its offset, 0.65 reports no displacement.
        if (best < level - 0.1f) offset = Point{0, 0};
    }
    return tdPack(offset);
}

long FindPicByCV(OBJ** obj, GWorldPtr world) {
    if (!obj || !*obj || !world) return 0;
    const int count = std::clamp<int>((**obj).picNum, 0, kTdMaxChipPictures);
    const long capacity = q7n::obj::picSlotCapacity(obj);
    PicHandle list[kTdMaxChipPictures + 1] = {};
    int n = 0;
    for (int i = 0; i < count && i < capacity; ++i)
        if (PicHandle p = q7n::obj::picSlot(obj, i)) list[n++] = p;
    // An object that shares its stamp's pictures holds none of its own: it borrows them through
    // the editing tools (not owned here).
    for (int i = 0; n == 0 && i < count; ++i)
        if (PicHandle p = ::get_copyobjPic(obj, short(i))) list[n++] = p;
    // Borrowing ends with the first picture obtained, because its loop runs only while n is 0.
    if (n == 0) return 0;
    const Rect rect = (**obj).rect;
    const long packed = FindPicByCV(world, tdGrown(rect, 5, 5), list, rect, kLeastMatchLevel);
    // The reverse of tdPack; the casts to short restore the signs. The 5-pixel margin of the
    // search limits how far the object can move in one call.
    const short dh = short(std::uint32_t(packed) >> 16), dv = short(packed & 0xFFFF);
    if (dh || dv) q7n::model::OffsetObj(obj, dh, dv);
    return packed;
}

float check_pattern(const vImage_Buffer* pattern, const vImage_Buffer* image, Rect place, float level) {
    if (!pattern || !image || !pattern->data || !image->data || !pattern->width || !pattern->height) return 0;
    const std::size_t w = pattern->width, h = pattern->height, rb = pattern->rowBytes;
    // Negative corners are tested first, since the conversion to an unsigned size would turn them
    // into huge numbers.
    if (place.left < 0 || place.top < 0 || std::size_t(place.left) + w > image->width ||
        std::size_t(place.top) + h > image->height)
        return 0; // the pattern would reach past the image
    TdBuffer a, b;
    // Both copies take the pattern's row length, which must hold 4 bytes a pixel because the image
    // rows are written in that form. The match gets these copies, so the caller's buffers stay
    // unchanged.
    a.b = vImage_Buffer{std::calloc(h, rb), h, w, rb};
    b.b = vImage_Buffer{std::malloc(h * rb), h, w, rb};
    if (!a.b.data || !b.b.data) return 0;
    std::memcpy(b.b.data, pattern->data, h * rb);
    // The depth is inferred from the row length: 100 pixels in rows of 208 bytes are read as
    // 16-bit, in rows of 400 or more as 32-bit.
    const bool deep32 = image->rowBytes >= 4 * image->width;
    for (std::size_t y = 0; y < h; ++y) {
        const auto* src =
            static_cast<const UInt8*>(image->data) + (std::size_t(place.top) + y) * image->rowBytes;
        auto* dst = static_cast<UInt8*>(a.b.data) + y * rb;
        if (deep32) {
            std::memcpy(dst, src + std::size_t(place.left) * 4, w * 4);
            continue;
        }
        for (std::size_t x = 0; x < w; ++x) {
            const UInt16 p = load16(src + (std::size_t(place.left) + x) * 2);
            // Spreads a 1-5-5-5 pixel to alpha, red, green and blue, with the five colour bits at
            // the top of each byte; 0x7FFF becomes 255, 248, 248, 248.
            dst[4 * x] = 255;
            dst[4 * x + 1] = UInt8((p >> 7) & 0xF8);
            dst[4 * x + 2] = UInt8((p >> 2) & 0xF8);
            dst[4 * x + 3] = UInt8(p << 3);
        }
    }
    return IntegralImage_match(&a.b, &b.b, level);
}

float get_global_matchLevel(const vImage_Buffer* image, float bias) {
    if (!image || !image->width || !image->height) return 0.4f;
    const double w = double(image->width), h = double(image->height);
    double a = w / h;
    if (a < 1) a = 1 / a;
    // For shapes more than three times as long as wide the height counts half. 120 × 30 has ratio
    // 4, so e = 15 and d = sqrt(1800), about 42.4; with base 0.8 and no bias the level is 0.8 -
    // 24.4 × 0.004, about 0.70.
    const double e = a > 3 ? h / 2 : h;
    const double d = std::sqrt(w * e);
    const double base = gMMCBIs198_RGB ? 0.7 : 0.8;
    const double k = d < 18 ? 0.003 : 0.004;
    const double level = base - std::fabs(d - 18) * k + double(bias) * 0.05;
    // The upper limit is the base itself, so a positive bias can make up for the size deduction
    // but not raise the level beyond it.
    return float(std::clamp(level, 0.4, base));
}

float get_global_matchLevel(const vImage_Buffer* image) {
    return get_global_matchLevel(image, 0);
}
