// The steps around a marker search: the lamp and the move, the picture-match route, the object's
// filter on the window, the pre-search of the object's picture, the frame averaging, and what a
// failed search does during a run and outside one.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/tests/painted_camera.h"
#include "checks/color/color_hooks.h"
#include "imaging/cache/sleep_queue.h"
#include "inspection/board_view_port.h"
#include "inspection/fillet/fillet_hooks.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/marker_picture.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/position_aid.h"
#include "inspection/tests/scoped_live_view.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/side_lamp.h"
#include "machine/stage_moves.h"
#include "machine/tests/side_lamp_reset.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/hooks.h"
#include "platform/system/tests/scripted_presenter.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace marker_steps {
namespace {

namespace hooks = q7n::hooks;
namespace markers = q7n::markers;
namespace prefs = q7n::prefs;
using q7n::markers::field;
using q7n::markers::setField;
using q7n::test::TestWorld;

constexpr Rect kView{0, 0, 200, 200};
// A marker's x beyond the stage's travel: the move there is refused.
constexpr SInt32 kBeyondTravel = 90000;

// A patterned 32-bit value: a textured green ground.
std::uint32_t ground(int h, int v) {
    return 0xFF000000u | std::uint32_t(20 + (h * 7 + v * 13) % 23) << 16 |
           std::uint32_t(90 + (h * 3 + v * 5) % 17) << 8 | 30u;
}

class MarkerSteps : public ::testing::Test {
protected:
    q7n::test::CommandButtonsStandIn commandRow;
    void SetUp() override {
        ASSERT_TRUE(w.ok());
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        zoomScope.set(kView);
        // The search looks at the world it is given; the capture's frame goes to the camera's
        // worlds, so that only the move's outcome and the light of the grab matter here.
        tvRect2 = kView;
        rig = std::make_unique<q7n::test::PaintedCameraMachine>();
        rig->camera->beforeGrab = [this] { lampAtGrabs.push_back(int(q7n::machine::gSideLampOnOff)); };
        q7n::inspection::boardViewPort().drawCrossLine = [this](CGrafPtr, Rect*, unsigned char) {
            log.push_back("cross");
        };
        auto& mh = markers::markerSearchHooks();
        mh.AddDatas_Marker_Monitor = [this](GWorldPtr, Rect, Point, short kind) {
            log.push_back("monitor " + std::to_string(kind));
        };
        q7n::color::colorHooks().filtering = [this](GWorldPtr world, Rect r, GWorldPtr, OBJ**, long) {
            // A stand-in filter: the window painted white, so that what was copied back shows.
            PixMapHandle pm = GetGWorldPixMap(world);
            for (int v = r.top; v < r.bottom; ++v)
                for (int h = r.left; h < r.right; ++h) {
                    auto* p = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) +
                              std::ptrdiff_t(v - (**pm).bounds.top) * GetPixRowBytes(pm) +
                              4 * (h - (**pm).bounds.left);
                    p[0] = p[1] = p[2] = p[3] = 0xFF;
                }
            ++filterRuns;
        };
        commandRow.onRun = [this] { log.push_back("run button"); };
        commandRow.onStop = [this] { log.push_back("stop button"); };
        mh.hideForMarkerCaution = [this](bool hide) { log.push_back(hide ? "hide" : "show"); };
        object = newObj(&head);
        (**object).kind = -1;
        drawGround();
    }
    void TearDown() override {
        for (PicHandle p : pictures) KillPicture(p);
        clearObj(head);
        rig.reset();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        myConfig[672] = 0;
    }

    void drawGround() {
        w.forEach([&](int h, int v) { w.setPx(h, v, ground(h, v)); });
    }
    // A bright disc of radius 8 at (ch, cv).
    void drawDisc(int ch, int cv) {
        w.forEach([&](int h, int v) {
            if (std::hypot(h - ch, v - cv) <= 8) w.setPx(h, v, 0xFFF0F0E0u);
        });
    }
    MarkerRec record(short matchType = 0) {
        MarkerRec m{};
        iniMarker(&m);
        setField<SInt16>(m, kMarkerType, 1);
        setField<SInt32>(m, kMarkerX, 5000);
        setField<SInt32>(m, kMarkerY, 6000);
        setField(m, kMarkerSearchRect, Rect{80, 80, 120, 120});
        setField(m, kMarkerNominalSize, Point{17, 17});
        setField<SInt16>(m, kMarkerBWType, 4);
        setField<SInt16>(m, kMarkerMatchType, matchType);
        setField<UInt32>(m, kMarkerFilterObj, q7n::HandleToId(reinterpret_cast<Handle>(object)));
        return m;
    }
    // The object's first stamp picture: the world's pixels of r as they stand now.
    void recordPicture(Rect r) {
        TestWorld pic{32, Rect{0, 0, short(r.bottom - r.top), short(r.right - r.left)}};
        CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w.world())),
                 reinterpret_cast<const BitMap*>(*GetGWorldPixMap(pic.world())), &r, &pic.bounds(), srcCopy,
                 nullptr);
        const Rect frame = pic.bounds();
        PicHandle p = OpenPicture(&frame);
        ClosePicture();
        ASSERT_NE(p, nullptr);
        pictures.push_back(p);
        q7n::obj::setPicSlot(object, 0, p);
        (**object).picNum = 1;
        (**object).rect = r;
    }

    q7n::test::FakeClock clock;
    TestWorld w{32, kView};
    q7n::test::ScopedLiveView zoomScope;
    hooks::Hooks<q7n::camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    hooks::Hooks<q7n::camera::PictureGrabHooks>::Scoped grabScope;
    hooks::Hooks<q7n::machine::MachineEventHooks>::Scoped eventScope;
    hooks::Hooks<markers::MarkerSearchHooks>::Scoped markerScope;
    hooks::Hooks<q7n::inspection::fillet::FilletHooks>::Scoped filletScope;
    hooks::Hooks<q7n::color::ColorHooks>::Scoped colorScope;
    hooks::Hooks<q7n::cache::SleepHooks>::Scoped sleepScope;
    hooks::Hooks<q7n::inspection::BoardViewPort>::Scoped viewScope;
    hooks::Hooks<q7n::machine::ShellHooks>::Scoped shellScope;
    OBJ** head = nullptr;
    OBJ** object = nullptr;
    std::vector<PicHandle> pictures;
    std::vector<std::string> log;
    std::unique_ptr<q7n::test::PaintedCameraMachine> rig;
    q7n::test::SideLampReset sideLamp; // fitted
    std::vector<int> lampAtGrabs;      // the side lamp as each frame was taken
    int filterRuns = 0;
};

TEST_F(MarkerSteps, LampMoveSearchAndDrawing) {
    struct Case {
        bool sideLamp;
        SInt32 x;
        short code;
        int frameLamp; // the side lamp in every frame taken; -1: no frame taken
        std::vector<std::string> log;
    } cases[] = {
        {false, 5000, 0, 0, {"cross", "monitor -1"}},
        // The frames are taken in the side lamp's light, which goes off after the search.
        {true, 5000, 0, 1, {"cross", "monitor -1"}},
        // The lamp goes off again when the move is refused; nothing is grabbed, searched or drawn.
        {true, kBeyondTravel, 1, -1, {}},
    };
    for (const Case& c : cases) {
        drawGround();
        drawDisc(100, 100);
        log.clear();
        lampAtGrabs.clear();
        setRealPos(LongPoint{0, 0});
        MarkerRec m = record(0);
        setField<SInt32>(m, kMarkerX, c.x);
        UInt32 flags = field<UInt32>(m, kMarkerFlags);
        if (c.sideLamp) flags |= markers::kMarkerFlagSideLamp;
        setField(m, kMarkerFlags, flags);
        Rect found{0, 0, 0, 0};
        Point centre{0, 0};
        EXPECT_EQ(getMarker(&m, nullptr, w.world(), &found, &centre), c.code) << c.sideLamp << c.x;
        EXPECT_EQ(log, c.log) << c.sideLamp << c.x;
        EXPECT_EQ(lampAtGrabs.empty(), c.frameLamp < 0) << c.sideLamp << c.x;
        for (int lit : lampAtGrabs) EXPECT_EQ(lit, c.frameLamp) << c.sideLamp << c.x;
        EXPECT_EQ(q7n::machine::gSideLampOnOff, 0) << c.sideLamp << c.x;
        EXPECT_EQ(q7n::machine::getSideLampOnOff(), c.sideLamp ? 0 : -1)
            << "switched, and off again: " << c.sideLamp << c.x;
        // The stage stands at the marker, or where it stood when the move was refused.
        const LongPoint at = getRealPos();
        EXPECT_EQ(at.h, c.code == 0 ? c.x : 0) << c.sideLamp << c.x;
        EXPECT_EQ(at.v, c.code == 0 ? 6000 : 0) << c.sideLamp << c.x;
        if (c.code == 0) {
            EXPECT_NEAR(centre.h, 100, 1);
            EXPECT_NEAR(centre.v, 100, 1);
        }
    }
}

TEST_F(MarkerSteps, PictureMatchRouteFailsWithoutTheCellAidMatch) {
    drawDisc(100, 100);
    MarkerRec m = record(2);
    const std::uint32_t before = w.px(100, 100);
    Rect found{0, 0, 0, 0};
    Point centre{0, 0};
    EXPECT_EQ(getMarker(&m, nullptr, w.world(), &found, &centre), 11);
    // The window was not binarised by a search.
    EXPECT_EQ(w.px(100, 100), before);
    EXPECT_EQ(w.px(80, 80), ground(80, 80));
    EXPECT_EQ((**object).inspected, 0);
}

TEST_F(MarkerSteps, ObjectFilterRunsOnTheWindowOnly) {
    struct Case {
        bool switchOn;
        Rect window;
        short ran;
    } cases[] = {
        {true, Rect{10, 20, 30, 50}, 1},
        {false, Rect{10, 20, 30, 50}, 0},
        {true, Rect{10, 20, 10, 50}, 0}, // empty window
    };
    for (const Case& c : cases) {
        drawGround();
        filterRuns = 0;
        (**object).filterFlags = c.switchOn ? markers::kObjMarkerFilterOn : 0;
        MarkerRec m = record();
        EXPECT_EQ(doMakeFilter(w.world(), &m, c.window), c.ran);
        EXPECT_EQ(filterRuns, c.ran);
        int changedInside = 0, changedOutside = 0;
        w.forEach([&](int h, int v) {
            const bool changed = w.px(h, v) != ground(h, v);
            const bool inside =
                h >= c.window.left && h < c.window.right && v >= c.window.top && v < c.window.bottom;
            (inside ? changedInside : changedOutside) += changed;
        });
        EXPECT_EQ(changedOutside, 0);
        EXPECT_EQ(changedInside,
                  c.ran ? (c.window.bottom - c.window.top) * (c.window.right - c.window.left) : 0);
    }
}

TEST_F(MarkerSteps, PictureOffsetFindsTheMovedMarker) {
    drawDisc(100, 100);
    recordPicture(Rect{88, 88, 112, 112});
    // The board moved the marker 7 pixels right and 5 up.
    drawGround();
    drawDisc(107, 95);
    Point shift = findOffsetByPicture(w.world(), object);
    EXPECT_EQ(shift.h, 7);
    EXPECT_EQ(shift.v, -5);
    // Without pictures nothing is found.
    (**object).picNum = 0;
    shift = findOffsetByPicture(w.world(), object);
    EXPECT_EQ(shift.h, 0);
    EXPECT_EQ(shift.v, 0);
}

TEST_F(MarkerSteps, SeekMovesTheWindowOntoTheObjectsPictureWhenSwitchedOn) {
    // The taught window misses the marker, which lies 30 pixels further right, and no retry
    // passes are set: only the picture pre-search brings the window onto it.
    drawDisc(100, 100);
    recordPicture(Rect{80, 80, 120, 120});
    drawGround();
    drawDisc(130, 100);
    for (bool on : {false, true}) {
        myConfig[672] = on ? 0x10000 : 0;
        MarkerRec m = record();
        Rect found{0, 0, 0, 0};
        Point centre{0, 0};
        const short code = markerSeek(w.world(), &m, &found, &centre);
        if (!on) {
            EXPECT_NE(code, 0);
            continue;
        }
        ASSERT_EQ(code, 0);
        EXPECT_NEAR(centre.h, 130, 1);
        EXPECT_NEAR(centre.v, 100, 1);
    }
}

TEST_F(MarkerSteps, AveragingAStillPictureLeavesItAsItIs) {
    for (short depth : {short(16), short(32)}) {
        TestWorld still{depth, kView};
        still.forEach([&](int h, int v) {
            still.setPx(h, v, depth == 32 ? ground(h, v) : std::uint32_t((h * 7 + v * 3) & 0x7FFF));
        });
        std::vector<std::uint32_t> before;
        still.forEach([&](int h, int v) { before.push_back(still.px(h, v)); });
        makeBlendPicture(still.world(), Rect{20, 20, 120, 140}, 2);
        makeOrPicture(still.world(), Rect{20, 20, 120, 140}, 1);
        std::size_t i = 0, changed = 0;
        still.forEach([&](int h, int v) { changed += still.px(h, v) != before[i++]; });
        EXPECT_EQ(changed, 0u) << depth;
    }
}

// A marker that is not found, answered by the operator during a run, or outside one.
TEST_F(MarkerSteps, FailedSearchDuringARun) {
    struct Case {
        const char* name;
        bool running;
        bool skipSwitch;
        short block;
        int caution;         // button index of the three-button caution, -1 none shown
        short pointedAnswer; // the manual adjustment's answer
        Boolean answer;
        short state, result;
        std::vector<std::string> log;
    } cases[] = {
        {"outside a run", false, false, 0, -1, 0, false, 5, 0, {}},
        {"skip switch", true, true, 0, -1, 0, true, 0, -2, {}},
        {"skip switch, block marker",
         true,
         true,
         2,
         0,
         0,
         true,
         0,
         -1,
         {"run button", "hide", "run button", "show"}},
        {"go on without it", true, false, 0, 0, 0, true, 0, -1, {"run button", "hide", "run button", "show"}},
        {"stop", true, false, 0, 1, 0, false, 5, 0, {"run button", "hide", "stop button", "show"}},
        {"pointed", true, false, 0, 2, 6, true, 1, 0, {"run button", "hide", "run button", "show"}},
        {"pointing cancelled",
         true,
         false,
         0,
         2,
         7,
         false,
         5,
         0,
         {"run button", "hide", "stop button", "show"}},
    };
    prefs::write<SInt32>(kPrefResolution, 500);
    for (const Case& c : cases) {
        drawGround(); // no marker anywhere
        log.clear();
        q7n::test::ScriptedOperator op(clock);
        op.answer(0); // the failure message
        if (c.caution >= 0) op.answer(c.caution);
        commandRow.onCommandJob = [&] { return short(c.running ? 6 : 0); };
        prefs::write<UInt16>(2066, c.skipSwitch ? 1 : 0);
        (**object).blockNo = c.block;
        q7n::inspection::boardViewPort().manualAdjustMarker = [&](WindowRef, Point* where) {
            *where = Point{90, 110};
            return c.pointedAnswer;
        };
        MarkerRec m = record();
        AidParam a{};
        a.word0 = 5;
        EXPECT_EQ(getMasterMarker(&m, nullptr, w.world(), 500, &a), c.answer) << c.name;
        EXPECT_EQ(a.word0, c.state) << c.name;
        EXPECT_EQ(field<SInt32>(m, kMarkerResult), c.result) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
        if (c.pointedAnswer == 6) {
            // The pointed centre is 10 pixels right of and 10 above the view's centre.
            const SInt32 ox = a.longs2[0], oy = a.longs2[1];
            EXPECT_EQ(ox, -20) << c.name;
            EXPECT_EQ(oy, 20) << c.name;
        }
    }
}

TEST_F(MarkerSteps, AbnormalResolutionRefusesTheMeasurement) {
    for (long resolution : {19L, 2501L}) {
        q7n::test::ScriptedOperator op(clock);
        op.answer(0);
        log.clear();
        setRealPos(LongPoint{0, 0});
        const int grabs = rig->camera->grabs;
        MarkerRec m = record();
        AidParam a{};
        EXPECT_FALSE(getMasterMarker(&m, nullptr, w.world(), resolution, &a));
        ASSERT_EQ(op.shown.size(), 1u);
        EXPECT_EQ(op.shown[0].message, "Abnormal Dot Par 1cm");
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(rig->camera->grabs, grabs) << "no grab";
        EXPECT_EQ(getRealPos().h, 0) << "no move";
        EXPECT_EQ(getRealPos().v, 0) << "no move";
    }
}

// The side lamp a marker search switched on, on each lighting board: on the RGB board with the
// second DOAL unit the lamp is left steady to the lighting; every other board switches it off.
// Either way its fixed-frame mode ends. The search itself and an object's test alike.
TEST_F(MarkerSteps, SideLampAfterTheSearchFollowsTheLightingBoard) {
    struct Machine {
        const char* name;
        SInt32 rgbBoard, secondDOAL;
        bool lampSwitchedOff;
    } machines[] = {
        {"plain", 0, 0, true},
        {"RGB board", 1, 0, true},
        {"second DOAL", 0, 1, true},
        {"RGB board with the second DOAL", 1, 1, false},
    };
    (**object).rect = Rect{80, 80, 120, 120};
    ASSERT_NE(newBlockMarker(object), nullptr);
    BlockMarker* bm = markers::blockMarkerOf(object);
    ASSERT_NE(bm, nullptr);
    setField(bm->marker, kMarkerFlags,
             field<UInt32>(bm->marker, kMarkerFlags) | markers::kMarkerFlagSideLamp);
    drawDisc(100, 100);
    for (const Machine& c : machines) {
        gMMCBIs198_RGB = c.rgbBoard;
        gHasDOAL2 = c.secondDOAL;
        // The search at a place where the stage does not arrive, and an object's test.
        for (bool objectTest : {false, true}) {
            log.clear();
            gSideLampFF_Mode = true;
            MarkerRec m = record();
            setField<SInt32>(m, kMarkerX, kBeyondTravel);
            setField(m, kMarkerFlags, field<UInt32>(m, kMarkerFlags) | markers::kMarkerFlagSideLamp);
            Rect found{0, 0, 0, 0};
            Point centre{0, 0};
            if (objectTest)
                TestMarker(object, nullptr, w.world(), &found, &centre);
            else
                EXPECT_EQ(getMarker(&m, nullptr, w.world(), &found, &centre), 1) << c.name;
            EXPECT_EQ(q7n::machine::gSideLampOnOff, c.lampSwitchedOff ? 0 : 1) << c.name << " " << objectTest;
            EXPECT_FALSE(gSideLampFF_Mode) << c.name << " " << objectTest;
        }
    }
    gMMCBIs198_RGB = gHasDOAL2 = 0;
    gSideLampFF_Mode = false;
}

} // namespace
} // namespace marker_steps
