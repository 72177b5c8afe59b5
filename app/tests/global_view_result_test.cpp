// The global view as the started application shows a board's result: the end of a board opens it
// over the main window with the board's NG objects on the global side; the next board holds it
// until a signal and then shows its own; the tool-bar button opens it again.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "app/command_row.h"
#include "app/tests/started_application_fixture.h"
#include "editor/boardview/result_banner.h"
#include "editor/globalview/global_side.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/panels/global_view_dialog.h"
#include "editor/globalview/panels/global_view_flow.h"
#include "files/program_records.h"
#include "inspection/run/end_of_board_hooks.h"
#include "inspection/run_state.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {
namespace {

class GlobalViewResult : public StartedApplicationTest {
protected:
    void SetUp() override {
        StartedApplicationTest::SetUp();
        if (HasFatalFailure()) return;
        // A new machine's preference record; an alert would be a fault here, answered at once.
        ASSERT_EQ(gPreH, nullptr);
        gPreH = NewHandleClear(kPrefersSize);
        iniSysConfig();
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return panel.buttons.empty() ? 1 : panel.buttons.front().code;
        };
        gSide = kSideA;
        prefs::write<SInt32>(kPrefResolution, 200);
        // The side's picture as a program file brings it: a record and its pixels.
        GlobalView& v = gGView[0];
        v.viewRect = Rect{0, 0, 120, 160};
        v.depth = 32;
        v.columns = 2;
        v.rows = 2;
        v.stepX = 3200;
        v.stepY = 2400;
        v.scale = 40.0 / 3200;
        const std::span<std::uint8_t> pixels =
            globalview::newGlobalViewWorldBytes(0, std::size_t(160 * 4 * 120));
        ASSERT_FALSE(pixels.empty());
        ASSERT_NE(getGVGWorldPtr(), nullptr);
        for (int i = 0; i < 4; ++i) {
            OBJ** o = newObj();
            (**o).kind = kKindRECT;
            (**o).rect = Rect{230, 330, 250, 350};
            (**o).moveX = 38000 + 1000 * i;
            (**o).moveY = 3000 + 500 * i;
            if (i % 2 == 1) (**o).flags |= kObjFlagNG;
        }
    }
    void releaseRunState() override {
        closeGlobalDp();
        iniGlobalView(0);
        setGVNoErase(0);
        EXPECT_TRUE(alerts.empty()) << alerts.front();
        // The board's objects and the program's change marks go with the test.
        model::resetProgramState();
        upeddata = 0;
        upedconfig = 0;
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    static long ngOnTheGlobalSide() {
        long n = 0;
        for (OBJ** o = getGlobaHeadObj(); o != nullptr; o = obj::next(o))
            if ((**o).flags & kObjFlagNG) ++n;
        return n;
    }
    hooks::Hooks<boardview::BannerHooks>::Scoped bannerScope;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    std::vector<std::string> alerts;
    ScopedValue<UInt32> workScope{gWorkingTick2, 0u};
    ScopedValue<SInt32> connectedScope{gConnected, 0};
};

TEST_F(GlobalViewResult, EachBoardsResultOpensAndTheNextHoldsItUntilTheSignal) {
    auto& end = inspection::endOfBoardHooks();
    end.doGlobalView(gMainWin, "Board 1", 0);
    ASSERT_NE(gCGlobalView, nullptr) << "the end of the board opened the global view";
    QApplication::processEvents();
    EXPECT_EQ(ngOnTheGlobalSide(), 2);
    globalview::CGlobalView* first = gCGlobalView;

    // The next board worked long enough to hold the view; the LAN key is the signal, on its second
    // poll.
    setGVNoErase(1);
    gWorkingTick2 = 600;
    prefs::write<SInt32>(1514, 1);
    prefs::write<SInt32>(kPrefReviewLanLink, 1);
    gConnected = 1;
    int polls = 0;
    bool heldWhilePolled = true;
    boardview::bannerHooks().GetTCPIPChar = [&] {
        heldWhilePolled = heldWhilePolled && gCGlobalView == first;
        return short(++polls >= 2 ? 'G' : 0);
    };
    end.doGlobalView(gMainWin, "Board 2", 0);
    EXPECT_EQ(polls, 2);
    EXPECT_TRUE(heldWhilePolled) << "the first board's view stayed until the signal";
    ASSERT_NE(gCGlobalView, nullptr) << "then the second board's view opened";
    EXPECT_EQ(ngOnTheGlobalSide(), 2);

    // Closed, the tool-bar button opens it again.
    closeGlobalDp();
    ASSERT_EQ(gCGlobalView, nullptr);
    trackButton_item = app::kButtonGlobalView;
    app::trackButton(app::kButtonGlobalView);
    trackButton_item = 0;
    EXPECT_NE(gCGlobalView, nullptr);
}

} // namespace
} // namespace q7n::test
