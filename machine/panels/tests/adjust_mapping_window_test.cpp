// The mapping adjustment window inside the sampling run of the standard plate, and the origin
// return's slow-speed question in the number panel, both on the simulated MMCB board and stage,
// driven by keys and tags as the operator does it.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "machine/aging_test.h"
#include "machine/fixed_positions.h"
#include "machine/loader_panel.h"
#include "machine/panels/adjust_mapping_window.h"
#include "machine/panels/panels.h"
#include "machine/plate_map.h"
#include "machine/tests/stage_origin_fixture.h"
#include "platform/resources/resources.h"
#include "ui/panels/input_panels.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

QPushButton* buttonByTag(QWidget* window, int tag) {
    for (auto* b : window->findChildren<QPushButton*>())
        if (b->property("tag").toInt() == tag) return b;
    return nullptr;
}

// The plate's marks: two rows of two, x falling along a row; the first stands on the travel's end.
const std::vector<LongPoint> kPlateMarks = {{45000, 1000}, {30000, 1000}, {45000, 20000}, {30000, 20000}};

class AdjustMappingWindowTest : public StageOriginTest {
protected:
    void SetUp() override {
        ensureApplication();
        StageOriginTest::SetUp();
        prefs::write<SInt32>(0, 1000); // pixel scale: one pixel is one stage unit
        machine::registerMachinePanels();
        auto& h = hooks::Hooks<machine::PlateSamplingHooks>::get();
        h.askSampling = [] { return true; };
        // Mark 0 is seen 495 units off the picture's centre in X; the others in the middle.
        h.markProfiles = [this] {
            machine::MarkProfiles p;
            p.width = p.height = 1000;
            p.x.assign(1000, 0.0);
            p.y.assign(1000, 0.0);
            p.x[sampled == 0 ? 5 : 500] = 1.0;
            p.y[500] = 1.0;
            ++sampled;
            return p;
        };
    }
    void TearDown() override {
        machine::clearStdPalette();
        gStdPaletteEnable = 1;
        StageOriginTest::TearDown();
    }

    hooks::Hooks<machine::PlateSamplingHooks>::Scoped sampling;
    hooks::Hooks<machine::AgingHooks>::Scoped aging;
    hooks::Hooks<machine::LoaderPanelHooks>::Scoped loaderPanel;
    hooks::Hooks<machine::FixedPositionHooks>::Scoped fixedPositions;
    int sampled = 0;
};

TEST_F(AdjustMappingWindowTest, MarksAreAdjustedInsideTheSamplingRunAndRegistered) {
    bool acting = false;
    bool done = false;
    whenReady(qApp, [&] {
        machine::AdjustMappingWindow* w = machine::sharedAdjustMappingWindow();
        if (acting || !w || !w->running() || !w->isVisible()) return false;
        acting = true;
        auto& m = w->model();
        auto moves = [this] { return moveLines().size(); };
        auto key = [w](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            QTest::keyClick(w, k, mods);
        };
        EXPECT_EQ(w->objectName(), "AdjustMappingMovePoint");
        EXPECT_EQ(w->messageField()->text(), "1/4");
        EXPECT_TRUE(w->idleTimer()->isActive());
        EXPECT_EQ(m.n(), 4);
        EXPECT_EQ(m.row(), 2);

        // "Previous" on mark 0 stays there and moves to it again.
        const std::size_t before = moves();
        key(Qt::Key_B);
        EXPECT_EQ(m.myN(), 0);
        EXPECT_EQ(w->messageField()->text(), "1/4");
        EXPECT_EQ(moves(), before + 1);
        EXPECT_EQ(moveLines().back(), "J-495,1000"); // the sampled correction of mark 0

        // "Next" up to the last mark, and once more: it stays and shows it again.
        for (int i = 0; i < 3; ++i) key(Qt::Key_N);
        EXPECT_EQ(w->messageField()->text(), "4/4");
        key(Qt::Key_N);
        EXPECT_EQ(m.myN(), 3);
        EXPECT_EQ(w->messageField()->text(), "4/4");
        EXPECT_EQ(m.myN_operation(), 5);
        EXPECT_EQ(moveLines().back(), "J15000,20000");

        // Back to mark 0; the arrows shift its correction by 1, by 5 with Option.
        for (int i = 0; i < 3; ++i) buttonByTag(w, machine::kAdjustMappingPrevious)->click();
        EXPECT_EQ(m.myN(), 0);
        key(Qt::Key_Down);
        EXPECT_EQ(moveLines().back(), "J-495,999");
        key(Qt::Key_Left, Qt::AltModifier);
        EXPECT_EQ(moveLines().back(), "J-500,999"); // the travel's end plus 500: still inside
        const std::size_t inside = moves();
        key(Qt::Key_Left, Qt::AltModifier);
        EXPECT_EQ(w->messageField()->text(), "Area over!");
        EXPECT_EQ(moves(), inside); // the stage stays

        // The update asks; Cancel keeps the window, OK ends it.
        up.answer = 1;
        buttonByTag(w, machine::kAdjustMappingUpdate)->click();
        EXPECT_TRUE(w->running());
        EXPECT_EQ(up.alerts, std::vector<std::string>{"caution: Are you sure to update this value?"});
        up.answer = 2;
        buttonByTag(w, machine::kAdjustMappingUpdate)->click();
        done = true;
        return true;
    });
    MappingMovePointByStdPalette_sampling(kPlateMarks);
    ASSERT_TRUE(done);
    EXPECT_FALSE(machine::sharedAdjustMappingWindow()->isVisible());
    // The corrections the operator left, the one beyond the limits included, are the map.
    ASSERT_EQ(gStdPaletteN, 4);
    EXPECT_EQ(gStdPaletteRow, 2);
    EXPECT_EQ(gStdPaletteEnable, 1);
    const PlatePoint first = gStdPalettePtr[0];
    EXPECT_EQ(first.dx, 505);
    EXPECT_EQ(first.dy, -1);
    for (int i = 1; i < 4; ++i) {
        const PlatePoint p = gStdPalettePtr[i];
        EXPECT_EQ(p.dx, 0) << i;
        EXPECT_EQ(p.dy, 0) << i;
    }
}

TEST_F(AdjustMappingWindowTest, CloseBoxEndsTheAdjustment) {
    whenReady(qApp, [] {
        machine::AdjustMappingWindow* w = machine::sharedAdjustMappingWindow();
        if (!w || !w->running() || !w->isVisible()) return false;
        w->close();
        return true;
    });
    MappingMovePointByStdPalette_sampling(kPlateMarks);
    EXPECT_EQ(gStdPaletteN, 4);
    const PlatePoint first = gStdPalettePtr[0];
    EXPECT_EQ(first.dx, 495);
}

// The number panel as the operator answers it: a text typed and OK, or Cancel.
void answerNumberPanel(const char* typed, bool ok) {
    whenReady(qApp, [typed, ok] {
        ui::InputFloatNumVuzo* panel = ui::sharedInputFloatNumVuzo();
        if (!panel || !panel->window()->isVisible()) return false;
        EXPECT_EQ(panel->window()->windowTitle(), "origin low speed value?");
        panel->window()->findChild<QLineEdit*>()->setText(QString::fromUtf8(typed));
        QTest::mouseClick(buttonByTag(panel->window(), ok ? 1 : 2), Qt::LeftButton);
        return true;
    });
}

TEST_F(AdjustMappingWindowTest, OriginReturnWithCommandHeldAsksTheSlowSpeed) {
    gIsMicroStepMMCB = true;
    input::inputState().keyPressed(55); // Command
    prefs::write<SInt32>(kPrefOriginSlowSpeed, 1500);

    // Beyond the range: the slow pass runs at 20,000, kept in the record when the operator says so.
    answerNumberPanel("30000", true);
    up.answer = 1;
    ASSERT_EQ(gotoOrigin(false), 1);
    EXPECT_EQ(gOriginSlowSpeed, 20000);
    EXPECT_EQ(prefs::read<SInt32>(kPrefOriginSlowSpeed), 20000);
    EXPECT_NE(std::find(up.alerts.begin(), up.alerts.end(), "caution: Do you make this value fixed value?"),
              up.alerts.end());
    const auto lines = commands();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "/@19=13 20000"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "/@29=13 20000"), lines.end());

    // Below the range, for this run only.
    prefs::write<SInt32>(kPrefOriginSlowSpeed, 1500);
    answerNumberPanel("120", true);
    up.answer = 2;
    ASSERT_EQ(gotoOrigin(false), 1);
    EXPECT_EQ(gOriginSlowSpeed, 500);
    EXPECT_EQ(prefs::read<SInt32>(kPrefOriginSlowSpeed), 1500);

    // Cancel forgets the user's value and fails the return before the search.
    up.alerts.clear();
    sim.clearRecord();
    answerNumberPanel("800", false);
    EXPECT_EQ(gotoOrigin(false), 0);
    EXPECT_EQ(prefs::read<SInt32>(kPrefOriginSlowSpeed), 0);
    EXPECT_EQ(gOriginSlowSpeed, 500);
    EXPECT_EQ(needGotoOrigin, 1);
    ASSERT_EQ(up.alerts.size(), 1u);
    EXPECT_EQ(up.alerts[0], "error: " + res::indString(128, 48).value_or(""));
    const auto cancelled = commands();
    EXPECT_EQ(std::find(cancelled.begin(), cancelled.end(), "Z1,2"), cancelled.end());
}

TEST_F(AdjustMappingWindowTest, OriginReturnWithoutCommandAsksNothing) {
    prefs::write<SInt32>(kPrefOriginSlowSpeed, 1500);
    ASSERT_EQ(gotoOrigin(false), 1);
    EXPECT_FALSE(ui::sharedInputFloatNumVuzo()->window()->isVisible());
    EXPECT_EQ(prefs::read<SInt32>(kPrefOriginSlowSpeed), 1500);
    EXPECT_TRUE(up.alerts.empty());
}

} // namespace
} // namespace q7n::test
