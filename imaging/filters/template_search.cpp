// Masked template search, edge count, channel maximum and two-tone threshold.
//
// Both paths of the distance and of the edge count work in exact integer arithmetic on the same
// pixels in the same order of rows, so the vector path only regroups additions inside a row and
// its results equal the plain ones.
#include "imaging/filters/template_search.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "imaging/pixels/pixel_area.h"
#include "platform/system/system_globals.h"

namespace {

// Builds the word byte by byte, so the result does not depend on the host's byte order or on p
// being aligned: bytes 0x7C, 0x00 give 0x7C00, full red.
inline UInt16 tsWord(const UInt8* p) {
    return UInt16(p[0] << 8 | p[1]);
}

// Red, green, blue of a 16-bit word, the spare bit cleared.
inline int tsRed(UInt16 w) {
    return (w >> 10) & 31;
}
inline int tsGreen(UInt16 w) {
    return (w >> 5) & 31;
}
inline int tsBlue(UInt16 w) {
    return w & 31;
}

// The test covers the red field and the spare bit only: 0x0400 (red 1) leaves the pixel out, while
// 0x03FF (full green and blue) keeps it.
inline bool tsMaskedOut(UInt16 m) {
    return (m & 0xFC00) != 0;
}

// Also finishes the rows of tsRowDistanceVector, so it must accept a width of 0, for which it
// returns 0. One pixel adds at most 3 × 31² = 2883.
unsigned long tsRowDistancePlain(const UInt8* img, const UInt8* tpl, const UInt8* msk, int width) {
    unsigned long sum = 0;
    for (int x = 0; x < width; ++x) {
        if (msk && tsMaskedOut(tsWord(msk + 2 * x))) continue;
        const UInt16 a = tsWord(img + 2 * x), b = tsWord(tpl + 2 * x);
        const int dr = tsRed(a) - tsRed(b), dg = tsGreen(a) - tsGreen(b), db = tsBlue(a) - tsBlue(b);
        sum += unsigned(dr * dr + dg * dg + db * db);
    }
    return sum;
}

// Eight big-endian words into host lanes.
inline __m128i tsSwapped(const UInt8* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // SSE2 has no byte shuffle, so each lane is shifted both ways and the halves are joined. The
    // shifts are logical, so no sign bits leak into the low byte.
    return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}

// Takes lanes already in host order. Each madd squares the signed differences and adds
// neighbouring pairs, so the result is four 32-bit sums of two pixels each: differences of -31 and
// 31 in one channel give 961 + 961 = 1922.
inline __m128i tsSquaredDistance8(__m128i a, __m128i b) {
    const __m128i five = _mm_set1_epi16(31);
    const __m128i dr =
        _mm_sub_epi16(_mm_and_si128(_mm_srli_epi16(a, 10), five), _mm_and_si128(_mm_srli_epi16(b, 10), five));
    const __m128i dg =
        _mm_sub_epi16(_mm_and_si128(_mm_srli_epi16(a, 5), five), _mm_and_si128(_mm_srli_epi16(b, 5), five));
    const __m128i db = _mm_sub_epi16(_mm_and_si128(a, five), _mm_and_si128(b, five));
    return _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(dr, dr), _mm_madd_epi16(dg, dg)),
                         _mm_madd_epi16(db, db));
}

unsigned long tsRowDistanceVector(const UInt8* img, const UInt8* tpl, const UInt8* msk, int width) {
    // Each 32-bit lane gains at most 2 × 3 × 31² per step, so a row of any width a Rect can hold
    // stays far below the lane's range.
    __m128i acc = _mm_setzero_si128();
    int x = 0;
    // A step loads 16 bytes from each row, so it runs only while eight whole pixels are left;
    // otherwise the load would pass the end of the row.
    for (; x + 8 <= width; x += 8) {
        __m128i a = tsSwapped(img + 2 * x), b = tsSwapped(tpl + 2 * x);
        if (msk) {
            // A left-out pixel compares as zero against zero.
            const __m128i m = tsSwapped(msk + 2 * x);
            // The compare gives all ones where bits 10-15 of the mask word are clear and zero
            // elsewhere. The same lanes must be cleared in both a and b, or a left-out pixel would
            // still add its own squared levels.
            const __m128i keep =
                _mm_cmpeq_epi16(_mm_and_si128(m, _mm_set1_epi16(short(0xFC00))), _mm_setzero_si128());
            a = _mm_and_si128(a, keep);
            b = _mm_and_si128(b, keep);
        }
        const __m128i d = tsSquaredDistance8(a, b);
        acc = _mm_add_epi32(acc, d);
    }
    alignas(16) UInt32 lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    unsigned long sum = static_cast<unsigned long>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    // The plain form takes the last width - x pixels: a width of 21 makes two vector steps and
    // leaves 5. The mask pointer is advanced only when there is a mask, so that none stays none
    // for the callee.
    return sum + tsRowDistancePlain(img + 2 * x, tpl + 2 * x, msk ? msk + 2 * x : nullptr, width - x);
}

// One row's edge contributions of pixels x0 .. x1 - 1 (each reads its right and lower neighbours).
long tsEdgeRowPlain(const UInt8* row0, const UInt8* row1, int x0, int x1) {
    long sum = 0;
    for (int x = x0; x < x1; ++x) {
        const UInt16 a = tsWord(row0 + 2 * x), b = tsWord(row0 + 2 * x + 2);
        const UInt16 c = tsWord(row1 + 2 * x + 2), d = tsWord(row1 + 2 * x);
        // a and b are the upper pixels, d and c the lower ones, so p and q are the differences
        // along the two diagonals of the block. Squaring makes their direction irrelevant.
        auto cross = [&](int (*ch)(UInt16)) {
            const int p = ch(c) - ch(a), q = ch(d) - ch(b);
            return p * p + q * q;
        };
        const int g = std::max({cross(tsRed), cross(tsGreen), cross(tsBlue)});
        // The division truncates and the cap keeps one strong edge from outweighing many weak
        // ones: g = 100 adds 300 / 32 = 9, g = 330 adds 30, and from g = 331 on a pixel adds 31.
        sum += std::min(31, (3 * g) / 32);
    }
    return sum;
}

// shift picks the channel (10 red, 5 green, 0 blue). The low halves kept by mullo are the whole
// products here, since a difference is at most 31 either way.
inline __m128i tsChannelCross(__m128i a, __m128i b, __m128i c, __m128i d, int shift) {
    const __m128i five = _mm_set1_epi16(31);
    auto ch = [&](__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, shift), five); };
    const __m128i p = _mm_sub_epi16(ch(c), ch(a)), q = _mm_sub_epi16(ch(d), ch(b));
    return _mm_add_epi16(_mm_mullo_epi16(p, p), _mm_mullo_epi16(q, q));
}

// count is the number of pixels that have a right neighbour, so each row must hold count + 1
// pixels.
long tsEdgeRowVector(const UInt8* row0, const UInt8* row1, int count) {
    __m128i acc = _mm_setzero_si128();
    int x = 0;
    // A step reads pixels x .. x + 8 of both rows, so it runs while x + 8 is still a pixel.
    for (; x + 8 < count + 1; x += 8) {
        const __m128i a = tsSwapped(row0 + 2 * x), b = tsSwapped(row0 + 2 * x + 2);
        const __m128i c = tsSwapped(row1 + 2 * x + 2), d = tsSwapped(row1 + 2 * x);
        // Each channel's cross is at most 2 × 31² = 1922 and 3g at most 5766: 16-bit lanes hold them.
        __m128i g = _mm_max_epi16(tsChannelCross(a, b, c, d, 10), tsChannelCross(a, b, c, d, 5));
        g = _mm_max_epi16(g, tsChannelCross(a, b, c, d, 0));
        // The logical shift by 5 truncates just as the plain form's division by 32 does, because
        // 3g is never negative; this keeps the two paths equal.
        const __m128i e =
            _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(g, _mm_set1_epi16(3)), 5), _mm_set1_epi16(31));
        // Multiplying by ones with madd widens the 16-bit lanes and adds them in pairs, so the
        // running sums are held in 32 bits.
        acc = _mm_add_epi32(acc, _mm_madd_epi16(e, _mm_set1_epi16(1)));
    }
    alignas(16) SInt32 lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    return long(lanes[0]) + lanes[1] + lanes[2] + lanes[3] + tsEdgeRowPlain(row0, row1, x, count);
}

// The null test comes first so that GetGWorldPixMap is not asked about a missing world. Callers
// must read a only after a true answer.
bool tsWorldArea(GWorldPtr world, const Rect& rect, q7n::px::PixelArea& a) {
    return world && q7n::px::areaOf(GetGWorldPixMap(world), rect, a);
}

// Right and bottom are exclusive, as in the other rectangles here.
bool tsInside(const Rect& r, int h, int v) {
    return h >= r.left && h < r.right && v >= r.top && v < r.bottom;
}

// The ring walk of one template: every position of P, nearest rings first, each ring clockwise
// from its top-left corner. visit(h, v) is called for positions inside P only; the walk ends after
// the ring in which the budget ran out.
template <class Visit> void tsRingWalk(Point start, const Rect& p, long budget, Visit visit) {
    const int sh = start.h, sv = start.v;
    // Walks one side of a ring. Clipping moves only the end points, so the direction, and with it
    // the order of visits, is kept.
    auto segment = [&](bool horizontal, int fixed, int from, int to) {
        // from → to inclusive, in either direction, clipped to P.
        const int step = to >= from ? 1 : -1;
        const int lo = horizontal ? p.left : p.top, hi = (horizontal ? p.right : p.bottom) - 1;
        const int fixedLo = horizontal ? p.top : p.left, fixedHi = (horizontal ? p.bottom : p.right) - 1;
        // A side wholly outside P costs no budget, so a start outside P still lets the walk go on
        // until a ring reaches P.
        if (fixed < fixedLo || fixed > fixedHi) return;
        int a = from, b = to;
        if (step > 0) {
            a = std::max(a, lo);
            b = std::min(b, hi);
            for (int i = a; i <= b; ++i) {
                horizontal ? visit(i, fixed) : visit(fixed, i);
                --budget;
            }
        } else {
            a = std::min(a, hi);
            b = std::max(b, lo);
            for (int i = a; i >= b; --i) {
                horizontal ? visit(i, fixed) : visit(fixed, i);
                --budget;
            }
        }
    };
    // The largest ring needed to reach every corner of P.
    const long reach = std::max({std::abs(sh - p.left), std::abs(sh - (p.right - 1)), std::abs(sv - p.top),
                                 std::abs(sv - (p.bottom - 1))});
    for (long k = 0; k <= reach; ++k) {
        const int n = int(k);
        if (n == 0) {
            segment(true, sv, sh, sh);
        } else {
            // The four sides share no corner, so no position is visited twice: ring 1 has 3 + 2 +
            // 2 + 1 = 8 positions, ring n has 8n.
            segment(true, sv - n, sh - n, sh + n);          // top, left to right
            segment(false, sh + n, sv - n + 1, sv + n);     // right, downward
            segment(true, sv + n, sh + n - 1, sh - n);      // bottom, right to left
            segment(false, sh - n, sv + n - 1, sv - n + 1); // left, upward
        }
        // The budget is tested only between rings. A budget of 1 with the start inside P therefore
        // ends after ring 0, with a single visit.
        if (budget <= 0) break;
    }
}

} // namespace

// The pixPtr values must already point at the first pixel to compare; r supplies only the size. A
// result above limit may be a partial sum, good for rejecting a candidate but not as its distance.
unsigned long SSE_FindPic_Local16(PixBases image, PixBases templ, PixBases mask, Rect r, Point,
                                  unsigned long limit) {
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return 0;
    const bool vector = gHasSSE != 0;
    unsigned long sum = 0;
    const UInt8* img = reinterpret_cast<const UInt8*>(image.pixPtr);
    const UInt8* tpl = reinterpret_cast<const UInt8*>(templ.pixPtr);
    const UInt8* msk = reinterpret_cast<const UInt8*>(mask.pixPtr);
    for (int y = 0; y < height; ++y) {
        sum += vector ? tsRowDistanceVector(img, tpl, msk, width) : tsRowDistancePlain(img, tpl, msk, width);
        // The terms are never negative, so once the sum passes limit further rows cannot bring it
        // back. An equal sum goes on, since only a greater one stops the walk.
        if (sum > limit) break;
        img += image.rowBytes;
        tpl += templ.rowBytes;
        if (msk) msk += mask.rowBytes;
    }
    return sum;
}

short VecFind16WithMask(GWorldPtr image, GWorldPtr mask, GWorldPtr* templates, Rect* search, Rect* maskRect,
                        Rect* templRect, Point* points, short* bestIndex) {
    if (!image || !templates || !search || !templRect || !points) return 0;
    const int tw = templRect->right - templRect->left, th = templRect->bottom - templRect->top;
    if (tw <= 0 || th <= 0) return 0;

    // Zeroed, so pixPtr stays none and no pixel is left out unless a usable 16-bit mask is found
    // below.
    PixBases maskBase{};
    long masked = 0;
    if (mask && maskRect) {
        q7n::px::PixelArea m;
        if (tsWorldArea(mask, *maskRect, m) && m.depth() == 16) {
            maskBase = m.pb;
            for (int v = m.r.top; v < m.r.bottom; ++v)
                for (int h = m.r.left; h < m.r.right; ++h) masked += m.get(h, v) != 0;
            // Points at the mask's first word for the template's top-left pixel, so that mask and
            // template advance together row by row.
            maskBase.pixPtr = pixAddr(&m.pb, maskRect->left, maskRect->top);
            // A mask rectangle that leaves its world would be read past its end: no mask then.
            if (m.r.left != maskRect->left || m.r.top != maskRect->top || m.width() < tw || m.height() < th)
                maskBase.pixPtr = nullptr;
        }
    }

    // This test comes before search is clipped and before points is written, so an early return
    // here leaves both as the caller passed them.
    if (search->bottom - search->top < th || search->right - search->left < tw) return 0;

    q7n::px::PixelArea img;
    if (!q7n::px::mapOf(GetGWorldPixMap(image), img) || img.depth() != 16) return 0;
    Rect clipped;
    SectRect(search, &img.pb.bounds, &clipped);
    *search = clipped;

    Rect p{search->top, search->left, short(search->bottom - th), short(search->right - tw)};
    // A search exactly as high as the template gives an empty range, which is widened to one row.
    // After clipping, the range may even be negative; the same step then leaves one position, and
    // the fits test decides whether it is compared.
    if (p.bottom <= p.top) p.bottom = short(p.top + 1);
    if (p.right <= p.left) p.right = short(p.left + 1);
    // As a budget this equals the size of P, so it runs out only once the walk has visited the
    // whole of P.
    const long positions = long(p.bottom - p.top) * long(p.right - p.left);
    // Where the template fits inside the image.
    const Rect fits{img.pb.bounds.top, img.pb.bounds.left, short(img.pb.bounds.bottom - th + 1),
                    short(img.pb.bounds.right - tw + 1)};

    unsigned long overall = INT32_MAX;
    // Point holds v before h, hence top before left.
    const Point start{templRect->top, templRect->left};
    for (int t = 0; templates[t]; ++t) {
        q7n::px::PixelArea tp;
        const bool usable = q7n::px::mapOf(GetGWorldPixMap(templates[t]), tp) && tp.depth() == 16 &&
                            templRect->left >= tp.pb.bounds.left && templRect->top >= tp.pb.bounds.top &&
                            templRect->right <= tp.pb.bounds.right &&
                            templRect->bottom <= tp.pb.bounds.bottom;
        // The (-1, -1) request must be read before the next line overwrites the entry with the
        // result's default.
        const long budget = points[t].h == -1 && points[t].v == -1 ? 1 : positions;
        points[t] = Point{0, 0};
        // An unusable template keeps the displacement (0, 0) and cannot become the best one; the
        // index still moves on, so points stays in step with templates.
        if (!usable) continue;
        tp.pb.pixPtr = pixAddr(&tp.pb, templRect->left, templRect->top);

        unsigned long best = INT32_MAX;
        Point bestAt = start;
        tsRingWalk(start, p, budget, [&](int h, int v) {
            // A position that does not fit has still been counted by the ring walk, so it uses up
            // budget without being compared.
            if (!tsInside(fits, h, v)) return;
            PixBases ib = img.pb;
            ib.pixPtr = pixAddr(&img.pb, h, v);
            // The best distance so far is the limit, so a poor position is dropped after a few
            // rows. It starts afresh for each template, so that points gets each one's own best
            // position.
            const unsigned long d = SSE_FindPic_Local16(ib, tp.pb, maskBase, *templRect, Point{}, best);
            // Strictly less: on a tie the position met first stays, which is one on the nearer
            // ring. It also rejects the partial sums returned above the limit.
            if (d < best) {
                best = d;
                bestAt = Point{short(v), short(h)};
            }
        });
        // On a tie the earlier template wins. When no template beats the starting value, bestIndex
        // is left as the caller set it.
        if (best < overall) {
            overall = best;
            if (bestIndex) *bestIndex = short(t);
        }
        // With templRect's top-left at v 10, h 20 and the best position at v 12, h 17, the entry
        // becomes (2, -3). If nothing was compared, bestAt is still start and the entry is (0, 0).
        points[t] = Point{short(bestAt.v - start.v), short(bestAt.h - start.h)};
    }

    const long unmasked = long(tw) * th - masked;
    if (unmasked <= 0) return 0;
    // The root is the typical distance per unmasked pixel: 40000 over 400 pixels gives 10 and 100
    // - 10.7 = 89.3, returned as 89. Even 2883 per pixel, the most three five-bit channels can
    // differ, scores 42.
    const double score = 100.0 - 1.07 * std::sqrt(double(overall) / double(unmasked));
    return short(std::clamp(score, 0.0, 100.0));
}

Q7N_HOOK_BAG(q7n::filters::TemplateSearchHooks)

int VecFind16(GWorldPtr image, GWorldPtr* templates, Rect* searchRect, Rect* objectRect, Point* offsets,
              short* best) {
    return q7n::filters::templateSearchHooks().cvVecFind16(image, templates, searchRect, objectRect, offsets,
                                                           best);
}

long SSE_EdgeCount16(GWorldPtr world, Rect r) {
    q7n::px::PixelArea a;
    if (!tsWorldArea(world, r, a) || a.depth() != 16 || a.height() < 2 || a.width() < 2) return 0;
    const bool vector = gHasSSE != 0;
    // The last column serves only as a right neighbour, and the loop below treats the last row
    // likewise: a 10 × 10 area counts 9 × 9 pixels.
    const int count = a.width() - 1;
    long sum = 0;
    for (int v = a.r.top; v + 1 < a.r.bottom; ++v) {
        const UInt8* row0 = a.at(a.r.left, v);
        const UInt8* row1 = a.at(a.r.left, v + 1);
        sum += vector ? tsEdgeRowVector(row0, row1, count) : tsEdgeRowPlain(row0, row1, 0, count);
    }
    return sum;
}

namespace {

void tsMaxColor(GWorldPtr world, Rect rect, short size, bool vector) {
    if (size <= 0) return;
    const int rad = std::min<int>(size, 7);
    q7n::px::PixelArea a;
    if (!tsWorldArea(world, rect, a)) return;
    Rect inner = a.r;
    // Shrinks the already clipped area by the radius, so each window lies inside the copied rows;
    // a frame rad pixels wide keeps its old values.
    InsetRect(&inner, short(rad), short(rad));
    if (inner.right <= inner.left || inner.bottom <= inner.top) return;
    // The neighbourhoods read the world as it was: a copy of the rows they reach.
    const int bpp = a.bytesPerPixel();
    const int rowLen = a.width() * bpp;
    // Writing in place without this copy would let new maxima feed later windows, and bright spots
    // would spread beyond the radius.
    std::vector<UInt8> copy(std::size_t(rowLen) * std::size_t(a.height()));
    for (int v = a.r.top; v < a.r.bottom; ++v)
        std::copy_n(a.at(a.r.left, v), rowLen, copy.data() + std::size_t(v - a.r.top) * std::size_t(rowLen));
    auto src = [&](int h, int v) {
        return copy.data() + std::size_t(v - a.r.top) * std::size_t(rowLen) + std::size_t(h - a.r.left) * bpp;
    };
    for (int v = inner.top; v < inner.bottom; ++v) {
        int h = inner.left;
        if (vector && bpp == 2) {
            // Eight pixels per step: the maximum of each channel over the window.
            const __m128i five = _mm_set1_epi16(31);
            // The window slides by whole loads: each load at x supplies one neighbour for eight
            // output pixels. The last load ends at h + rad + 7, which is still inside the copy
            // because h + 7 is inside inner.
            for (; h + 8 <= inner.right; h += 8) {
                __m128i mr = _mm_setzero_si128(), mg = mr, mb = mr;
                for (int y = v - rad; y <= v + rad; ++y)
                    for (int x = h - rad; x <= h + rad; ++x) {
                        const __m128i w = tsSwapped(src(x, y));
                        mr = _mm_max_epi16(mr, _mm_and_si128(_mm_srli_epi16(w, 10), five));
                        mg = _mm_max_epi16(mg, _mm_and_si128(_mm_srli_epi16(w, 5), five));
                        mb = _mm_max_epi16(mb, _mm_and_si128(w, five));
                    }
                const __m128i out =
                    _mm_or_si128(_mm_or_si128(_mm_slli_epi16(mr, 10), _mm_slli_epi16(mg, 5)), mb);
                // Pixels are stored big-endian, so the lanes are swapped back before the store.
                const __m128i be = _mm_or_si128(_mm_slli_epi16(out, 8), _mm_srli_epi16(out, 8));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(a.at(h, v)), be);
            }
        }
        // Goes on from where the vector loop stopped, so it takes the last columns of a 16-bit
        // row, or the whole row when the vector path is not used.
        for (; h < inner.right; ++h) {
            q7n::px::Levels m{0, 0, 0};
            for (int y = v - rad; y <= v + rad; ++y)
                for (int x = h - rad; x <= h + rad; ++x) {
                    const q7n::px::Levels c = q7n::px::levelsAt(src(x, y), bpp);
                    m = {std::max(m.r, c.r), std::max(m.g, c.g), std::max(m.b, c.b)};
                }
            q7n::px::storeLevels(a.at(h, v), bpp, m, -1);
        }
    }
}

} // namespace

void MaxColor16(GWorldPtr world, Rect rect, short size) {
    tsMaxColor(world, rect, size, gHasSSE != 0);
}

void CPUMaxColor16(GWorldPtr world, Rect rect, short size) {
    tsMaxColor(world, rect, size, false);
}

void BW(GWorldPtr world, Rect rect, short percent) {
    q7n::px::PixelArea a;
    if (!tsWorldArea(world, rect, a)) return;
    const int bpp = a.bytesPerPixel();
    // Integer division truncates: 50 percent is 15 at 16 bits and 127 at 32 bits.
    const int threshold = percent * (bpp == 2 ? 31 : 255) / 100;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            const q7n::px::Levels c = q7n::px::levelsAt(a.at(h, v), bpp);
            // The mean is truncated too and must exceed the threshold: levels 15, 16, 16 average
            // to 15, so at 50 percent the pixel turns black. Each pixel depends on itself alone,
            // so working in place needs no copy.
            const bool white = (c.r + c.g + c.b) / 3 > threshold;
            a.set(h, v, white ? (bpp == 2 ? 0x7FFFu : 0x00FFFFFFu) : 0u);
        }
}
