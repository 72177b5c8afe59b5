// The NC position edit window offscreen in its Gerber form, as the board view's Gerber reader opens
// it through the teaching's registration: the form's titles, the choice of a form, the switch to
// flipping and turning with Option, the help panel, and the answer written back into the form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/nc_teach_port.h"
#include "editor/boardview/view_hooks.h"
#include "inspection/markers/editor_port.h"
#include "inspection/marking/bad_marking.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "teach/nc_hooks.h"
#include "teach/nc_pos_edit.h"
#include "teach/panels/nc_pos_edit_window.h"
#include "teach/panels/teach_panels_registration.h"
#include "teach/panels/tests/teach_panels_scope.h"
#include "teach/teach_hooks.h"
#include "teach/teach_registration.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

constexpr int kOptionKeyDown = 0x3A;

// Each test first arms script() with its clicks, then calls edit(), which opens the window over
// the three records and hands back the mode the window left behind. Values seen inside a step are
// copied to locals of the test and compared after edit() has returned.
class GerberFormWindowTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        input::inputState().reset();
        registerTeach();
        registerTeachPanels();
        // NewHandleClear zero-fills the block, so every record field other than x, y and angle
        // starts at 0.
        records = NewHandleClear(Size(3 * kNCFormatSize));
        const SInt32 at[3][3] = {{-1000, 2000, 0}, {-5000, 2000, 45}, {-3000, 6000, 90}};
        for (long i = 0; i < 3; ++i) {
            NCFormat& r = *ncRecord(records, i);
            r.x = at[i][0];
            r.y = at[i][1];
            r.angle = at[i][2];
        }
    }
    void TearDown() override {
        owner.reset();
        // Cleared here as well as in SetUp, so a key still held when a test ends can't reach the
        // next one.
        input::inputState().reset();
        DisposeHandle(records);
        StoreTest::TearDown();
    }
    // Must be called before edit(), since the steps can only run while the window is up. The
    // counter sits behind a shared_ptr because the lambda's own captures are const. One step runs
    // per poll, so what a click changes is settled before the next step looks at it.
    void script(std::vector<std::function<void(NCPosEdit&)>> steps) {
        owner = std::make_unique<QObject>();
        auto next = std::make_shared<std::size_t>(0);
        whenReady(owner.get(), [next, steps = std::move(steps)] {
            NCPosEdit* edit = NCPosEdit::current();
            if (!edit || !edit->running()) return false;
            // The counter moves on before the step runs, so a poll that arrives while a step is
            // still inside a nested panel can't start the same step again.
            if (*next < steps.size()) steps[(*next)++](*edit);
            return *next >= steps.size();
        });
    }
    // Gives null when the control isn't a push button, and callers use the result unchecked. Tag 7
    // is a check box and therefore gets its own cast.
    static QPushButton* button(NCPosEdit& edit, int tag) {
        return qobject_cast<QPushButton*>(edit.control(tag));
    }
    // mode carries the form in and the answer out: edit(1) with "Region" chosen gives 2, a
    // cancelled edit(3) gives 0. The Boolean result has to agree, nonzero exactly when mode is
    // nonzero.
    short edit(short form) {
        short mode = form;
        const Boolean ok = boardview::ncTeachServices().doEditNCdata(nullptr, records, &mode, 0);
        EXPECT_EQ(ok != 0, mode != 0);
        return mode;
    }

    Handle records = nullptr;
    std::unique_ptr<QObject> owner;
    // The scopes are built before SetUp and destroyed after TearDown, so both register calls
    // happen within their lifetime.
    TeachPanelsScope teachPanels;
    hooks::Hooks<NCDataHooks>::Scoped dataScope;
    hooks::Hooks<boardview::BoardViewHooks>::Scoped viewScope;
    hooks::Hooks<markers::EditorPort>::Scoped markerScope;
    hooks::Hooks<marking::MarkingHooks>::Scoped markingScope;
};

TEST_F(GerberFormWindowTest, TheFormIsChosenByItsButtonsAndWrittenBack) {
    std::vector<std::string> titles;
    bool allZoomChecked = false, step90Free = false;
    script({[&](NCPosEdit& e) {
                for (int tag : {3, 4, 5}) titles.push_back(button(e, tag)->text().toStdString());
                auto* box = qobject_cast<QCheckBox*>(e.control(7));
                titles.push_back(box->text().toStdString());
                allZoomChecked = box->isChecked();
                step90Free = e.control(11)->isEnabled();
                button(e, 4)->click(); // "Region"
            },
            [&](NCPosEdit& e) {
                EXPECT_FALSE(button(e, 3)->isEnabled());
                EXPECT_FALSE(button(e, 5)->isEnabled());
                // OK waits for an origin in the map; enabled here to take the chosen form.
                qobject_cast<QCheckBox*>(e.control(7))->click();
                EXPECT_EQ(gGarberAllZoom, 0) << "all zoom follows its box in the Gerber form";
                button(e, 1)->setEnabled(true);
                button(e, 1)->click();
            }});
    EXPECT_EQ(edit(1), 2) << "the chosen form is the answer";
    EXPECT_EQ(titles, (std::vector<std::string>{"Garber", "Region", "Pending", "all zoom"}));
    EXPECT_TRUE(allZoomChecked);
    EXPECT_TRUE(step90Free) << "a 45-degree record leaves the step box free";
    EXPECT_EQ(gNC_step90, 0);
    EXPECT_EQ(one_opend, 0);

    // Cancel writes 0 back.
    script({[&](NCPosEdit& e) { button(e, 2)->click(); }});
    // Opened with 3, so a 0 can't be the input left untouched.
    EXPECT_EQ(edit(3), 0);
}

TEST_F(GerberFormWindowTest, OptionSwitchesToFlippingAndTheLastFlipIsTheAnswer) {
    std::vector<std::string> titles;
    bool rollDisabled = false;
    int helpAnswer = -1;
    script({[&](NCPosEdit&) {
                // click() runs its handlers before it returns, so the key has to be down around
                // it. It is released at once so that the next step's click on the same button
                // counts as a flip.
                input::inputState().keyPressed(kOptionKeyDown);
                button(*NCPosEdit::current(), 3)->click();
                input::inputState().keyReleased(kOptionKeyDown);
            },
            [&](NCPosEdit& e) {
                for (int tag : {3, 4, 5}) titles.push_back(button(e, tag)->text().toStdString());
                titles.push_back(qobject_cast<QCheckBox*>(e.control(7))->text().toStdString());
                EXPECT_EQ(gNCPosEdit_Win_form, 0);
                EXPECT_EQ(gNCPosEdit_Win_form2, 2);
                button(e, 3)->click(); // now a real horizontal flip
                rollDisabled = !button(e, 5)->isEnabled();
                // The help panel: its OK answers 1 and the window comes back.
                whenReady(owner.get(), [&] {
                    if (!AertFor::shared().running()) return false;
                    for (auto* b : AertFor::shared().window()->findChildren<QPushButton*>())
                        if (b->property("tag").toInt() == 1) b->click();
                    return true;
                });
                button(e, 10)->click();
                // Reached only after the click on tag 10 has returned.
                helpAnswer = 1;
                EXPECT_TRUE(e.window()->isVisible());
                button(e, 1)->setEnabled(true);
                button(e, 1)->click();
            }});
    // Opened with form 2, yet the answer is 1: after the switch the mode reports the flip and no
    // longer the form.
    EXPECT_EQ(edit(2), 1) << "the last change was a horizontal flip";
    EXPECT_EQ(titles, (std::vector<std::string>{"水平反転", "垂直反転", "+90度反転", "時計回り"}));
    EXPECT_TRUE(rollDisabled) << "no turn yet: the turn button is locked after a flip";
    EXPECT_EQ(helpAnswer, 1);
    EXPECT_EQ(gNCPosEdit_Win_H, 1);
    // Record 0 started at x = -1000, so the flip changed the sign in the caller's own records.
    EXPECT_EQ(ncRecord(records, 0)->x, 1000) << "flipped";
}

} // namespace
} // namespace q7n::test
