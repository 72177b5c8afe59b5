// Turning one object: the exact centre snapping, the rotation flag, the size check, the mask.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "model/objects/obj_memory.h"
#include "model/objects/tests/picture_patterns.h"
#include "model/objects/tests/store_fixture.h"
#include "model/turns/obj_rolls.h"
#include "platform/qd/region_masks.h"
#include "platform/toolbox/regions.h"

namespace {

class ObjRoll : public q7n::test::StoreTest {};

using namespace q7n::test;

// A colour for every place of a 40 x 20 picture that tells rows and columns apart (in steps the
// 16-bit pictures keep).
UInt32 orGradient(int x, int y) {
    return (UInt32(x * 6) << 16) | (UInt32(y * 12) << 8) | 0x40u;
}

// Gives the object pictures of its own size, each tagged.
void orGivePictures(OBJ** o, const std::vector<UInt32>& tags) {
    const Rect r = (**o).rect;
    const short w = short(r.right - r.left), h = short(r.bottom - r.top);
    SetHandleSize(reinterpret_cast<Handle>(o), objSizeForPictures(short(tags.size())));
    for (size_t i = 0; i < tags.size(); ++i) {
        PicHandle p = i == 0 ? patternPicture(w, h, orGradient) : checkerPicture(w, h, 3, 0xF80000, 0x0000F8);
        ASSERT_NE(p, nullptr);
        setPictureTag(p, tags[i]);
        q7n::obj::setPicSlot(o, int(i), p);
    }
    (**o).picNum = short(tags.size());
}

void orCentre(const Rect& r, double* cx, double* cy) {
    float x = 0, y = 0;
    exactRectCentre(r, &x, &y);
    *cx = x;
    *cy = y;
}

TEST_F(ObjRoll, FourQuarterTurnsAboutTheOwnCentreGiveTheSameRectangle) {
    const Rect rects[] = {{10, 10, 30, 50}, {11, 3, 16, 12}, {0, 0, 7, 4}, {100, 200, 131, 260}};
    for (short kind : {short(0), short(14)})
        for (short a : {short(90), short(-90), short(180)})
            for (const Rect& r : rects) {
                OBJ** o = newObj();
                (**o).kind = kind;
                (**o).rect = r;
                for (int i = 0; i < (a == 180 ? 2 : 4); ++i) {
                    double cx = 0, cy = 0;
                    orCentre((**o).rect, &cx, &cy);
                    doRollObjOne(o, a, cx, cy);
                }
                EXPECT_TRUE(EqualRect(&(**o).rect, &r))
                    << a << " " << r.left << "," << r.top << " kind " << kind;
                if (a == 90) {
                    // One quarter turn exchanges width and height.
                    double cx = 0, cy = 0;
                    orCentre(r, &cx, &cy);
                    doRollObjOne(o, 90, cx, cy);
                    EXPECT_EQ((**o).rect.right - (**o).rect.left, r.bottom - r.top);
                    EXPECT_EQ((**o).rect.bottom - (**o).rect.top, r.right - r.left);
                }
            }
}

TEST_F(ObjRoll, ATurnFarAwayResetsTheStoredCentre) {
    OBJ** o = newObj();
    (**o).rect = Rect{10, 10, 30, 50};
    doRollObjOne(o, 90, 0.0, 0.0);
    // Turned by 90 about the origin (counter-clockwise): the rectangle moved far; the stored
    // centre is that of the rectangle before the turn.
    EXPECT_FLOAT_EQ((**o).exactCentreX, 30.5f);
    EXPECT_FLOAT_EQ((**o).exactCentreY, 20.5f);
    EXPECT_LT((**o).rect.top, 0);
}

TEST_F(ObjRoll, RollObjMovesTheRotationFlagAndKeepsOtherAnglesStill) {
    struct Case {
        short angle;
        UInt16 before, after;
        bool turns;
    };
    const Case cases[] = {
        {0, 0x0001, 0x0001, false},  {360, 0x0001, 0x0001, false}, {-360, 0x0001, 0x0001, false},
        {270, 0x0001, 0x8002, true}, {-90, 0x0003, 0x8000, true},  {90, 0x0000, 0x8003, true},
        {90, 0x8002, 0x0001, true},  {180, 0x8003, 0x8001, true},  {-180, 0x0002, 0x0000, true},
        {450, 0x0001, 0x8000, true},
    };
    for (const Case& c : cases) {
        OBJ** o = newObj();
        (**o).stampNo = 3;
        (**o).rollFlag = SInt16(c.before);
        const Rect r{10, 10, 30, 50};
        (**o).rect = r;
        double cx = 0, cy = 0;
        orCentre(r, &cx, &cy);
        EXPECT_TRUE(doRollObj(o, c.angle, cx, cy)) << c.angle;
        EXPECT_EQ(UInt16((**o).rollFlag), c.after) << c.angle;
        EXPECT_EQ(!EqualRect(&(**o).rect, &r), c.turns && c.angle != 180 && c.angle != -180) << c.angle;
    }
}

TEST_F(ObjRoll, QuarterTurnsSwapTheSearchMarginsExceptOnRotatedRectangles) {
    for (SInt16 rolled : {SInt16(0), SInt16(1)}) {
        OBJ** o = newObj();
        (**o).rect = Rect{10, 10, 30, 50};
        (**o).searchMargins = 0x0305;
        (**o).rollRectFlag = rolled;
        (**o).rect2 = (**o).rect;
        doRollObj(o, 90, 30.5, 20.5);
        EXPECT_EQ((**o).searchMargins, rolled ? 0x0305 : 0x0503);
    }
}

TEST_F(ObjRoll, SizeCheckWidensUpToTwoPixelsAndRefusesThree) {
    struct Case {
        Rect oldR;
        Rect newR;
        short angle;
        bool ok;
        Rect want;
    };
    const Case cases[] = {
        {{0, 0, 20, 40}, {0, 0, 40, 20}, 90, true, {0, 0, 40, 20}},
        {{0, 0, 20, 40}, {0, 0, 40, 18}, 90, true, {0, -1, 40, 19}},
        {{0, 0, 20, 40}, {0, 0, 40, 17}, 90, false, {0, 0, 40, 17}},
        {{0, 0, 20, 40}, {0, 0, 40, 30}, 270, true, {0, 0, 40, 20}},  // much wider: narrowed
        {{0, 0, 20, 40}, {0, 0, 37, 20}, -90, false, {0, 0, 37, 20}}, // 3 short in height
        {{0, 0, 20, 40}, {0, 0, 17, 60}, 180, true, {0, 0, 17, 60}},  // half turns are not checked
    };
    for (const Case& c : cases) {
        Rect n = c.newR;
        EXPECT_EQ(bool(checkEqualRect(&c.oldR, &n, c.angle, 0)), c.ok) << c.newR.right << " " << c.angle;
        EXPECT_EQ(n.right - n.left, c.want.right - c.want.left) << c.newR.right << " " << c.angle;
        EXPECT_EQ(n.bottom - n.top, c.want.bottom - c.want.top) << c.newR.right << " " << c.angle;
        EXPECT_EQ(n.left, c.newR.left) << "widened from its own top-left";
    }
}

TEST_F(ObjRoll, BadMarkOffsetTurnsAboutTheOrigin) {
    OBJ** o = newObj();
    (**o).badMarkX = 10;
    (**o).badMarkY = 0;
    rollBadMarkOffset(o, 90);
    EXPECT_EQ((**o).badMarkX, 0);
    EXPECT_EQ((**o).badMarkY, 10);
    rollBadMarkOffset(o, 0);
    EXPECT_EQ((**o).badMarkY, 10);
}

TEST_F(ObjRoll, MaskRegionTurnsWithTheObject) {
    // An L-shaped mask over a 20 x 40 object: after a counter-clockwise quarter turn the mask
    // covers a 40 x 20 area with the missing corner moved accordingly.
    OBJ** o = newObj();
    (**o).rect = Rect{10, 10, 30, 50};
    (**o).kind = 1;
    RgnHandle m = NewRgn(), part = NewRgn();
    SetRectRgn(m, 10, 10, 50, 20);    // top band
    SetRectRgn(part, 10, 10, 20, 30); // left column
    UnionRgn(m, part, m);
    DisposeRgn(part);
    (**o).maskRgn = q7n::obj::toId(m);
    doRollObjOne(o, 90, 30.5, 20.5);
    RgnHandle turned = q7n::obj::maskRgn(o);
    ASSERT_NE(turned, nullptr);
    Rect b{};
    GetRegionBounds(turned, &b);
    EXPECT_EQ(b.right - b.left, 20);
    EXPECT_EQ(b.bottom - b.top, 40);
    const Rect r = (**o).rect;
    // The old top band (read left to right) is the new left column (read upwards); the old left
    // column is the new bottom band. The old bottom-right corner is now top-right: outside.
    Point in1{short(r.top + 2), short(r.left + 2)}, in2{short(r.bottom - 2), short(r.right - 2)},
        out{short(r.top + 2), short(r.right - 2)};
    EXPECT_TRUE(PtInRgn(in1, turned));
    EXPECT_TRUE(PtInRgn(in2, turned));
    EXPECT_FALSE(PtInRgn(out, turned));
    EXPECT_EQ(doRollRgn(nullptr, 90), nullptr);
    RgnHandle empty = NewRgn();
    EXPECT_EQ(doRollRgn(empty, 90), nullptr);
    DisposeRgn(empty);
}

// A picture turned a quarter into a new rectangle: one the size check fits it to is widened as
// before; one too narrow for that, which the turn used to refuse, has its pictures redrawn at the
// new rectangle turned back first, so that they turn exactly onto the new rectangle.
TEST_F(ObjRoll, QuarterTurnedPicturesLandOnTheNewRectangle) {
    struct Case {
        const char* name;
        Rect newR;
        short angle;
        Rect frame; // the turned pictures' frame
    };
    const Rect old{100, 50, 120, 90}; // 40 wide, 20 high; turned: 20 wide, 40 high
    const Case cases[] = {
        {"exactly the turned rectangle", {80, 60, 120, 80}, 90, {80, 60, 120, 80}},
        {"2 narrower is widened", {80, 60, 120, 78}, 90, {80, 60, 120, 80}},
        {"3 narrower is refitted", {80, 60, 120, 77}, 90, {80, 60, 120, 77}},
        {"3 narrower, clockwise", {80, 60, 120, 77}, -90, {80, 60, 120, 77}},
        {"5 lower, clockwise", {80, 60, 115, 80}, -90, {80, 60, 115, 80}},
        {"narrower and lower", {0, 0, 30, 12}, 270, {0, 0, 30, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** o = newObj();
        (**o).rect = old;
        orGivePictures(o, {0x5A5A0001u, 0x5A5A0002u});
        const std::optional<q7n::codec::ArgbImage> before[2] = {picturePixels(q7n::obj::picSlot(o, 0)),
                                                                picturePixels(q7n::obj::picSlot(o, 1))};
        ASSERT_TRUE(before[0] && before[1]);
        const std::size_t live = q7n::HandleTable::instance().liveCount();

        EXPECT_TRUE(doRollPicture(o, &old, &c.newR, c.angle));

        EXPECT_EQ(q7n::HandleTable::instance().liveCount(), live) << "one picture per slot";
        const int dw = c.frame.right - c.frame.left, dh = c.frame.bottom - c.frame.top;
        // The pictures were scaled to the frame turned back (dh wide, dw high), then turned.
        const int sw = dh, sh = dw, ow = 40, oh = 20;
        const bool ccw = c.angle == 90;
        for (int i = 0; i < 2; ++i) {
            PicHandle p = q7n::obj::picSlot(o, i);
            ASSERT_NE(p, nullptr);
            const Rect f = pictureFrame(p);
            EXPECT_TRUE(EqualRect(&f, &c.frame))
                << f.top << "," << f.left << "," << f.bottom << "," << f.right;
            EXPECT_EQ(pictureTag(p), 0x5A5A0001u + UInt32(i));
            auto got = picturePixels(p);
            ASSERT_TRUE(got);
            ASSERT_EQ(got->width, dw);
            ASSERT_EQ(got->height, dh);
            int wrong = 0;
            for (int r = 0; r < dh; ++r)
                for (int col = 0; col < dw; ++col) {
                    const int sx = ccw ? sw - 1 - r : r, sy = ccw ? col : sh - 1 - col;
                    wrong += pixelColour(*got, col, r) != pixelColour(*before[i], sx * ow / sw, sy * oh / sh);
                }
            EXPECT_EQ(wrong, 0) << "slot " << i;
        }
        EXPECT_EQ(presenter.messages.size(), 0u);
    }
}

TEST_F(ObjRoll, FourQuarterTurnsGiveBackTheRectangleAndThePicturePixels) {
    for (short a : {short(90), short(-90)}) {
        SCOPED_TRACE(a);
        OBJ** o = newObj();
        const Rect r{100, 50, 120, 90};
        (**o).rect = r;
        (**o).stampNo = 4;
        (**o).flags |= 0x40000; // the pictures are turned with the object
        orGivePictures(o, {0x01020304u});
        auto before = picturePixels(q7n::obj::picSlot(o, 0));
        ASSERT_TRUE(before);
        for (int i = 0; i < 4; ++i) {
            double cx = 0, cy = 0;
            orCentre((**o).rect, &cx, &cy);
            ASSERT_TRUE(doRollObj(o, a, cx, cy)) << i;
            const Rect f = pictureFrame(q7n::obj::picSlot(o, 0));
            EXPECT_TRUE(EqualRect(&f, &(**o).rect)) << "the picture follows the rectangle, turn " << i;
        }
        EXPECT_TRUE(EqualRect(&(**o).rect, &r));
        EXPECT_EQ((**o).rollFlag & 3, 0);
        PicHandle p = q7n::obj::picSlot(o, 0);
        EXPECT_EQ(pictureTag(p), 0x01020304u);
        auto after = picturePixels(p);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->pixels, before->pixels);
    }
}

std::vector<std::uint8_t> rollRgnBytes(RgnHandle r) {
    if (!r) return {};
    const auto* p = reinterpret_cast<const std::uint8_t*>(*reinterpret_cast<Handle>(r));
    return {p, p + GetHandleSize(reinterpret_cast<Handle>(r))};
}

RgnHandle rollRectRgn(short l, short t, short r, short b) {
    RgnHandle g = NewRgn();
    SetRectRgn(g, l, t, r, b);
    return g;
}

RgnHandle rollOutlineRgn(std::initializer_list<Point> corners) {
    std::vector<q7n::rgn::Edge> edges;
    const std::vector<Point> c(corners);
    for (std::size_t i = 0; i < c.size(); ++i) edges.push_back({c[i], c[(i + 1) % c.size()]});
    RgnHandle g = NewRgn();
    q7n::rgn::setFromOutline(g, edges);
    return g;
}

// A mask as drawn over a noisy picture: ragged spans, holes and stray pixels, seeded.
RgnHandle rollNoisyRgn(const Rect& r, unsigned seed) {
    std::vector<std::pair<short, std::vector<q7n::rgn::Span>>> rows;
    for (short v = r.top; v < r.bottom; ++v) {
        std::vector<q7n::rgn::Span> spans;
        short h = r.left;
        while (h < r.right) {
            seed = seed * 1103515245u + 12345u;
            const short gap = short((seed >> 16) % 5), run = short(1 + (seed >> 8) % 9);
            const short h0 = short(h + gap), h1 = std::min<short>(short(h0 + run), r.right);
            if (h0 < h1) spans.push_back({h0, h1});
            h = short(h1 + 1);
        }
        rows.emplace_back(v, std::move(spans));
    }
    RgnHandle g = NewRgn();
    q7n::rgn::setFromRows(g, rows);
    return g;
}

// Quarter and half turns are taken on the region's spans: they must give the very bytes the turn
// by painting gives, for every kind of mask, at every angle, also at odd and negative places.
TEST_F(ObjRoll, SpanTurnsGiveThePaintedRegionsByteForByte) {
    struct Case {
        const char* name;
        RgnHandle region;
    };
    RgnHandle ring = NewRgn(), hole = rollRectRgn(14, 14, 26, 23);
    {
        const Rect o{10, 10, 31, 40};
        RgnHandle oval = ovale2rgn_mm(&o);
        ASSERT_NE(oval, nullptr);
        DiffRgn(oval, hole, ring);
        DisposeRgn(oval);
    }
    const Rect ovalR{-7, -13, 20, 4}, tallOvalR{3, 5, 64, 18};
    RgnHandle bigRing = rollRectRgn(-40, 5, 1060, 1105);
    {
        const Rect inner{100, 30, 900, 1001};
        RgnHandle oval = ovale2rgn_mm(&inner);
        ASSERT_NE(oval, nullptr);
        DiffRgn(bigRing, oval, bigRing);
        DisposeRgn(oval);
    }
    const Case cases[] = {
        {"rectangle", rollRectRgn(10, 20, 50, 30)},
        {"odd rectangle at negative places", rollRectRgn(-17, -9, -4, 14)},
        {"one pixel", rollRectRgn(5, 7, 6, 8)},
        {"one row", rollRectRgn(3, 4, 40, 5)},
        {"one column", rollRectRgn(3, 4, 4, 41)},
        {"oval", ovale2rgn_mm(&ovalR)},
        {"tall oval", ovale2rgn_mm(&tallOvalR)},
        {"oval ring with a hole", ring},
        {"triangle", rollOutlineRgn({{0, 0}, {37, 5}, {21, 40}})},
        {"diamond at odd places", rollOutlineRgn({{-3, 10}, {8, 25}, {19, 10}, {8, -5}})},
        {"noisy mask", rollNoisyRgn(Rect{11, 23, 60, 90}, 7)},
        {"noisy odd mask", rollNoisyRgn(Rect{-30, -1, -2, 32}, 99)},
        {"mask larger than the kept scratch", bigRing},
        {"small mask after a large one", rollOutlineRgn({{2, 2}, {9, 4}, {5, 13}})},
    };
    DisposeRgn(hole);
    for (const Case& c : cases) {
        ASSERT_NE(c.region, nullptr) << c.name;
        ASSERT_FALSE(EmptyRgn(c.region)) << c.name;
        for (long a : {90L, 180L, 270L, -90L, -180L, 450L, 45L}) {
            RgnHandle spans = doRollRgn(c.region, a), painted = paintedRollRgn(c.region, a);
            ASSERT_NE(painted, nullptr) << c.name << " " << a;
            EXPECT_EQ(rollRgnBytes(spans), rollRgnBytes(painted)) << c.name << " turned by " << a;
            if (spans) DisposeRgn(spans);
            DisposeRgn(painted);
        }
        DisposeRgn(c.region);
    }
    // Nothing to turn stays nothing.
    RgnHandle empty = NewRgn();
    EXPECT_EQ(doRollRgn(empty, 180), nullptr);
    DisposeRgn(empty);
}

} // namespace
