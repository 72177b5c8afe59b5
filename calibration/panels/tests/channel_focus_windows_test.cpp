// The channel selection and focus adjustment windows offscreen, reached as the application
// reaches them: through the colour checks' bag that the live colour view reads and through the
// board view's focus viewer entry.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <cstring>

#include "calibration/panels/calibration_panels_registration.h"
#include "calibration/panels/focus_adjust_window.h"
#include "calibration/panels/rorgorb_window.h"
#include "checks/color/color_hooks.h"
#include "imaging/pixels/side_led.h"
#include "machine/aging_test.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/panels/stamp_dock.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using calibration::RorGorB;

class ChannelWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        gPreH = NewHandleClear(long(kPrefersSize));
        calibration::registerCalibrationPanels();
    }
    void TearDown() override {
        if (RorGorB* w = calibration::sharedRorGorB()) w->close();
        if (auto* f = calibration::sharedForcusAdjust()) f->close();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    static RorGorB& window() { return *calibration::sharedRorGorB(); }
    // A cell of a matrix clicked by the operator.
    static void clickCell(int matrix, int column) {
        QWidget* m = qobject_cast<QWidget*>(window().searchTagID(window().window(), matrix));
        ASSERT_NE(m, nullptr);
        const auto cells = m->findChildren<QPushButton*>();
        ASSERT_GT(cells.size(), column);
        cells[column]->click();
    }
    static bool enabled(int tag) {
        auto* w = qobject_cast<QWidget*>(window().searchTagID(window().window(), tag));
        return w != nullptr && w->isEnabled();
    }

    hooks::Hooks<color::ColorHooks>::Scoped colourScope;
    hooks::Hooks<machine::AgingHooks>::Scoped agingScope;
    hooks::Hooks<model::StampDockHooks>::Scoped dockScope;
    ScopedValue<SInt32> sideLamp{gHasSideLamp, 1};
    ScopedValue<SInt32> rgb{gMMCBIs198_RGB, 0};
    ScopedValue<SInt32> blueLed{gSideLedIsBlue, 1};
};

TEST_F(ChannelWindows, TheLiveColourViewReadsTheWindowOnlyWhileItIsOpen) {
    auto& hooks = color::colorHooks();
    color::RorGorBValues values;
    values.target = 99;
    EXPECT_FALSE(hooks.isOpened_RorGorB());
    EXPECT_EQ(hooks.getRorGorB_CocoaValues(&values), 0);
    EXPECT_EQ(values.target, 99);

    EXPECT_TRUE(hooks.Open_RorGorB());
    EXPECT_FALSE(hooks.Open_RorGorB()); // already visible: nothing happens
    EXPECT_TRUE(hooks.isOpened_RorGorB());
    ASSERT_NO_FATAL_FAILURE(clickCell(calibration::kRorGorBTarget, 3));
    EXPECT_EQ(hooks.getRorGorB_CocoaValues(&values), 1);
    EXPECT_EQ(values.target, calibration::kTargetBlue);
    EXPECT_EQ(values.step, 0);
    EXPECT_EQ(values.mergeView, 0);

    window().window()->close();
    EXPECT_FALSE(hooks.isOpened_RorGorB());
    EXPECT_EQ(hooks.getRorGorB_CocoaValues(&values), 0);
    // Each opening starts from no target.
    EXPECT_TRUE(hooks.Open_RorGorB());
    EXPECT_EQ(window().targetColor(), calibration::kTargetOff);
}

TEST_F(ChannelWindows, TheWhiteCutFieldsServeTheSideLedsColour) {
    struct Case {
        const char* name;
        SInt32 blueLed;
        int column; // of the target matrix
        bool fields;
    };
    const Case cases[] = {
        {"blue with a blue side LED", 1, 3, true},
        {"then red with a blue side LED", 1, 1, false},
        {"red with a red side LED", 0, 1, true},
        {"green", 0, 2, false},
    };
    ASSERT_EQ(calibration::Open_RorGorB(), 1);
    // The fields start disabled until a target asks for them.
    EXPECT_FALSE(enabled(calibration::kRorGorBWhiteCut));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSideLedIsBlue = c.blueLed;
        ASSERT_NO_FATAL_FAILURE(clickCell(calibration::kRorGorBTarget, c.column));
        for (int tag = 13; tag <= 18; ++tag) EXPECT_EQ(enabled(tag), c.fields) << tag;
    }
    // Choosing the LED's colour stores it and takes the fields away until a target is chosen.
    ASSERT_NO_FATAL_FAILURE(clickCell(calibration::kRorGorBLedColour, 1));
    EXPECT_EQ(gSideLedIsBlue, 1);
    EXPECT_EQ(prefs::read<SInt32>(kPrefSideLedIsBlue), 1);
    EXPECT_FALSE(enabled(calibration::kRorGorBWhiteCut));
}

TEST(FocusAdjustBar, TheBarFillsAgainstTheFullScale) {
    struct Case {
        float current, peak, fullScale;
        int filled, peakAt;
    };
    // A level view of 416 points gives a bar of 400.
    const Case cases[] = {
        {5000, 5000, 50, 400, 399}, // a full bar puts the peak line on its last point
        {2500, 5000, 50, 200, 399}, {2500, 2500, 100, 100, 100},
        {9000, 9000, 50, 400, 399}, // never beyond the bar
        {0, 0, 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " of " << c.fullScale);
        const calibration::FocusAdjustBar b =
            calibration::focusAdjustBar(416, c.current, c.peak, c.fullScale);
        EXPECT_EQ(b.width, 400);
        EXPECT_EQ(b.filled, c.filled);
        EXPECT_EQ(b.peak, c.peakAt);
    }
}

TEST_F(ChannelWindows, TheBoardViewsFocusViewerOpensTheFocusWindow) {
    EXPECT_EQ(machine::NewForcusAdjustPanel(), 1);
    auto* focus = calibration::sharedForcusAdjust();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus->isVisible());
    // The stepper at 50 makes 50 the full scale.
    auto* stepper = byTag<QSpinBox>(focus->window(), calibration::kFocusStepper);
    ASSERT_NE(stepper, nullptr);
    stepper->setValue(50);
    EXPECT_FLOAT_EQ(focus->levelView()->percent100, 50);
    EXPECT_EQ(focus->window()->findChild<QLabel*>("upDwLevel")->text(), "50");
    byTag<QPushButton>(focus->window(), calibration::kFocusClose)->click();
    EXPECT_FALSE(focus->isVisible());
}

} // namespace
} // namespace q7n::test
