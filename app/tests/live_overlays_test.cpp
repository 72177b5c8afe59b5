// The live view's overlays as the started application draws them into the board world after each
// frame: the red cross line stands at the view's centre for the centred job (3), follows the mouse
// only while editing (2) in the active main window, and is not drawn for the other jobs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <cstring>

#include "app/tests/started_application_fixture.h"
#include "camera/live_hooks.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test::live_overlays {
namespace {

class LiveOverlays : public StartedApplicationTest {
protected:
    void SetUp() override {
        StartedApplicationTest::SetUp();
        tv_ = tvRect;
        ASSERT_GT(tv_.right - tv_.left, 100);
        ASSERT_EQ(NewGWorld(&board_, 32, &tv_, nullptr, nullptr, 0), noErr);
    }
    void TearDown() override {
        DisposeGWorld(board_);
        StartedApplicationTest::TearDown();
    }
    // Paints the board world grey, draws the overlays of one frame for the job, and counts the
    // red pixels of the view's middle column.
    int redInMiddleColumn(short job) {
        PixMapHandle pm = GetGWorldPixMap(board_);
        auto* base = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
        const std::size_t rowBytes = std::size_t(GetPixRowBytes(pm));
        const int width = tv_.right - tv_.left, height = tv_.bottom - tv_.top;
        for (int v = 0; v < height; ++v)
            std::memset(base + std::size_t(v) * rowBytes, 0x60, std::size_t(width) * 4);
        ScopedValue<GWorldPtr> shown(gWorld, board_);
        hooks::Hooks<camera::LiveOverlayHooks>::get().frameInBoard(job);
        int red = 0;
        for (int v = 0; v < height; ++v) {
            const std::uint8_t* p = base + std::size_t(v) * rowBytes + std::size_t(width / 2) * 4;
            red += p[1] > 0xC0 && p[2] < 0x40 && p[3] < 0x40;
        }
        return red;
    }
    GWorldPtr board_ = nullptr;
    Rect tv_{};
    // No tool chosen, as after the start: the stamp tool would draw its absorption stamp too.
    ScopedValue<SInt32> tool_{gNowTool, 0};
};

TEST_F(LiveOverlays, TheCrossLineStandsAtTheCentreOnlyForTheCentredJob) {
    const int height = tv_.bottom - tv_.top;
    EXPECT_GT(redInMiddleColumn(3), height / 2) << "the centred job draws the cross through the middle";
    // Another window is the key window (whichever an earlier window left active): editing draws no
    // cross that follows the mouse, and the other jobs none at all.
    QWidget other;
    other.setGeometry(700, 500, 50, 50);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&other] { return QApplication::activeWindow() == &other; }, 5000));
    for (short job : {short(0), short(1), short(2), short(4)})
        EXPECT_EQ(redInMiddleColumn(job), 0) << "job " << job;
}

} // namespace
} // namespace q7n::test::live_overlays
