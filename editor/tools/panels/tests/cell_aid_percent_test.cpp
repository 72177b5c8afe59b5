// The cell-aid retry percentage panel offscreen: what it shows for the stored value, that every
// change is stored at once, that a second opening while it is open makes no second window, and
// that closing it lets it open again on the value stored meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSpinBox>
#include <QWidget>

#include "editor/tools/panels/cell_aid_percent.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "platform/toolbox/input_state.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;

class CellAidPercentPanel : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    void TearDown() override {
        if (isOpen_HS_CellAidAidPercent_Win()) HS_CellAidAidPercent::shared()->windowShouldClose();
    }
    static int shownWindows() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("HS_CellAidAidPercent") && w->isVisible()) ++n;
        return n;
    }

    ClearedPreferenceRecord preferences;
};

TEST_F(CellAidPercentPanel, ShowsTheStoredPercentWithTenForZero) {
    struct Case {
        SInt32 stored;
        int shown;
    } cases[] = {{0, 10}, {1, 1}, {35, 35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        prefs::write<SInt32>(kPrefCellAidRetryPercent, c.stored);
        EXPECT_EQ(Open_HS_CellAidAidPercent_Win(nullptr), 0);
        HS_CellAidAidPercent* panel = HS_CellAidAidPercent::shared();
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->valueField(), nullptr);
        EXPECT_EQ(panel->valueField()->value(), c.shown);
        EXPECT_EQ(prefs::read<SInt32>(kPrefCellAidRetryPercent), c.stored) << "showing stores nothing";
        panel->windowShouldClose();
    }
}

TEST_F(CellAidPercentPanel, EveryChangeIsStoredAtOnceAndOneWindowIsOpen) {
    input::inputState().mouseMoved(Point{120, 240});
    prefs::write<SInt32>(kPrefCellAidRetryPercent, 0);
    Open_HS_CellAidAidPercent_Win(nullptr);
    HS_CellAidAidPercent* panel = HS_CellAidAidPercent::shared();
    ASSERT_NE(panel->mWindow(), nullptr);
    EXPECT_TRUE(panel->mWindow()->isVisible());
    EXPECT_EQ(panel->mWindow()->pos(), QPoint(240, 120)) << "at the mouse";
    for (int value : {25, 7}) {
        panel->valueField()->setValue(value);
        EXPECT_EQ(prefs::read<SInt32>(kPrefCellAidRetryPercent), value);
    }
    // Opened again while open: the same panel, one window.
    EXPECT_EQ(Open_HS_CellAidAidPercent_Win(nullptr), 0);
    EXPECT_EQ(HS_CellAidAidPercent::shared(), panel);
    EXPECT_EQ(shownWindows(), 1);
    // The close box hides it; the next opening shows what is stored.
    panel->mWindow()->close();
    EXPECT_FALSE(isOpen_HS_CellAidAidPercent_Win());
    EXPECT_EQ(shownWindows(), 0);
    prefs::write<SInt32>(kPrefCellAidRetryPercent, 60);
    Open_HS_CellAidAidPercent_Win(nullptr);
    EXPECT_EQ(HS_CellAidAidPercent::shared()->valueField()->value(), 60);
    EXPECT_EQ(shownWindows(), 1);
}

} // namespace
} // namespace q7n::test
