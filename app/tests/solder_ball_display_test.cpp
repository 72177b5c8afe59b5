// The solder-ball check's display modes in the started application on a DOAL machine: the shown
// modes put the annotated picture into the main window's live view (mode 3 then holds it 120
// ticks), the inspection mode leaves the view as it was.
#include <gtest/gtest.h>

#include <optional>

#include "app/tests/started_application_fixture.h"
#include "camera/doal_flags.h"
#include "camera/doal_worlds.h"
#include "checks/measure/solder_ball_check.h"
#include "checks/measure/tests/solder_ball_scene.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"

namespace q7n::test {
namespace {

class SolderBallDisplay : public StartedApplicationTest {
protected:
    void SetUp() override {
        StartedApplicationTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(gPreH, nullptr);
        gPreH = NewHandleClear(long(kPrefersSize));
        savedWorld_ = gWorld;
        savedVD_ = gVDWorld;
        ASSERT_EQ(NewGWorld(&frame_, 32, &kBallFrame, nullptr, nullptr, 0), noErr);
        gVDWorld = gWorld = frame_;
        setDOALFlags(kDOALNewLeaveSide);
        camera::disposeDOALWorlds();
        PrepareDOALWorld(gVDWorld);
        prefs::write<SInt32>(kPrefResolution, 500);
        port_ = GetWindowPort(gMainWin);
        ASSERT_NE(port_, nullptr);
        clock_.emplace();
    }
    void releaseRunState() override {
        clock_.reset();
        camera::disposeDOALWorlds();
        model::resetProgramState();
        gWorld = savedWorld_;
        gVDWorld = savedVD_;
        if (frame_) DisposeGWorld(frame_);
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    // The live view painted black, as the test's witness of what is drawn over it.
    void blackView() {
        const qd::SavedPort saved(port_);
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        PaintRect(&tvRect);
    }
    // A pixel of the main window's port (A, R, G, B bytes) at a point of the camera frame.
    const unsigned char* viewPixel(int x, int y) const {
        PixMapHandle pm = GetPortPixMap(port_);
        const Rect b = (**pm).bounds;
        return reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm)) +
               long(tvRect.top + y - b.top) * GetPixRowBytes(pm) + long(tvRect.left + x - b.left) * 4;
    }

    GWorldPtr frame_ = nullptr, savedWorld_ = nullptr, savedVD_ = nullptr;
    CGrafPtr port_ = nullptr;
    std::optional<FakeClock> clock_;
    ScopedValue<SInt32> doal_{gHasDOAL, 1};
    ScopedValue<SInt32> doal2_{gHasDOAL2, 0};
    ScopedValue<SInt32> rgb_{gMMCBIs198_RGB, 0};
    ScopedValue<long> arrange_{measure::gSolderBallNeedArrange, 0};
};

TEST_F(SolderBallDisplay, TheShownModesPutTheAnnotatedPictureIntoTheLiveView) {
    ASSERT_EQ(tvRect.right - tvRect.left, kBallFrame.right);
    ASSERT_EQ(tvRect.bottom - tvRect.top, kBallFrame.bottom);
    const BallScene scene{{{300, 240, 30}}, {}, 23};
    drawBallScene(scene);
    OBJ** o = newBallObject();
    // The ring drawn around the ball: its rectangle grown by 8, stroked 3 wide, green.
    const int ringX = 300 + 15 + 8;
    auto ringShown = [&] {
        for (int x = ringX - 3; x <= ringX + 3; ++x) {
            const unsigned char* p = viewPixel(x, 240);
            if (p[1] == 0 && p[2] == 255 && p[3] == 0) return true;
        }
        return false;
    };
    const struct {
        unsigned char mode;
        bool shown;
        std::uint32_t heldTicks;
    } cases[] = {{measure::kSlblInspect, false, 0},
                 {measure::kSlblShow, true, 0},
                 {measure::kSlblShowWait, true, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        blackView();
        const std::uint32_t start = time::ticks();
        EXPECT_EQ(SloderBallCheck(o, c.mode), 0);
        EXPECT_EQ(time::ticks() - start, c.heldTicks);
        EXPECT_EQ(ringShown(), c.shown);
        // The board's own green away from the ball, or the black the view was left.
        const unsigned char* board = viewPixel(600, 20);
        if (c.shown)
            EXPECT_GT(board[2], board[1] + 30);
        else
            EXPECT_EQ(board[1] + board[2] + board[3], 0);
    }
}

} // namespace
} // namespace q7n::test
