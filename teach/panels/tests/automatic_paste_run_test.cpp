// The automatic-paste window's run over a scanned board: Start pastes every part of the listed
// stamp and closes the window with the stamp ticked; the close box pressed while the run is under
// way cancels it, the window staying until the run has ended, the objects found before staying
// and the stamp crossed. Either way the idle step runs again afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "checks/matching/auto_paste.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/events.h"
#include "teach/board_paste.h"
#include "teach/panels/automatic_paste.h"
#include "teach/panels/teach_panels_registration.h"
#include "teach/panels/tests/teach_panels_scope.h"
#include "teach/teach_hooks.h"
#include "teach/tests/board_image_fixture.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

constexpr auto kGenerous = std::chrono::seconds(120);

class AutomaticPasteRunTest : public BoardImageTest {
protected:
    void SetUp() override {
        BoardImageTest::SetUp();
        ensureApplication();
        registerTeachPanels();
        matching::autoPasteHooks().AutomaticPasteObj_ByGV = [](OBJ** stamp) {
            return AutomaticPasteObj_ByGV(stamp);
        };
        // The badge of the stamp as it is given, before the window empties its list at the end.
        matching::autoPasteHooks().automatic_paste_finished = [this](OBJ** stamp, bool ok) {
            automatic_paste_finished(stamp, ok);
            if (!paste->entries().empty()) badge = badgeColour(paste->entries()[0]);
        };
        paste = AutomaticPaste::getSharedObject();
        ASSERT_NE(paste->window(), nullptr);
        gNowStampObj = nullptr;
    }
    void TearDown() override {
        releaseWorker();
        finishRun();
        if (paste && paste->isShowWindow()) paste->window()->close();
        if (paste) paste->windowClose();
        gNowStampObj = nullptr;
        findStampName_clearTable();
        BoardImageTest::TearDown();
    }
    // Lists the stamp through the window's opening with it current.
    void listed(OBJ** stamp) {
        gNowStampObj = stamp;
        ASSERT_TRUE(open_automatic_paste_win());
        ASSERT_EQ(paste->entries().size(), 1u);
    }
    // Turns the main loop while the condition does not hold (or a generous limit has passed).
    template <class Cond> bool turnUntil(Cond done) {
        const auto limit = std::chrono::steady_clock::now() + kGenerous;
        while (!done() && std::chrono::steady_clock::now() < limit) {
            runloop::RunLoop::main().runPosted();
            QApplication::processEvents();
            std::this_thread::yield();
        }
        return done();
    }
    void finishRun() {
        turnUntil([this] {
            return !paste || !paste->isShowWindow() || (!paste->running() && !paste->didStarted());
        });
        runloop::RunLoop::main().runPosted();
    }
    QPushButton* button() const { return byTag<QPushButton>(paste->window(), 1); }
    static QColor badgeColour(const PasteEntry& e) {
        const int m = std::min(e.image.width(), e.image.height()) / 3;
        return e.image.pixelColor(m / 2, m / 6);
    }

    // The run's thread held at the end of its first strip until the test lets it go on.
    void holdWorkerAtFirstStripEnd() {
        const std::thread::id main = std::this_thread::get_id();
        teachHooks().automatic_paste_canceled = [this, main] {
            if (std::this_thread::get_id() != main && !heldOnce.exchange(true)) {
                std::unique_lock lock(holdMutex);
                atStripEnd = true;
                holdChanged.notify_all();
                holdChanged.wait_for(lock, kGenerous, [this] { return letGo; });
            }
            return automatic_paste_canceled();
        };
    }
    void releaseWorker() {
        const std::lock_guard lock(holdMutex);
        letGo = true;
        holdChanged.notify_all();
    }
    bool workerAtStripEnd() {
        const std::lock_guard lock(holdMutex);
        return atStripEnd;
    }

    AutomaticPaste* paste = nullptr;
    QColor badge;
    std::atomic<bool> heldOnce{false};
    std::mutex holdMutex;
    std::condition_variable holdChanged;
    bool atStripEnd = false, letGo = false;
    TeachPanelsScope teachPanels;
    ScopedValue<SInt32> keepIdle{full_block_timer_idle, 0};
};

TEST_F(AutomaticPasteRunTest, StartPastesEveryPartOfTheScannedBoardTicksTheStampAndCloses) {
    const std::vector<std::pair<int, int>> parts = {{240, 180}, {80, 300}, {400, 60}};
    scan(3, 3, parts);
    listed(teachStamp(240, 180));
    const SInt32 before = full_block_timer_idle;

    button()->click();
    EXPECT_EQ(full_block_timer_idle, before + 1);
    ASSERT_TRUE(turnUntil([this] { return !paste->isShowWindow(); }));

    expectOneObjectOnEachPart(parts, 3, 3);
    EXPECT_GT(badge.green(), 120);
    EXPECT_LT(badge.red(), 100);
    EXPECT_FALSE(paste->window()->isVisible());
    EXPECT_TRUE(paste->entries().empty());
    EXPECT_EQ(full_block_timer_idle, before);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(AutomaticPasteRunTest, TheCloseBoxDuringARunCancelsItAndTheWindowStaysUntilItEnds) {
    // One part in the first strip (the first two rows of fields) only, one in the second only.
    scan(3, 3, {{240, 60}, {240, 300}});
    listed(teachStamp(240, 60));
    const SInt32 before = full_block_timer_idle;
    holdWorkerAtFirstStripEnd();

    button()->click();
    ASSERT_TRUE(turnUntil([this] { return workerAtStripEnd(); }));
    paste->window()->close();
    EXPECT_TRUE(paste->canceled());
    EXPECT_TRUE(paste->isShowWindow());
    EXPECT_TRUE(paste->window()->isVisible());
    EXPECT_EQ(full_block_timer_idle, before + 1);

    releaseWorker();
    ASSERT_TRUE(turnUntil([this] { return !paste->isShowWindow(); }));
    // The part of the first strip was placed before the cancel, the other never searched.
    expectOneObjectOnEachPart({{240, 60}}, 3, 3);
    EXPECT_GT(badge.red(), 150);
    EXPECT_LT(badge.green(), 100);
    EXPECT_FALSE(paste->window()->isVisible());
    EXPECT_EQ(full_block_timer_idle, before);
}

} // namespace
} // namespace q7n::test
