// The z-focus stamp windows on the simulated machine, driven offscreen through their controls by
// tag while their modal loops run.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QWidget>

#include "camera/panels/z_focus_stamp_window.h"
#include "camera/panels/z_windows.h"
#include "camera/tests/up_down_fixture.h"
#include "platform/toolbox/input_state.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using camera::ZFocusPanel;
using camera::ZFocusStampWindow;

constexpr LongPoint kZfwCellA{1000, 2000}, kZfwCellB{5000, 2000};

// Works on the real controller and a simulated unit. Tests wait for one panel at a time and act on
// it by tag, then compare the stamp's stored values and the heights sent to the axis.
class ZFocusStampWindowTest : public UpDownCamTest {
protected:
    void SetUp() override {
        UpDownCamTest::SetUp();
        ensureApplication();
        // The reset comes before the zero point and the stroke are written, so both go into a
        // fresh state.
        machine::resetExtraAxesForTest();
        unit->setParameter(kZAxis, kAxisParamZeroPoint, kZeroPoint);
        unit->setParameter(kZAxis, kAxisParamStroke, 3000);
        useUnitZAxis();
        camera::writeSliderDirection(0);
        controller = ZFocusStampWindow::sharedController();
        ASSERT_NE(controller, nullptr);
    }
    template <class T> T* tagged(ZFocusPanel panel, int tag) {
        // Tags are looked up within one panel, since the panels reuse the same numbers. Null means
        // no widget of that type has the tag.
        for (T* w : controller->window(panel)->findChildren<T*>())
            if (ui::tagOf(w) == tag) return w;
        return nullptr;
    }
    void click(ZFocusPanel panel, int tag) {
        auto* b = tagged<QAbstractButton>(panel, tag);
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    // Acts once the panel's window is up.
    void whenShown(ZFocusPanel panel, std::function<void()> step) {
        // The panel's widget exists before it is shown, so it can be fetched early and the wait is
        // for its visibility alone.
        QWidget* w = controller->window(panel);
        whenReady(w, [w, step = std::move(step)] {
            if (!w->isVisible()) return false;
            step();
            return true;
        });
    }

    ZFocusStampWindow* controller = nullptr;
};

TEST_F(ZFocusStampWindowTest, SliderAndOkWriteTheStampAndMoveTheCamera) {
    OBJ** s = addStamp(kZfwCellA, kZFocusManual, 1000);
    (**s).stampNo = 3;
    float shownSlider = 0;
    whenShown(ZFocusPanel::Manual, [&] {
        // The slider counts tens of height units: 1000 stands at 100, read here as 10.0, and 125
        // stores 1250.
        shownSlider = float(tagged<QSlider>(ZFocusPanel::Manual, 3)->value()) / 10.0f;
        tagged<QSlider>(ZFocusPanel::Manual, 3)->setValue(125);
        click(ZFocusPanel::Manual, 1);
    });
    EXPECT_EQ(camera::Open_zFocusStampSetting_Win(s), 1);
    EXPECT_FLOAT_EQ(shownSlider, 10.0f);
    EXPECT_EQ(heightOf(s), 1250);
    EXPECT_EQ(sentHeights(), (std::vector<long>{1000, 1250}));
    EXPECT_EQ(gUpDownCamHeightEdit, 0);
}

TEST_F(ZFocusStampWindowTest, CloseBoxCancelsAndMovesTheCameraBack) {
    OBJ** s = addStamp(kZfwCellA, kZFocusAuto, 1000);
    (**s).stampNo = 3;
    // A known upper value that the edit below must leave alone once the window is cancelled.
    obj::set<SInt16>(s, kObjZFocusUpper, 1200);
    whenShown(ZFocusPanel::Auto, [&] {
        // 15.0 in the box is 1500 height units and moves the camera immediately. The edit to tag
        // 21 adds no entry to the heights sent.
        tagged<QDoubleSpinBox>(ZFocusPanel::Auto, 4)->setValue(15.0);
        tagged<QDoubleSpinBox>(ZFocusPanel::Auto, 21)->setValue(0.0);
        controller->window(ZFocusPanel::Auto)->close();
    });
    EXPECT_EQ(camera::Open_zAutoFocusStampSetting_Win(s), 2);
    EXPECT_EQ(heightOf(s), 1000);
    EXPECT_EQ(obj::get<SInt16>(s, kObjZFocusUpper), 1200);
    // The third entry is the move back: closing returns the axis to the stamp's 1000, where the Z
    // axis panel leaves it at the last height.
    EXPECT_EQ(sentHeights(), (std::vector<long>{1000, 1500, 1000}));
}

TEST_F(ZFocusStampWindowTest, SettingsMenuSwitchesToTheAutofocusWindowInTheSameRun) {
    OBJ** s = addStamp(kZfwCellA, kZFocusManual, 800);
    (**s).stampNo = 3;
    QStringList offered;
    whenShown(ZFocusPanel::Manual, [&] {
        // Both waits are queued before the button that opens the menu is clicked. The first
        // answers the menu, the second the window that the menu leads to.
        whenReady(controller->window(ZFocusPanel::Manual), [&] {
            // Null until the menu is up, and then the cast to QMenu is null too, so the step is
            // tried again.
            QWidget* popUp = QApplication::activePopupWidget();
            auto* menu = qobject_cast<QMenu*>(popUp);
            if (!menu) return false;
            for (QAction* a : menu->actions()) offered << a->text();
            // Index 1 is "Auto Focus". Making it the active action lets the Return key choose it
            // as an operator would.
            menu->setActiveAction(menu->actions().at(1));
            QTest::keyClick(menu, Qt::Key_Return);
            return true;
        });
        whenShown(ZFocusPanel::Auto, [&] { click(ZFocusPanel::Auto, 1); });
        click(ZFocusPanel::Manual, 31);
    });
    // One call covers both windows: it was opened on the manual one, and its reply is the OK given
    // in the autofocus one.
    EXPECT_EQ(camera::Open_zFocusStampSetting_Win(s), 1);
    EXPECT_EQ(offered, (QStringList{"Check Conflict...", "Auto Focus", "Standard Height..."}));
    // Confirming in the other window changes the stamp's subtype from manual to auto, and its
    // height stays at 800.
    EXPECT_EQ(obj::get<SInt16>(s, kObjZFocusSubType), kZFocusAuto);
    EXPECT_EQ(heightOf(s), 800);
}

TEST_F(ZFocusStampWindowTest, StandardHeightWindowOpensAboveTheMouse) {
    // Vertical first, so the mouse is 300 down and 400 across. The window lands at x 400, y 270,
    // which is 30 above it.
    input::inputState().mouseMoved(Point{300, 400});
    QPoint at;
    whenShown(ZFocusPanel::Zero, [&] {
        at = controller->window(ZFocusPanel::Zero)->pos();
        tagged<QDoubleSpinBox>(ZFocusPanel::Zero, 4)->setValue(7.5);
        click(ZFocusPanel::Zero, 1);
    });
    EXPECT_EQ(camera::NewMovePointZ_Block2(500, 0), 750);
    EXPECT_EQ(at, QPoint(400, 270));
    EXPECT_EQ(sentHeights(), (std::vector<long>{500, 750}));
    // This fixture has no TearDown of its own for the mouse state, so the test puts it back
    // itself.
    input::inputState().reset();
}

TEST_F(ZFocusStampWindowTest, BlockWindowKeepsItsSwitchesExclusiveAndSetsTheHeights) {
    // Only the stamp brings a height to block 2, so the list offers its 300 as "3.00", followed by
    // "Custom".
    OBJ** stamp = addStamp(kZfwCellA, kZFocusManual, 300);
    OBJ** part = addObj(kKindRECT, kZfwCellB);
    (**stamp).blockNo = 2;
    (**part).blockNo = 2;
    QStringList items;
    bool heightEnabledForList = true, setHeightAfterOffset = true;
    int height = 0;
    whenShown(ZFocusPanel::Block, [&] {
        height = controller->window(ZFocusPanel::Block)->height();
        auto* popUp = tagged<QComboBox>(ZFocusPanel::Block, 10);
        for (int i = 0; i < popUp->count(); ++i) items << popUp->itemText(i);
        // Read while the list entry is selected. The box becomes relevant once "Custom" is chosen
        // further down.
        heightEnabledForList = tagged<QDoubleSpinBox>(ZFocusPanel::Block, 15)->isEnabled();
        // Ticking 13 must untick 11, which is recorded next. Ticking 11 again then selects the
        // set-height choice for the OK that follows.
        tagged<QCheckBox>(ZFocusPanel::Block, 13)->setChecked(true);
        setHeightAfterOffset = tagged<QCheckBox>(ZFocusPanel::Block, 11)->isChecked();
        tagged<QCheckBox>(ZFocusPanel::Block, 11)->setChecked(true);
        // Choosing "Custom" comes before typing, because the height box is disabled for a listed
        // height. 6.0 then becomes 600.
        popUp->setCurrentIndex(1);
        tagged<QDoubleSpinBox>(ZFocusPanel::Block, 15)->setValue(6.0);
        click(ZFocusPanel::Block, 1);
    });
    EXPECT_EQ(camera::Open_zFocusStampBlockedit_Win(2), 1);
    EXPECT_EQ(items, (QStringList{"3.00", "Custom"}));
    EXPECT_FALSE(heightEnabledForList);
    EXPECT_FALSE(setHeightAfterOffset);
    EXPECT_EQ(height, 148);
    EXPECT_EQ(heightOf(stamp), 600);
    // The part was the last object before the run, so a different tail is an object the window
    // added. It has the new height of 600 as well.
    OBJ** added = getTailObj();
    ASSERT_NE(added, part);
    EXPECT_EQ(heightOf(added), 600);
    EXPECT_EQ(flagOf(part), 1);
    controller->expandBlockPanel(2);
    EXPECT_EQ(controller->window(ZFocusPanel::Block)->size(), QSize(506, 378));
    // The controller is shared between tests, so the panel is left at its small size, the 148
    // height expected when it opens.
    controller->expandBlockPanel(0);
}

} // namespace
} // namespace q7n::test
