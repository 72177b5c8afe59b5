// Picture slots of object records.
#include "model/objects/tests/picture_patterns.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/qd_wrappers.h"

namespace {

using q7n::HandleTable;
using q7n::HandleToId;
using q7n::test::StoreTest;
using namespace q7n::obj;

using ObjPictures = StoreTest;

// Snapshots the slot handles in order, so a test can compare the arrangement before and after a
// call. They are compared by identity and still belong to the record.
std::vector<Handle> slots(OBJ** o) {
    std::vector<Handle> v;
    for (int i = 0; i < (**o).picNum; ++i) v.push_back(reinterpret_cast<Handle>(picSlot(o, i)));
    return v;
}

TEST_F(ObjPictures, TheTwentyFifthPictureIsRefusedAndFreed) {
    OBJ** o = newObj();
    // The base record already holds one slot, so 23 pictures take 1238 + 23 * 4 = 1330 bytes. The
    // 24th has to grow the handle by one 4-byte slot, to 1334.
    for (int i = 0; i < 23; ++i) ASSERT_TRUE(addPic(o, makePic()));
    long before = GetHandleSize(asHandle(o));
    ASSERT_TRUE(addPic(o, makePic()));
    EXPECT_EQ(GetHandleSize(asHandle(o)), before + 4);
    EXPECT_EQ((**o).picNum, 24);
    EXPECT_TRUE(checkObjHandleSize(o));

    // Counted before makePic runs: the new picture raises the count by one, and it returns to this
    // value only if addPic disposes of the picture.
    std::size_t live = HandleTable::instance().liveCount();
    EXPECT_FALSE(addPic(o, makePic()));
    EXPECT_EQ(HandleTable::instance().liveCount(), live) << "the refused picture is freed";
    // Stops the test here on failure, because the next lines index messages[0].
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_NE(presenter.messages[0].find("24"), std::string::npos) << presenter.messages[0];
    EXPECT_EQ(presenter.messages[0].find("25"), std::string::npos) << "the limit is 24 in every build";
    EXPECT_EQ((**o).picNum, 24);
}

TEST_F(ObjPictures, AddPicRefusalsLeaveTheRecordAndFreeThePicture) {
    OBJ** o = newObj();
    EXPECT_FALSE(addPic(o, nullptr));
    // An empty record has room for one slot, so this add needs no larger record. What refuses the
    // picture is the free memory, only 20 bytes above the reserve.
    setFreeMemory(kMemoryReserve + 20);
    std::size_t live = HandleTable::instance().liveCount();
    EXPECT_FALSE(addPic(o, makePic(40)));
    EXPECT_EQ(HandleTable::instance().liveCount(), live);
    EXPECT_EQ((**o).picNum, 0);
    EXPECT_EQ(GetHandleSize(asHandle(o)), kObjBaseSize);
}

TEST_F(ObjPictures, CuttingTheOnlyPictureLeavesABaseRecord) {
    OBJ** o = newObj();
    ASSERT_TRUE(addPic(o, makePic()));
    cutPicHandle(o, 0);
    // Slot 0 is part of the base record, so the size stays at 1242 even with no pictures. Its id
    // has to be zeroed instead, or the slot would still name the picture that was cut.
    EXPECT_EQ(GetHandleSize(asHandle(o)), kObjBaseSize);
    EXPECT_EQ((**o).picNum, 0);
    EXPECT_EQ(picSlotId(o, 0), 0u);
}

TEST_F(ObjPictures, CuttingMovesLaterSlotsDown) {
    OBJ** o = newObj();
    for (int i = 0; i < 4; ++i) addPic(o, makePic());
    auto p = slots(o);
    cutPicHandle(o, 1);
    EXPECT_EQ(slots(o), (std::vector<Handle>{p[0], p[2], p[3]}));
    // Three slots remain after the cut, 1238 + 3 * 4 = 1250 bytes, so the handle shrinks along
    // with the count.
    EXPECT_EQ(GetHandleSize(asHandle(o)), 1238 + 12);
    cutPicHandle(o, 3); // beyond the count: nothing
    EXPECT_EQ((**o).picNum, 3);
}

TEST_F(ObjPictures, GetCurrentPictureOutOfRange) {
    OBJ** o = newObj();
    EXPECT_EQ(GetCurrentPicture(o, 0), nullptr);
    addPic(o, makePic());
    addPic(o, makePic());
    EXPECT_NE(GetCurrentPicture(o, 1), nullptr);
    // With two pictures, indexes 0 and 1 are valid. Index 3 has to be tried before index 2,
    // because index 2 writes the very log entry that the silence check looks for.
    EXPECT_EQ(GetCurrentPicture(o, 3), nullptr);
    EXPECT_FALSE(logged("GetCurrentPicture")) << "count + 1 is silent";
    EXPECT_EQ(GetCurrentPicture(o, 2), nullptr);
    EXPECT_TRUE(logged("[Error] GetCurrentPicture type:0 z:0 num:2"));
    EXPECT_EQ(GetCurrentPicture(o, -1), nullptr);
    // A count the handle has no slots for is not read past the record.
    (**o).picNum = 20;
    // Index 10 is below the false count of 20, but its slot would start at 1238 + 40 = 1278 and
    // the handle ends at 1246. The count alone therefore cannot decide whether a slot exists.
    EXPECT_EQ(GetCurrentPicture(o, 10), nullptr);
    EXPECT_FALSE(checkObjHandleSize(o));
    (**o).picNum = 2;
}

TEST_F(ObjPictures, FirstPriorityMovesOnePictureToTheFront) {
    OBJ** o = newObj();
    for (int i = 0; i < 4; ++i) addPic(o, makePic());
    auto p = slots(o);
    firstPriorityPic(o, 2);
    // The picture is moved, not swapped: the ones before it shift back by one and keep their
    // order. A swap would give p[2], p[1], p[0], p[3].
    EXPECT_EQ(slots(o), (std::vector<Handle>{p[2], p[0], p[1], p[3]}));
    // The cached slots move with the picture (ImagingAccess.FirstPriorityMovesTheSlots).
    firstPriorityPic(o, 0);
    // Index 4 is one past the last of four slots. Like index 0, which is already at the front, it
    // must leave the order alone.
    firstPriorityPic(o, 4);
    EXPECT_EQ(slots(o), (std::vector<Handle>{p[2], p[0], p[1], p[3]}));
    // A borrowed (empty) slot is the stamp-picture code's to reorder.
    int handed = -1;
    q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().setFirstPriorityPics = [&](OBJ**, int i) {
        handed = i;
    };
    // The picture is disposed of through the slot before the id is cleared; once the id is 0, the
    // slot no longer leads to the handle.
    DisposeHandle(reinterpret_cast<Handle>(picSlot(o, 3)));
    setPicSlotId(o, 3, 0);
    firstPriorityPic(o, 3);
    EXPECT_EQ(handed, 3);
}

TEST_F(ObjPictures, FitHandleSizeToAPictureCount) {
    OBJ** o = newObj();
    addPic(o, makePic());
    SetHandleSize(asHandle(o), kObjBaseSize); // one picture in the base record
    // Sets the count as well as the size: 1238 + 3 * 4 = 1250 bytes, picNum 3, and zero ids in the
    // two added slots, so they read as empty. The result is 1 when the record fits, 0 when it is
    // refused and -1 for a null object.
    EXPECT_EQ(FitObjHandleSizeWithNumPic(o, 3), 1);
    EXPECT_EQ(GetHandleSize(asHandle(o)), 1250);
    EXPECT_EQ((**o).picNum, 3);
    EXPECT_EQ(picSlotId(o, 1), 0u);
    EXPECT_EQ(picSlotId(o, 2), 0u);
    EXPECT_EQ(FitObjHandleSizeWithNumPic(o, 3), 1) << "already fits";
    EXPECT_EQ(FitObjHandleSizeWithNumPic(nullptr, 3), -1);
    // One more than the limit of 24 is refused even though memory is still available at this
    // point.
    EXPECT_EQ(FitObjHandleSizeWithNumPic(o, 25), 0);
    setFreeMemory(0);
    gQuit = 1;
    // Ten slots would need 1238 + 40 = 1278 bytes. With no free memory the growth is refused, and
    // the record keeps its 1250 bytes.
    EXPECT_EQ(FitObjHandleSizeWithNumPic(o, 10), 0);
    EXPECT_EQ(GetHandleSize(asHandle(o)), 1250);
}

TEST_F(ObjPictures, FirstPictureOfABoardObjectGoesToItsStamp) {
    OBJ** stamp;
    {
        // The stamp is made inside the scope and the object after it closes, so the two lie on
        // different sides and are tied only by the same stampNo.
        SideScope s(kSideStamp);
        stamp = newObj();
        (**stamp).stampNo = 7;
    }
    OBJ** o = newObj();
    (**o).stampNo = 7;
    (**o).rollFlag = 1;
    // Pictures are turned through a context over a world.
    q7n::hooks::Hooks<q7n::PortContextHooks>::Scoped contexts;
    q7n::qd::registerPortContexts();
    auto& h = q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get();
    int referred = 0;
    // Counts the requests to lend stamp pictures: none are expected while the stamp is unlocked,
    // and one after it is locked.
    h.setReferStampPics = [&](OBJ**) { ++referred; };
    // 30 x 9, its left third red: a quarter turn counter-clockwise puts the red at the bottom.
    ASSERT_TRUE(addPic(
        o, q7n::test::patternPicture(30, 9, [](int x, int) { return x < 10 ? 0xFF0000u : 0x0000FFu; })));
    EXPECT_EQ((**stamp).picNum, 1);
    ASSERT_NE(picSlot(stamp, 0), picSlot(o, 0)) << "the stamp owns its own copy";
    const Rect turned = q7n::test::pictureFrame(picSlot(stamp, 0));
    EXPECT_EQ(turned.right - turned.left, 9);
    EXPECT_EQ(turned.bottom - turned.top, 30);
    const auto pixels = q7n::test::picturePixels(picSlot(stamp, 0));
    ASSERT_TRUE(pixels.has_value());
    // The turn sends a source pixel (x, y) to (y, 29 - x). Red columns 0 to 9 land in rows 29 down
    // to 20, so row 25 is red and row 5 is blue.
    EXPECT_EQ(q7n::test::pixelColour(*pixels, 4, 25), 0xFF0000u);
    EXPECT_EQ(q7n::test::pixelColour(*pixels, 4, 5), 0x0000FFu);
    EXPECT_EQ(q7n::test::pictureFrame(picSlot(o, 0)).right, 30) << "the object's own stays upright";
    EXPECT_EQ(referred, 0);
    // A stamp that has pictures takes no more this way.
    ASSERT_TRUE(addPic(o, makePic()));
    EXPECT_EQ((**stamp).picNum, 1);

    // A locked stamp lends its pictures to an object that has no changes of its own.
    disposePicHandle(stamp);
    (**stamp).flags |= kObjFlagStampPicLocked;
    OBJ** other = newObj();
    (**other).stampNo = 7;
    ASSERT_TRUE(addPic(other, makePic()));
    EXPECT_EQ(referred, 1);
}

TEST_F(ObjPictures, CopyToStampSpreadsToOtherUsers) {
    OBJ** stamp;
    {
        SideScope s(kSideStamp);
        stamp = newObj();
        (**stamp).stampNo = 3;
    }
    OBJ** o = newObj();
    (**o).stampNo = 3;
    for (int i = 0; i < 3; ++i) {
        // The side is switched for each add and put back afterwards, so the objects made below are
        // created on side A again.
        gSide = kSidePaste; // keep addPic from feeding the stamp
        addPic(o, makePic());
        gSide = kSideA;
    }
    OBJ** user = newObj();
    (**user).stampNo = 3;
    // The control case: its stampNo differs from the stamp's, so the copy must pass it by.
    OBJ** stranger = newObj();
    (**stranger).stampNo = 4;
    EXPECT_EQ(copyObjPicTostampAll(o, stamp), 1);
    EXPECT_EQ((**stamp).picNum, 3);
    EXPECT_EQ((**user).picNum, 3);
    EXPECT_EQ((**stranger).picNum, 0);
    EXPECT_EQ(copyObjPicTostampAll(o, stamp), 0) << "the stamp already has as many";
}

TEST_F(ObjPictures, ConsistencyCheckReportsUndersizedRecords) {
    EXPECT_TRUE(validObjHanldeOfAllSide());
    OBJ** stamp;
    {
        SideScope s(kSideStamp);
        stamp = newObj();
        (**stamp).stampNo = 5;
        Handle name = NewHandleClear(8);
        // Copies three characters without a terminator; the cleared handle supplies the zero that
        // ends the name.
        std::memcpy(*name, "R12", 3);
        (**stamp).dataHandle = HandleToId(name);
    }
    OBJ** o = newObj();
    (**o).stampNo = 5;
    (**o).picNum = 3; // the base record holds one slot
    EXPECT_FALSE(validObjHanldeOfAllSide());
    // The undersized record was given no name of its own. R12 is held by the stamp with the same
    // number, 5, so the report finds the name there.
    EXPECT_TRUE(logged("[0] z:5 name:R12"));
    (**o).picNum = 0;
}

TEST_F(ObjPictures, ResizeDoesNothingWithoutPicturesOrAtTheSameSize) {
    OBJ** o = newObj();
    ReSizePicture(o, Rect{0, 0, 10, 10});
    PicHandle p = q7n::test::checkerPicture(20, 10, 2, 0x000000, 0xFFFFFF);
    addPic(o, p);
    // Rect lists top, left, bottom, right, so this one is 20 wide and 10 high, the picture's own
    // size. Only the position differs, and that must not cause a redraw.
    ReSizePicture(o, Rect{5, 5, 15, 25});
    EXPECT_EQ(picSlot(o, 0), p);
    // A first slot borrowed from the stamp leaves every picture as it is.
    OBJ** borrowed = newObj();
    PicHandle q = q7n::test::checkerPicture(20, 10, 2, 0x000000, 0xFFFFFF);
    // Gives two empty slots, of which only slot 1 is filled below. Slot 0 keeps its zero id, which
    // marks it as borrowed.
    FitObjHandleSizeWithNumPic(borrowed, 2);
    setPicSlot(borrowed, 1, q);
    ReSizePicture(borrowed, Rect{0, 0, 40, 80});
    EXPECT_EQ(picSlot(borrowed, 1), q);
    // A frame too wide for a picture to hold its pixels keeps the picture it has.
    const std::size_t live = HandleTable::instance().liveCount();
    ReSizePicture(o, Rect{0, 0, 2, 4100});
    EXPECT_EQ(picSlot(o, 0), p);
    EXPECT_EQ(HandleTable::instance().liveCount(), live);
}

// A stamp with two pictures of 40 x 30 (checkers of 2 x 2 squares, each with its own tag) redrawn
// at other rectangles: each picture is the old one scaled to the rectangle's size, nearest pixel,
// and keeps its tag; the old pictures and every intermediate one are freed.
TEST_F(ObjPictures, ResizeRedrawsEachPictureScaledAndKeepsItsTag) {
    using namespace q7n::test;
    // The rectangles are top, left, bottom, right, against a starting size of 40 x 30. A redraw
    // depends on size alone, so a pure move expects the old handles.
    struct Case {
        const char* name;
        Rect to;
        bool redrawn;
    } cases[] = {
        {"twice the size", {0, 0, 60, 80}, true},
        {"twice the size elsewhere", {100, 200, 160, 280}, true},
        {"half the size", {0, 0, 15, 20}, true},
        {"wider only", {7, 3, 37, 63}, true},
        {"the same size elsewhere", {50, 50, 80, 90}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SideScope side(kSideStamp);
        OBJ** stamp = newObj();
        (**stamp).stampNo = 1;
        (**stamp).rect = Rect{0, 0, 30, 40};
        const UInt32 tags[2] = {0x11223344u, 0xA5C30F01u};
        PicHandle before[2] = {checkerPicture(40, 30, 2, 0x000000, 0xFFFFFF),
                               checkerPicture(40, 30, 2, 0xFF0000, 0x0000FF)};
        for (int i = 0; i < 2; ++i) {
            setPictureTag(before[i], tags[i]);
            ASSERT_TRUE(addPic(stamp, before[i]));
        }
        // The pixels are read out before the resize, because a redraw frees the old pictures and
        // nothing could be compared afterwards.
        std::optional<q7n::codec::ArgbImage> old[2] = {picturePixels(before[0]), picturePixels(before[1])};
        ASSERT_TRUE(old[0] && old[1]);
        const std::size_t live = HandleTable::instance().liveCount();

        ReSizePicture(stamp, c.to);

        EXPECT_EQ(HandleTable::instance().liveCount(), live) << "one picture per slot, nothing left over";
        EXPECT_EQ((**stamp).picNum, 2);
        const long w = c.to.right - c.to.left, h = c.to.bottom - c.to.top;
        for (int i = 0; i < 2; ++i) {
            PicHandle now = picSlot(stamp, i);
            ASSERT_NE(now, nullptr);
            if (!c.redrawn) {
                EXPECT_EQ(now, before[i]) << "the handle is kept";
                continue;
            }
            const Rect f = pictureFrame(now);
            EXPECT_EQ(f.right - f.left, w);
            EXPECT_EQ(f.bottom - f.top, h);
            EXPECT_EQ(pictureTag(now), tags[i]);
            auto got = picturePixels(now);
            ASSERT_TRUE(got);
            // Mismatches are summed, so a bad slot gives one failure instead of one per pixel.
            // Each new pixel is traced back by integer division: at width 80, x = 79 reads old
            // column 79 * 40 / 80 = 39.
            int wrong = 0;
            for (long y = 0; y < h; ++y)
                for (long x = 0; x < w; ++x)
                    wrong += pixelColour(*got, x, y) != pixelColour(*old[i], x * 40 / w, y * 30 / h);
            EXPECT_EQ(wrong, 0) << "slot " << i;
        }
        if (w == 80 && h == 60) {
            // The 2 x 2 squares became 4 x 4 blocks.
            auto got = picturePixels(picSlot(stamp, 0));
            ASSERT_TRUE(got);
            // At double size (3, 3) reads old pixel (1, 1), still in the first black square, while
            // (4, 3) reads (2, 1), in the white one beside it.
            EXPECT_EQ(pixelColour(*got, 3, 3), 0x000000u);
            EXPECT_EQ(pixelColour(*got, 4, 3), 0xFFFFFFu);
            EXPECT_EQ(pixelColour(*got, 3, 4), 0xFFFFFFu);
            EXPECT_EQ(pixelColour(*got, 4, 4), 0x000000u);
        }
    }
}

} // namespace
