// The application as it stands before its first board, in a temporary root: the start-up list,
// the window toolkit and the main window loaded by the application's delegate. A test that leaves
// more behind releases it in releaseRunState, before the tasks stop.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "app/app_delegate.h"
#include "app/main_window_controller.h"
#include "app/start_up.h"
#include "app/start_up_list.h"
#include "app/tests/qt_application.h"
#include "app/unbuilt_port.h"
#include "camera/live_capture.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/mp_tasks.h"
#include "inspection/view_zoom.h"
#include "machine/lighting_state.h"
#include "model/shell_state.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"

namespace q7n::test {

class StartedApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        app::configPort().UserLogin = [](Boolean) { return Boolean(true); };
        app::registerStartUp();
        app::registerWindowToolkit();
        delegate_.emplace();
        delegate_->awakeFromNib();
        ASSERT_TRUE(delegate_->controller()->isWindowLoaded());
    }
    void TearDown() override {
        // What the application handed to its run loop's next turn (a main-window update that an
        // end of board asked for, say) runs here, over this test's window and slots: left
        // posted, it would draw into a later test's main window.
        runApplicationsPostedWork();
        delete gMainWindowClass;
        delegate_.reset();
        app::unregisterWindowToolkit();
        releaseRunState();
        // The live view's worlds and rectangle the main window made: a later test of the same
        // program would take a zoom view for shown.
        if (gWorld != nullptr) DisposeGWorld(gWorld);
        if (gVDWorld != nullptr && gVDWorld != gWorld) DisposeGWorld(gVDWorld);
        gWorld = gVDWorld = nullptr;
        tvRect = Rect{0, 0, 0, 0};
        StopMPTasks();
    }
    virtual void releaseRunState() {}
    static void runApplicationsPostedWork() {
        // Work may post more work for the turn after; a few turns take what one update leads to.
        for (int turn = 0; turn < 8 && runloop::RunLoop::main().runPosted() != 0; ++turn) {
        }
    }

    TempRoot root_;
    ScopedValue<SInt32> face_{isRenewalWindowFace, 0};
    ScopedValue<SInt16> quit_{gQuit, 0};
    // The start counts the side lamp as fitted: a later test's machine would switch it.
    ScopedValue<SInt32> sideLamp_{gHasSideLamp, gHasSideLamp};
    hooks::Hooks<app::ConfigPort>::Scoped configScope_;
    std::optional<app::MainWinQ7NAppDelegate> delegate_;
};

} // namespace q7n::test
