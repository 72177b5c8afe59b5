// The product-number check on a controller line of its own: in the JM mode a mismatch stops the
// in-line loader before the alert and lets it go after, each frame at least 28 ms after the one
// before it on the fake clock's microseconds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "machine/controller_events.h"
#include "machine/tests/controller_line_fixture.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/alert_services.h"

namespace q7n::test {
namespace {

class ProductCheckLineTest : public ControllerLineTest {
protected:
    void SetUp() override {
        ControllerLineTest::SetUp();
        DisposeRecentListClass();
        RecentParamStruct r{};
        std::strcpy(r.fullPath, "/p/Board");
        std::strcpy(r.number, "AB?D");
        AddRecentList(&r);
        hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [](WindowRef) { return std::string("Board"); };
        auto& line = hooks::Hooks<files::ProductCheckHooks>::get();
        line.jmMode = [] { return true; };
        line.inlineConveyor = [] { return true; };
        line.inlineLinkActive = [] { return true; };
        // The signal tower has its own frames; this line carries only the check's.
        line.patrolLight = [](bool) {};
        hooks::Hooks<ui::AlertServices>::get().sendLoaderFrame = [this](const char* frame) {
            const bool ok = machine::sendLoaderFrame(frame);
            sent.push_back({std::string(frame), time::microseconds(), presenter.messages.size()});
            return ok;
        };
    }
    void TearDown() override {
        DisposeRecentListClass();
        ControllerLineTest::TearDown();
    }

    struct Sent {
        std::string frame;
        std::uint64_t micros;
        std::size_t alertsBefore;
    };
    std::vector<Sent> sent;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped restoreWindow;
    hooks::Hooks<WindowToolkitHooks>::Scoped restoreWindowToolkit;
    hooks::Hooks<files::ProductCheckHooks>::Scoped restoreLine;
    hooks::Hooks<ui::AlertServices>::Scoped restoreLoader;
    RecordingPresenter presenter;
};

TEST_F(ProductCheckLineTest, JmMismatchSendsStopFramesAroundTheAlertAtLeast28msApart) {
    EXPECT_EQ(MatchNumberOfFile("WXYZ"), -1);
    ASSERT_EQ(sent.size(), 3u);
    const char* want[] = {"\x02"
                          "E1\r\n",
                          "\x02"
                          "RRB\r\n",
                          "\x02"
                          "RR0\r\n"};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(sent[i].frame, want[i]) << i;
    EXPECT_EQ(sent[1].alertsBefore, 0u);
    EXPECT_EQ(sent[2].alertsBefore, 1u);
    for (std::size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE(sent[i].micros - sent[i - 1].micros, 28'000u) << i;
    EXPECT_EQ(board.received(), std::string(want[0]) + want[1] + want[2]);
}

} // namespace
} // namespace q7n::test
