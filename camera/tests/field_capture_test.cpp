// The settling wait after a move and the repeated grabs, on the system's own live view in front of
// a scripted digitiser whose grabs take a set time on a fake clock.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/field_capture.h"
#include "camera/live_view_step.h"
#include "camera/tests/scripted_digitiser.h"
#include "machine/machine_hooks.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

class FieldWaitTest : public ::testing::Test {
protected:
    FakeClock clock;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    q7n::test::ScopedValue<Rect> liveScopeTv{::tvRect, ::tvRect};
    hooks::Hooks<camera::LiveOverlayHooks>::Scoped overlayScope;
    hooks::Hooks<machine::ShellHooks>::Scoped shellScope;
    ScriptedDigitiser* dig = nullptr;
    std::vector<short> drawn;
    ScopedValue<WindowRef> mainWin{gMainWin, reinterpret_cast<WindowRef>(this)};
    ScopedValue<SInt32> rate{gFrameRate, 30};

    void SetUp() override {
        gPreH = NewHandleClear(sizeof(Prefers));
        auto owned = std::make_unique<ScriptedDigitiser>();
        dig = owned.get();
        // A small camera keeps the hundreds of grabs of a long wait quick.
        dig->width = 640;
        dig->height = 480;
        camera::installDigitiser(std::move(owned));
        ::tvRect = Rect{20, 20, 260, 340};
        tvRect2 = Rect{20, 20, 260, 340};
        // Any overlay drawn would mean a step other than the grab-only one.
        auto& o = hooks::Hooks<camera::LiveOverlayHooks>::get();
        for (auto* slot : {&o.frameInBoard, &o.objects, &o.frameBlended, &o.outlinePackOrSelection})
            *slot = [this](short job) { drawn.push_back(job); };
        doSetUpRecode(nullptr, 0);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_TRUE(cameraPathOpen());
    }
    void TearDown() override {
        doCloseRecode();
        camera::installDigitiser(nullptr);
        DisposeHandle(gPreH);
        gPreH = nullptr;
        gCameraOpenError = 0;
    }
};

// Each live-view step of the wait grabs one frame of the digitiser; the wait ends with the first
// step past the settling time of the setting.
TEST_F(FieldWaitTest, TheCaptureDelaySettingGivesTheFieldsWaited) {
    struct Case {
        SInt32 setting, frameRate;
        long step;
        long fields;
    };
    const Case cases[] = {{3, 30, 1000, 18}, {-2, 30, 1000, 2},   {0, 30, 1000, 1},    {1, 30, 1000, 6},
                          {-2, 15, 1000, 2}, {3, 30, 16'000, 18}, {-2, 30, 16'000, 2}, {0, 30, 16'000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.setting << " at " << c.frameRate
                                        << " fps, steps of " << c.step << " us");
        const long field = c.frameRate == 15 ? 33'332 : 16'666;
        EXPECT_EQ(camera::captureDelayMicros(c.setting, c.frameRate), c.fields * field);
        gFrameRate = c.frameRate;
        prefs::write<SInt32>(kPrefCaptureWait, c.setting);
        dig->grabMicros = c.step;
        drawn.clear();
        const int grabsBefore = dig->grabs;
        const std::int64_t before = clock.monotonicMicros();
        camera::waitCaptreDelay(gMainWin);
        const std::int64_t waited = clock.monotonicMicros() - before;
        const std::int64_t settle = c.fields * field;
        EXPECT_GT(waited, settle);
        // At 15 frames per second the short last step asks for up to 6 more grabs.
        EXPECT_LE(waited, settle + c.step * (c.frameRate == 15 ? 7 : 1));
        EXPECT_EQ(waited / field, c.fields);
        EXPECT_EQ(waited, std::int64_t(dig->grabs - grabsBefore) * c.step) << "every step grabbed once";
        EXPECT_TRUE(drawn.empty()) << "the wait's steps grab and draw nothing";
    }
}

TEST_F(FieldWaitTest, ReCaptureCountsTheGrabsWithinTheLimit) {
    struct Case {
        const char* what;
        UInt32 last;
        std::deque<long> steps;
        short expected;
        int grabs;
    };
    const Case cases[] = {
        {"the last step already took 40 ms", 40'000, {}, 0, 0},
        {"never more than 6", 39'999, {}, 6, 6},
        {"stops at the first long step", 1000, {1000, 40'000, 40'001, 1000}, 2, 3},
        {"a long first step", 1000, {50'000}, 0, 1},
    };
    dig->grabMicros = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dig->grabMicrosScript = c.steps;
        const int before = dig->grabs;
        EXPECT_EQ(camera::reCapture_Frame(c.last, 15.0f), c.expected);
        EXPECT_EQ(dig->grabs - before, c.grabs);
    }
}

} // namespace
} // namespace q7n::test
