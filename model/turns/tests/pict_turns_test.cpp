// Turning pictures and regions through worlds.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/pixels/pixels.h"
#include "model/turns/pict_turns.h"
#include "model/turns/tests/picture_probe.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

using q7n::turns_test::pictureColourAt;

// A w x h picture, black in its top-left quarter, tagged at offset 36.
PicHandle prPicture(short w, short h) {
    // Rect lists top, left, bottom, right, so height goes before width here. For 40 x 20 the black
    // quarter covers h 0 to 19 and v 0 to 9.
    GWorldPtr world = nullptr;
    const Rect r{0, 0, h, w};
    EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int v = 0; v < h; ++v)
        for (int x = 0; x < w; ++x)
            store32(pixelAddress(pm, x, v), (x < w / 2 && v < h / 2) ? 0xFF000000u : 0xFFFFFFFFu);
    PicHandle p = getWorldPicture(world, r);
    DisposeGWorld(world);
    // The tag goes into the finished picture's own bytes, not into the drawn pixels, so finding it
    // after a turn shows that those bytes were carried over to the new picture.
    if (p) std::memcpy(reinterpret_cast<char*>(*p) + 36, "TAG7", 4);
    return p;
}

TEST(PictTurns, TurnedPicturesKeepTheirTagAndTurnCounterClockwise) {
    PicHandle p = prPicture(40, 20);
    ASSERT_NE(p, nullptr);
    struct Case {
        short degrees;
        int w, h;
        int blackH, blackV; // a point inside the black quarter afterwards
    };
    // The points follow (2, 2) in the 40 x 20 picture. Counter-clockwise (h, v) goes to (v, 39 -
    // h), which is (2, 37). A half turn gives (39 - 2, 19 - 2), or (37, 17), and clockwise gives
    // (19 - 2, 2), or (17, 2).
    const Case cases[] = {{0, 40, 20, 2, 2},
                          {360, 40, 20, 2, 2},
                          {90, 20, 40, 2, 37},
                          {180, 40, 20, 37, 17},
                          {-90, 20, 40, 17, 2}};
    for (const Case& c : cases) {
        PicHandle t = RollPicture(p, c.degrees);
        ASSERT_NE(t, nullptr) << c.degrees;
        // Even at 0 and 360 degrees the result is a new handle. Each turn is therefore killed
        // inside the loop while p lives on for the next case.
        ASSERT_NE(t, p);
        Rect f{};
        QDGetPictureBounds(t, &f);
        EXPECT_EQ(f.right - f.left, c.w) << c.degrees;
        EXPECT_EQ(f.bottom - f.top, c.h) << c.degrees;
        EXPECT_EQ(0, std::memcmp(reinterpret_cast<char*>(*t) + 36, "TAG7", 4)) << c.degrees;
        EXPECT_EQ(pictureColourAt(t, c.blackH, c.blackV), 0u) << c.degrees;
        KillPicture(t);
    }
    for (UInt8 ccw : {UInt8(1), UInt8(0)}) {
        PicHandle t = turnPict90(p, ccw);
        ASSERT_NE(t, nullptr);
        // Counter-clockwise the black quarter lands bottom-left, clockwise top-right.
        EXPECT_EQ(pictureColourAt(t, ccw ? 2 : 17, ccw ? 37 : 2), 0u) << int(ccw);
        KillPicture(t);
    }
    EXPECT_EQ(RollPicture(nullptr, 90), nullptr);
    EXPECT_EQ(turnPict90(nullptr, 1), nullptr);
    KillPicture(p);
}

TEST(PictTurns, RegionTurnsAndEdgeCases) {
    RgnHandle empty = NewRgn();
    EXPECT_EQ(RollRgn(empty, 30.0f), nullptr);
    RgnHandle r = NewRgn();
    // SetRectRgn takes left, top, right, bottom, unlike Rect, so this region is 40 wide and 10
    // high. After a quarter turn it should be 10 wide and 40 high, give or take one for rounding.
    SetRectRgn(r, 10, 10, 50, 20);
    RgnHandle same = RollRgn(r, 0.0f);
    ASSERT_NE(same, nullptr);
    EXPECT_TRUE(EqualRgn(same, r));
    RgnHandle q = RollRgn(r, 90.0f);
    ASSERT_NE(q, nullptr);
    Rect b{};
    GetRegionBounds(q, &b);
    EXPECT_NEAR(b.right - b.left, 10, 1);
    EXPECT_NEAR(b.bottom - b.top, 40, 1);
    for (RgnHandle h : {empty, r, same, q}) DisposeRgn(h);
}

TEST(PictTurns, DrawingANullPictureAtAnAngleDrawsNothingAndGivesPlace) {
    const Rect fit{0, 0, 100, 100}, place{10, 20, 30, 60};
    // fit and place differ, so the comparison shows which of the two comes back when there is no
    // picture.
    const Rect got = DrawPictureInAngle(nullptr, fit, place, 30);
    EXPECT_TRUE(EqualRect(&got, &place));
}

} // namespace
