// Regions: the classic byte layout, the set algebra against a pixel model, conversions, and
// refusal of damaged data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_region_wrappers.h"
#include "platform/toolbox/regions.h"

namespace {

// Builds regions through the toolbox calls and compares them with a 64 by 64 pixel model that is
// worked out separately. Random shapes are made twice, once as a region and once as Pixels. decode
// then turns the region's raw words back into pixels, and expectNormalised checks that those words
// are the one normal spelling of the shape. The other tests use fixed shapes with literal words,
// because a pixel comparison cannot see how a shape is stored. RgnOwner disposes of its region at
// scope end, while handles held raw are disposed of by hand.
struct RgnDeleter {
    void operator()(MacRegion** r) const { DisposeRgn(r); }
};
using RgnOwner = std::unique_ptr<MacRegion*, RgnDeleter>;

RgnOwner newRgn() {
    return RgnOwner(NewRgn());
}

RgnOwner rectRgn(short left, short top, short right, short bottom) {
    RgnOwner r = newRgn();
    SetRectRgn(r.get(), left, top, right, bottom);
    return r;
}

// Copies the whole handle rather than the length in its first word, so callers can compare the
// two. The result is a snapshot that stays as it was when the region changes later. The division
// drops an odd last byte.
std::vector<short> wordsOf(Handle h) {
    std::vector<short> w(std::size_t(GetHandleSize(h)) / 2);
    std::memcpy(w.data(), *h, w.size() * 2);
    return w;
}
// A region is itself a handle block, so the same bytes are read through the plain Handle type.
std::vector<short> wordsOf(RgnHandle r) {
    return wordsOf(reinterpret_cast<Handle>(r));
}

// The words go in unchecked, which is how the damage tests build malformed regions. The caller
// owns the handle, either through DisposeHandle or by giving it to a RgnOwner.
Handle handleOf(const std::vector<short>& w) {
    Handle h = NewHandle(Size(w.size() * 2));
    std::memcpy(*h, w.data(), w.size() * 2);
    return h;
}

// A pixel set over a fixed window, the model the region calls are checked against. One byte a
// pixel (0 or 1), not packed bits: the random-shape cases build and read hundreds of thousands of
// these, and packed bits cost most of that case's time in the sanitized test build.
constexpr int kLo = -16, kHi = 48, kN = kHi - kLo;
// Cells are stored row by row, so pixel (0, 0) is at index 16 * 64 + 16 = 1040. Two models are
// equal when all their cells are.
struct Pixels {
    std::vector<std::uint8_t> bits = std::vector<std::uint8_t>(kN * kN);
    // Anything outside the window reads as clear, so the inset and offset models can look past the
    // edge without checks of their own.
    bool at(int h, int v) const {
        if (h < kLo || h >= kHi || v < kLo || v >= kHi) return false;
        return bits[std::size_t((v - kLo) * kN + (h - kLo))] != 0;
    }
    // There is no range check here, unlike in at, so h and v must lie in kLo to kHi - 1.
    void set(int h, int v, bool b) { bits[std::size_t((v - kLo) * kN + (h - kLo))] = b ? 1 : 0; }
    bool operator==(const Pixels&) const = default;
};

// Calls f once for each cell of the window and fills a new object. That is why f may read the same
// Pixels the result is then assigned to, as the shape generator does.
template <typename F> Pixels makePixels(F f) {
    Pixels p;
    for (int v = kLo; v < kHi; ++v)
        for (int h = kLo; h < kHi; ++h) p.set(h, v, f(h, v));
    return p;
}

// Reads the classic layout independently of the region code: a pixel is inside when the
// points at or left of it, on lines at or above it, are odd in number.
Pixels decode(RgnHandle r) {
    // The words are the size in bytes, top, left, bottom and right, then the scan lines from index
    // 5.
    std::vector<short> w = wordsOf(r);
    // Ten bytes leave no room for scan lines, so the bounds are the shape. All-zero bounds contain
    // no pixel and decode as empty.
    if (w.at(0) == 10) {
        return makePixels([&](int h, int v) { return v >= w[1] && h >= w[2] && v < w[3] && h < w[4]; });
    }
    return makePixels([&](int h, int v) {
        bool in = false;
        std::size_t i = 5;
        // w.at throws when the list runs out before its end mark, so a malformed result fails the
        // test instead of being read past its end.
        while (w.at(i) != kRgnEndMark && w[i] <= v) {
            // The first ++i steps over the row number, and the one after the loop steps over the
            // mark that ends the line.
            for (++i; w.at(i) != kRgnEndMark; ++i)
                if (w[i] <= h) in = !in;
            ++i;
        }
        return in;
    });
}

// Checks the normal form: exact size, tight bounds, 10 bytes exactly for empty and
// rectangular shapes, strictly ascending lines and points, every line a real change.
void expectNormalised(RgnHandle r, const Pixels& shape) {
    // The ASSERT checks below leave this helper alone; the calling test goes on.
    std::vector<short> w = wordsOf(r);
    ASSERT_GE(w.size(), 5u);
    ASSERT_EQ(std::size_t(w[0]), w.size() * 2);
    // The limits start inside out, so the first set pixel replaces all four. If top is still kHi
    // after the scan, no pixel was set.
    int top = kHi, left = kHi, bottom = kLo, right = kLo;
    for (int v = kLo; v < kHi; ++v)
        for (int h = kLo; h < kHi; ++h)
            if (shape.at(h, v)) {
                top = std::min(top, v);
                bottom = std::max(bottom, v + 1);
                left = std::min(left, h);
                right = std::max(right, h + 1);
            }
    if (top == kHi) {
        EXPECT_EQ(w, (std::vector<short>{10, 0, 0, 0, 0}));
        return;
    }
    // Bounds are stored as top, left, bottom, right, with bottom and right one past the last
    // pixel.
    EXPECT_EQ((std::vector<short>{w[1], w[2], w[3], w[4]}),
              (std::vector<short>{short(top), short(left), short(bottom), short(right)}));
    // A shape is a rectangle when each pixel inside its tight bounds is set. It must then have no
    // scan lines at all.
    bool isRect = true;
    for (int v = top; v < bottom; ++v)
        for (int h = left; h < right; ++h) isRect = isRect && shape.at(h, v);
    if (isRect) {
        EXPECT_EQ(w.size(), 5u);
        return;
    }
    ASSERT_GT(w.size(), 5u);
    EXPECT_EQ(w.back(), kRgnEndMark);
    std::size_t i = 5;
    // INT_MIN is below any short, so the first line passes the ascending check, and so does the
    // first point of each line.
    int prevV = INT_MIN;
    while (w.at(i) != kRgnEndMark) {
        EXPECT_GT(w[i], prevV);
        prevV = w[i];
        int prevH = INT_MIN, n = 0;
        for (++i; w.at(i) != kRgnEndMark; ++i, ++n) {
            EXPECT_GT(w[i], prevH);
            prevH = w[i];
        }
        // A line with no points would change nothing and so must not be stored. The count must be
        // even because points come in pairs, each pair inverting the columns between them.
        EXPECT_GT(n, 0);
        EXPECT_EQ(n % 2, 0);
        ++i;
    }
    // i now rests on the closing mark, so this proves that no words follow it.
    EXPECT_EQ(i + 1, w.size());
}

// -------------------------------------------------------------------------------------------

TEST(RegionLayout, RectanglesAndEmptyRectanglesAreTenBytes) {
    // SetRectRgn takes left before top, but the words hold top before left: 20, 10, 40, 30 is
    // stored as 10, 20, 30, 40. The last three cases have no width, no height, and a right edge
    // left of the left edge. Each must give zero bounds rather than keep its coordinates.
    struct Case {
        short l, t, r, b;
        std::vector<short> words;
    } cases[] = {
        {20, 10, 40, 30, {10, 10, 20, 30, 40}},
        {-32767, -32767, 32767, 32767, {10, -32767, -32767, 32767, 32767}},
        {5, 5, 5, 9, {10, 0, 0, 0, 0}},
        {5, 5, 9, 5, {10, 0, 0, 0, 0}},
        {9, 5, 5, 9, {10, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        RgnOwner r = rectRgn(c.l, c.t, c.r, c.b);
        EXPECT_EQ(QDError(), noErr);
        EXPECT_EQ(wordsOf(r.get()), c.words);
        // This holds for the empty cases too: an empty region counts as rectangular.
        EXPECT_TRUE(IsRegionRectangular(r.get()));
    }
    RgnOwner n = newRgn();
    EXPECT_EQ(wordsOf(n.get()), (std::vector<short>{10, 0, 0, 0, 0}));
    EXPECT_TRUE(EmptyRgn(n.get()));
}

TEST(RegionLayout, LShapeHasItsScanLineWords) {
    // Rows 0-1 span columns 0-3, rows 2-3 span columns 0-1.
    RgnOwner a = rectRgn(0, 0, 4, 2), b = rectRgn(0, 2, 2, 4), l = newRgn();
    UnionRgn(a.get(), b.get(), l.get());
    EXPECT_EQ(QDError(), noErr);
    // A line lists just the columns where its row differs from the row above. Row 2 loses columns
    // 2 and 3, hence points 2 and 4, and row 4 closes what is left, 0 to 2. That makes 5 + 4 + 4 +
    // 4 + 1 = 18 words, or 36 bytes.
    EXPECT_EQ(wordsOf(l.get()), (std::vector<short>{36, 0, 0, 4, 4,       //
                                                    0, 0, 4, kRgnEndMark, //
                                                    2, 2, 4, kRgnEndMark, //
                                                    4, 0, 2, kRgnEndMark, //
                                                    kRgnEndMark}));
    EXPECT_FALSE(IsRegionRectangular(l.get()));
    Rect bounds;
    GetRegionBounds(l.get(), &bounds);
    EXPECT_EQ((std::vector<short>{bounds.top, bounds.left, bounds.bottom, bounds.right}),
              (std::vector<short>{0, 0, 4, 4}));
    // A copy made by the memory layer is the same region.
    Handle copy = reinterpret_cast<Handle>(l.get());
    // HandToHand replaces the handle in copy with a new one, so l and c own separate blocks. The
    // ASSERT keeps c from taking a handle that l still owns.
    ASSERT_EQ(HandToHand(&copy), noErr);
    RgnOwner c(reinterpret_cast<RgnHandle>(copy));
    EXPECT_TRUE(EqualRgn(c.get(), l.get()));
}

// -------------------------------------------------------------------------------------------
// The algebra against the pixel model, on random small shapes.

struct RandomShapes {
    // The fixed seed repeats the same shapes on each run with a given standard library, so an
    // iteration number from a failure can be run again.
    std::mt19937 rng{20240611};
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // A shape of a few rectangles joined by random set operations, with its model.
    std::pair<RgnOwner, Pixels> shape() {
        RgnOwner r = newRgn();
        Pixels p;
        // Zero pieces leaves the region empty, so empty operands occur as well.
        int n = uniform(0, 4);
        for (int k = 0; k < n; ++k) {
            // Edges reach at most 30 + 10 = 40. The largest offset used later is 8, which ends at
            // 48 = kHi, so moved and grown shapes still fit the window. A width or height of 0
            // gives an empty piece.
            int l = uniform(0, 30), t = uniform(0, 30);
            int rt = l + uniform(0, 10), b = t + uniform(0, 10);
            RgnOwner piece = rectRgn(short(l), short(t), short(rt), short(b));
            Pixels q = makePixels([&](int h, int v) { return h >= l && h < rt && v >= t && v < b; });
            switch (uniform(0, 2)) {
            case 0:
                // r is both source and destination here and in the other two cases, so building a
                // shape already exercises calls in place.
                UnionRgn(r.get(), piece.get(), r.get());
                p = makePixels([&](int h, int v) { return p.at(h, v) || q.at(h, v); });
                break;
            case 1:
                XorRgn(r.get(), piece.get(), r.get());
                p = makePixels([&](int h, int v) { return p.at(h, v) != q.at(h, v); });
                break;
            default:
                DiffRgn(r.get(), piece.get(), r.get());
                p = makePixels([&](int h, int v) { return p.at(h, v) && !q.at(h, v); });
                break;
            }
        }
        return {std::move(r), p};
    }
};

// Models an inset along one axis. A positive d keeps a pixel when all pixels within d of it are
// set; a negative d sets a pixel when any of them is. With columns 0 to 3 set, d = 2 leaves
// nothing, since column 2 would need column 4, and d = -1 gives columns -1 to 4.
Pixels morphModel(const Pixels& p, int d, bool horizontal) {
    if (d == 0) return p;
    int ad = std::abs(d);
    return makePixels([&](int h, int v) {
        bool all = true, any = false;
        for (int i = -ad; i <= ad; ++i) {
            bool b = horizontal ? p.at(h + i, v) : p.at(h, v + i);
            all = all && b;
            any = any || b;
        }
        return d > 0 ? all : any;
    });
}

TEST(RegionAlgebra, AgreesWithPixelModelOnRandomShapes) {
    RandomShapes gen;
    for (int iter = 0; iter < 1500; ++iter) {
        SCOPED_TRACE(iter);
        auto [a, pa] = gen.shape();
        auto [b, pb] = gen.shape();
        // The operand is checked before the operation, so a fault in building the shape is not
        // blamed on the operation under test.
        ASSERT_EQ(decode(a.get()), pa);
        expectNormalised(a.get(), pa);

        int op = gen.uniform(0, 5);
        // Sometimes the destination is one of the sources.
        RgnOwner fresh = newRgn();
        // One time in three the result overwrites a. pa still describes the old contents, so the
        // expected pixels stay right.
        RgnHandle dst = gen.uniform(0, 2) == 0 ? a.get() : fresh.get();
        Pixels want;
        switch (op) {
        case 0:
            UnionRgn(a.get(), b.get(), dst);
            // pa and pb are structured bindings; the init captures give the lambda ordinary
            // references to them.
            want = makePixels([&x = pa, &y = pb](int h, int v) { return x.at(h, v) || y.at(h, v); });
            break;
        case 1:
            SectRgn(a.get(), b.get(), dst);
            want = makePixels([&x = pa, &y = pb](int h, int v) { return x.at(h, v) && y.at(h, v); });
            break;
        case 2:
            DiffRgn(a.get(), b.get(), dst);
            want = makePixels([&x = pa, &y = pb](int h, int v) { return x.at(h, v) && !y.at(h, v); });
            break;
        case 3:
            XorRgn(a.get(), b.get(), dst);
            want = makePixels([&x = pa, &y = pb](int h, int v) { return x.at(h, v) != y.at(h, v); });
            break;
        case 4: {
            int dh = gen.uniform(-4, 4), dv = gen.uniform(-4, 4);
            // InsetRgn works in place, so the shape is copied to dst first. When dst is a itself,
            // this also tries a copy of a region onto itself.
            CopyRgn(a.get(), dst);
            InsetRgn(dst, short(dh), short(dv));
            // The two axes are handled one after the other: first the horizontal step, then the
            // vertical step on its result.
            want = morphModel(morphModel(pa, dh, true), dv, false);
            break;
        }
        default: {
            int dh = gen.uniform(-8, 8), dv = gen.uniform(-8, 8);
            CopyRgn(a.get(), dst);
            OffsetRgn(dst, short(dh), short(dv));
            // A move right by dh means the pixel at h came from h - dh, so the model reads
            // backwards.
            want = makePixels([&x = pa, dh, dv](int h, int v) { return x.at(h - dh, v - dv); });
            break;
        }
        }
        ASSERT_EQ(QDError(), noErr);
        EXPECT_EQ(decode(dst), want) << "op " << op;
        expectNormalised(dst, want);

        // The queries agree with the model too.
        bool wantEmpty = want == Pixels{};
        EXPECT_EQ(bool(EmptyRgn(dst)), wantEmpty);
        // Both start at 40 or less and the rectangle adds at most 6, so the pixels read from the
        // model stay inside the window.
        int h = gen.uniform(-4, 40), v = gen.uniform(-4, 40);
        EXPECT_EQ(bool(PtInRgn(Point{short(v), short(h)}, dst)), want.at(h, v));
        // Point and Rect list the vertical coordinate first. An extent of 0 makes an empty
        // rectangle, which must meet nothing.
        Rect r{short(v), short(h), short(v + gen.uniform(0, 6)), short(h + gen.uniform(0, 6))};
        bool meets = false;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) meets = meets || want.at(x, y);
        EXPECT_EQ(bool(RectInRgn(&r, dst)), meets);

        // Rows through the cursor and through forEachRow, both against the model.
        q7n::rgn::RowCursor cursor(dst);
        int rows = 0;
        // An ASSERT in this callback ends the callback for that row and not the test, so later
        // rows are still compared.
        q7n::rgn::forEachRow(dst, [&](short row, std::span<const q7n::rgn::Span> spans) {
            ++rows;
            auto c = cursor.row(row);
            ASSERT_EQ(c.size(), spans.size());
            for (std::size_t k = 0; k < spans.size(); ++k) {
                EXPECT_EQ(c[k].h0, spans[k].h0);
                EXPECT_EQ(c[k].h1, spans[k].h1);
            }
            Pixels line = makePixels([&](int x, int y) {
                if (y != row) return false;
                for (auto s : spans)
                    if (x >= s.h0 && x < s.h1) return true;
                return false;
            });
            // Compares the whole width of the row, so a missing span shows up as well as a surplus
            // one.
            for (int x = kLo; x < kHi; ++x) EXPECT_EQ(line.at(x, row), want.at(x, row));
        });
        int wantRows = 0;
        for (int y = kLo; y < kHi; ++y) {
            bool any = false;
            for (int x = kLo; x < kHi; ++x) any = any || want.at(x, y);
            wantRows += any;
        }
        // Rows that are not visited are not compared above. The count catches them, and it also
        // requires that rows without pixels are not reported.
        EXPECT_EQ(rows, wantRows);
    }
}

TEST(RegionAlgebra, InsetOfThinRegionIsEmptyAndNegativeInsetGrows) {
    RgnOwner thin = rectRgn(0, 0, 4, 20);
    // An inset of 2 takes 2 columns from each side of a 4-wide region, so nothing is left and the
    // bounds must go back to zero.
    InsetRgn(thin.get(), 2, 0);
    EXPECT_TRUE(EmptyRgn(thin.get()));
    EXPECT_EQ(wordsOf(thin.get()), (std::vector<short>{10, 0, 0, 0, 0}));

    // An L, 1 pixel thick in its foot, loses the foot when inset vertically by 1.
    RgnOwner a = rectRgn(0, 0, 3, 10), b = rectRgn(0, 9, 10, 10), l = newRgn();
    UnionRgn(a.get(), b.get(), l.get());
    InsetRgn(l.get(), 0, 1);
    // A pixel survives when the rows just above and below it are set too. The stem covers rows 0
    // to 9 and keeps rows 1 to 8, while the foot in row 9 has nothing below it.
    EXPECT_EQ(wordsOf(l.get()), (std::vector<short>{10, 1, 0, 9, 3}));

    RgnOwner r = rectRgn(10, 10, 20, 20);
    // Negative amounts move each edge outwards: left 10 - 3 = 7, right 23, top 10 - 2 = 8, bottom
    // 22.
    InsetRgn(r.get(), -3, -2);
    EXPECT_EQ(wordsOf(r.get()), (std::vector<short>{10, 8, 7, 22, 23}));
}

TEST(RegionAlgebra, EqualRgnComparesShapes) {
    RgnOwner a = rectRgn(0, 0, 4, 2), b = rectRgn(0, 2, 4, 4);
    RgnOwner joined = newRgn(), whole = rectRgn(0, 0, 4, 4);
    // Two halves that share the edge at row 2 must join without leaving a line there.
    UnionRgn(a.get(), b.get(), joined.get());
    EXPECT_TRUE(EqualRgn(joined.get(), whole.get()));
    EXPECT_FALSE(EqualRgn(a.get(), whole.get()));
    // Empty regions are equal whatever bounds their rectangles had.
    RgnOwner e1 = rectRgn(5, 5, 5, 9), e2 = newRgn();
    EXPECT_TRUE(EqualRgn(e1.get(), e2.get()));
    // Classic data written elsewhere, a rectangle spelt as two scan lines, equals the
    // 10-byte rectangle.
    Handle h = handleOf({28, 0, 0, 4, 4, 0, 0, 4, kRgnEndMark, 4, 0, 4, kRgnEndMark, kRgnEndMark});
    RgnOwner spelt(reinterpret_cast<RgnHandle>(h));
    EXPECT_TRUE(EqualRgn(spelt.get(), whole.get()));
    EXPECT_TRUE(IsRegionRectangular(spelt.get()));
}

TEST(RegionAlgebra, ResultsPastTheDataRangeAreCut) {
    // The wide-open clip minus a small square can hold no coordinate 32767 in its scan lines.
    RgnOwner open = rectRgn(-32767, -32767, 32767, 32767), hole = rectRgn(0, 0, 10, 10), d = newRgn();
    DiffRgn(open.get(), hole.get(), d.get());
    EXPECT_EQ(QDError(), noErr);
    EXPECT_FALSE(PtInRgn(Point{5, 5}, d.get()));
    // Column 32765 is the last one kept, since the right edge is cut to 32766 and a right edge is
    // exclusive.
    EXPECT_TRUE(PtInRgn(Point{20, 32765}, d.get()));
    EXPECT_TRUE(PtInRgn(Point{-32767, -32767}, d.get()));
    Rect b;
    GetRegionBounds(d.get(), &b);
    EXPECT_EQ(b.right, 32766);
    EXPECT_EQ(b.bottom, 32766);
    // Still a readable region: the cursor walks it.
    q7n::rgn::RowCursor c(d.get());
    // Row 5 crosses the hole, which gives one span on each side of it. The second starts at column
    // 10, where the hole ends.
    ASSERT_EQ(c.row(5).size(), 2u);
    EXPECT_EQ(c.row(5)[1].h0, 10);
    // A rectangle moved past the range keeps what is left of it.
    RgnOwner r = rectRgn(32000, 0, 32700, 10);
    OffsetRgn(r.get(), 500, 0);
    // The left edge moves to 32500. The right edge would be 33200, more than a short can hold, and
    // is cut to 32767, which a rectangle can store because it has no scan lines.
    EXPECT_EQ(wordsOf(r.get()), (std::vector<short>{10, 0, 32500, 10, 32767}));
}

TEST(RegionAlgebra, MapRgnScalesShapes) {
    RgnOwner a = rectRgn(0, 0, 4, 2), b = rectRgn(0, 2, 2, 4), l = newRgn();
    UnionRgn(a.get(), b.get(), l.get());
    Rect from{0, 0, 10, 10}, to{100, 50, 120, 70}; // twice the size, moved
    MapRgn(l.get(), &from, &to);
    EXPECT_EQ(QDError(), noErr);
    // Each coordinate doubles and then shifts. Rows 0 to 2 become 100 to 104, and columns 0 to 4
    // become 50 to 58.
    RgnOwner a2 = rectRgn(50, 100, 58, 104), b2 = rectRgn(50, 104, 54, 108), want = newRgn();
    UnionRgn(a2.get(), b2.get(), want.get());
    EXPECT_TRUE(EqualRgn(l.get(), want.get()));

    // Halving merges the lines that land on the same row.
    Rect big{0, 0, 20, 20}, small{0, 0, 10, 10};
    // Maps the doubled shape back: row 104 becomes (104 - 100) * 10 / 20 = 2, so the original L
    // must return exactly.
    MapRgn(l.get(), &to, &small);
    RgnOwner back = newRgn();
    UnionRgn(a.get(), b.get(), back.get());
    EXPECT_TRUE(EqualRgn(l.get(), back.get()));
    (void)big;

    // An empty source rectangle cannot be mapped from.
    Rect none{0, 0, 0, 0};
    std::vector<short> before = wordsOf(l.get());
    // A source with no width or height gives no scale, so the call reports paramErr and leaves the
    // region as it was.
    MapRgn(l.get(), &none, &to);
    EXPECT_EQ(QDError(), paramErr);
    EXPECT_EQ(wordsOf(l.get()), before);
}

// -------------------------------------------------------------------------------------------

TEST(BitMapToRegion, CheckerboardAndLimits) {
    // An 11 x 5 checkerboard at (-3, 7), rows padded to 4 bytes.
    constexpr int w = 11, h = 5, rowBytes = 4;
    std::vector<char> bits(rowBytes * h);
    // The leftmost pixel is the highest bit of its byte. Column 10, for example, is byte 1, bit
    // 0x20.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x + y) % 2 == 0) bits[std::size_t(y * rowBytes + x / 8)] |= char(0x80 >> (x % 8));
    // Bits beyond the bounds must be ignored.
    bits[1] |= 0x01;
    // Bounds place the bits in the plane: the first bit is pixel h = -3, v = 7. The model below
    // subtracts the same origin before it tests for odd and even.
    BitMap map{bits.data(), rowBytes, Rect{7, -3, 7 + h, -3 + w}};
    RgnOwner r = newRgn();
    EXPECT_EQ(BitMapToRegion(r.get(), &map), noErr);
    Pixels want = makePixels([&](int x, int y) {
        return x >= -3 && x < -3 + w && y >= 7 && y < 7 + h && (x + 3 + y - 7) % 2 == 0;
    });
    EXPECT_EQ(decode(r.get()), want);
    expectNormalised(r.get(), want);

    // A full bitmap is one rectangle.
    std::vector<char> full(std::size_t(rowBytes * h), char(0xFF));
    // Rows hold 32 bits but the bounds take 20, so the 12 spare set bits must not widen the
    // rectangle.
    BitMap fullMap{full.data(), rowBytes, Rect{0, 0, h, 20}};
    EXPECT_EQ(BitMapToRegion(r.get(), &fullMap), noErr);
    EXPECT_EQ(wordsOf(r.get()), (std::vector<short>{10, 0, 0, h, 20}));

    // A checkerboard is cheap in scan lines (each row inverts its neighbour's boundaries: two
    // points a line), but noise of the same size needs more than 32,767 bytes: regionTooBigErr,
    // region empty.
    constexpr int n = 256;
    std::vector<char> board(n / 8 * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n / 8; ++x) board[std::size_t(y * n / 8 + x)] = char(y % 2 ? 0x55 : 0xAA);
    BitMap boardMap{board.data(), n / 8, Rect{0, 0, n, n}};
    EXPECT_EQ(BitMapToRegion(r.get(), &boardMap), noErr);
    // The first and last lines carry 256 points each, 516 bytes with row number and mark. The 255
    // lines between take 8 bytes each, so with header and closing mark the total is 10 + 1032 +
    // 2040 + 2 = 3084.
    EXPECT_LT(wordsOf(r.get())[0], 4000);
    std::mt19937 noise(7);
    // Between two random rows about half of the 257 possible boundaries change. That is roughly
    // 260 bytes a line and 66,000 in all, about twice the limit.
    for (char& c : board) c = char(noise());
    EXPECT_EQ(BitMapToRegion(r.get(), &boardMap), regionTooBigErr);
    EXPECT_EQ(QDError(), regionTooBigErr);
    // A result that is too big empties the destination, whereas the paramErr cases below leave it
    // alone.
    EXPECT_EQ(wordsOf(r.get()), (std::vector<short>{10, 0, 0, 0, 0}));

    // Rows shorter than the bounds, or no map, are refused and the region kept.
    SetRectRgn(r.get(), 1, 1, 2, 2);
    // One byte holds 8 pixels, but the bounds ask for 9.
    BitMap shortRows{bits.data(), 1, Rect{0, 0, 2, 9}};
    EXPECT_EQ(BitMapToRegion(r.get(), &shortRows), paramErr);
    EXPECT_EQ(BitMapToRegion(r.get(), nullptr), paramErr);
    EXPECT_EQ(wordsOf(r.get()), (std::vector<short>{10, 1, 1, 2, 2}));
}

// -------------------------------------------------------------------------------------------
// Damaged data.

TEST(RegionDamage, HandleToRgnAcceptsClassicDataAndRefusesDamage) {
    RgnOwner r = rectRgn(1, 2, 3, 4);
    const std::vector<short> before = wordsOf(r.get());

    // The L shape, with its bounds left loose, is taken and normalised.
    Handle good = handleOf(
        {36, -5, -5, 50, 50, 0, 0, 4, kRgnEndMark, 2, 2, 4, kRgnEndMark, 4, 0, 2, kRgnEndMark, kRgnEndMark});
    // The bounds in the data say -5 to 50, but the scan lines cover 0 to 4. The result must take
    // its bounds from the lines.
    EXPECT_EQ(HandleToRgn(good, r.get()), noErr);
    EXPECT_EQ(wordsOf(r.get())[1], 0);
    EXPECT_EQ(wordsOf(r.get())[4], 4);
    DisposeHandle(good);

    // The accepted data replaced the region, so it is set back to the shape saved in before for
    // the comparisons below.
    SetRectRgn(r.get(), 1, 2, 3, 4);
    struct Case {
        const char* what;
        std::vector<short> words;
        Size handleBytes; // 0: exactly the words
    } cases[] = {
        {"handle shorter than rgnSize", {36, 0, 0, 4, 4, 0, 0, 4, kRgnEndMark, 2, 2}, 0},
        {"rgnSize past the handle",
         {200, 0, 0, 4, 4, 0, 0, 4, kRgnEndMark, 4, 0, 4, kRgnEndMark, kRgnEndMark},
         0},
        {"no closing mark", {28, 0, 0, 4, 4, 0, 0, 4, kRgnEndMark, 4, 0, 4, kRgnEndMark, 7}, 0},
        {"line without its end", {18, 0, 0, 4, 4, 0, 0, 4, 6}, 0},
        {"odd count on a line", {24, 0, 0, 4, 4, 0, 0, kRgnEndMark, 4, 0, kRgnEndMark, kRgnEndMark}, 0},
        {"rows descending", {28, 0, 0, 4, 4, 4, 0, 4, kRgnEndMark, 0, 0, 4, kRgnEndMark, kRgnEndMark}, 0},
        {"points descending", {28, 0, 0, 4, 4, 0, 4, 0, kRgnEndMark, 4, 0, 4, kRgnEndMark, kRgnEndMark}, 0},
        {"span left open", {20, 0, 0, 4, 4, 0, 0, 4, kRgnEndMark, kRgnEndMark}, 0},
        {"span left open at the outermost columns",
         {20, 0, 0, 4, 4, 0, -32768, 32766, kRgnEndMark, kRgnEndMark},
         0},
        {"one of two columns left open",
         {28, 0, 0, 4, 4, 0, 0, 4, kRgnEndMark, 4, 0, 2, kRgnEndMark, kRgnEndMark},
         0},
        {"rgnSize below the header", {6, 0, 0}, 0},
        {"odd rgnSize", {13, 0, 0, 4, 4, kRgnEndMark, 0}, 0},
        {"handle of one byte", {10}, 1},
        {"empty handle", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle h = c.words.empty() ? NewHandle(0) : handleOf(c.words);
        // One byte is too short to hold even the size word.
        if (c.handleBytes) SetHandleSize(h, c.handleBytes);
        EXPECT_EQ(HandleToRgn(h, r.get()), paramErr);
        EXPECT_EQ(wordsOf(r.get()), before);

        // The same data as a region: every reader refuses it and leaves destinations alone.
        auto bad = reinterpret_cast<RgnHandle>(h);
        RgnOwner dst = rectRgn(1, 2, 3, 4);
        // The bad region is tried as first and as second operand, because a call could check one
        // and miss the other.
        for (auto op : {UnionRgn, SectRgn, DiffRgn, XorRgn}) {
            op(bad, r.get(), dst.get());
            EXPECT_EQ(QDError(), paramErr);
            op(r.get(), bad, dst.get());
            EXPECT_EQ(QDError(), paramErr);
        }
        CopyRgn(bad, dst.get());
        EXPECT_EQ(QDError(), paramErr);
        EXPECT_EQ(wordsOf(dst.get()), before);
        EXPECT_FALSE(PtInRgn(Point{1, 1}, bad));
        // Even compared with itself, an unreadable region is not equal.
        EXPECT_FALSE(EqualRgn(bad, bad));
        // Unreadable data counts as empty, which matches what the cursor reports below.
        EXPECT_TRUE(EmptyRgn(bad));
        q7n::rgn::RowCursor cursor(bad);
        EXPECT_TRUE(cursor.empty());
        EXPECT_TRUE(cursor.row(1).empty());
        EXPECT_EQ(QDError(), paramErr);
        DisposeHandle(h);
    }
    EXPECT_EQ(HandleToRgn(nullptr, r.get()), paramErr);
}

TEST(RegionDamage, ForeignFormsOfEmptyAndRectangle) {
    // A 52-byte handle that holds a 10-byte rectangle, and first word 0: the forms the mask
    // layer writes.
    Handle rect = handleOf({10, 2, 3, 6, 8});
    // The size word still says 10. A handle longer than its region is accepted, while one shorter
    // than its region is refused.
    SetHandleSize(rect, 52);
    RgnOwner r(reinterpret_cast<RgnHandle>(rect));
    EXPECT_TRUE(PtInRgn(Point{2, 3}, r.get()));
    EXPECT_EQ(QDError(), noErr);
    RgnOwner whole = rectRgn(3, 2, 8, 6);
    EXPECT_TRUE(EqualRgn(r.get(), whole.get()));

    Handle zero = handleOf({0, 0, 0, 0, 0});
    RgnOwner z(reinterpret_cast<RgnHandle>(zero));
    EXPECT_TRUE(EmptyRgn(z.get()));
    EXPECT_EQ(QDError(), noErr);
    // z is source and destination, so the foreign form is read as empty and then replaced by the
    // normal 10-byte form.
    UnionRgn(z.get(), whole.get(), z.get());
    EXPECT_EQ(wordsOf(z.get()), (std::vector<short>{10, 2, 3, 6, 8}));
}

// -------------------------------------------------------------------------------------------
// Outlines.

using q7n::rgn::Edge;

// Joins each point to the next and, through the modulo, the last back to the first. Three points
// give edges 0-1, 1-2 and 2-0.
std::vector<Edge> closedOutline(std::initializer_list<Point> pts) {
    std::vector<Point> p(pts);
    std::vector<Edge> e;
    for (std::size_t i = 0; i < p.size(); ++i) e.push_back(Edge{p[i], p[(i + 1) % p.size()]});
    return e;
}

// Each pair is the half-open column range of one row, counting down from top. Equal ends, such as
// {4, 4}, make an empty row.
Pixels rowsModel(int top, std::vector<std::pair<int, int>> rows) {
    return makePixels([&](int h, int v) {
        int i = v - top;
        return i >= 0 && i < int(rows.size()) && h >= rows[std::size_t(i)].first &&
               h < rows[std::size_t(i)].second;
    });
}

TEST(RegionOutline, RectangleOutlineGivesTheRectangle) {
    RgnOwner r = newRgn();
    // Points are (v, h).
    auto e = closedOutline({{2, 1}, {2, 9}, {7, 9}, {7, 1}});
    EXPECT_EQ(q7n::rgn::setFromOutline(r.get(), e), noErr);
    EXPECT_EQ(wordsOf(r.get()), (std::vector<short>{10, 2, 1, 7, 9}));
    // Drawn the other way round, and with the edges shuffled, it is the same.
    std::vector<Edge> rev{e[3], e[1], e[0], e[2]};
    for (Edge& x : rev) std::swap(x.from, x.to);
    EXPECT_EQ(q7n::rgn::setFromOutline(r.get(), rev), noErr);
    EXPECT_EQ(wordsOf(r.get()), (std::vector<short>{10, 2, 1, 7, 9}));
}

TEST(RegionOutline, PolygonsFillByTheTopLeftCornerRule) {
    // A pixel belongs to the shape when its top-left corner does. The diamond's tip at row 0 is a
    // single point and fills nothing, while row 4 spans all 8 columns. Horizontal edges alone
    // cross no row, so they enclose nothing.
    struct Case {
        const char* what;
        std::vector<Edge> edges;
        Pixels want;
    } cases[] = {
        {"right triangle", closedOutline({{0, 0}, {0, 10}, {10, 0}}),
         makePixels([](int h, int v) { return v >= 0 && h >= 0 && h < 10 - v; })},
        // Hypotenuse from (5, 0) to (0, 3): crossings 5, 3.33 and 1.67, rounded up.
        {"slanted edge", closedOutline({{0, 0}, {0, 5}, {3, 0}}), rowsModel(0, {{0, 5}, {0, 4}, {0, 2}})},
        // A corner exactly on the slanted edge lies outside on the right.
        {"corner on the edge", closedOutline({{0, 0}, {0, 4}, {2, 0}}), rowsModel(0, {{0, 4}, {0, 2}})},
        {"diamond", closedOutline({{0, 4}, {4, 8}, {8, 4}, {4, 0}}),
         rowsModel(0, {{4, 4}, {3, 5}, {2, 6}, {1, 7}, {0, 8}, {1, 7}, {2, 6}, {3, 5}})},
        // Two overlapping squares as one outline: the overlap is outside (even-odd).
        {"even-odd overlap",
         [] {
             auto a = closedOutline({{0, 0}, {0, 6}, {6, 6}, {6, 0}});
             auto b = closedOutline({{3, 3}, {3, 9}, {9, 9}, {9, 3}});
             // The two lists are appended after each is closed, so no edge joins one square to the
             // other.
             a.insert(a.end(), b.begin(), b.end());
             return a;
         }(),
         makePixels([](int h, int v) {
             bool a = h >= 0 && h < 6 && v >= 0 && v < 6, b = h >= 3 && h < 9 && v >= 3 && v < 9;
             return a != b;
         })},
        {"only horizontal edges", {Edge{{0, 0}, {0, 9}}, Edge{{5, 0}, {5, 9}}}, Pixels{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgnOwner r = newRgn();
        EXPECT_EQ(q7n::rgn::setFromOutline(r.get(), c.edges), noErr);
        EXPECT_EQ(decode(r.get()), c.want);
        expectNormalised(r.get(), c.want);
    }
}

// -------------------------------------------------------------------------------------------
// Rows.

TEST(RegionRows, SetFromRowsJoinsTouchingSpansAndRefusesDisorder) {
    using q7n::rgn::Span;
    // Spans 0-2 and 2-4 must merge, which makes rows 0 and 1 alike and needs no line at row 1. Row
    // 2 is left out and so is empty, and the span 5-5 has no width and must vanish.
    std::vector<std::pair<short, std::vector<Span>>> rows{
        {0, {{0, 2}, {2, 4}}}, {1, {{0, 4}}}, {3, {{1, 2}, {5, 5}, {6, 8}}}};
    RgnOwner r = newRgn();
    EXPECT_EQ(q7n::rgn::setFromRows(r.get(), rows), noErr);
    Pixels want = makePixels([](int h, int v) {
        return (v <= 1 && v >= 0 && h >= 0 && h < 4) || (v == 3 && ((h >= 1 && h < 2) || (h >= 6 && h < 8)));
    });
    EXPECT_EQ(decode(r.get()), want);
    expectNormalised(r.get(), want);

    const std::vector<short> before = wordsOf(r.get());
    std::vector<std::pair<short, std::vector<Span>>> backwards{{3, {{0, 1}}}, {1, {{0, 1}}}};
    EXPECT_EQ(q7n::rgn::setFromRows(r.get(), backwards), paramErr);
    std::vector<std::pair<short, std::vector<Span>>> overlapping{{0, {{0, 5}, {3, 8}}}};
    EXPECT_EQ(q7n::rgn::setFromRows(r.get(), overlapping), paramErr);
    // Neither refusal, for rows out of order or for overlapping spans, may touch the region
    // already there.
    EXPECT_EQ(wordsOf(r.get()), before);
}

TEST(RegionRows, CursorRestartsWhenAskedForAnEarlierRow) {
    RgnOwner a = rectRgn(0, 0, 4, 2), b = rectRgn(0, 2, 2, 4), l = newRgn();
    UnionRgn(a.get(), b.get(), l.get());
    q7n::rgn::RowCursor c(l.get());
    EXPECT_TRUE(c.row(-1).empty());
    EXPECT_EQ(c.row(3).size(), 1u);
    EXPECT_EQ(c.row(3)[0].h1, 2);
    EXPECT_EQ(c.row(1)[0].h1, 4); // earlier row: walked again from the top
    // Row 4 equals the bottom edge, which is exclusive.
    EXPECT_TRUE(c.row(4).empty());
    EXPECT_EQ(c.bounds().bottom, 4);

    RgnOwner rect = rectRgn(5, 5, 9, 7);
    // A rectangle stores no scan lines, so its rows have to come from the bounds: rows 5 and 6
    // here, and nothing at 4 or 7.
    q7n::rgn::RowCursor rc(rect.get());
    EXPECT_TRUE(rc.row(4).empty());
    ASSERT_EQ(rc.row(6).size(), 1u);
    EXPECT_EQ(rc.row(6)[0].h0, 5);
    EXPECT_TRUE(rc.row(7).empty());
}

// -------------------------------------------------------------------------------------------

TEST(RegionWrappers, ForwardToTheRegionCalls) {
    RgnHandle a = QDNewRgn(), b = QDNewRgn();
    QDSetRectRgn(a, 0, 0, 10, 10);
    Rect r{5, 5, 15, 15};
    QDRectRgn(b, &r);
    RgnHandle d = QDNewRgn();
    QDSectRgn(a, b, d);
    EXPECT_EQ(wordsOf(d), (std::vector<short>{10, 5, 5, 10, 10}));
    QDUnionRgn(a, b, d);
    EXPECT_FALSE(QDIsRegionRectangular(d));
    QDXorRgn(a, b, d);
    // XOR and then removing b leaves a without the shared square 5 to 10. After the move by 1,
    // pixel 1, 1 comes from 0, 0 and is inside, and 8, 8 comes from 7, 7 in the removed part.
    QDDiffRgn(d, b, d);
    QDOffsetRgn(d, 1, 1);
    QDInsetRgn(d, 0, 0);
    EXPECT_EQ(QDPtInRgn(Point{1, 1}, d), 1);
    EXPECT_EQ(QDPtInRgn(Point{8, 8}, d), 0);
    EXPECT_TRUE(QDRectInRgn(&r, b));
    QDCopyRgn(a, d);
    EXPECT_TRUE(QDEqualRgn(a, d));
    QDSetEmptyRgn(d);
    EXPECT_TRUE(QDEmptyRgn(d));
    Handle old = handleOf({10, 1, 1, 3, 3});
    EXPECT_EQ(QDHandleToRgn(old, d), noErr);
    Rect from{0, 0, 10, 10}, to{0, 0, 20, 20};
    QDMapRgn(d, &from, &to);
    // The target is twice the size of the source, so edges 1 and 3 become 2 and 6.
    EXPECT_EQ(wordsOf(d), (std::vector<short>{10, 2, 2, 6, 6}));
    // Each row is one byte. The top bit of the first row is the lone set pixel, which gives the
    // rectangle 0, 0, 1, 1.
    char bits[2] = {char(0x80), 0};
    BitMap map{bits, 1, Rect{0, 0, 2, 8}};
    EXPECT_EQ(QDBitMapToRegion(d, &map), noErr);
    EXPECT_EQ(wordsOf(d), (std::vector<short>{10, 0, 0, 1, 1}));
    DisposeHandle(old);
    QDDisposeRgn(a);
    QDDisposeRgn(b);
    QDDisposeRgn(d);
}

} // namespace
