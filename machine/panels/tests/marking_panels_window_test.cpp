// The bad-mark marking settings window and the lift-up stroke window offscreen: clicks on their
// controls reach the headless panels, OK stores and Cancel drops.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>

#include <gtest/gtest.h>

#include "files/variation_menu.h"
#include "machine/bad_mark_set.h"
#include "machine/controller_flags.h"
#include "machine/panels/bad_mark_set_window.h"
#include "machine/panels/pen_lift_up_window.h"
#include "machine/pen_lift_up_stroke.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_hooks.h"
#include "platform/qd/copy_bits.h"
#include "platform/toolbox/memory.h"
#include "ui/panels/tests/panels_test_support.h"
#include "ui/shell_port.h"

namespace q7n::test {
namespace {

using namespace q7n::machine;

// Drives both windows by clicking their real controls, then checks the headless state, the config
// table and the preference record behind them. Every test starts from a zeroed record and config
// table, so the expected values follow from the few fields it writes itself. Each test makes a
// Cancel pass and then an OK pass over the same edits, which separates what a window holds while
// open from what it stores.
class MarkingPanelsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        gPreH = NewHandleClear(sizeof(Prefers));
        std::memset(myConfig, 0, sizeof myConfig);
        upedconfig = 0;
        gContType = 0;
        realPos = {5000, 6000};
    }
    void TearDown() override {
        // The panels go first, while the preference record still exists. The hook scopes are
        // members, so they outlive this whole method.
        disposeBadMarkSet();
        disposeSetMarkPenLiftUpStroke();
        std::memset(myConfig, 0, sizeof myConfig);
        realPos = {0, 0};
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    hooks::Hooks<BadMarkSetHooks>::Scoped run;
    hooks::Hooks<BadMarkSetWindowHooks>::Scoped window;
    hooks::Hooks<PenLiftUpHooks>::Scoped liftUp;
    hooks::Hooks<ui::ShellPort>::Scoped shell;
    hooks::Hooks<model::PackHooks>::Scoped pack;
    hooks::Hooks<files::VariationShellHooks>::Scoped liveView;
    hooks::Hooks<qd::CopyBitsWindowHooks>::Scoped copyBits;
};

TEST_F(MarkingPanelsWindowTest, BadMarkSetWindowStoresOnOkAndDropsOnCancel) {
    registerBadMarkSetWindow();
    // The record keeps the wait at a hundred times the figure shown: 200 appears as "2", and a
    // typed 4.5 is stored as 450.
    prefs::write<SInt32>(kPrefBadMarkPenWait, 200);
    // Cancel has to come first, because its checks expect the starting values 0, 0 and 200. The OK
    // pass then finds "2" and unset edges again, which also shows that the dropped edits did not
    // survive into the next opening.
    for (bool ok : {false, true}) {
        ASSERT_TRUE(Open_BadMarkSet());
        BadMarkSetWindow* w = badMarkSetWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->timer()->isActive());
        EXPECT_EQ(w->height(), gBadMarkSet->winHeight);
        auto* dots = qobject_cast<QCheckBox*>(w->control(kBadMarkDots));
        ASSERT_NE(dots, nullptr);
        dots->click();
        // The click changes the panel's own copy at once; myConfig is compared only after the
        // window closes.
        EXPECT_EQ(gBadMarkSet->markingWay, 1);
        // The full height shows the pen wait, typed as a length.
        qobject_cast<QPushButton*>(w->control(kBadMarkSize))->click();
        EXPECT_EQ(w->height(), kBadMarkSetFullHeight);
        auto* wait = qobject_cast<QLineEdit*>(w->control(kBadMarkPenWait));
        ASSERT_NE(wait, nullptr);
        EXPECT_EQ(wait->text(), "2");
        // Selecting the old text makes the typing replace it, otherwise the new digits would join
        // the "2".
        wait->selectAll();
        QTest::keyClicks(wait, "4.5");
        // A click in the preview's top-right corner toggles two edges.
        QWidget* view = w->control(kBadMarkPreview);
        ASSERT_NE(view, nullptr);
        // Two pixels in from the right and one down from the top lies within reach of both edges,
        // so one click sets both bits, stored as 3 on OK.
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() - 2, 1));
        EXPECT_EQ(gBadMarkSet->markingNLine, kBadMarkEdgeTop | kBadMarkEdgeRight);
        qobject_cast<QPushButton*>(w->control(ok ? kBadMarkOK : kBadMarkCancel))->click();
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(w->timer()->isActive());
        EXPECT_EQ(myConfig[kConfigBadMarkWay], ok ? 1 : 0);
        EXPECT_EQ(myConfig[kConfigBadMarkEdges], ok ? 3 : 0);
        EXPECT_EQ(prefs::read<SInt32>(kPrefBadMarkPenWait), ok ? 450 : 200);
        EXPECT_EQ(upedconfig, ok ? 1 : 0);
    }
}

TEST_F(MarkingPanelsWindowTest, LiftUpWindowChoosesTheBlockOnOkOnly) {
    registerPenLiftUpWindow();
    OBJ** head = nullptr;
    // Two blocks give three entries, since the list has one more ahead of them. Index 2 is
    // therefore block 2.
    for (SInt16 block : {1, 2}) {
        OBJ** o = newObj(&head);
        (**o).kind = 1;
        (**o).blockNo = block;
    }
    OBJ** marking = newObj(&head);
    (**marking).kind = kKindMKNG;
    // Starting on block 1 makes the box open at "1" and gives Cancel a value to leave untouched.
    obj::set<SInt16>(marking, kObjNgMarkLink, 1);
    setHeadObj(head);
    for (bool ok : {false, true}) {
        // The opening call below returns only after the window is dismissed, so the clicks are
        // queued beforehand and run from the window's own event loop.
        QTimer::singleShot(0, [ok] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* w = dynamic_cast<PenLiftUpWindow*>(top);
                if (!w || !w->isVisible()) continue;
                auto* blocks = qobject_cast<QComboBox*>(w->control(kLiftUpBlock));
                ASSERT_NE(blocks, nullptr);
                ASSERT_TRUE(blocks->isVisible());
                EXPECT_EQ(blocks->count(), 3);
                EXPECT_EQ(blocks->currentText(), "1");
                blocks->setCurrentIndex(2);
                // Qt emits activated only for a user's choice, not for setCurrentIndex, so the
                // signal is sent by hand.
                emit blocks->activated(2);
                EXPECT_EQ(qobject_cast<QLineEdit*>(w->control(kLiftUpStroke))->text(), "0.0");
                qobject_cast<QPushButton*>(w->control(ok ? kLiftUpOK : kLiftUpCancel))->click();
                return;
            }
            ADD_FAILURE() << "no lift-up window shown";
        });
        EXPECT_EQ(ui::shellPort().Open_SetMarkPenLiftUpStroke(marking), ok ? 1 : 0);
        EXPECT_EQ(obj::get<SInt16>(marking, kObjNgMarkLink), ok ? 2 : 1);
    }
    // The global head is detached before the objects are freed, so it is not left pointing at
    // them.
    setHeadObj(nullptr);
    clearObj(head);
}

} // namespace
} // namespace q7n::test
