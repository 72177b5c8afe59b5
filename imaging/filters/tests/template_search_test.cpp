/*
 * Checks the template search on 16-bit worlds filled with noise or one colour, where the right
 * offset and score are known beforehand. Most searches go through tsSearch, which builds the
 * null-ended template list and gathers score, offset and best index. Other tests call the distance
 * function directly on prepared pixel pointers to pin down its sums, its early stop and the match
 * of vector and plain code. The last test swaps the registered kernel for a fake one and checks
 * that arguments and results pass through.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "imaging/filters/template_search.h"
#include "imaging/pixels/tests/noise_world.h"
#include "platform/system/system_globals.h"
#include "tests/support/scoped_value.h"

using q7n::test::NoiseWorld;
using q7n::test::ScopedValue;

namespace {

// Flat pictures make distances computable by hand; the noise worlds serve where a match has to be
// unique.
void tsFill(const NoiseWorld& w, UInt16 value) {
    for (int v = w.bounds().top; v < w.bounds().bottom; ++v)
        for (int h = w.bounds().left; h < w.bounds().right; ++h) store16(w.at(h, v), value);
}

// Copies r of src to r offset by (dh, dv) in dst.
void tsCopyPatch(const NoiseWorld& src, const NoiseWorld& dst, Rect r, int dh, int dv) {
    // Source and target share coordinates apart from the offset, so a search for r in dst should
    // answer exactly (dh, dv). The caller keeps the moved rectangle inside dst.
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) store16(dst.at(h + dh, v + dv), load16(src.at(h, v)));
}

// Holds the outputs of one search; point is the offset of the first template in the list,
// whichever template was best.
struct TsResult {
    short score;
    Point point;
    short best;
};

TsResult tsSearch(const NoiseWorld& image, GWorldPtr mask, std::vector<GWorldPtr> templates, Rect searchRect,
                  Rect templRect, Point start = {0, 0}) {
    // The search gets no count, so the list must end in a null pointer.
    templates.push_back(nullptr);
    // The points carry input as well as output: they go in as start and come back as the offset
    // found.
    std::vector<Point> points(templates.size(), start);
    // -7 is no template index, so a test can tell an untouched best from a written one.
    short best = -7;
    Rect maskRect = templRect;
    short score = VecFind16WithMask(image.w, mask, templates.data(), &searchRect, &maskRect, &templRect,
                                    points.data(), &best);
    return {score, points[0], best};
}

const Rect kTsBounds{0, 0, 48, 64};
const Rect kTsTempl{20, 24, 32, 40}; // 12 rows × 16 columns

// Offsets are relative to the template's own place, and Point lists v before h, so a move by dh 5,
// dv -3 is expected as {-3, 5}. The area starts 8 rows above the template; its 28 rows less the
// template's 12 leave 16 candidate rows, offsets -8 to 7, which makes 7 the last.
TEST(TemplateSearch, FindsTheTemplateWhereItWasMoved) {
    struct Case {
        const char* name;
        int dh, dv;
        Point start;
        short score; // -1: a poor match
        Point expected;
    } cases[] = {
        {"exact at its own place", 0, 0, {0, 0}, 100, {0, 0}},
        {"moved right and up", 5, -3, {0, 0}, 100, {-3, 5}},
        {"moved to the last candidate row", -8, 7, {0, 0}, 100, {7, -8}},
        // One evaluation only, at the template's own place, where noise meets noise.
        {"single evaluation", 5, -3, {-1, -1}, -1, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoiseWorld image(16, kTsBounds, 1), templ(16, kTsBounds, 2);
        // Outside the copied patch, image and template hold unrelated noise, so 100 can be reached
        // at the moved place alone.
        tsCopyPatch(templ, image, kTsTempl, c.dh, c.dv);
        const Rect area{12, 16, 40, 48};
        TsResult r = tsSearch(image, nullptr, {templ.w}, area, kTsTempl, c.start);
        // The score of noise against noise is not fixed by hand, so the poor match is just kept
        // below 90.
        if (c.score < 0)
            EXPECT_LT(r.score, 90);
        else
            EXPECT_EQ(r.score, c.score);
        EXPECT_EQ(r.point.h, c.expected.h);
        EXPECT_EQ(r.point.v, c.expected.v);
        EXPECT_EQ(r.best, 0);
    }
}

// Both worlds use the same noise and both pointers start at the same corner. The zeroed third base
// has a null pixPtr, which means no mask, and LONG_MAX keeps the sum from being cut short.
TEST(TemplateSearch, ExactMatchHasDistanceZero) {
    NoiseWorld image(16, kTsBounds, 1), templ(16, kTsBounds, 1);
    PixBases a{}, b{}, none{};
    newSetPixBaseParam(image.pm(), &a);
    newSetPixBaseParam(templ.pm(), &b);
    a.pixPtr = pixAddr(&a, kTsTempl.left, kTsTempl.top);
    b.pixPtr = pixAddr(&b, kTsTempl.left, kTsTempl.top);
    EXPECT_EQ(SSE_FindPic_Local16(a, b, none, kTsTempl, Point{}, LONG_MAX), 0u);
}

// The matching template stands second, so best must be 1; an answer that stuck to the first entry
// would fail.
TEST(TemplateSearch, BestTemplateOfSeveral) {
    NoiseWorld image(16, kTsBounds, 1), other(16, kTsBounds, 3), templ(16, kTsBounds, 2);
    tsCopyPatch(templ, image, kTsTempl, 2, 1);
    TsResult r = tsSearch(image, nullptr, {other.w, templ.w}, Rect{12, 16, 40, 48}, kTsTempl);
    EXPECT_EQ(r.best, 1);
    EXPECT_EQ(r.score, 100);
}

TEST(TemplateSearch, SearchSmallerThanTheTemplateChangesNothing) {
    NoiseWorld image(16, kTsBounds, 1), templ(16, kTsBounds, 1);
    const Point marker{7, 9};
    // The first area has 11 rows for a template of 12, the second 15 columns for one of 16, so
    // each dimension is refused by itself. The marker and the -7 must survive.
    for (Rect area : {Rect{20, 24, 31, 60}, Rect{10, 24, 40, 39}}) {
        TsResult r = tsSearch(image, nullptr, {templ.w}, area, kTsTempl, marker);
        EXPECT_EQ(r.score, 0);
        EXPECT_EQ(r.point.h, marker.h);
        EXPECT_EQ(r.point.v, marker.v);
        EXPECT_EQ(r.best, -7);
    }
}

// All positions tie on a uniform image: the first one the ring walk reaches stays. From (22, 12)
// the candidates (columns 20-24, rows 5-9) are first met on ring 3's top edge, walked left to
// right, so (20, 9) wins over the nearer (22, 9) and over the raster's first (20, 5).
TEST(TemplateSearch, FirstScoredOfEqualDistancesStays) {
    const Rect bounds{0, 0, 40, 40};
    NoiseWorld image(16, bounds), templ(16, bounds);
    tsFill(image, 0x1234);
    tsFill(templ, 0x1234);
    struct Case {
        // In the first case the template starts at row 12, below the last candidate row 9, and the
        // winner (20, 9) is 2 left of and 3 above (22, 12), hence {-3, -2}. In the second, (21, 6)
        // is itself a candidate.
        Rect templRect, area;
        Point expected;
    } cases[] = {
        {{12, 22, 16, 26}, {5, 20, 14, 29}, {-3, -2}}, // start outside the candidates
        {{6, 21, 10, 25}, {5, 20, 14, 29}, {0, 0}},    // start inside: scored first
    };
    for (const Case& c : cases) {
        TsResult r = tsSearch(image, nullptr, {templ.w}, c.area, c.templRect);
        EXPECT_EQ(r.score, 100);
        EXPECT_EQ(r.point.h, c.expected.h);
        EXPECT_EQ(r.point.v, c.expected.v);
    }
}

TEST(TemplateSearch, ScoreFromDistanceAndMask) {
    const Rect bounds{0, 0, 16, 16}, templRect{4, 4, 12, 12}; // 8 × 8
    struct Case {
        const char* name;
        int maskedWords;     // mask words set to 0x0001 (counted but not excluding)
        bool maskDifference; // mask the differing pixel out (0x7C00)
        short score;
    } cases[] = {
        {"one pixel off by 31 in every channel", 0, false, 92}, // 100 - 1.07 √(2883 / 64)
        {"the same over 48 unmasked pixels", 16, false, 91},    // 100 - 1.07 √(2883 / 48)
        {"the differing pixel masked out", 0, true, 100},       // distance 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoiseWorld image(16, bounds), templ(16, bounds), mask(16, bounds);
        tsFill(image, 0);
        tsFill(templ, 0);
        tsFill(mask, 0);
        store16(templ.at(6, 6), 0x7FFF);
        // The 16 words fill rows 10 and 11 of the template, away from the differing pixel at (6,
        // 6), so they change the divisor and leave the distance alone.
        for (int i = 0; i < c.maskedWords; ++i) store16(mask.at(4 + i % 8, 10 + i / 8), 0x0001);
        if (c.maskDifference) store16(mask.at(6, 6), 0x7C00);
        TsResult r = tsSearch(image, mask.w, {templ.w}, Rect{4, 4, 12, 12}, templRect);
        EXPECT_EQ(r.score, c.score);
    }
}

// Image and template are identical and would score 100 without the mask. With no pixel left to
// average over, the answer must be 0 and not a perfect match.
TEST(TemplateSearch, FullyMaskedTemplateScoresZero) {
    NoiseWorld image(16, kTsBounds, 1), templ(16, kTsBounds, 1), mask(16, kTsBounds);
    tsFill(mask, 0x7FFF);
    TsResult r = tsSearch(image, mask.w, {templ.w}, Rect{12, 16, 40, 48}, kTsTempl);
    EXPECT_EQ(r.score, 0);
}

// The seed fills leave bit 15 set on pixels they visited; that mark is no colour.
TEST(TemplateSearch, MarkedCopyStillMatches) {
    for (bool markImage : {false, true}) {
        NoiseWorld image(16, kTsBounds, 1), templ(16, kTsBounds, 1);
        const NoiseWorld& marked = markImage ? image : templ;
        // The mark goes on the whole picture, so whichever pixels the search reads, it has to
        // leave bit 15 out of the comparison.
        for (int v = 0; v < 48; ++v)
            for (int h = 0; h < 64; ++h) store16(marked.at(h, v), UInt16(load16(marked.at(h, v)) | 0x8000));
        TsResult r = tsSearch(image, nullptr, {templ.w}, Rect{12, 16, 40, 48}, kTsTempl);
        EXPECT_EQ(r.score, 100);
        EXPECT_EQ(r.point.h, 0);
        EXPECT_EQ(r.point.v, 0);
    }
}

// A tsSearch rectangle at the image's edge is clipped in place; a template that would leave the image
// is not compared there.
TEST(TemplateSearch, SearchClippedToTheImage) {
    NoiseWorld image(16, kTsBounds, 1), templ(16, kTsBounds, 2);
    const Rect templRect{0, 0, 12, 16};
    tsCopyPatch(templ, image, templRect, 0, 0);
    // The search is called directly here because tsSearch passes on its own copy of the rectangle,
    // which would hide the clipping from the test.
    Rect area{-10, -10, 20, 30};
    std::vector<GWorldPtr> list{templ.w, nullptr};
    Point point{0, 0};
    short best = -1;
    Rect maskRect = templRect, tr = templRect;
    EXPECT_EQ(VecFind16WithMask(image.w, nullptr, list.data(), &area, &maskRect, &tr, &point, &best), 100);
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(point.h, 0);
    EXPECT_EQ(point.v, 0);
}

// The width runs past four registers of eight pixels, so full registers and leftovers both occur.
// The limit 3000 makes both paths stop early, and their partial sums agree only if they stop after
// the same row.
TEST(TemplateSearch, VectorAndPlainDistancesAgree) {
    const Rect bounds{0, 0, 6, 48};
    NoiseWorld image(16, bounds, 4), templ(16, bounds, 5), mask(16, bounds, 6);
    // Marks on both pictures and a mask of every kind of word.
    for (int v = 0; v < 6; ++v)
        for (int h = 0; h < 48; h += 3) store16(image.at(h, v), UInt16(load16(image.at(h, v)) | 0x8000));
    for (int width = 1; width <= 33; ++width)
        for (bool masked : {false, true})
            for (unsigned long limit : {ULONG_MAX, 3000ul}) {
                PixBases a{}, b{}, m{};
                newSetPixBaseParam(image.pm(), &a);
                newSetPixBaseParam(templ.pm(), &b);
                newSetPixBaseParam(mask.pm(), &m);
                // The three pointers start at columns 3, 5 and 1, so the pictures and the mask are
                // not aligned alike. The widest row ends at column 38 of 48.
                a.pixPtr = pixAddr(&a, 3, 0);
                b.pixPtr = pixAddr(&b, 5, 0);
                m.pixPtr = masked ? pixAddr(&m, 1, 0) : nullptr;
                const Rect r{0, 0, 6, short(width)};
                unsigned long plain, vector;
                {
                    ScopedValue sse(gHasSSE, UInt8(0));
                    plain = SSE_FindPic_Local16(a, b, m, r, Point{}, limit);
                }
                {
                    ScopedValue sse(gHasSSE, UInt8(1));
                    vector = SSE_FindPic_Local16(a, b, m, r, Point{}, limit);
                }
                EXPECT_EQ(plain, vector) << "width " << width << " masked " << masked << " limit " << limit;
            }
}

// Abandoning: the walk stops after the first row whose partial sum exceeds the limit.
TEST(TemplateSearch, DistanceAbandonedRowByRow) {
    const Rect bounds{0, 0, 4, 8};
    NoiseWorld image(16, bounds), templ(16, bounds);
    tsFill(image, 0);
    tsFill(templ, 0);
    store16(templ.at(0, 0), 0x001F); // 961 in the first row
    store16(templ.at(0, 2), 0x001F); // 961 more in the third
    PixBases a{}, b{}, none{};
    newSetPixBaseParam(image.pm(), &a);
    newSetPixBaseParam(templ.pm(), &b);
    a.pixPtr = a.baseAddr;
    b.pixPtr = b.baseAddr;
    // 961 already exceeds 100 after the first row, so the third row is never added. Against a
    // limit of 961 the first sum is equal but not greater, so the walk goes on and reaches 1922.
    EXPECT_EQ(SSE_FindPic_Local16(a, b, none, bounds, Point{}, 100), 961u);
    EXPECT_EQ(SSE_FindPic_Local16(a, b, none, bounds, Point{}, 961), 1922u);
}

GWorldPtr gTsSeenImage = nullptr;
// Each output gets a value of its own, so a result that was dropped or swapped on the way back
// would be noticed. Point{1, 2} is v 1 and h 2.
int tsFakeKernel(GWorldPtr image, GWorldPtr*, Rect*, Rect*, Point* offsets, short* best) {
    gTsSeenImage = image;
    offsets[0] = Point{1, 2};
    *best = 3;
    return 77;
}

TEST(TemplateSearch, VecFind16ForwardsToTheRegisteredKernel) {
    NoiseWorld image(16, kTsBounds, 1);
    Rect a = kTsBounds, b = kTsTempl;
    Point p{0, 0};
    short best = 0;
    // Taken before the hooks are changed, so that neither the emptied table nor the fake kernel
    // stays behind for later tests.
    q7n::hooks::Hooks<q7n::filters::TemplateSearchHooks>::Scoped restore;
    q7n::filters::templateSearchHooks() = q7n::filters::TemplateSearchHooks{};
    // With no kernel registered the call must answer 0 and not jump through an empty hook.
    EXPECT_EQ(VecFind16(image.w, nullptr, &a, &b, &p, &best), 0);
    q7n::filters::templateSearchHooks().cvVecFind16 = tsFakeKernel;
    EXPECT_EQ(VecFind16(image.w, nullptr, &a, &b, &p, &best), 77);
    EXPECT_EQ(gTsSeenImage, image.w);
    EXPECT_EQ(p.h, 2);
    EXPECT_EQ(best, 3);
}

} // namespace
