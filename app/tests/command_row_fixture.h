// The main window of the VGA layout, offscreen, with its command row registered, the row's calls
// outward and its alerts recorded, and time on a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QWidget>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/command_row.h"
#include "app/main_keys.h"
#include "app/main_my_view.h"
#include "app/main_window_controller.h"
#include "app/tests/qt_application.h"
#include "app/unbuilt_port.h"
#include "checks/learndiff/hist_board.h"
#include "editor/boardview/nc_placement.h"
#include "editor/tools/edit/auto_deal.h"
#include "files/file_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/system/alert_hook.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"
#include "ui/shell_port.h"

namespace q7n::test {

// The command row's buttons and whether an operator may click each one.
struct OperatorButton {
    short number;
    bool operatorMayClick;
};
inline constexpr OperatorButton kOperatorButtons[] = {{1, false}, {2, false}, {3, false}, {4, false},
                                                      {5, false}, {6, true},  {7, true},  {8, false},
                                                      {10, true}, {11, true}, {19, true}, {9, true}};

// The row on whatever clock runs (the machine simulator needs the real one).
class CommandRowBase : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // An error alert is answered at once with its first button; its text is noted.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            calls.push_back("alert " + panel.message);
            return panel.buttons.empty() ? 1 : panel.buttons.front().code;
        };
        sampling = 0;
        controller = std::make_unique<app::WinQ7NController>("VGA");
        ASSERT_TRUE(controller->loadWindowOnly());
        myMainWinQ7N = controller.get();
        controller->assignMY_View();
        app::initButtons1();
    }
    void TearDown() override {
        // What the row posted for the run loop's next turn (the palette hidden by a Run) runs
        // under this test's slots, not inside a later test's alert.
        runloop::RunLoop::main().fireDueTimers();
        inFront_.reset();
        if (teaching_) {
            gMainWindowClass = savedMainWindow_;
            teaching_.reset();
        }
        if (madeStamp_) {
            clearNowStampObj();
            model::resetProgramState();
        }
        app::releaseButtons();
        controller.reset();
        myMainWinQ7N = nullptr;
    }

    QAbstractButton* button(short number) { return qobject_cast<QAbstractButton*>(app::getButton(number)); }
    // Sets buttons on (all others off) without the group rule.
    void onlyOn(std::initializer_list<short> numbers) {
        for (const app::ButtonRecord& r : *app::myButtoms1()) button(short(r.buttonID))->setChecked(false);
        for (short n : numbers) button(n)->setChecked(true);
    }
    std::vector<short> onButtons() {
        std::vector<short> on;
        for (const app::ButtonRecord& r : *app::myButtoms1())
            if (app::getHilite(short(r.buttonID))) on.push_back(short(r.buttonID));
        return on;
    }
    Point centreOf(short number) {
        Rect r{};
        app::getButtonRect(number, &r);
        return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
    }
    MainMyView* messageView() { return controller->getMainMyView(1); }
    // The main window's object in NC teaching, whose mouse-down handling hands a click to the NC
    // teaching: there the click arrives with the row's button being tracked (the number of clicks
    // is not the teaching's concern: noted gets 0).
    void clicksReachTheNCTeaching(std::function<void(short clicks)> noted) {
        savedMainWindow_ = gMainWindowClass;
        teaching_ = std::make_unique<ui::CMainWindow>();
        gMainWindowClass = teaching_.get();
        teaching_->setMainMode(1);
        // The NC teaching's first question on a click: the main window is not in front here (a
        // window is in front of it), so the click only brings the window under it forward.
        inFront_.reset(ui::newWindow(Rect{300, 300, 400, 500}));
        boardview::ncModeHooks().selectClickedWindow = [noted](Point) { noted(0); };
    }
    // A stamp of that name in the program, current for the stamp tool.
    void makeCurrentStamp(const std::string& name) {
        madeStamp_ = true;
        SideScope side(kSideStamp);
        OBJ** stamp = newObj();
        (**stamp).stampNo = 1;
        Handle text = NewHandleClear(long(name.size()) + 1);
        std::memcpy(*text, name.c_str(), name.size() + 1);
        (**stamp).dataHandle = HandleToId(text);
        gNowStampObj = stamp;
    }

    ClearedPreferenceRecord preferences;
    std::vector<std::string> calls;
    // The sampling switch itself: the message line reads it.
    q7n::test::ScopedValue<UInt8> samplingSwitch{q7n::learndiff::gHistSampling, UInt8(0)};
    UInt8& sampling = q7n::learndiff::gHistSampling;
    // The tool the row's buttons choose: a later test's live view would draw the stamp tool's
    // absorption stamp.
    q7n::test::ScopedValue<SInt32> tool{gNowTool, gNowTool};
    std::unique_ptr<app::WinQ7NController> controller;
    bool madeStamp_ = false;
    hooks::Hooks<edit::AutoDealHooks>::Scoped autoDealScope;
    hooks::Hooks<app::BoardViewPort>::Scoped boardViewScope;
    hooks::Hooks<boardview::NCModeHooks>::Scoped ncModeScope;
    std::unique_ptr<ui::CMainWindow> teaching_;
    std::unique_ptr<OpaqueWindowPtr> inFront_;
    ui::CMainWindow* savedMainWindow_ = nullptr;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<ui::ShellPort>::Scoped shellScope;
    hooks::Hooks<model::ObjectEditHooks>::Scoped editScope;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped fileScope;
};

// The row with time on a fake clock.
class CommandRowFixture : public CommandRowBase {
protected:
    CommandRowFixture() { clock.advanceSeconds(1000); }
    FakeClock clock;
};

} // namespace q7n::test
