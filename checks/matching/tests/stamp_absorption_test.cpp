// Stamp snapping with a scripted finder: when a box is too small, when a score snaps and how
// strongly, objects that keep snapping away, and the snapper's life with the on/off setting.
#include <optional>

#include "camera/tests/zoom_camera.h"
#include "checks/matching/stamp_absorption.h"

#include <gtest/gtest.h>

#include "imaging/pixels/live_view_worlds.h"
#include "model/settings/sys_config.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using q7n::obj::asHandle;
using q7n::obj::setPicSlot;

// A finder that loads nothing and answers the score it was given, moving the box by a fixed
// displacement.
class ScriptedSnapper : public CAbsorptionStamp {
public:
    using CAbsorptionStamp::NewFindPic;
    // Records the call and loads no picture. The using-declaration above keeps the base's other
    // overloads visible, which this override would otherwise hide.
    void NewFindPic(GWorldPtr, PicHandle, Rect, Rect, short reduction, unsigned char) override {
        ++loads;
        loadedReduction = reduction;
        loaded = true;
    }
    // Null until the first load. Afterwards the board world merely serves as a non-null answer,
    // since the scripted search never looks at its pixels.
    GWorldPtr GetPicWorld() override { return loaded ? gWorld : nullptr; }
    void SetLocalRect(Rect r) override { area = r; }
    // Moves the caller's box even when the score is too low to snap, so a test can tell whether
    // the displacement was taken over or dropped.
    double Find(Rect* place) override {
        ++finds;
        OffsetRect(place, moveH, moveV);
        return score;
    }

    bool loaded = false;
    int loads = 0, finds = 0;
    short loadedReduction = 0;
    Rect area{};
    double score = 0;
    short moveH = 5, moveV = -3;
};

// Gives each test a white-box setting for snapping: a 640 x 480 board world as gWorld and as the
// current port, a live view of the same size, snapping switched on and a clock that moves only
// when told. Tests install a scripted snapper or let AbsorptionStamp make a real one.
class StampAbsorptionTest : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        savedWorld_ = gWorld;
        const Rect b{0, 0, 480, 640};
        ASSERT_EQ(NewGWorld(&world_, 32, &b, nullptr, nullptr, 0), noErr);
        gWorld = world_;
        saved_.emplace(world_);
        ::tvRect = Rect{0, 0, 480, 640};
        InitAbsorptionStampParam();
        // Written after the parameters are initialised, so snapping is on whatever that call
        // stored.
        prefs::write<SInt32>(kPrefAbsorptionFirst, 1);
        input::inputState().reset();
    }
    void TearDown() override {
        // The snapper goes first, while the world and the pictures it may refer to still exist.
        // The port is then restored before its world is disposed of, so the current port never
        // points at a freed world.
        CloseAbsorptionStamp();
        saved_.reset();
        gWorld = savedWorld_;
        DisposeGWorld(world_);
        for (PicHandle p : pictures_) KillPicture(p);
        input::inputState().reset();
        StampTest::TearDown();
    }

    // A stamp of the kind with one picture over its rectangle.
    OBJ** pictured(short number, Rect r, SInt16 kind = kKindRECT) {
        OBJ** s = stamp(number, "S/one", kind);
        (**s).rect = r;
        // The handle needs room for the picture slot before the slot is written. Resizing may move
        // the block, so the object is reached through the handle again afterwards and no pointer
        // into it is kept.
        SetHandleSize(asHandle(s), objSizeForPictures(1));
        GWorldPtr w = nullptr;
        EXPECT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, 0), noErr);
        PicHandle p = getWorldPicture(w, r);
        DisposeGWorld(w);
        // The fixture owns the picture and kills it in TearDown, after the snapper is closed.
        pictures_.push_back(p);
        setPicSlot(s, 0, p);
        (**s).picNum = 1;
        return s;
    }
    // Must run before the first AbsorptionStamp call, which makes a snapper of its own when there
    // is none. The global owns the object: after CloseAbsorptionStamp the returned pointer is
    // dangling.
    ScriptedSnapper* scripted() {
        auto* s = new ScriptedSnapper;
        gAbsorptionStamp = s;
        return s;
    }
    // A tick is a sixtieth of a second. The division drops the fraction, so one microsecond is
    // added to reach the tick: 31 ticks are 516,666.7 microseconds and the clock moves by 516,667.
    void passTicks(long n) { clock_.advanceMicros(n * 1'000'000 / 60 + 1); }

    FakeClock clock_;
    hooks::Hooks<model::StampCursorHooks>::Scoped cursorHooks_;
    // Sets tvRect to the value it already has. The point is the restore at the end, which lets
    // SetUp assign the live view freely.
    q7n::test::ScopedValue<Rect> liveViewHooks_{::tvRect, ::tvRect};
    // The camera's digital zoom, off: the snapper works on the unzoomed view only.
    ZoomCamera unzoomed_{0};

private:
    GWorldPtr world_ = nullptr, savedWorld_ = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved_;
    std::vector<PicHandle> pictures_;
};

TEST_F(StampAbsorptionTest, TheFirstStepLoadsAndLaterStepsSearchOncePerInterval) {
    OBJ** s = pictured(1, Rect{0, 0, 120, 160}); // a sixteenth of the view
    ScriptedSnapper* snap = scripted();
    Rect box{100, 100, 220, 260};
    AbsorptionStamp(s, &box);
    EXPECT_EQ(snap->loads, 1);
    // In whole numbers 8 * 19,200 / 307,200 is 0, so the expected reduction here is 2.
    EXPECT_EQ(snap->loadedReduction, 2 + 8 * (120 * 160) / (480 * 640));
    EXPECT_EQ(snap->finds, 0) << "the loading step does not search";

    passTicks(10);
    AbsorptionStamp(s, &box);
    EXPECT_EQ(snap->finds, 0) << "within the interval";
    // Together with the ten ticks before, 41 have passed since the loading step.
    passTicks(31);
    AbsorptionStamp(s, &box);
    EXPECT_EQ(snap->finds, 1);
    EXPECT_EQ(snap->loads, 1) << "the same stamp is not loaded again";
    // The search area: the box grown by the margin (8), clipped to the world.
    EXPECT_EQ(snap->area.left, 92);
    EXPECT_EQ(snap->area.top, 92);
    // 260 + 8 across and 220 + 8 down. The grown box lies well inside the 640 x 480 world, so
    // clipping changes nothing here.
    EXPECT_EQ(snap->area.right, 268);
    EXPECT_EQ(snap->area.bottom, 228);
}

TEST_F(StampAbsorptionTest, ABoxBelowTheSmallestSizeNeverSnapsAndDropsTheStamp) {
    OBJ** s = pictured(1, Rect{0, 0, 40, 40});
    ScriptedSnapper* snap = scripted();
    // The highest score used here, so a search that did run would snap and show up in the level.
    snap->score = 100;
    Rect box{100, 100, 140, 140};
    AbsorptionStamp(s, &box);
    ASSERT_EQ(snap->stamp, s);
    for (int i = 0; i < 3; ++i) {
        // The interval has passed on each round, so it is the box's size alone that holds the
        // search back.
        passTicks(31);
        Rect thin{100, 100, 140, 110}; // 10 wide, 40 high; the smallest size is 12
        AbsorptionStamp(s, &thin);
        EXPECT_EQ(snap->stamp, nullptr);
        EXPECT_EQ(snap->level, 0);
    }
    EXPECT_EQ(snap->finds, 0);
}

TEST_F(StampAbsorptionTest, AScoreSnapsByHowFarItBeatsTheSizeCorrectedThreshold) {
    // Threshold 60 and a 300 x 300 box: the bar is max(30, 60 - min(20, 300 / 15)) = 40.
    struct Case {
        double score;
        short level;
    };
    // Against the bar of 40, a score of 40 gives nothing, so the bar must be beaten and not just
    // met. 41, 55 and 70 give levels 1, 2 and 3, and 100 shows that the level stops at 3.
    for (const Case& c : {Case{70, 3}, Case{40, 0}, Case{41, 1}, Case{55, 2}, Case{100, 3}}) {
        SCOPED_TRACE(c.score);
        OBJ** s = pictured(1, Rect{0, 0, 300, 300});
        ScriptedSnapper* snap = scripted();
        snap->score = c.score;
        Rect box{50, 60, 350, 360};
        AbsorptionStamp(s, &box);
        Point at{};
        at.h = 200;
        at.v = 210;
        // The mouse is placed after the loading step and before the search, so any later change
        // comes from the snap.
        input::inputState().mouseMoved(at);
        passTicks(31);
        AbsorptionStamp(s, &box);
        ASSERT_EQ(snap->finds, 1);
        EXPECT_EQ(snap->level, c.level);
        const Point mouse = input::inputState().mouse();
        if (c.level) {
            // The mouse follows the box's displacement onto the match.
            EXPECT_EQ(mouse.h, 205);
            EXPECT_EQ(mouse.v, 207);
            // The box started at left 60 and top 50, and the finder's displacement of 5 and -3
            // gives 65 and 47.
            EXPECT_EQ(snap->snapped.left, 65);
            EXPECT_EQ(snap->snapped.top, 47);
        } else {
            EXPECT_EQ(mouse.h, 200);
            EXPECT_EQ(mouse.v, 210);
        }
        CloseAbsorptionStamp();
        EXPECT_EQ(gAbsorptionStamp, nullptr);
        // Closing the snapper first drops its hold on the stamp. The stamp is then cleared on its
        // own side, so the next case can make stamp number 1 afresh.
        SideScope side(kSideStamp);
        clearObj();
    }
}

TEST_F(StampAbsorptionTest, ABoxOverAnObjectThatKeepsSnappingAwayNeverSnaps) {
    struct Case {
        UInt32 flag;
        Rect rect, viewRect;
        bool blocks;
    };
    // Bit 21 is judged by the object's rectangle, bit 6 by where it was last drawn.
    const Rect over{120, 120, 160, 160}, away{400, 400, 420, 420};
    // Each flag is tried with the rectangle it is judged by over the box, and bit 21 also with
    // only the other rectangle there. The last case has both over the box but no flag, so overlap
    // alone does not block.
    for (const Case& c :
         {Case{kObjFlagPackGeometryMark, over, away, true}, Case{kObjFlagPackGeometryMark, away, over, false},
          Case{kObjFlagPackViewMark, away, over, true}, Case{0, over, over, false}}) {
        SCOPED_TRACE(c.flag);
        OBJ** s = pictured(1, Rect{0, 0, 100, 100});
        OBJ** o = placed(kSideA, 2);
        (**o).flags = c.flag;
        (**o).rect = c.rect;
        (**o).viewRect = c.viewRect;
        ScriptedSnapper* snap = scripted();
        snap->score = 100;
        Rect box{100, 100, 200, 200};
        AbsorptionStamp(s, &box);
        passTicks(31);
        AbsorptionStamp(s, &box);
        // A blocked step does not search at all; the score of 100 is never asked for.
        EXPECT_EQ(snap->finds, c.blocks ? 0 : 1);
        EXPECT_EQ(snap->level, c.blocks ? 0 : 3);
        CloseAbsorptionStamp();
        clearObj();
        // The first clear does not run under the stamp side's scope, so the stamp needs a second
        // one there.
        SideScope side(kSideStamp);
        clearObj();
    }
}

TEST_F(StampAbsorptionTest, StampsWithoutASearchablePictureAreNotLoaded) {
    for (SInt16 kind : {SInt16(kKindICGAP), SInt16(kKindBC39), SInt16(kKindSOLDM), SInt16(kKindCAPT),
                        SInt16(200), SInt16(203), SInt16(kKindB_FM)}) {
        SCOPED_TRACE(kind);
        OBJ** s = pictured(1, Rect{0, 0, 100, 100}, kind);
        ScriptedSnapper* snap = scripted();
        Rect box{100, 100, 200, 200};
        AbsorptionStamp(s, &box);
        // One step is enough to tell, because a stamp with a searchable picture is loaded on its
        // first step.
        EXPECT_EQ(snap->loads, 0);
        EXPECT_EQ(snap->stamp, nullptr);
        CloseAbsorptionStamp();
        SideScope side(kSideStamp);
        clearObj();
    }
}

TEST_F(StampAbsorptionTest, SwitchingSnappingOffDeletesTheSnapperAtTheNextStep) {
    OBJ** s = pictured(1, Rect{0, 0, 100, 100});
    Rect box{100, 100, 200, 200};
    // The threshold is stored 4 after the on/off setting and the interval 16 after it. No scripted
    // snapper is installed, so the step below makes a real one from these values.
    prefs::write<SInt32>(kPrefAbsorptionFirst + 4, 75);
    AbsorptionStamp(s, &box);
    ASSERT_NE(gAbsorptionStamp, nullptr);
    EXPECT_EQ(gAbsorptionStamp->threshold, 75);
    EXPECT_EQ(gAbsorptionStamp->stamp, s);

    prefs::write<SInt32>(kPrefAbsorptionFirst, 0);
    // Writing the setting deletes nothing by itself; the snapper lives until this call reads it.
    AbsorptionStamp(s, &box);
    EXPECT_EQ(gAbsorptionStamp, nullptr);

    // On again: a new snapper with the settings of now, the interval raised to its floor.
    prefs::write<SInt32>(kPrefAbsorptionFirst, 1);
    prefs::write<SInt32>(kPrefAbsorptionFirst + 4, 55);
    prefs::write<SInt32>(kPrefAbsorptionFirst + 16, 5);
    AbsorptionStamp(s, &box);
    ASSERT_NE(gAbsorptionStamp, nullptr);
    EXPECT_EQ(gAbsorptionStamp->threshold, 55);
    EXPECT_EQ(gAbsorptionStamp->interval, 30u);
    // The raised interval is written back to the preference too, not just used in the snapper.
    EXPECT_EQ(prefs::read<SInt32>(kPrefAbsorptionFirst + 16), 30);

    // A digitally zoomed view leaves the snapper alone.
    ZoomCamera zoomed(1);
    prefs::write<SInt32>(kPrefAbsorptionFirst, 0);
    // With snapping off, the same call deleted the snapper above; the zoom is the only difference.
    AbsorptionStamp(s, &box);
    EXPECT_NE(gAbsorptionStamp, nullptr);
}

TEST_F(StampAbsorptionTest, ARealFinderSnapsTheBoxOntoTheStampsPicture) {
    // The stamp's picture: a dark square with a bright centre; the board shows it at (300, 200).
    const Rect r{0, 0, 40, 40};
    OBJ** s = stamp(1, "S/real");
    (**s).rect = r;
    SetHandleSize(asHandle(s), objSizeForPictures(1));
    // Draws into the given world and restores the former port on return. The bright part sits off
    // the square's centre, at columns 14 to 29 and rows 10 to 25, so the pattern is not symmetric.
    auto paint = [](GWorldPtr w, short left, short top) {
        const q7n::qd::SavedGWorld saved;
        SetGWorld(w, nullptr);
        const Rect outer{top, left, short(top + 40), short(left + 40)};
        const Rect inner{short(top + 10), short(left + 14), short(top + 26), short(left + 30)};
        PaintRect(&outer);
        EraseRect(&inner);
    };
    GWorldPtr pw = nullptr;
    ASSERT_EQ(NewGWorld(&pw, 32, &r, nullptr, nullptr, 0), noErr);
    paint(pw, 0, 0);
    PicHandle p = getWorldPicture(pw, r);
    DisposeGWorld(pw);
    setPicSlot(s, 0, p);
    (**s).picNum = 1;
    const Rect all{0, 0, 480, 640};
    EraseRect(&all);
    paint(gWorld, 300, 200);

    // The margin of 8 makes the search area run from 286 to 342 across and 188 to 244 down, which
    // holds the whole part at 300 to 340 and 200 to 240. A greater offset would push the part out
    // of it.
    Rect box{196, 294, 236, 334}; // 6 left of and 4 above the part
    AbsorptionStamp(s, &box);
    passTicks(31);
    AbsorptionStamp(s, &box);
    ASSERT_NE(gAbsorptionStamp, nullptr);
    EXPECT_GT(gAbsorptionStamp->level, 0);
    // The step moves the caller's box itself through the pointer, exactly onto the part.
    EXPECT_EQ(box.left, 300);
    EXPECT_EQ(box.top, 200);
    CloseAbsorptionStamp();
    // This picture was not handed to the fixture's list, so the test frees it, after the snapper
    // is closed.
    KillPicture(p);
}

// The frame of a snap at level 2 around the snapped box grown by the margin: drawn on four calls
// out of eight, blue, two pixels thick; nothing at level 0.
TEST_F(StampAbsorptionTest, TheSnapFrameBlinksInBlueAsThickAsTheLevel) {
    ScriptedSnapper* snap = scripted();
    // A negative margin grows the box, which puts the frame's left edge at 100 - 8 = 92.
    snap->margin = -8;
    snap->snapped = Rect{100, 100, 200, 200};
    const Rect all{0, 0, 480, 640};
    auto pixel = [](int h, int v) {
        PixMapHandle pm = GetGWorldPixMap(gWorld);
        // Four bytes per pixel with the alpha first; it is skipped, so the result reads as red,
        // green, blue.
        const auto* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + 4 * h;
        return (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
    };
    for (short level : {2, 0}) {
        SCOPED_TRACE(level);
        snap->level = level;
        int shown = 0;
        for (int i = 0; i < 8; ++i) {
            // Wipes the frame of the previous call, so that only what this call draws is counted.
            EraseRect(&all);
            snap->DrawFrame();
            if (pixel(92, 150) == 0x0000FF) {
                ++shown;
                EXPECT_EQ(pixel(93, 150), 0x0000FFu) << "two pixels thick";
                EXPECT_EQ(pixel(94, 150), 0xFFFFFFu);
            }
        }
        // The count over eight calls is checked and not which calls draw, so the test does not
        // depend on where the blinking starts.
        EXPECT_EQ(shown, level ? 4 : 0);
    }
}

// The multi-picture snapper: the stamp's first picture (stripes) is nowhere on the board, its
// second (the part) is; the node's finder wins and the box lands on the part.
TEST_F(StampAbsorptionTest, TheMultiPictureSnapperTakesTheBestOfItsPictures) {
    const Rect r{0, 0, 40, 40};
    auto drawn = [&](auto paint) {
        GWorldPtr w = nullptr;
        EXPECT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, 0), noErr);
        {
            // Makes the new world current for painting. The scope ends before the world is
            // disposed of, so the port is back on the board by then.
            const q7n::qd::SavedGWorld saved(w);
            EraseRect(&r);
            paint();
        }
        PicHandle p = getWorldPicture(w, r);
        DisposeGWorld(w);
        return p;
    };
    // Draws into whatever port is current, so the same code paints the second picture and the
    // board.
    auto part = [](short left, short top) {
        const Rect outer{top, left, short(top + 40), short(left + 40)};
        const Rect inner{short(top + 10), short(left + 14), short(top + 26), short(left + 30)};
        PaintRect(&outer);
        EraseRect(&inner);
    };
    PicHandle stripes = drawn([] {
        for (short x = 0; x < 40; x += 8) {
            const Rect bar{0, x, 40, short(x + 4)};
            PaintRect(&bar);
        }
    });
    PicHandle shape = drawn([&] { part(0, 0); });
    OBJ** s = stamp(1, "S/multi");
    (**s).rect = r;
    SetHandleSize(asHandle(s), objSizeForPictures(2));
    setPicSlot(s, 0, stripes);
    setPicSlot(s, 1, shape);
    (**s).picNum = 2;
    const Rect all{0, 0, 480, 640};
    EraseRect(&all);
    part(300, 200);

    // Installed before the first step so that the step uses this snapper instead of making its
    // own. CloseAbsorptionStamp deletes it.
    auto* snapper = new CAbsorptionStampMulti;
    gAbsorptionStamp = snapper;
    Rect box{196, 294, 236, 334};
    AbsorptionStamp(s, &box);
    // The first picture gets no node, so two pictures make one node; the loading step has already
    // built it.
    EXPECT_EQ(snapper->GetNumOfNode(), 1) << "one node for the second picture";
    passTicks(31);
    AbsorptionStamp(s, &box);
    EXPECT_GT(snapper->level, 0);
    // Only the part was painted on the board, so landing exactly on it means that the second
    // picture's result was taken.
    EXPECT_EQ(box.left, 300);
    EXPECT_EQ(box.top, 200);
    CloseAbsorptionStamp();
    KillPicture(stripes);
    KillPicture(shape);
}

} // namespace
} // namespace q7n::test
