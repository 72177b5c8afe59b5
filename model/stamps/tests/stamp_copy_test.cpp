// Copies between objects and stamps under rotation flags and mirror marks.
#include <cstring>
#include <vector>

#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/tests/picture_patterns.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/qd_wrappers.h"

namespace {

using q7n::test::StampTest;
using namespace q7n::obj;

int width(const Rect& r) {
    return r.right - r.left;
}
int height(const Rect& r) {
    return r.bottom - r.top;
}

// The 800 x 600 gWorld is the image that copied outlines must fit into. Turning pictures needs
// port contexts as well, so both hook tables are scoped here and what SetUp registers does not
// outlast the test.
class StampCopy : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        Rect bounds{0, 0, 600, 800};
        ASSERT_EQ(MyNewGWorld(&world, 32, &bounds), noErr);
        gWorld = world;
        // Pictures are turned through a context over a world.
        q7n::qd::registerPortContexts();
    }
    void TearDown() override {
        gWorld = nullptr;
        MyDisposeGWorld(world);
        StampTest::TearDown();
    }
    // A w x h picture whose top-left quadrant alone is red, so that a turn shows.
    static PicHandle framedPic(short w, short h) {
        return q7n::test::patternPicture(
            w, h, [=](int x, int y) { return x < w / 2 && y < h / 2 ? 0xFF0000u : 0x0000FFu; });
    }
    // The counter-clockwise quarter turns (in degrees) by which a framedPic came out turned: where
    // its red quadrant lies. -1 when no quadrant alone is red.
    static int turnOf(PicHandle p) {
        const auto pixels = q7n::test::picturePixels(p);
        if (!pixels) return -1;
        const long w = pixels->width, h = pixels->height;
        int found = -1;
        for (bool l : {true, false})
            for (bool top : {true, false}) {
                // One sample from the middle of each quadrant is enough and keeps clear of the
                // borders, where a turn may shift the split by a pixel.
                if (q7n::test::pixelColour(*pixels, l ? w / 4 : w * 3 / 4, top ? h / 4 : h * 3 / 4) !=
                    0xFF0000u)
                    continue;
                if (found != -1) return -1;
                // A counter-clockwise quarter turn carries the top-left quadrant to the bottom
                // left, hence 90 there, 180 at the bottom right and 270 at the top right.
                found = l ? (top ? 0 : 90) : (top ? 270 : 180);
            }
        return found;
    }

    GWorldPtr world = nullptr;
    q7n::hooks::Hooks<q7n::model::StampHooks>::Scoped stampHookScope;
    q7n::hooks::Hooks<q7n::PortContextHooks>::Scoped contexts;
};

TEST(StampRollFlags, AnglesByQuarterTurnsIgnoringTheTransposedMark) {
    struct Case {
        short flag;
        short angle;
        short neg;
    };
    // The angle is the two low bits times 90, and the negative form is what is left to 360, with 0
    // staying 0. So 4 reads as 0, and -1 has both bits set and reads as 270 and 90.
    const Case cases[] = {{0, 0, 0},
                          {1, 90, 270},
                          {2, 180, 180},
                          {3, 270, 90},
                          {4, 0, 0},
                          {short(0x8001), 90, 270},
                          {short(0x8003), 270, 90},
                          {-1, 270, 90}};
    for (const Case& c : cases) {
        EXPECT_EQ(rollFlag2Angle(c.flag), c.angle) << c.flag;
        EXPECT_EQ(rollFlag2AngleNeg(c.flag), c.neg) << c.flag;
    }
}

TEST(StampRollFlags, FrameMarkSitsOnTheMiddleOfTheEdgeTheTopFaces) {
    struct Case {
        short flag;
        Rect r;
        short half;
        Rect mark;
        short angle;
    };
    // The mark is a square reaching half to either side of an edge's middle. For {10, 20, 30, 60}
    // the middles are 20 down and 40 across; flag 1 takes the right edge at 60, so with half 3 the
    // square runs from 17 to 23 down and from 57 to 63 across.
    const Case cases[] = {
        {1, {10, 20, 30, 60}, 3, {17, 57, 23, 63}, 90},     {0, {10, 20, 30, 60}, 3, {7, 37, 13, 43}, 0},
        {2, {10, 20, 30, 60}, 3, {27, 37, 33, 43}, 180},    {3, {10, 20, 30, 60}, 3, {17, 17, 23, 23}, 270},
        {short(0x8001), {0, 0, 5, 5}, 1, {1, 4, 3, 6}, 90}, // middles truncate: (0 + 5) / 2 = 2
    };
    for (const Case& c : cases) {
        Rect r = c.r;
        EXPECT_EQ(rollFlagFrameMark(c.flag, &r, c.half), c.angle);
        EXPECT_EQ(r.top, c.mark.top) << c.flag;
        EXPECT_EQ(r.left, c.mark.left) << c.flag;
        EXPECT_EQ(r.bottom, c.mark.bottom) << c.flag;
        EXPECT_EQ(r.right, c.mark.right) << c.flag;
    }
}

TEST(StampRollFlags, FlagMergeTakesEachBitFromExactlyOneSide) {
    struct Case {
        UInt32 target;
        UInt32 source;
        UInt32 merged;
    };
    // The first two rows read out the mask: 0x3AEE017F are the bits kept from the target and
    // 0xC511FE80 those taken from the source. They share no bit and together make 0xFFFFFFFF, so a
    // change to one must be matched in the other.
    const Case cases[] = {
        {0xFFFFFFFF, 0x00000000, 0x3AEE017F},
        {0x00000000, 0xFFFFFFFF, 0xC511FE80},
        {kObjFlagNG | kObjFlagSelected, 0, kObjFlagNG | kObjFlagSelected}, // run state stays the object's
        {0, kObjFlagStampPicLocked, 0},      // the picture lock is the stamp's own
        {0, kObjFlagZoomed, kObjFlagZoomed}, // the zoom scale follows the source
    };
    for (const Case& c : cases)
        EXPECT_EQ(mergeFilterFlags(c.target, c.source), c.merged) << std::hex << c.source;
}

TEST_F(StampCopy, FilterCopyKeepsTheTargetsFlagsWhenSourceAndTargetAreOne) {
    OBJ** o = placed(kSideA, 1);
    (**o).flags = 0xFFFFFFFF;
    (**o).flags204 = 0xFFFF;
    (**o).kind = kKindANGLE;
    (**o).params336[0] = 77;
    copyFilterToShape(o, o);
    EXPECT_EQ(UInt32((**o).flags), 0xFFFFFFFFu);
    // 0xFFFF less 0xFFE3 is 0x1C: these bits are cleared even when an object is copied onto
    // itself.
    EXPECT_EQ((**o).flags204, 0xFFE3) << "mirror marks never travel";
    EXPECT_EQ((**o).params336[0], 77);
    OBJ** t = placed(kSideA, 1);
    (**t).params336[0] = 5;
    (**o).kind = kKindRECT;
    // The source still holds 77 but is no longer of the angle kind, so the target's old 5 is
    // cleared instead of being replaced by 77.
    copyFilterToShape(o, t);
    EXPECT_EQ((**t).params336[0], 0) << "+336 is the angle check's alone";
}

// Object -> stamp -> object under every rotation flag: the stamp holds the outline upright and
// the object made from it lies as the first did.
TEST_F(StampCopy, RoundTripUnderEachRotationFlag) {
    struct Case {
        SInt16 flag;
        int expectedPictureTurn;
    };
    const Case cases[] = {{0, 0}, {1, 90}, {2, 180}, {3, 270}, {SInt16(0x8001), 90}, {SInt16(0x8002), 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        {
            // The stamp and objects of the previous case must go first, since each pass makes
            // stamp 1 anew. Each side is emptied under its own scope because clearObjHiSpeed takes
            // no side and works on the current one.
            SideScope s(kSideStamp);
            clearObjHiSpeed();
        }
        {
            SideScope s(kSideA);
            clearObjHiSpeed();
        }
        OBJ** stampRec = stamp(1, "RT/part");
        OBJ** src = placed(kSideA, 1);
        (**src).rollFlag = c.flag;
        (**src).rect = Rect{100, 200, 160, 230}; // 30 wide, 60 high
        (**src).filterParam62 = 123456;
        (**src).searchMargins = 0x0305;
        (**src).flags204 = kObjFlags204NoUndo;
        {
            SideScope s(kSideA);
            ASSERT_TRUE(addPic(src, framedPic(30, 30)));
        }
        (**src).changeBits = kObjChangeOutline | kObjChangeFilter;
        // Object to stamp: an odd flag exchanges the sides, so 30 x 60 becomes 60 x 30, and the
        // two bytes of searchMargins change places with them. The 0x8000 mark has no part in this:
        // 0x8001 gives the same as 1.
        copyObjToShape(src, stampRec);

        const bool odd = c.flag & 1;
        EXPECT_EQ(width((**stampRec).rect), odd ? 60 : 30);
        EXPECT_EQ(height((**stampRec).rect), odd ? 30 : 60);
        EXPECT_EQ(SInt32((**stampRec).filterParam62), 123456);
        EXPECT_EQ((**stampRec).searchMargins, odd ? 0x0503 : 0x0305) << "margins kept upright";
        ASSERT_EQ((**stampRec).picNum, 1);
        EXPECT_EQ(turnOf(picSlot(stampRec, 0)), c.expectedPictureTurn);

        OBJ** dst = placed(kSideA, 1);
        (**dst).rollFlag = c.flag;
        (**dst).rect = Rect{300, 400, 340, 440};
        // Stamp to object: the outline is turned back to 30 x 60 and laid around the old middle
        // (420, 320), which gives left 405, right 435, top 290 and bottom 350. The sums 840 and
        // 640 are twice that middle and avoid a division.
        EXPECT_TRUE(doStampToObj(stampRec, dst, 0, 1, 0));
        EXPECT_EQ(width((**dst).rect), 30);
        EXPECT_EQ(height((**dst).rect), 60);
        EXPECT_EQ((**dst).rect.left + (**dst).rect.right, 840) << "centred where the object was";
        EXPECT_EQ((**dst).rect.top + (**dst).rect.bottom, 640);
        EXPECT_EQ(SInt32((**dst).filterParam62), 123456);
        EXPECT_EQ((**dst).searchMargins, 0x0305);
        EXPECT_EQ((**dst).rollFlag, c.flag) << "the rotation flag is the object's own";
    }
}

TEST_F(StampCopy, QuarterTurnedObjectGivesItsStampTheOutlineTurnedBackAndPicturesTurnedBy90) {
    OBJ** stampRec = stamp(1, "Q/part");
    OBJ** o = placed(kSideA, 1);
    (**o).rollFlag = 1;
    (**o).rect = Rect{100, 100, 120, 160}; // 60 x 20
    {
        SideScope s(kSideA);
        ASSERT_TRUE(addPic(o, framedPic(60, 20)));
    }
    (**o).changeBits = kObjChangeOutline;
    copyObjToShape(o, stampRec);
    Rect expected = (**o).rect;
    // The expected corner comes from turnRect itself, so the copy must round the way turnRect
    // does; the sizes are checked as plain numbers as well.
    turnRect(&expected, -270);
    EXPECT_EQ((**stampRec).rect.top, expected.top);
    EXPECT_EQ((**stampRec).rect.left, expected.left);
    EXPECT_EQ(width((**stampRec).rect), 20);
    EXPECT_EQ(height((**stampRec).rect), 60);
    ASSERT_EQ((**stampRec).picNum, 1);
    const Rect frame = q7n::test::pictureFrame(picSlot(stampRec, 0));
    EXPECT_EQ(width(frame), 20);
    EXPECT_EQ(height(frame), 60);
    EXPECT_EQ(turnOf(picSlot(stampRec, 0)), 90);
    EXPECT_EQ((**stampRec).kind, (**o).kind);
}

TEST_F(StampCopy, NoChangeBitsChangeNothing) {
    OBJ** stampRec = stamp(1, "N/part", kKindCHIP);
    (**stampRec).rect = Rect{1, 2, 3, 4};
    OBJ** o = placed(kSideA, 1, kKindSOLD);
    (**o).rect = Rect{10, 10, 50, 90};
    (**o).changeBits = 0;
    copyObjToShape(o, stampRec);
    EXPECT_EQ((**stampRec).kind, kKindCHIP);
    EXPECT_EQ((**stampRec).rect.bottom, 3);
}

TEST_F(StampCopy, SameSizeAndOrientationKeepsTopAndLeftExactly) {
    OBJ** stampRec = stamp(1, "S/part");
    (**stampRec).rect = Rect{0, 0, 21, 33};
    OBJ** o = placed(kSideA, 1);
    (**o).rect = Rect{101, 203, 122, 236};
    // Height 21 and width 33 are odd, so a middle in whole numbers loses a half: (101 + 122) / 2 =
    // 111. The edges must still come back as they were, or repeated copies could make the object
    // creep.
    ASSERT_TRUE(doStampToObj(stampRec, o, 0, 1, 0));
    EXPECT_EQ((**o).rect.top, 101);
    EXPECT_EQ((**o).rect.left, 203);
    EXPECT_EQ((**o).rect.bottom, 122);
    EXPECT_EQ((**o).rect.right, 236);
}

// Every way out of a copy mirrors the object again: the early return of an outline that would
// leave the image included.
TEST_F(StampCopy, MirrorMarkIsRestoredOnEveryReturn) {
    struct Case {
        UInt16 marks;
        Rect objRect;
        bool fits;
    };
    // With rollFlag 1 the 20 x 40 stamp gives an outline 40 wide and 20 high around the object's
    // middle. In the first row the middle lies at 592 and the bottom would be 602, beyond 600; in
    // the second the middle is at 790 across and the right edge would be 810, beyond 800.
    const Case cases[] = {
        {kObjFlags204MirrorH, {585, 380, 600, 420}, false}, // a 40 x 20 outline near the bottom edge
        {kObjFlags204MirrorV, {580, 780, 600, 800}, false}, // near the corner
        {kObjFlags204MirrorH, {200, 200, 220, 240}, true},
        {kObjFlags204MirrorV, {200, 200, 220, 240}, true},
        {0, {590, 380, 600, 420}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marks * 100 + c.fits);
        {
            SideScope s(kSideStamp);
            clearObjHiSpeed();
        }
        OBJ** stampRec = stamp(1, "M/part");
        (**stampRec).rect = Rect{0, 0, 40, 20};
        OBJ** o = placed(kSideA, 1);
        (**o).rect = c.objRect;
        (**o).flags204 = UInt16(c.marks | kObjFlags204NoUndo);
        (**o).rollFlag = 1;
        const Boolean done = doStampToObj(stampRec, o, 0, 1, 0);
        EXPECT_EQ(bool(done), c.fits);
        EXPECT_EQ((**o).flags204 & (kObjFlags204MirrorH | kObjFlags204MirrorV), c.marks) << "mirror marks";
        EXPECT_EQ((**o).flags204 & kObjFlags204NoUndo, kObjFlags204NoUndo);
        // A mirroring that is not undone exactly could leave a flag of 3, a half turn away from 1.
        EXPECT_EQ((**o).rollFlag, 1) << "no half turn crept in";
        EXPECT_EQ(bool((**o).flags & kObjFlagNG), !c.fits);
        if (!c.fits) {
            EXPECT_EQ((**o).rect.top, c.objRect.top);
            EXPECT_EQ((**o).rect.bottom, c.objRect.bottom);
            EXPECT_EQ((**o).rect.left, c.objRect.left);
        }
    }
}

TEST_F(StampCopy, ObjectStaysMirroredWhenTheStampRefusesAPicture) {
    OBJ** stampRec = stamp(1, "M/pics");
    OBJ** o = placed(kSideA, 1);
    (**o).rect = Rect{10, 10, 40, 40};
    (**o).flags204 = kObjFlags204MirrorV;
    (**o).rollFlag = 1;
    {
        SideScope s(kSideA);
        ASSERT_TRUE(addPic(o, framedPic(30, 30)));
        ASSERT_TRUE(addPic(o, framedPic(30, 30)));
    }
    // Without contexts over worlds (the drawing layer not started) no picture can be turned for
    // the stamp: the copy ends at the pictures.
    q7n::hooks::Hooks<q7n::PortContextHooks>::set(q7n::PortContextHooks{});
    (**o).changeBits = kObjChangePictures | kObjChangeFilter;
    (**o).filterParam62 = 42;
    // The copy mirrors o for the time of its work, so it must mirror it back even when it ends at
    // the pictures; a missing step would show in the marks or in rollFlag.
    copyObjToShape(o, stampRec);
    EXPECT_EQ((**o).flags204 & (kObjFlags204MirrorH | kObjFlags204MirrorV), kObjFlags204MirrorV);
    EXPECT_EQ((**o).rollFlag, 1);
    EXPECT_EQ(SInt32((**stampRec).filterParam62), 42) << "what was copied before the pictures stays";
    EXPECT_EQ((**stampRec).picNum, 0);
    EXPECT_EQ((**o).picNum, 2) << "the object keeps its own pictures";
}

TEST_F(StampCopy, KindAttachmentsAreReplacedByCopiesOfTheStamps) {
    auto attach = [](OBJ** o, SInt32 type, UInt8 fill) {
        Handle h = NewHandleClear(64);
        // The fill starts behind the header, which stays zero but for the type set below, so the
        // byte compared later belongs to the payload.
        std::memset(*h + kUniHeaderSize, fill, 64 - kUniHeaderSize);
        auto** u = reinterpret_cast<UniObj**>(h);
        (**u).type = type;
        addUniversalHandleTypes(o, u);
    };
    OBJ** stampRec = stamp(1, "K/th", 31);
    (**stampRec).rect = Rect{0, 0, 10, 10};
    attach(stampRec, kThroughHoleTypeUniversal, 0xAB);
    OBJ** o = placed(kSideA, 1, 31);
    (**o).rect = Rect{50, 50, 60, 60};
    attach(o, kThroughHoleTypeUniversal, 0x11);
    attach(o, kScratchRefTypeUniversal, 0x22);
    ASSERT_TRUE(doStampToObj(stampRec, o, 0, 0, 0));
    UniObj** got = getUniversalHandle(o, kThroughHoleTypeUniversal);
    UniObj** own = getUniversalHandle(stampRec, kThroughHoleTypeUniversal);
    ASSERT_NE(got, nullptr);
    // A shared handle would let an edit of one record reach the other, so the copy must be a
    // separate one.
    ASSERT_NE(got, own);
    EXPECT_EQ(q7n::uni::bytes(got)[40], 0xAB);
    EXPECT_EQ(q7n::uni::bytes(own)[40], 0xAB) << "the stamp keeps its own";
    EXPECT_NE(getUniversalHandle(o, kScratchRefTypeUniversal), nullptr) << "only the kind's own type follows";
}

TEST_F(StampCopy, PictureListCopyOwnsItsDataBlock) {
    using namespace q7n::uni;
    OBJ** src = placed(kSideA, 1, kKindV45C);
    OBJ** dst = placed(kSideA, 1, kKindV45C);
    Handle h = NewHandleClear(long(kDataRecordSize));
    auto** u = reinterpret_cast<UniObj**>(h);
    (**u).type = kPicListTypeUniversal;
    (**u).version = 2;
    Handle data = NewHandleClear(16);
    (*data)[3] = 9;
    put32(u, kDataLength, 16);
    // The record holds its blocks as ids of handles, so copying its bytes alone would leave both
    // objects naming one block.
    put32(u, kDataBlock, q7n::HandleToId(data));
    put32(u, kDataSecond, q7n::HandleToId(NewHandleClear(4)));
    addUniversalHandleTypes(src, u);

    HS_CopyPicListTypeUniversal(src, dst);
    UniObj** c = getUniversalHandle(dst, kPicListTypeUniversal);
    ASSERT_NE(c, nullptr);
    Handle copied = handleAt(c, kDataBlock);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, data);
    EXPECT_EQ((*copied)[3], 9);
    // The second block is not duplicated; its field is zeroed, since the source's id copied along
    // would give one handle two owners.
    EXPECT_EQ(get32(c, kDataSecond), 0u);
}

TEST_F(StampCopy, InvertRollFlagSetsTheSizeByTheTransposedMark) {
    struct Case {
        SInt16 stampFlag;
        unsigned char mode;
        SInt16 flagAfter;
        short bottom;
        short right;
    };
    // The object is 30 wide and 10 high; the rectangle starts at (0, 0).
    const Case cases[] = {
        {0, 1, SInt16(0x8000), 30, 10},
        {SInt16(0x8000), 1, 0, 10, 30},
        {0, 0, 0, 10, 30},
        {SInt16(0x8000), 0, SInt16(0x8000), 30, 10},
        {0, 2, 0, 99, 99},
    };
    // Mode 1 flips the 0x8000 mark and then sets the size, mode 0 sets the size by the mark as it
    // stands, and mode 2 touches neither. With the mark the 30 x 10 object gives 30 high and 10
    // wide; the 99s show a rectangle left alone.
    for (const Case& c : cases) {
        OBJ** o = placed(kSideA, 1);
        (**o).rect = Rect{5, 5, 15, 35};
        OBJ** s = placed(kSideScratch, 1);
        (**s).rollFlag = c.stampFlag;
        Rect r{0, 0, 99, 99};
        invertRollFlag(o, s, &r, c.mode);
        EXPECT_EQ((**s).rollFlag, c.flagAfter);
        EXPECT_EQ(r.bottom, c.bottom);
        EXPECT_EQ(r.right, c.right);
    }
}

} // namespace
