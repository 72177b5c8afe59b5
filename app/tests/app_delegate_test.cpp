// The application delegate: the layout file of each display mode, the hand-over to the main
// window controller, and the reading of C strings for the interface.
#include <gtest/gtest.h>

#include <string>

#include "app/app_delegate.h"
#include "app/cell_buttons.h"
#include "app/start_up.h"
#include "app/start_up_list.h"
#include "app/unbuilt_port.h"
#include "camera/camera_worlds.h"
#include "camera/live_capture.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/mp_tasks.h"
#include "machine/lighting_state.h"
#include "model/shell_state.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"

namespace {

using q7n::app::MainWinQ7NAppDelegate;

TEST(AppDelegate, EachDisplayModeLoadsItsLayout) {
    struct Case {
        SInt32 face;
        const char* layout;
    };
    const Case cases[] = {
        {0, "VGA"},   {1, "UXGA3"}, {2, "SXGA"}, {4, "UXGA"}, {8, "FHD"}, {16, "FHD2"},
        {32, "QXGA"}, {64, "5M"},   {3, ""},     {128, ""},   {-1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(q7n::app::layoutNameOfWindowFace(c.face), c.layout) << c.face;
    }
}

TEST(AppDelegate, AwakeningRunsTheSecondStepAndChoosesTheLayout) {
    q7n::hooks::Hooks<q7n::app::LinePort>::Scoped lineScope;
    q7n::hooks::Hooks<q7n::app::ServiceToolsPort>::Scoped toolsScope;
    q7n::test::ScopedValue<SInt32> face{isRenewalWindowFace, 3};
    q7n::test::ScopedValue<SInt32> torva{gIsTorva, 0};
    int supervisorChecks = 0;
    q7n::app::serviceToolsPort().checkSupervisorMode = [&supervisorChecks] { ++supervisorChecks; };
    q7n::app::linePort().getMESoperation = [] { return SInt32(7); };
    {
        MainWinQ7NAppDelegate delegate;
        delegate.awakeFromNib();
        EXPECT_EQ(cocoaMainMain, &delegate);
        EXPECT_EQ(supervisorChecks, 1);
        EXPECT_EQ(gIsTorva, 7);
        ASSERT_NE(delegate.controller(), nullptr);
        EXPECT_EQ(myMainWinQ7N, delegate.controller());
        // A display mode outside the table names no layout: no window is loaded.
        EXPECT_EQ(delegate.controller()->layoutName(), "");
        EXPECT_FALSE(delegate.controller()->isWindowLoaded());
        EXPECT_EQ(gMainWin, nullptr);
        EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());
    }
    EXPECT_EQ(cocoaMainMain, nullptr);
    EXPECT_EQ(myMainWinQ7N, nullptr);
}

// The main window of a layout has a port of the layout's size in the depth the system draws in,
// so the main window's set-up passes its colour-depth check and the application keeps running.
TEST(AppDelegate, ALayoutLoadsTheMainWindowAndStartsIt) {
    q7n::test::TempRoot root;
    q7n::test::ScopedValue<SInt32> face{isRenewalWindowFace, 8};
    q7n::test::ScopedValue<SInt16> quit{gQuit, 0};
    // The start counts the side lamp as fitted: a later test's machine would switch it.
    q7n::test::ScopedValue<SInt32> sideLamp{gHasSideLamp, gHasSideLamp};
    // The layout places the map and sizes the live view, and the camera makes its worlds around it.
    // The map's world follows the frame put back, as the next drawing would leave it.
    struct MapFrameBack {
        Rect saved = dropsPicFrame;
        ~MapFrameBack() {
            dropsPicFrame = saved;
            q7n::app::drawOverviewMap();
        }
    } map;
    q7n::test::ScopedValue<Rect> liveView{tvRect, tvRect};
    const bool hadLiveWorlds = gWorld != nullptr;
    q7n::app::registerStartUp();
    {
        MainWinQ7NAppDelegate delegate;
        delegate.awakeFromNib();
        ASSERT_TRUE(delegate.controller()->isWindowLoaded());
        EXPECT_EQ(delegate.controller()->layoutName(), "FHD");
        ASSERT_NE(gMainWin, nullptr);
        CGrafPtr port = GetWindowPort(gMainWin);
        ASSERT_NE(port, nullptr);
        Rect bounds{};
        GetPortBounds(port, &bounds);
        EXPECT_EQ(bounds.right - bounds.left, 1920);
        EXPECT_EQ(bounds.bottom - bounds.top, 1080);
        EXPECT_EQ(QDGetPixDepth(QDGetPortPixMap(port)), 32);
        EXPECT_EQ(gQuit, 0);
        EXPECT_NE(gMainWindowClass, nullptr);
        EXPECT_FALSE(q7n::app::applicationTerminated());
        delete gMainWindowClass;
        EXPECT_EQ(gMainWindowClass, nullptr);
        EXPECT_EQ(gMainWin, nullptr);
    }
    StopMPTasks();
    // As the camera does when it closes: a later test would take them for a zoom view shown.
    if (!hadLiveWorlds) q7n::camera::disposeLiveWorlds();
    EXPECT_EQ(GetWindowPort(reinterpret_cast<WindowRef>(&face)), nullptr);
}

TEST(AppDelegate, CStringsFallBackThroughTheAsianEncodings) {
    struct Case {
        const char* bytes;
        const char* text; // null: unreadable
    };
    const Case cases[] = {
        {"plain", "plain"},           {"\xe3\x81\x82", "\xe3\x81\x82"}, // UTF-8 as it is
        {"\x82\xa0", "\xe3\x81\x82"},                                   // Shift-JIS
        {"\x81\xfe", "\xea\xb4\x93"},                                   // not Shift-JIS: Mac Korean
        {"\xa0\x5b", "\xe7\x87\xb5"},                                   // neither: Mac Simplified Chinese
        {"\xff\xff\xff", nullptr},                                      // none of them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto text = MainWinQ7NAppDelegate::GetNSString(c.bytes);
        if (c.text) {
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(*text, c.text);
        } else {
            EXPECT_FALSE(text.has_value());
        }
    }
    EXPECT_FALSE(MainWinQ7NAppDelegate::GetNSString(nullptr).has_value());
}

} // namespace
