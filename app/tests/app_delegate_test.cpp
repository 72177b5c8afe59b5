// The application delegate: the layout file of each display mode, the hand-over to the main
// window controller, and the reading of C strings for the interface.
#include <gtest/gtest.h>

#include <string>

#include "app/app_delegate.h"
#include "app/start_up.h"
#include "tests/support/scoped_value.h"
#include "ui/services/camera_services.h"
#include "ui/services/line_services.h"
#include "ui/services/service_tools_services.h"
#include "ui/services/shell_state.h"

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
    q7n::hooks::Hooks<q7n::services::LineServices>::Scoped lineScope;
    q7n::hooks::Hooks<q7n::services::ServiceToolsServices>::Scoped toolsScope;
    q7n::test::ScopedValue<SInt32> face{isRenewalWindowFace, 3};
    q7n::test::ScopedValue<SInt32> torva{gIsTorva, 0};
    int supervisorChecks = 0;
    q7n::services::serviceToolsServices().checkSupervisorMode = [&supervisorChecks] { ++supervisorChecks; };
    q7n::services::lineServices().getMESoperation = [] { return SInt32(7); };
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
