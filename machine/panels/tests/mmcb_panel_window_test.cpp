// The controller board settings panel and the set-up dialog through their windows on a simulated
// board, offscreen: the panel's fields and buttons by tag, its modal run ending with the button's
// result, and dialog 155's items, added controls and check boxes.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "machine/camera_kind_flag.h"
#include "machine/mmcb_panel.h"
#include "machine/panels/mmcb_panel_window.h"
#include "machine/panels/service_setup_dialog.h"
#include "machine/service_setup.h"
#include "machine/tests/simulated_board_fixture.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::machine;

class MMCBWindowTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        ensureApplication();
        SimulatedBoardTest::SetUp();
        start("MMCB-T5");
    }
    void TearDown() override {
        disposeMMCB();
        SimulatedBoardTest::TearDown();
    }
    hooks::Hooks<MMCBPanelHooks>::Scoped panelHooks;
    hooks::Hooks<ServiceSetupHooks>::Scoped setupHooks;
};

TEST_F(MMCBWindowTest, PanelRunsModallyAndOkStoresTheTypedRate) {
    registerMMCBPanel();
    ScopedValue<SInt32> kind{isPCIVideo, 4};
    // While the panel runs: type 200 into item 6, untick item 22, then press OK.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = dynamic_cast<MMCBPanelWindow*>(w);
            if (!window || !window->isVisible()) continue;
            EXPECT_TRUE(window->timer()->isActive());
            auto* encoder = qobject_cast<QCheckBox*>(window->control(kMMCBEncoder));
            ASSERT_NE(encoder, nullptr);
            if (!encoder->isChecked()) encoder->click();
            EXPECT_TRUE(window->control(kMMCBScreenOverrun)->isEnabled());
            encoder->click();
            EXPECT_FALSE(window->control(kMMCBEncoderScale)->isEnabled());
            EXPECT_FALSE(window->control(kMMCBScreenOverrun)->isEnabled());
            qobject_cast<QSpinBox*>(window->control(kMMCBPulseRate))->setValue(200);
            qobject_cast<QSpinBox*>(window->control(kMMCBSpeed))->setValue(5);
            qobject_cast<QPushButton*>(window->control(kMMCBOK))->click();
            return;
        }
        ADD_FAILURE() << "no panel shown";
    });
    EXPECT_EQ(Open_MMCB(), 1);
    EXPECT_EQ(prefs::read<SInt32>(kPrefPulseRatePercent), 140);
    EXPECT_EQ(prefs::read<SInt32>(kPrefRoboSpeedPercent), 10);
    EXPECT_EQ(board->parameter(1, 4), std::to_string(long(gMMCBMaxPPS * 1.4)));
    ASSERT_NE(gMMCB, nullptr);
    EXPECT_FALSE(gMMCB->timerRunning()) << "closing stops the timer";
}

TEST_F(MMCBWindowTest, PanelButtonsShowTheTestStateAndTheLowerPart) {
    // Another test may have registered the window already: the panel is made without running it.
    mmcbPanelHooks().runPanel = [] { return 2; };
    if (!gMMCB) Open_MMCB();
    ASSERT_NE(gMMCB, nullptr);
    gMMCB->setUp();
    MMCBPanelWindow window(*gMMCB);
    window.show();
    auto* running = qobject_cast<QPushButton*>(window.control(kMMCBRunning));
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->text(), "Running");
    running->click();
    running->click();
    EXPECT_EQ(running->text(), "STOP");
    EXPECT_FALSE(window.control(kMMCBEncoder)->isVisible()) << "the lower part starts hidden";
    EXPECT_FALSE(window.control(kMMCBSpeed) == nullptr);
}

TEST_F(MMCBWindowTest, SetUpDialogPlacesItsItemsAndFollowsTheCheckBoxes) {
    QvlStaffSetup setup;
    ServiceSetupDialog dialog(setup);
    dialog.show();
    for (int item = 1; item <= kQvlItemCount; ++item) EXPECT_NE(dialog.control(item), nullptr) << item;
    EXPECT_EQ(qobject_cast<QCheckBox*>(dialog.control(kQvlHasZAxis))->text(), "Has Z Axis");
    EXPECT_TRUE(qobject_cast<QLabel*>(dialog.control(kQvlHistory))->text().startsWith("Version 3.2"));
    auto* micro = qobject_cast<QCheckBox*>(dialog.control(kQvlMicroStep));
    EXPECT_TRUE(micro->isChecked()) << "item 7 checked at opening";
    auto* option11 = qobject_cast<QCheckBox*>(dialog.control(kQvlOption11));
    option11->click();
    EXPECT_TRUE(setup.checked(kQvlOption11));
    // Items 2 and 6 moved down below the added controls' rows.
    EXPECT_GT(dialog.control(kQvlExport)->y(), dialog.control(kQvlModel23)->y());
    // Leaving without an upload re-identifies nothing.
    qobject_cast<QPushButton*>(dialog.control(kQvlLeave))->click();
    ASSERT_TRUE(board->waitSent(std::chrono::milliseconds(200)));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(dialog.result(), kQvlLeave);
}

} // namespace
} // namespace q7n::test
