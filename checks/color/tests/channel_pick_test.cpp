// The live channel-pick view: which request decides the effect on a refreshed frame, what each
// leaves in the frame and what doRorGorB answers; the side-lamp frames' rejection and merge; the
// scripted channel-pick window of the calibration on the live view's refresh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/tests/live_camera_fixture.h"
#include "camera/tests/sim_camera_path.h"
#include "checks/color/color.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/tests/noise_world.h"
#include "imaging/tasks/world_copies.h"
#include "machine/side_lamp.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/memory.h"
#include "sim/board_profiles.h"
#include "sim/camera_sim.h"
#include "sim/machine_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using color::RorGorBValues;

// The calibration's channel-pick window as the operator left it: whether it opens, whether it is
// still visible, and its five values.
struct CpChannelWindow {
    bool opens = true;
    bool visible = true;
    RorGorBValues values;
    void install() {
        auto& h = color::colorHooks();
        h.Open_RorGorB = [this] { return opens; };
        h.isOpened_RorGorB = [this] { return visible; };
        h.getRorGorB_CocoaValues = [this](RorGorBValues* out) {
            if (!visible) return 0L;
            *out = values;
            return 1L;
        };
    }
};

// The frame as the colour pick alone leaves it, for comparing with what doRorGorB left.
std::vector<UInt8> cpPicked(const NoiseWorld& frame, Rect rect, SInt16 mode, SInt16 step, long gray) {
    NoiseWorld copy(GetPixDepth(frame.pm()), frame.bounds());
    CopyWorld(frame.w, copy.w);
    PickUpColorEffect(copy.w, rect, mode, step, gray);
    return copy.pixels();
}

class ChannelPick : public ::testing::Test {
protected:
    static void SetUpTestSuite() { color::registerPoolJobs(); }
    void SetUp() override {
        savedPrefs = gPreH;
        gPreH = NewHandleClear(kPrefersSize);
        window.install();
        obj = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
        (**obj).filterParam72 = 5;
    }
    void TearDown() override {
        DisposeHandle(reinterpret_cast<Handle>(obj));
        DisposeHandle(gPreH);
        gPreH = savedPrefs;
    }
    // The side lamp delivers two frames per refresh and the window picks up red between them.
    void twoFrames() {
        q7n::machine::gSideLampOnOff = 2;
        hooks::Hooks<camera::LiveOverlayHooks>::get().redFrameIsPrimary = [] { return true; };
    }

    Handle savedPrefs = nullptr;
    CpChannelWindow window;
    OBJ** obj = nullptr;
    const Rect rect{2, 3, 14, 17};
    NoiseWorld frame{32, Rect{0, 0, 16, 20}, 7};
    NoiseWorld second{32, Rect{0, 0, 16, 20}, 8};
    hooks::Hooks<color::ColorHooks>::Scoped colorScope;
    hooks::Hooks<camera::PictureGrabHooks>::Scoped grabScope;
    hooks::Hooks<camera::LiveOverlayHooks>::Scoped overlayScope;
    ScopedValue<long> sideLamp{q7n::machine::gSideLampOnOff, 0};
    ScopedValue<SInt32> pick{gRorGorB, 0};
    ScopedValue<SInt32> calib{gRorGorBForCalib, kNoRorGorBForCalib};
    ScopedValue<OBJ**> filterObj{gRorGorBForFilterObj, nullptr};
    ScopedValue<GWorldPtr> board{gWorld, frame.w};
    ScopedValue<GWorldPtr> board2{gWorld2, second.w};
};

// The window opens only when the calibration opened it; while it is in use its visibility is what
// the live view and the board view ask.
TEST_F(ChannelPick, OpeningStartsThePickOnlyWhenTheWindowOpened) {
    window.opens = false;
    openRorGorB();
    EXPECT_EQ(GetRorGorB(), 0);
    window.opens = true;
    openRorGorB();
    EXPECT_EQ(GetRorGorB(), 1);
    EXPECT_TRUE(openedRorGorBWindow());
    window.visible = false;
    EXPECT_FALSE(openedRorGorBWindow());

    SetRorGorBForCalib(3);
    EXPECT_EQ(GetRorGorBForCalib(), 3);
    SetRorGorBForCalib(kNoRorGorBForCalib);
    SetRorGorBForFilterObj(obj);
    EXPECT_EQ(GetRorGorBForFilterObj(), obj);
}

// Which request decides, what the frame shows after it and what the refresh is told.
TEST_F(ChannelPick, TheFirstActiveRequestDecidesTheFrame) {
    prefs::write<SInt16>(kPrefSideLedIsBlue, 1);
    const std::vector<UInt8> untouched = frame.pixels();
    struct Case {
        const char* what;
        bool inUse, visible;
        SInt32 target, calibStep;
        bool filterObject;
        short answer;
        bool stillInUse;
        std::vector<UInt8> shows;
    } cases[] = {
        {"window open, no target colour", true, true, 1, kNoRorGorBForCalib, false, 1, true, untouched},
        {"window closed since the last refresh", true, false, 2, 4, false, 0, false, untouched},
        {"calibration step", false, false, 2, 4, false, 1, false, cpPicked(frame, rect, 1, 4, 0)},
        {"window before calibration", true, true, 2, 4, false, 1, true, cpPicked(frame, rect, 0, 6, 1)},
        {"filter object", false, false, 2, kNoRorGorBForCalib, true, 0, false,
         cpPicked(frame, rect, 1, 5, 1)},
        {"nothing set", false, false, 2, kNoRorGorBForCalib, false, 0, false, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NoiseWorld w(32, frame.bounds(), 7);
        gRorGorB = c.inUse ? 1 : 0;
        window.visible = c.visible;
        window.values = RorGorBValues{0, c.target, 6, 1, 0};
        SetRorGorBForCalib(c.calibStep);
        SetRorGorBForFilterObj(c.filterObject ? obj : nullptr);
        EXPECT_EQ(doRorGorB(w.w, rect), c.answer);
        EXPECT_EQ(GetRorGorB(), c.stillInUse ? 1 : 0);
        EXPECT_EQ(w.pixels(), c.shows);
    }
}

// The window's target colour chooses the pick: red, green, blue, any or none.
TEST_F(ChannelPick, TargetColourChoosesThePick) {
    const struct {
        SInt32 target;
        SInt16 mode;
    } cases[] = {{2, 0}, {3, 2}, {4, 1}, {5, 3}, {1, -1}};
    gRorGorB = 1;
    for (const auto& c : cases) {
        NoiseWorld w(32, frame.bounds(), 7);
        window.values = RorGorBValues{0, c.target, -3, 0, 0};
        EXPECT_EQ(doRorGorB(w.w, rect), 1) << c.target;
        EXPECT_EQ(w.pixels(), cpPicked(frame, rect, c.mode, -3, 0)) << c.target;
    }
}

// A previewed object is graded only without gray output, which only a spectrum fillet has; the
// refresh is told that nothing of the window or calibration was shown. The object's grade code is
// what tells: a code that grades in both directions against one whose mode grades nothing leaves
// the frame otherwise only when the grading step ran.
TEST_F(ChannelPick, AFilterObjectIsGradedOnlyAsASpectrumFillet) {
    SetRorGorBForFilterObj(obj);
    constexpr SInt16 kGradeBoth = 0x0000, kGradeNothing = 0x0004;
    const struct {
        UInt32 flags;
        bool graded;
    } cases[] = {{0, false},
                 {kObjFlagFilletFilter, false},
                 {kObjFlagWaveAnalyzer, false},
                 {kObjFlagWaveAnalyzer | kObjFlagFilletFilter, true}};
    for (const auto& c : cases) {
        (**obj).flags = c.flags;
        std::vector<UInt8> left[2];
        for (int i = 0; i < 2; ++i) {
            NoiseWorld w(32, frame.bounds(), 7);
            (**obj).filterParam68 = i == 0 ? kGradeBoth : kGradeNothing;
            EXPECT_EQ(doRorGorB(w.w, rect), 0) << c.flags;
            left[i] = w.pixels();
        }
        EXPECT_EQ(left[0] != left[1], c.graded) << c.flags;
    }
    (**obj).filterParam68 = 0;
}

// A spectrum fillet's preview draws the spectra of its second rectangle over the picked frame,
// and the refresh is still told that nothing of the window or calibration was shown.
TEST_F(ChannelPick, ASpectrumFilletDrawsItsSpectraOverThePreview) {
    SetRorGorBForFilterObj(obj);
    (**obj).flags = kObjFlagWaveAnalyzer | kObjFlagFilletFilter;
    (**obj).filterParam68 = 0x0004; // a grade mode that grades nothing: the spectra alone are looked at
    const std::vector<UInt8> picked = cpPicked(frame, rect, 0, 5, 0);
    EXPECT_EQ(doRorGorB(frame.w, rect), 0);
    EXPECT_EQ(frame.pixels(), picked) << "no second rectangle: nothing drawn";

    (**obj).viewRect = Rect{4, 5, 12, 15};
    NoiseWorld w(32, frame.bounds(), 7);
    EXPECT_EQ(doRorGorB(w.w, rect), 0);
    EXPECT_NE(w.pixels(), picked) << "the spectra are drawn";
    (**obj).filterParam68 = 0;
}

// In the two-frame side-lamp mode the colour rejection runs between the frames (into the board
// world from the second, or into the second from the board world for any other world), and the
// merge view lays the second frame over the board world by the brighter channel.
TEST_F(ChannelPick, SideLampFramesAreRejectedAndMerged) {
    prefs::write<SInt32>(kPrefRejectColorSwitches, 1);
    prefs::write<SInt32>(kPrefRejectColorLevel, 4);
    gRorGorB = 1;
    window.values = RorGorBValues{1, 1, 0, 0, 0};

    // Not in the two-frame mode: no rejection.
    const std::vector<UInt8> untouched = frame.pixels();
    EXPECT_EQ(doRorGorB(frame.w, rect), 1);
    EXPECT_EQ(frame.pixels(), untouched);

    twoFrames();
    NoiseWorld want(32, frame.bounds(), 7);
    RejectRed(want.w, second.w, rect, rect);
    ASSERT_NE(want.pixels(), untouched) << "the rejection changes this frame";
    EXPECT_EQ(doRorGorB(frame.w, rect), 1);
    EXPECT_EQ(frame.pixels(), want.pixels());

    // Another world: the rejection goes into the second frame, from the board world.
    NoiseWorld other(32, frame.bounds(), 9);
    NoiseWorld want2(32, frame.bounds(), 8);
    RejectRed(want2.w, frame.w, rect, rect);
    EXPECT_EQ(doRorGorB(other.w, rect), 1);
    EXPECT_EQ(second.pixels(), want2.pixels());

    // Merge view without rejection: each channel the brighter of the two frames inside rect.
    window.values = RorGorBValues{0, 1, 0, 0, 1};
    NoiseWorld before(32, frame.bounds(), 7);
    CopyWorld(frame.w, before.w);
    EXPECT_EQ(doRorGorB(frame.w, rect), 1);
    for (int v = 0; v < 16; ++v)
        for (int h = 0; h < 20; ++h) {
            const Point p{short(v), short(h)};
            const bool inside = PtInRect(p, &rect);
            for (int ch = 1; ch < 4; ++ch) {
                const UInt8 b = before.at(h, v)[ch], s = second.at(h, v)[ch];
                ASSERT_EQ(frame.at(h, v)[ch], inside ? std::max(b, s) : b) << h << "," << v << " " << ch;
            }
        }
}

// The main window's port for the live view's refresh, for as long as it lives.
class CpMainWindow {
public:
    CpMainWindow() { qd::gMainWindowPort = qd::MainWindowPort{window(), port_.w}; }
    WindowRef window() { return reinterpret_cast<WindowRef>(this); }

private:
    hooks::Hooks<qd::MainWindowHooks>::Scoped scope_;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> scopePort_{q7n::qd::gMainWindowPort,
                                                               q7n::qd::gMainWindowPort};
    NoiseWorld port_{16, Rect{0, 0, 600, 800}, 1};
};

// Two refreshes of the live view on one picture (sameFrameAgain makes the next grab deliver it
// again): with the channel-pick window open the board world shows the frame as grabbed, picked
// red at step 8; after the window closed, the next refresh ends the pick and shows the frame as
// grabbed.
void cpExpectPickedRefreshes(CpChannelWindow& window, const std::function<void()>& sameFrameAgain) {
    // As the application's start-up fills the refresh's slot.
    hooks::Hooks<camera::LiveViewHooks>::get().doRorGorB = [](GWorldPtr w, Rect r) {
        return doRorGorB(w, r);
    };
    CpMainWindow main;
    ASSERT_NE(gWorld, nullptr);
    const Rect bounds = (**GetGWorldPixMap(gWorld)).bounds;
    const short depth = GetPixDepth(GetGWorldPixMap(gWorld));
    NoiseWorld grabbed(depth, bounds, 1), shown(depth, bounds, 1);

    sameFrameAgain();
    doSGIdle(main.window(), 1);
    CopyWorld(gWorld, grabbed.w);
    const std::vector<UInt8> picture = grabbed.pixels();
    ASSERT_NE(std::count(picture.begin(), picture.end(), picture.front()), std::ptrdiff_t(picture.size()))
        << "a picture, not an empty field";
    window.values = RorGorBValues{0, 2, 8, 0, 0};
    openRorGorB();
    sameFrameAgain();
    doSGIdle(main.window(), 1);
    CopyWorld(gWorld, shown.w);
    EXPECT_EQ(shown.pixels(), cpPicked(grabbed, bounds, 0, 8, 0));

    window.visible = false;
    sameFrameAgain();
    doSGIdle(main.window(), 1);
    EXPECT_EQ(GetRorGorB(), 0);
    CopyWorld(gWorld, shown.w);
    EXPECT_EQ(shown.pixels(), grabbed.pixels());
}

TEST_F(ChannelPick, TheLiveRefreshShowsThePickedFrame) {
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    ScopedValue<GWorldPtr> noBoard{gWorld, nullptr};
    ScopedValue<GWorldPtr> noSecond{gWorld2, nullptr};
    LiveCamera camera;
    cpExpectPickedRefreshes(window, [&camera] { camera.rewindFrames(); });
}

// The same on the simulator's camera over its generated board, through the system's own camera
// path; the stage stands still over the middle of the board, so every grab is the same picture.
TEST_F(ChannelPick, TheLiveRefreshOnTheSimulatedCameraShowsThePickedFrame) {
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    q7n::test::ScopedValue<Rect> tvScope{::tvRect, ::tvRect};
    ScopedValue<GWorldPtr> noBoard{gWorld, nullptr};
    ScopedValue<GWorldPtr> noFrame{gVDWorld, nullptr};
    ScopedValue<GWorldPtr> noSecond{gWorld2, nullptr};
    ScopedValue<GWorldPtr> noFrame2{gVDWorld2, nullptr};
    ::tvRect = Rect{20, 20, 500, 660};
    tvRect2 = Rect{20, 20, 500, 660};
    const std::string socket =
        (std::filesystem::temp_directory_path() / ("q7n-chpick-" + std::to_string(::getpid()) + ".sock"))
            .string();
    sim::MachineSimulator machine(*sim::findBoardProfile("MMCB-198"));
    sim::SimStage stage(machine, sim::StagePoint{5120, 3840});
    sim::SimCameraOptions options;
    options.socketPath = socket;
    options.format = 2;
    sim::SimCamera simCamera(machine, stage, options);
    // A first start: the camera's own settings are taken, so the frame is the board as lit.
    prefs::write<SInt16>(kPrefVdcSetNeed, 1);
    openSimulatedCameraPath(socket);
    ASSERT_TRUE(cameraPathOpen());
    cpExpectPickedRefreshes(window, [] {});
    closeSimulatedCameraPath();
}

} // namespace
} // namespace q7n::test
