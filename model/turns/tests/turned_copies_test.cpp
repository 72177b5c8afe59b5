// Flipped regions and pictures, and the turned copies of a stamp's mask, polygon and pictures.
#include <cstring>

#include "imaging/pixels/pixels.h"
#include "model/objects/tests/store_fixture.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/obj_turns.h"
#include "model/turns/tests/picture_probe.h"
#include "model/turns/turn_geometry.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

using q7n::turns_test::pictureColourAt;

// Checks that copies of a stamp's mask, polygon and pictures come out turned to suit their target,
// and that flipped regions and rolled pictures show the right content. The fixture paints a
// picture with one black quarter, so a single pixel probe tells which way it was turned, and marks
// its header bytes so that their survival can be tested. Each test builds a stamp or object, runs
// one turning call and reads the result back through the object's stored ids and picture slots.
class TurnedCopies : public q7n::test::StoreTest {
protected:
    // A picture of w x h: white with a black top-left quarter, tagged, with the header flag set
    // where the picture has the extended header.
    static PicHandle tcPicture(short w, short h) {
        GWorldPtr world = nullptr;
        const Rect r{0, 0, h, w};
        EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(world);
        for (int v = 0; v < h; ++v)
            for (int x = 0; x < w; ++x)
                store32(pixelAddress(pm, x, v), (x < w / 2 && v < h / 2) ? 0xFF000000u : 0xFFFFFFFFu);
        PicHandle p = getWorldPicture(world, r);
        DisposeGWorld(world);
        EXPECT_NE(p, nullptr);
        // The marks occupy bytes 36 to 39, so a picture shorter than 40 bytes is left unmarked.
        if (p && GetHandleSize(reinterpret_cast<Handle>(p)) >= 40) {
            std::memcpy(reinterpret_cast<char*>(*p) + 36, "TAG1", 4);
            // Byte 39 is also the tag's last character, '1' (0x31), whose lowest bit is already
            // set, so the tag still compares equal afterwards.
            reinterpret_cast<unsigned char*>(*p)[39] |= 1;
        }
        return p;
    }
    static void tcGivePicture(OBJ** o, PicHandle p) {
        // The record must grow before the slot is written, since slot 0 lies in the space added
        // for one picture.
        SetHandleSize(reinterpret_cast<Handle>(o), objSizeForPictures(1));
        q7n::obj::setPicSlot(o, 0, p);
        (**o).picNum = 1;
    }
};

TEST_F(TurnedCopies, FlippedRegionMirrorsItsShape) {
    RgnHandle l = NewRgn(), part = NewRgn();
    SetRectRgn(l, 10, 10, 50, 20);
    SetRectRgn(part, 10, 10, 20, 30);
    UnionRgn(l, part, l);
    DisposeRgn(part);
    // Both flips start from the same L shape, a band over v 10 to 20 and a column over h 10 to 20,
    // and each result is disposed of separately from l.
    RgnHandle h = doMirrorRgn(l, 0), v = doMirrorRgn_(l, 1);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(PtInRgn(Point{25, 45}, h)) << "left column moved right";
    EXPECT_FALSE(PtInRgn(Point{25, 12}, h));
    EXPECT_TRUE(PtInRgn(Point{25, 12}, v)) << "top band moved down";
    // This point lay in the original top band, so finding it outside shows that the band really
    // moved to v 20 to 30.
    EXPECT_FALSE(PtInRgn(Point{12, 45}, v));
    DisposeRgn(h);
    DisposeRgn(v);
    DisposeRgn(l);
}

TEST_F(TurnedCopies, MaskCopiedUnturnedOntoAnAgreeingTargetAndTurnedOtherwise) {
    struct Case {
        short angle;
        Rect target;
        int w, h; // mask size
    };
    // The stamp is 40 x 20 (landscape) with a full mask.
    const Case cases[] = {
        {90, {100, 100, 120, 140}, 40, 20}, // landscape target agrees: unturned
        {90, {100, 100, 140, 120}, 20, 40}, // portrait target: turned
        {0, {100, 100, 140, 120}, 20, 40},  // 0 onto a disagreeing target: turned back
        {0, {100, 100, 120, 140}, 40, 20},   {270, {100, 100, 120, 140}, 40, 20},
        {180, {100, 100, 120, 140}, 40, 20},
    };
    // The target's orientation decides, not the angle alone: 90 onto a 40 x 20 target keeps the
    // mask 40 x 20, while 0 onto a 20 x 40 target still turns it.
    for (const Case& c : cases) {
        OBJ** stamp = newObj();
        (**stamp).rect = Rect{0, 0, 20, 40};
        RgnHandle m = NewRgn();
        SetRectRgn(m, 0, 0, 40, 20);
        (**stamp).maskRgn = q7n::obj::toId(m);
        OBJ** target = newObj();
        (**target).rect = c.target;
        (**target).kind = 1;
        turnCopyMask(stamp, target, c.angle, 0);
        RgnHandle got = q7n::obj::maskRgn(target);
        ASSERT_NE(got, nullptr) << c.angle;
        Rect b{};
        GetRegionBounds(got, &b);
        EXPECT_EQ(b.right - b.left, c.w) << c.angle << " " << c.target.right;
        EXPECT_EQ(b.bottom - b.top, c.h) << c.angle << " " << c.target.right;
    }
}

TEST_F(TurnedCopies, PolygonCopiedTurnedToTheTarget) {
    OBJ** stamp = newObj();
    (**stamp).rect = Rect{0, 0, 20, 40};
    Handle h = NewHandleClear(30);
    auto* p = reinterpret_cast<PolyHandle>(h);
    const Rect r = (**stamp).rect;
    // The handle already has the 30 bytes of a rectangle polygon, so no resize happens here.
    rectPoly(p, &r);
    (**stamp).poly = q7n::obj::toId(p);
    OBJ** target = newObj();
    (**target).rect = Rect{100, 100, 140, 120}; // portrait
    turnCopyPoly(stamp, target, 90, 1);
    PolyHandle got = q7n::obj::poly(target);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, p) << "a copy";
    const Rect box = (**got).polyBBox;
    // Upright like the target (the map onto the target's rectangle may lose the extra pixel).
    EXPECT_NEAR(box.right - box.left, 20, 1);
    EXPECT_NEAR(box.bottom - box.top, 40, 1);
}

TEST_F(TurnedCopies, HalfTurnedPictureCopyOnASquareTargetFlipsBothWaysAndKeepsItsMarks) {
    OBJ** stamp = newObj();
    (**stamp).rect = Rect{0, 0, 16, 16};
    tcGivePicture(stamp, tcPicture(16, 16));
    OBJ** target = newObj();
    (**target).rect = Rect{50, 50, 66, 66};
    // The last argument is 2 for a half turn, not an angle in degrees. The target is square, so
    // its shape gives no hint of the direction.
    ASSERT_TRUE(turnCopyPict(stamp, target, 2));
    ASSERT_EQ((**target).picNum, 1);
    PicHandle got = q7n::obj::picSlot(target, 0);
    ASSERT_NE(got, nullptr);
    ASSERT_NE(got, q7n::obj::picSlot(stamp, 0));
    // The black quarter moved from top-left to bottom-right.
    EXPECT_EQ(pictureColourAt(got, 1, 1), 0xFFFFFFu);
    // The black quarter now covers 8 to 15 both ways, so (14, 14) lies well inside it and away
    // from the edges.
    EXPECT_EQ(pictureColourAt(got, 14, 14), 0u);
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<char*>(*got) + 36, "TAG1", 4));
}

TEST_F(TurnedCopies, QuarterTurnedPicturesKeepTagAndHeaderFlag) {
    OBJ** o = newObj();
    (**o).rect = Rect{10, 10, 30, 50}; // 40 x 20
    tcGivePicture(o, tcPicture(40, 20));
    PicHandle before = q7n::obj::picSlot(o, 0);

    // The flag is read before the roll, because the object's slot is read again afterwards and may
    // hold another handle.
    const bool flagged = (reinterpret_cast<unsigned char*>(*before)[39] & 1) != 0;
    (**o).flags |= 0x40000;
    // The 90 here turns counter-clockwise, opposite to a positive angle in turn_geometry. The
    // point given is half a pixel away from the rectangle's centre at h 30, v 20.
    ASSERT_TRUE(doRollObj(o, 90, 30.5, 20.5));
    PicHandle after = q7n::obj::picSlot(o, 0);
    ASSERT_NE(after, nullptr);
    Rect f{};
    QDGetPictureBounds(after, &f);
    EXPECT_EQ(f.right - f.left, 20);
    EXPECT_EQ(f.bottom - f.top, 40);
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<char*>(*after) + 36, "TAG1", 4));
    EXPECT_EQ((reinterpret_cast<unsigned char*>(*after)[39] & 1) != 0, flagged);
    // Counter-clockwise: the black top-left quarter is now bottom-left.
    EXPECT_EQ(pictureColourAt(after, 2, 38), 0u);
    EXPECT_EQ(pictureColourAt(after, 2, 2), 0xFFFFFFu);
}

} // namespace
