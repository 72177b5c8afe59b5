// A stamp applied to a turned object gives it the stamp's mask, polygon and pictures turned to
// the object's rotation flag.
#include <cstring>

#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "model/turns/turn_geometry.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/regions.h"

using q7n::test::StampTest;
using namespace q7n::obj;

namespace {

class StampTurnedParts : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        Rect bounds{0, 0, 600, 800};
        ASSERT_EQ(MyNewGWorld(&world, 32, &bounds), noErr);
        gWorld = world;
    }
    void TearDown() override {
        gWorld = nullptr;
        MyDisposeGWorld(world);
        StampTest::TearDown();
    }
    GWorldPtr world = nullptr;
};

// A w x h picture, black on its left half, white on its right.
PicHandle stpPicture(short w, short h) {
    GWorldPtr pw = nullptr;
    const Rect r{0, 0, h, w};
    EXPECT_EQ(NewGWorld(&pw, 32, &r, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(pw);
    for (int v = 0; v < h; ++v)
        for (int x = 0; x < w; ++x) store32(pixelAddress(pm, x, v), x < w / 2 ? 0xFF000000u : 0xFFFFFFFFu);
    PicHandle p = getWorldPicture(pw, r);
    DisposeGWorld(pw);
    return p;
}

TEST_F(StampTurnedParts, QuarterTurnedObjectGetsTheStampsPartsTurned) {
    for (bool withMask : {true, false}) {
        SCOPED_TRACE(withMask);
        {
            SideScope side(kSideStamp);
            clearObjHiSpeed();
        }
        // A 40 x 20 stamp with a mask covering its left half (or none) and a rectangle polygon.
        OBJ** s = stamp(1, "T/part");
        (**s).rect = Rect{0, 0, 20, 40};
        (**s).kind = kKindRGN;
        RgnHandle m = nullptr;
        if (withMask) {
            m = NewRgn();
            SetRectRgn(m, 0, 0, 20, 20);
            (**s).maskRgn = toId(m);
        }
        Handle ph = NewHandleClear(30);
        const Rect sr = (**s).rect;
        rectPoly(reinterpret_cast<PolyHandle>(ph), &sr);
        (**s).poly = toId(reinterpret_cast<PolyHandle>(ph));
        SetHandleSize(asHandle(s), objSizeForPictures(1));
        setPicSlot(s, 0, stpPicture(40, 20));
        (**s).picNum = 1;

        OBJ** o = placed(kSideA, 1);
        (**o).rollFlag = 1;
        (**o).rect = Rect{200, 300, 240, 320}; // already standing: 20 x 40
        ASSERT_TRUE(doStampToObj(s, o, 0, 1, 0));
        const Rect r = (**o).rect;
        EXPECT_EQ(r.right - r.left, 20);
        EXPECT_EQ(r.bottom - r.top, 40);

        PolyHandle p = poly(o);
        ASSERT_NE(p, nullptr);
        const Rect box = (**p).polyBBox;
        if (withMask) {
            RgnHandle got = maskRgn(o);
            ASSERT_NE(got, nullptr);
            ASSERT_NE(got, m);
            Rect b{};
            GetRegionBounds(got, &b);
            // Flag 1 is one clockwise quarter: the left half comes to the top.
            EXPECT_EQ(b.right - b.left, 20);
            EXPECT_EQ(b.bottom - b.top, 20);
            EXPECT_EQ(b.top, r.top);
            // Where the stamp has a mask, its polygon is placed where the mask lands.
            EXPECT_NEAR(box.right - box.left, 20, 1);
        } else {
            EXPECT_NEAR(box.right - box.left, 20, 1) << "the polygon stands upright";
            EXPECT_NEAR(box.bottom - box.top, 40, 1);
        }

        ASSERT_TRUE(copyStampPic(o));
        ASSERT_EQ((**o).picNum, 1);
        PicHandle pic = picSlot(o, 0);
        ASSERT_NE(pic, nullptr);
        Rect f{};
        QDGetPictureBounds(pic, &f);
        EXPECT_EQ(f.right - f.left, 20);
        EXPECT_EQ(f.bottom - f.top, 40);
    }
}

} // namespace
