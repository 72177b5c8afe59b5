// The automatic move-point adjustment's window, offscreen, driven through its controls: the
// position update ends the window with 2 after handing everything to the NC re-registration, the
// correction switch follows its check box (offered only with a plate map), START runs and STOP
// stops the run, the close box is refused while it runs and ends the window when idle.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>

#include <vector>

#include "machine/auto_adjust_move_point.h"
#include "machine/marker_services.h"
#include "machine/panels/auto_adjust_move_point_window.h"
#include "machine/plate_map.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

class AutoAdjustWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        model::resetProgramState();
        gPreH = NewHandleClear(kPrefersSize);
        machine::clearStdPalette();
        gStdPaletteEnable = 1;
        machine::registerAutoAdjustMovePointWindow();
        machine::markerServices().real2NC_Resist_all = [this] { ++ncRegistrations; };
        shown = machine::sharedAutoAdjustMovePointWindow();
        ASSERT_NE(shown, nullptr);
    }
    void TearDown() override {
        model::resetProgramState();
        machine::clearStdPalette();
        gStdPaletteEnable = 1;
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    template <class T> T* control(int tag) {
        for (T* c : shown->window()->findChildren<T*>())
            if (ui::tagOf(c) == tag) return c;
        ADD_FAILURE() << "no control " << tag;
        return nullptr;
    }
    // Acts once the modal run has started.
    void whenOpen(std::function<void()> act) {
        whenReady(shown->window(), [this, act = std::move(act)] {
            if (!shown->running()) return false;
            act();
            return true;
        });
    }
    bool closeBox() {
        QCloseEvent close;
        QCoreApplication::sendEvent(shown->window(), &close);
        return shown->window()->isVisible() && shown->running();
    }

    hooks::Hooks<machine::AutoAdjustHooks>::Scoped adjustHooks;
    hooks::Hooks<machine::MarkerServices>::Scoped finderHooks;
    machine::AutoAdjustMovePointWindow* shown = nullptr;
    int ncRegistrations = 0;
};

TEST_F(AutoAdjustWindowTest, PositionUpdateAndTheCorrectionSwitch) {
    bool offered = true, checked = false;
    whenOpen([&] {
        offered = control<QCheckBox>(machine::kAutoAdjustStdPaletteTag)->isEnabled();
        checked = control<QCheckBox>(machine::kAutoAdjustStdPaletteTag)->isChecked();
        control<QAbstractButton>(machine::kAutoAdjustPosUpdateTag)->click();
    });
    EXPECT_EQ(Open_AutoAdjustMovePoint_Win(), 2);
    EXPECT_EQ(ncRegistrations, 1);
    EXPECT_FALSE(offered) << "no plate map";
    EXPECT_TRUE(checked);
    EXPECT_FALSE(shown->window()->isVisible());

    const std::vector<SInt32> x{2000, 1000, 2000, 1000}, y{0, 0, 1000, 1000}, d(4, 0);
    ASSERT_TRUE(RegistrationStdPaletteData(2, 4, x.data(), y.data(), d.data(), d.data()));
    whenOpen([&] {
        auto* box = control<QCheckBox>(machine::kAutoAdjustStdPaletteTag);
        offered = box->isEnabled();
        box->click();
        checked = gStdPaletteEnable != 0;
        control<QAbstractButton>(machine::kAutoAdjustCancelTag)->click();
    });
    EXPECT_EQ(Open_AutoAdjustMovePoint_Win(), 2);
    EXPECT_TRUE(offered);
    EXPECT_FALSE(checked);
    EXPECT_EQ(ncRegistrations, 1);
}

// A field's move fails while the operator presses the close box (refused) and then STOP: the run
// ends with START showing; the close box then ends the window with 2.
TEST_F(AutoAdjustWindowTest, StartStopAndTheCloseBox) {
    for (const long x : {1000L, 2000L}) {
        OBJ** o = newObj();
        ASSERT_NE(o, nullptr);
        (**o).moveX = SInt32(x);
        (**o).moveY = 500;
    }
    updatePrevious();
    bool refused = false;
    QString titleDuring;
    int moves = 0;
    machine::autoAdjustHooks().moveAndCaptre = [&](LongPoint) {
        ++moves;
        titleDuring = control<QAbstractButton>(machine::kAutoAdjustStartTag)->text();
        refused = closeBox();
        control<QAbstractButton>(machine::kAutoAdjustStartTag)->click();
        return false;
    };
    bool stillOpen = false;
    QString titleAfter;
    whenOpen([&] {
        control<QAbstractButton>(machine::kAutoAdjustStartTag)->click();
        titleAfter = control<QAbstractButton>(machine::kAutoAdjustStartTag)->text();
        stillOpen = shown->running();
        closeBox();
    });
    EXPECT_EQ(Open_AutoAdjustMovePoint_Win(), 2);
    EXPECT_EQ(moves, 1) << "STOP ended the run before the second field";
    EXPECT_EQ(titleDuring, "STOP");
    EXPECT_TRUE(refused);
    EXPECT_EQ(titleAfter, "START");
    EXPECT_TRUE(stillOpen);
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) EXPECT_EQ(long((**o).refCon), 0);
}

} // namespace
} // namespace q7n::test
