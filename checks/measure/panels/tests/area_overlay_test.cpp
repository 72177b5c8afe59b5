// The overlay of the area checks outside a run, as the panels fill the check's bag: the first check
// opens one overlay over the live view, each check paints its found paste there (blue good, red
// NG, through the grey pattern), and the next live refresh closes it; in the fast mode without the
// overlay preference, and during a run, nothing opens.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "camera/live_hooks.h"
#include "checks/measure/panels/measure_panels_registration.h"
#include "checks/measure/tests/area_check_fixture.h"
#include "inspection/tests/scoped_live_view.h"
#include "machine/run_flag.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/overlay_window.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

constexpr Rect kLiveView{20, 20, 260, 340};

class AreaOverlay : public AreaFieldTest {
protected:
    void SetUp() override {
        ensureApplication();
        AreaFieldTest::SetUp();
        measure::registerMeasurePanels();
    }
    void TearDown() override {
        ifNeedCloseOverlayWindow();
        AreaFieldTest::TearDown();
    }
    // The overlay's colour at a pixel of the board world (the live view shows it unchanged).
    static QColor shownAt(int h, int v) {
        QWidget* w = ui::overlayWidget(gOverLayTVWin);
        if (!w) return QColor(0, 0, 0, 0);
        return w->grab().toImage().pixelColor(h - kLiveView.left, v - kLiveView.top);
    }

    ScopedValue<SInt32> running{gNowRun, 0};
    ScopedLiveView keepView{kLiveView};
};

TEST_F(AreaOverlay, ChecksOutsideARunPaintOnOneOverlayThatTheNextRefreshCloses) {
    makeBoard(32);
    paste(Rect{30, 30, 60, 70});
    paste(Rect{120, 40, 150, 80}); // 10 pixels off its pad
    OBJ** good = areaObject(Rect{30, 30, 60, 70});
    OBJ** shifted = areaObject(Rect{120, 30, 150, 70});
    judge(good);
    WindowRef overlay = gOverLayTVWin;
    ASSERT_NE(overlay, nullptr);
    judge(shifted);
    EXPECT_EQ(gOverLayTVWin, overlay) << "one overlay serves the checks until it is closed";
    EXPECT_EQ(gInspectAreaMeasure_OverLayWin, 2);
    ASSERT_TRUE(ui::overlayWidget(overlay)->isVisible());

    struct Sample {
        int h, v;
        bool painted, red;
    };
    for (const Sample s : {Sample{44, 44, true, false}, Sample{45, 44, false, false},
                           Sample{60, 134, true, true}, Sample{100, 100, false, false}}) {
        SCOPED_TRACE(testing::Message() << s.h << "," << s.v);
        const QColor c = shownAt(s.h, s.v);
        EXPECT_EQ(c.alpha() > 0, s.painted);
        if (s.painted) {
            EXPECT_GT(s.red ? c.red() : c.blue(), 100);
            EXPECT_LT(s.red ? c.blue() : c.red(), 20);
        }
    }

    // The live view's next refresh closes it, as the application wires the refresh.
    hooks::Hooks<camera::LiveViewHooks>::Scoped keepLive;
    hooks::Hooks<camera::LiveViewHooks>::get().ifNeedCloseOverlayWindow = [] {
        ::ifNeedCloseOverlayWindow();
    };
    hooks::Hooks<camera::LiveViewHooks>::get().ifNeedCloseOverlayWindow();
    EXPECT_EQ(gOverLayTVWin, nullptr);
    EXPECT_EQ(gInspectAreaMeasure_OverLayWin, 0);
    EXPECT_EQ(ui::overlayWidget(overlay), nullptr);
}

TEST_F(AreaOverlay, TheFastModeWithoutTheOverlayAndARunOpenNoneAndLeaveNoneUp) {
    makeBoard(32);
    paste(Rect{30, 30, 60, 70});
    OBJ** o = areaObject(Rect{30, 30, 60, 70});
    {
        ScopedValue<SInt32> fast{turboSw, 1};
        judgeAgain(o);
        EXPECT_EQ(gOverLayTVWin, nullptr);
        EXPECT_EQ(gInspectAreaMeasure_OverLayWin, 0);
    }
    gNowRun = 1;
    judgeAgain(o);
    EXPECT_EQ(gOverLayTVWin, nullptr);
    EXPECT_FALSE(isNG(o));

    // An overlay up when a fast check zeroes the count still closes with the next refresh.
    gNowRun = 0;
    judgeAgain(o);
    WindowRef overlay = gOverLayTVWin;
    ASSERT_NE(overlay, nullptr);
    {
        ScopedValue<SInt32> fast{turboSw, 1};
        judgeAgain(o);
    }
    EXPECT_EQ(gInspectAreaMeasure_OverLayWin, 0);
    ifNeedCloseOverlayWindow();
    EXPECT_EQ(gOverLayTVWin, nullptr);
    EXPECT_EQ(ui::overlayWidget(overlay), nullptr);
}

} // namespace
} // namespace q7n::test
