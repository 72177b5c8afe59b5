// The window root class and the main window's object: the state the root keeps, and the main
// window's object clearing the globals that lead to it when it is deleted through its base.
#include <gtest/gtest.h>

#include <memory>

#include "model/shell_state.h"
#include "tests/support/scoped_value.h"
#include "ui/main_window.h"
#include "ui/window.h"

namespace {

TEST(CWindow, KeepsItsFlagsThroughTheEventOperations) {
    q7n::ui::CWindow window;
    EXPECT_EQ(window.window(), nullptr);
    EXPECT_EQ(window.port(), nullptr);
    EXPECT_EQ(window.minimumWidth(), 80);
    EXPECT_EQ(window.minimumHeight(), 80);
    EXPECT_FALSE(window.GetKeyFocusFlag());
    window.SetKeyFocusFlag();
    EXPECT_TRUE(window.GetKeyFocusFlag());

    EventRecord event{};
    // Each step expects the opposite of the step before it, so from the second on an operation
    // that left the flag alone would fail the loop.
    struct Step {
        void (q7n::ui::CWindow::*operation)(EventRecord&);
        bool inactive;
    };
    const Step steps[] = {
        {&q7n::ui::CWindow::Deactivate, true},
        {&q7n::ui::CWindow::Activate, false},
        {&q7n::ui::CWindow::Suspend, true},
        {&q7n::ui::CWindow::Resume, false},
    };
    for (const Step& s : steps) {
        (window.*s.operation)(event);
        EXPECT_EQ(window.isInactive(), s.inactive);
    }
    EXPECT_FALSE(window.HandleKeyDown(event));
    EXPECT_FALSE(window.HandleContent(event));
    EXPECT_EQ(window.GetMyMenu(), nullptr);
}

TEST(CMainWindow, DeletedThroughItsBaseClearsTheMainWindowGlobals) {
    int token = 0;
    // The address of a local int serves as a non-null window handle. Both scoped values put the
    // old globals back when the test ends.
    q7n::test::ScopedValue<WindowRef> mainWin{gMainWin, reinterpret_cast<WindowRef>(&token)};
    q7n::test::ScopedValue<q7n::ui::CMainWindow*> mainClass{gMainWindowClass, nullptr};
    auto* main = new q7n::ui::CMainWindow;
    EXPECT_EQ(main->mainMode(), 0);
    EXPECT_EQ(main->ncTeachObject(), nullptr);
    // The scoped value above has set this global to null, so it is pointed at the object here;
    // otherwise the null check at the end would prove nothing.
    gMainWindowClass = main;
    // The owner holds a CWindow pointer, so reset runs the CMainWindow destructor only because the
    // base's destructor is virtual.
    std::unique_ptr<q7n::ui::CWindow> owner(main);
    owner.reset();
    EXPECT_EQ(gMainWindowClass, nullptr);
    EXPECT_EQ(gMainWin, nullptr);
}

} // namespace
