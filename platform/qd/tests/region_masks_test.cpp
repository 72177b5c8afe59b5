// Regions as masks: the conversions both ways, the entry limit, the _mm calls that differ from
// the toolbox's, the large form, drawing into a port and the stored big-endian form.
#include "platform/qd/region_masks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "tests/support/rect_compare.h"

namespace {

using q7n::test::TestWorld;

struct Mask {
    vImage_Buffer b{};
    Mask(long w, long h, const std::function<bool(long x, long y)>& in) {
        EXPECT_TRUE(makeMaskBuffer(w, h, &b));
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x)
                if (in(x, y))
                    std::memset(static_cast<UInt8*>(b.data) + y * long(b.rowBytes) + x * 4, 0xFF, 4);
    }
    ~Mask() { std::free(b.data); }
    bool at(long x, long y) const {
        return static_cast<const UInt8*>(b.data)[y * long(b.rowBytes) + x * 4] != 0;
    }
};

struct Rgn {
    RgnHandle h;
    explicit Rgn(RgnHandle r) : h(r) {}
    ~Rgn() {
        if (h) DisposeRgn_mm(h);
    }
    std::vector<short> words() const {
        std::vector<short> w(std::size_t(GetHandleSize(reinterpret_cast<Handle>(h))) / 2);
        std::memcpy(w.data(), *h, w.size() * 2);
        return w;
    }
};

TEST(RegionMasks, RectangleBecomesTenByteRegion) {
    Rect r{10, 20, 30, 40};
    Rgn rgn(rect2rgn_mm(&r));
    ASSERT_TRUE(rgn.h);
    EXPECT_EQ((**rgn.h).rgnSize, 10);
    EXPECT_EQ((**rgn.h).rgnBBox, r);
    EXPECT_EQ(GetReginType_mm(rgn.h), 10);
}

TEST(RegionMasks, MaskToRegionShapes) {
    const Rect bounds{0, 0, 4, 4};
    // A 2 x 2 square at the top-left is a rectangle: 10 bytes with its bounds.
    Mask square(4, 4, [](long x, long y) { return x < 2 && y < 2; });
    Rgn sq(vImage2Region(&square.b, &bounds));
    ASSERT_TRUE(sq.h);
    EXPECT_EQ((**sq.h).rgnSize, 10);
    EXPECT_EQ((**sq.h).rgnBBox, (Rect{0, 0, 2, 2}));
    // An L: full width for two rows, then the left half: three scan lines of two points each.
    Mask ell(4, 4, [](long x, long y) { return y < 2 || x < 2; });
    Rgn l(vImage2Region(&ell.b, &bounds));
    ASSERT_TRUE(l.h);
    const std::vector<short> expected{36, 0, 0, 4,      4, 0, 0, 4,      0x7FFF,
                                      2,  2, 4, 0x7FFF, 4, 0, 2, 0x7FFF, 0x7FFF};
    EXPECT_EQ(l.words(), expected);
    // Nothing inside: the empty region with bounds (0, 0, 0, 0).
    Mask none(4, 4, [](long, long) { return false; });
    Rgn e(vImage2Region(&none.b, &bounds));
    ASSERT_TRUE(e.h);
    EXPECT_EQ((**e.h).rgnSize, 10);
    EXPECT_EQ((**e.h).rgnBBox, (Rect{0, 0, 0, 0}));
}

TEST(RegionMasks, RegionToMaskRoundTrip) {
    const Rect bounds{5, -3, 12, 6};
    auto shape = [](long x, long y) { return (x + y) % 3 == 0 || (x > 4 && y < 3); };
    Mask m(9, 7, shape);
    Rgn r(vImage2Region(&m.b, &bounds));
    ASSERT_TRUE(r.h);
    vImage_Buffer out{};
    ASSERT_EQ(Rgn2Vimage_Buffer(r.h, &out), 1);
    // The mask covers the region's tight bounds; compare pixel by pixel in world coordinates.
    Rect rb{};
    GetRegionBounds_mm(r.h, &rb);
    for (int v = bounds.top; v < bounds.bottom; ++v)
        for (int h = bounds.left; h < bounds.right; ++h) {
            bool in =
                h >= rb.left && h < rb.right && v >= rb.top && v < rb.bottom &&
                static_cast<UInt8*>(out.data)[(v - rb.top) * long(out.rowBytes) + (h - rb.left) * 4] == 0xFF;
            EXPECT_EQ(in, shape(h - bounds.left, v - bounds.top)) << h << "," << v;
            EXPECT_EQ(bool(PtInRgn_mm(Point{short(v), short(h)}, r.h)), in);
        }
    std::free(out.data);
}

TEST(RegionMasks, RegionsWithoutContentMakeNoMask) {
    vImage_Buffer out{};
    Rgn wide(NewRgn_mm());
    SetRectRgn_mm(wide.h, -32767, -32767, 32767, 32767);
    EXPECT_EQ(Rgn2Vimage_Buffer(wide.h, &out), 0);
    EXPECT_EQ(GetReginType_mm(wide.h), 0);
    Rgn empty(NewRgn_mm());
    EXPECT_EQ(Rgn2Vimage_Buffer(empty.h, &out), 0);
    EXPECT_TRUE(EmptyRgn_mm(empty.h));
    EXPECT_EQ(getRgnHandle_mm(empty.h), nullptr);
    EXPECT_EQ(Rgn2Vimage_Buffer(nullptr, &out), 0);
    EXPECT_EQ(out.data, nullptr);
}

// Every row changes at every other column, so each scan line costs 102 entries: the limit falls
// inside a line, and no region may come back holding more entries than the limit allows.
TEST(RegionMasks, EntryLimitHoldsOnEveryAppend) {
    bool sawNull = false, sawRegion = false;
    for (short height = 150; height <= 160; ++height) {
        Mask m(100, height, [](long x, long y) { return x % 2 == 0 && y % 2 == 1; });
        Rect bounds{0, 0, height, 100};
        Rgn r(vImage2Region(&m.b, &bounds));
        if (!r.h) {
            sawNull = true;
            continue;
        }
        sawRegion = true;
        EXPECT_LT(((**r.h).rgnSize - 10) / 2, kMaxMaskRgnEntries) << height;
    }
    EXPECT_TRUE(sawNull);
    EXPECT_TRUE(sawRegion);
}

TEST(RegionMasks, SetOperations) {
    Rect a{0, 0, 10, 10}, b{20, 30, 25, 40};
    Rgn ra(rect2rgn_mm(&a)), rb(rect2rgn_mm(&b)), d(NewRgn_mm());
    UnionRgn_mm(ra.h, rb.h, d.h);
    EXPECT_GT((**d.h).rgnSize, 10);
    EXPECT_EQ((**d.h).rgnBBox, (Rect{0, 0, 25, 40}));
    EXPECT_TRUE(PtInRgn_mm(Point{22, 35}, d.h));
    EXPECT_FALSE(PtInRgn_mm(Point{15, 15}, d.h));
    // Disjoint intersection: false and the rectangle region (0, 0, 0, 0).
    EXPECT_FALSE(SectRgn_mm(ra.h, rb.h, d.h));
    EXPECT_EQ(*reinterpret_cast<short*>(*d.h), 10);
    EXPECT_EQ((**d.h).rgnBBox, (Rect{0, 0, 0, 0}));
    // Without content on one side the result stays as it was.
    Rgn empty(NewRgn_mm());
    CopyRgn_mm(ra.h, d.h);
    DiffRgn_mm(rb.h, empty.h, d.h);
    XorRgn_mm(empty.h, rb.h, d.h);
    EXPECT_EQ((**d.h).rgnBBox, a);
    // Difference and exclusive-or agree with the toolbox's algebra.
    Rect c{5, 5, 15, 15};
    Rgn rc(rect2rgn_mm(&c)), t(NewRgn());
    DiffRgn_mm(ra.h, rc.h, d.h);
    DiffRgn(ra.h, rc.h, t.h);
    EXPECT_TRUE(EqualRgn(d.h, t.h));
    XorRgn_mm(ra.h, rc.h, d.h);
    XorRgn(ra.h, rc.h, t.h);
    EXPECT_TRUE(EqualRgn(d.h, t.h));
    EXPECT_TRUE(SectRgn_mm(ra.h, rc.h, d.h));
    EXPECT_EQ((**d.h).rgnBBox, (Rect{5, 5, 10, 10}));
}

TEST(RegionMasks, EqualRgnComparesShapes) {
    Rect a{0, 0, 10, 10};
    Rgn mm(NewRgn_mm()), tb(NewRgn()), other(NewRgn_mm());
    RectRgn_mm(mm.h, &a); // the 52-byte handle form
    RectRgn(tb.h, &a);    // the toolbox's 10-byte form
    EXPECT_TRUE(EqualRgn_mm(mm.h, tb.h));
    SetRectRgn_mm(other.h, 0, 0, 10, 11);
    EXPECT_FALSE(EqualRgn_mm(mm.h, other.h));
    Rgn e1(NewRgn_mm()), e2(NewRgn());
    EXPECT_TRUE(EqualRgn_mm(e1.h, e2.h));
    EXPECT_FALSE(EqualRgn_mm(e1.h, mm.h));
}

TEST(RegionMasks, InsetOfThinRegionKeepsItsMiddle) {
    // A region 4 pixels wide inset by 3 keeps one column in its middle.
    Rgn r(NewRgn_mm());
    SetRectRgn_mm(r.h, 10, 0, 14, 8);
    InsetRgn_mm(r.h, 3, 0);
    Rect b{};
    GetRegionBounds_mm(r.h, &b);
    EXPECT_EQ(b, (Rect{0, 12, 8, 13}));
    // A shape keeps its proportions when the mask is scaled: an L inset by one pixel each way.
    Mask ell(8, 8, [](long x, long y) { return y < 4 || x < 4; });
    Rect bounds{0, 0, 8, 8};
    Rgn l(vImage2Region(&ell.b, &bounds));
    InsetRgn_mm(l.h, 1, 1);
    GetRegionBounds_mm(l.h, &b);
    EXPECT_EQ(b, (Rect{1, 1, 7, 7}));
    EXPECT_TRUE(PtInRgn_mm(Point{2, 6}, l.h));
    EXPECT_FALSE(PtInRgn_mm(Point{6, 6}, l.h));
    // Mapping doubles the bounds.
    Rect from{0, 0, 10, 10}, to{0, 0, 20, 20};
    MapRgn_mm(l.h, &from, &to);
    GetRegionBounds_mm(l.h, &b);
    EXPECT_EQ(b, (Rect{2, 2, 14, 14}));
}

TEST(RegionMasks, OffsetSubtractAndHitTests) {
    Rgn r(NewRgn_mm());
    SetRectRgn_mm(r.h, 0, 0, 100, 100);
    const Rect holes[] = {{20, 20, 30, 30}, {0, 0, 0, 0}, {60, 60, 70, 70}};
    SubRgnRects_mm(r.h, holes, 3);
    EXPECT_FALSE(PtInRgn_mm(Point{13, 13}, r.h)); // the hole grown by 8
    EXPECT_TRUE(PtInRgn_mm(Point{11, 11}, r.h));
    EXPECT_TRUE(PtInRgn_mm(Point{65, 65}, r.h)); // after the empty rectangle: not cut
    OffsetRgn_mm(r.h, 5, -5);
    Rect b{};
    GetRegionBounds_mm(r.h, &b);
    EXPECT_EQ(b, (Rect{-5, 5, 95, 105}));
    Rect probe{-20, -20, -6, 200};
    EXPECT_FALSE(RectInRgn_mm(&probe, r.h));
    probe.bottom = 0;
    EXPECT_TRUE(RectInRgn_mm(&probe, r.h));
}

TEST(RegionMasks, LargeFormIsRead) {
    // Large form: word 2, size, bounds, marker, then records [n, spans..., y].
    // [2, 0] sets the start row; [4, 0, 4, 2] fills columns 0-3 of rows 0-1; [4, 0, 2, 4] columns
    // 0-1 of rows 2-3; [2, 0x7FFFFFFF] ends.
    const std::vector<SInt32> data{SInt32(0x80000000u), 2, 0, 4, 0, 4, 2, 4, 0, 2, 4, 2, 0x7FFFFFFF};
    const long size = 14 + long(data.size()) * 4;
    Handle h = NewHandleClear(size);
    ASSERT_TRUE(h);
    UInt8* p = reinterpret_cast<UInt8*>(*h);
    const UInt16 word = 2;
    const SInt32 s32 = SInt32(size);
    const short bounds[4] = {0, 0, 4, 4};
    std::memcpy(p, &word, 2);
    std::memcpy(p + 2, &s32, 4);
    std::memcpy(p + 6, bounds, 8);
    std::memcpy(p + 14, data.data(), data.size() * 4);
    auto rgn = reinterpret_cast<RgnHandle>(h);
    EXPECT_EQ(GetRegionSize_mm(rgn), size);
    EXPECT_EQ(GetReginType_mm(rgn), size);
    vImage_Buffer m{};
    ASSERT_EQ(Rgn2Vimage_Buffer(rgn, &m), 1);
    auto in = [&](int x, int y) { return static_cast<UInt8*>(m.data)[y * long(m.rowBytes) + x * 4] != 0; };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(in(x, y), y < 2 || x < 2) << x << "," << y;
    std::free(m.data);
    // The large form joins the algebra through its classic equivalent.
    Mask ell(4, 4, [](long x, long y) { return y < 2 || x < 2; });
    Rect b4{0, 0, 4, 4};
    Rgn classic(vImage2Region(&ell.b, &b4));
    EXPECT_TRUE(EqualRgn_mm(rgn, classic.h));
    DisposeHandle(h);
}

TEST(RegionMasks, MaskPictureShowsOnlyInsideTheRegion) {
    TestWorld w(32, Rect{0, 0, 12, 12});
    ASSERT_TRUE(w.ok());
    w.forEach([&](int h, int v) { w.setPx(h, v, 0xFF000000u); });
    // A 2 x 2 picture: red, green / blue, white, stored as PNG data with the mark bytes.
    q7n::codec::ArgbImage img(2, 2);
    const std::uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) img.pixels[std::size_t(i * 4 + k)] = UInt8(colours[i] >> (24 - 8 * k));
    auto png = q7n::codec::withPngMarkRoom(*q7n::codec::encodePng(img));
    auto pic = reinterpret_cast<PicHandle>(q7n::qd::newHandleWith(png));
    ASSERT_TRUE(pic);
    // The picture scaled into (2, 2, 10, 10), shown only inside the region (4, 4, 8, 8).
    const Rect rect{2, 2, 10, 10};
    Rgn r(NewRgn_mm());
    SetRectRgn_mm(r.h, 4, 4, 8, 8);
    DrawMaskPicture_mm(pic, &rect, r.h);
    w.forEach([&](int h, int v) {
        std::uint32_t expected = 0xFF000000u;
        if (h >= 4 && h < 8 && v >= 4 && v < 8) expected = colours[(v >= 6 ? 2 : 0) + (h >= 6 ? 1 : 0)];
        EXPECT_EQ(w.px(h, v), expected) << h << "," << v;
    });
    // Without a region the whole picture is drawn; a picture that does not decode draws nothing.
    DrawMaskPicture_mm(pic, &rect, nullptr);
    EXPECT_EQ(w.px(2, 2), colours[0]);
    EXPECT_EQ(w.px(9, 9), colours[3]);
    Handle junk = NewHandleClear(40);
    w.forEach([&](int h, int v) { w.setPx(h, v, 0xFF000000u); });
    DrawMaskPicture_mm(reinterpret_cast<PicHandle>(junk), &rect, nullptr);
    EXPECT_EQ(w.count(0xFF000000u), 144);
    DisposeHandle(junk);
    DisposeHandle(reinterpret_cast<Handle>(pic));
}

TEST(RegionMasks, PaintAndFrameIntoPort) {
    TestWorld w(32, Rect{0, 0, 12, 12});
    ASSERT_TRUE(w.ok());
    w.forEach([&](int h, int v) { w.setPx(h, v, 0xFF000000u); });
    Rgn r(NewRgn_mm());
    SetRectRgn_mm(r.h, 2, 2, 8, 8);
    FrameRgn_mm(r.h);
    w.forEach([&](int h, int v) {
        bool inRect = h >= 2 && h < 8 && v >= 2 && v < 8;
        bool edge = inRect && (h == 2 || h == 7 || v == 2 || v == 7);
        EXPECT_EQ(w.px(h, v), edge ? 0xFFFFFFFFu : 0xFF000000u) << h << "," << v;
    });
    w.forEach([&](int h, int v) { w.setPx(h, v, 0xFF000000u); });
    const Pattern diagonal{{0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88}};
    PenPat(&diagonal);
    PaintRgn_mm(r.h);
    PenNormal();
    int painted = 0;
    w.forEach([&](int h, int v) {
        if (w.px(h, v) != 0xFFFFFFFFu) return;
        ++painted;
        const int keep[4] = {0, 3, 2, 1};
        EXPECT_EQ((h - 2) % 4, keep[(v - 2) % 4]) << h << "," << v;
    });
    EXPECT_EQ(painted, 9); // 36 pixels, one in four
    PaintRgn_mm(w.world(), r.h, 1.0f, 0.5f, 0.0f);
    EXPECT_EQ(w.px(4, 4), 0xFFFF7F00u);
    InvertRgn_mm(r.h); // colour blend of white: the destination's own grey level
    const unsigned lum = (30 * 255 + 59 * 127) / 100;
    EXPECT_EQ(w.px(4, 4), 0xFF000000u | lum << 16 | lum << 8 | lum);
}

TEST(RegionMasks, StoredFormRoundTrip) {
    Mask ell(6, 5, [](long x, long y) { return y < 2 || x < 3; });
    Rect bounds{-3, 100, 2, 106};
    Rgn r(vImage2Region(&ell.b, &bounds));
    ASSERT_TRUE(r.h);
    std::vector<std::uint8_t> bytes = q7n::rgn::writeStoredRegion(r.h);
    ASSERT_EQ(bytes.size(), std::size_t((**r.h).rgnSize));
    // Big-endian field by field: size, then the bounds' top (-3).
    EXPECT_EQ(bytes[0], (**r.h).rgnSize >> 8);
    EXPECT_EQ(bytes[1], (**r.h).rgnSize & 0xFF);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0xFD);
    Rgn back(q7n::rgn::readStoredRegion(bytes));
    ASSERT_TRUE(back.h);
    EXPECT_EQ(back.words(), r.words());
    EXPECT_EQ(q7n::rgn::writeStoredRegion(back.h), bytes);
    // A rectangle stores as 10 bytes.
    Rect rr{1, 2, 3, 4};
    Rgn rect(NewRgn_mm());
    RectRgn_mm(rect.h, &rr);
    EXPECT_EQ(q7n::rgn::writeStoredRegion(rect.h).size(), 10u);
    // Damaged input gives no region.
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 2);
    EXPECT_EQ(q7n::rgn::readStoredRegion(cut), nullptr);
    std::vector<std::uint8_t> odd = bytes;
    odd[1] |= 1;
    EXPECT_EQ(q7n::rgn::readStoredRegion(odd), nullptr);
    std::vector<std::uint8_t> disorder = bytes;
    std::swap(disorder[12], disorder[14]); // first scan line's v and first h swapped
    std::swap(disorder[13], disorder[15]);
    EXPECT_EQ(q7n::rgn::readStoredRegion(disorder), nullptr);
}

// Stored bytes of a region: the size word, the bounds, then scan lines {v, h...} each closed by
// 0x7FFF and the last mark.
std::vector<std::uint8_t> storedRegion(Rect bounds, const std::vector<std::vector<short>>& lines) {
    std::vector<short> words{0, bounds.top, bounds.left, bounds.bottom, bounds.right};
    for (const auto& l : lines) {
        words.insert(words.end(), l.begin(), l.end());
        words.push_back(0x7FFF);
    }
    if (!lines.empty()) words.push_back(0x7FFF);
    words[0] = short(words.size() * 2);
    std::vector<std::uint8_t> out;
    for (short w : words) {
        out.push_back(std::uint8_t(UInt16(w) >> 8));
        out.push_back(std::uint8_t(w));
    }
    return out;
}

TEST(RegionMasks, StoredRegionsBeyondTheFrameLimitAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool read;
    };
    const std::vector<Case> cases = {
        {"ten bytes asking for a 65,535 square", storedRegion(Rect{-32768, -32768, 32767, 32767}, {}), false},
        {"rectangle wider than any frame", storedRegion(Rect{0, 0, 10, 30001}, {}), false},
        {"rectangle of more pixels than any frame", storedRegion(Rect{0, 0, 20000, 30000}, {}), false},
        {"runs spanning more pixels than any frame",
         storedRegion(Rect{0, 0, 1, 1}, {{0, 0, 10, 20000, 30000}, {1, 0, 10}, {20000, 20000, 30000}}),
         false},
        {"the largest frame", storedRegion(Rect{0, 0, 17895, 30000}, {}), true},
        // Bounds that claim more than the runs hold are the runs' bounds once read.
        {"loose bounds around small runs", storedRegion(Rect{0, 0, 30000, 30000}, {{5, 5, 15}, {9, 5, 15}}),
         true},
        {"the wide-open rectangle", storedRegion(Rect{-32767, -32767, 32767, 32767}, {}), true},
    };
    for (const auto& c : cases) {
        Rgn r(q7n::rgn::readStoredRegion(c.bytes));
        EXPECT_EQ(r.h != nullptr, c.read) << c.what;
    }
    Rgn loose(q7n::rgn::readStoredRegion(cases[5].bytes));
    Rect b{};
    GetRegionBounds_mm(loose.h, &b);
    EXPECT_EQ(b.top, 5);
    EXPECT_EQ(b.left, 5);
    EXPECT_EQ(b.bottom, 9);
    EXPECT_EQ(b.right, 15);

    vImage_Buffer none{};
    EXPECT_EQ(makeMaskBuffer(30001, 1, &none), 0);
    EXPECT_EQ(makeMaskBuffer(30000, 17896, &none), 0);
    EXPECT_EQ(none.data, nullptr);
}

TEST(RegionMasks, ShapesAndPolygonMapping) {
    Rect oval{0, 0, 10, 20};
    Rgn o(ovale2rgn_mm(&oval));
    ASSERT_TRUE(o.h);
    EXPECT_TRUE(PtInRgn_mm(Point{5, 10}, o.h));
    EXPECT_FALSE(PtInRgn_mm(Point{0, 0}, o.h));
    PolyHandle poly = reinterpret_cast<PolyHandle>(NewHandleClear(10 + 4 * 4));
    (**poly).polySize = 26;
    Point pts[4] = {{0, 0}, {0, 10}, {10, 10}, {0, 0}};
    std::memcpy((**poly).polyPoints, pts, sizeof pts);
    Rgn tri(poly2rgn_mm(poly));
    ASSERT_TRUE(tri.h);
    EXPECT_TRUE(PtInRgn_mm(Point{2, 8}, tri.h));
    EXPECT_FALSE(PtInRgn_mm(Point{8, 2}, tri.h));
    Rect from{0, 0, 10, 10}, to{100, 200, 120, 220};
    _MapPoly(poly, &from, &to);
    EXPECT_EQ((**poly).polyPoints[2].h, 220);
    EXPECT_EQ((**poly).polyPoints[2].v, 120);
    EXPECT_EQ((**poly).polyBBox, (Rect{100, 200, 121, 221})); // largest point plus 1
    DisposeHandle(reinterpret_cast<Handle>(poly));
}

} // namespace
