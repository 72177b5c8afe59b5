// The table monitors: the serial monitor fed by the controller line on a simulated board, the
// 256-row ring, and the marker monitor's rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/monitors.h"
#include "machine/tests/simulated_board_fixture.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {
namespace {

// Replaces the monitor's window with an object owned by the fixture. The global pointer refers to
// that object without owning it, so a test can clear the pointer and still inspect the rows.
class SerialMonitorTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        auto& m = hooks::Hooks<machine::SerialMonitorHooks>::get();
        // Runs when a test opens the monitor, not during SetUp; until then monitor is null.
        m.open = [this] {
            monitor = std::make_unique<machine::Serial_Monitor>();
            machine::gSerial_Monitor = monitor.get();
            return true;
        };
        m.serialMonitorExists = [] { return machine::gSerial_Monitor != nullptr; };
    }
    void TearDown() override {
        // Cleared while the monitor still exists, since the member is destroyed later with the
        // fixture. The collecting flag and read buffer are globals too, and bytes left there would
        // show up in the next test's first row.
        machine::gSerial_Monitor = nullptr;
        gSerialMonitorEnable = 0;
        gSerialMonitorReadBufferPtr = 0;
        gSerialMonitorReadBuffer[0] = 0;
        SimulatedBoardTest::TearDown();
    }

    hooks::Hooks<machine::SerialMonitorHooks>::Scoped monitorScope;
    std::unique_ptr<machine::Serial_Monitor> monitor;
};

TEST_F(SerialMonitorTest, AWriteAfterFiveReadBytesIsOneRow) {
    start("MMCB");
    OpenSerialMonitorBrowaer();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(gSerialMonitorEnable, 1);
    board->send("12345");
    ASSERT_TRUE(board->waitSent(std::chrono::seconds(5)));
    // Sent bytes reach the buffer through polling, so this polls for up to 200 times 5 ms, about
    // one second. The write must wait for all five, because a row takes what has been collected by
    // then.
    for (int i = 0; i < 200 && gSerialMonitorReadBufferPtr < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        GetModemLen();
    }
    ASSERT_EQ(gSerialMonitorReadBufferPtr, 5);
    ASSERT_TRUE(PutModemPort("VER\r\n"));
    ASSERT_EQ(monitor->numberOfRows(), 1u);
    EXPECT_EQ(monitor->objectValue(0, "NUM"), "0");
    EXPECT_EQ(monitor->objectValue(0, "Write"), "VER\\r\\n");
    EXPECT_EQ(monitor->objectValue(0, "Read"), "12345");
    EXPECT_EQ(monitor->objectValue(0, "Time").size(), 10u); // HH:mm:ss.S
    // Making the row empties the read buffer, so the same bytes are not shown again with the next
    // write.
    EXPECT_EQ(gSerialMonitorReadBufferPtr, 0);
}

TEST_F(SerialMonitorTest, AClosedMonitorStopsTheCollecting) {
    start("MMCB");
    OpenSerialMonitorBrowaer();
    // Only the pointer is cleared, as for a closed window; the object lives on in monitor for the
    // row check below.
    machine::gSerial_Monitor = nullptr;
    ASSERT_TRUE(PutModemPort("VER\r\n"));
    EXPECT_EQ(gSerialMonitorEnable, 0);
    EXPECT_EQ(monitor->numberOfRows(), 0u);
}

TEST(SerialMonitorText, ShowsTheLinesControlBytesAsEscapes) {
    // 0x02 shows as "#", 0x14 as "^", and CR and LF as a backslash with a letter.
    EXPECT_EQ(machine::Serial_Monitor::convert("\x02IN\r\n\x14!5"), "#IN\\r\\n^!5");
    EXPECT_EQ(machine::Serial_Monitor::convert(std::string(2000, 'x')).size(), 1023u);
    // The limit applies to the converted text: 600 CRs would need 1200 characters. As 1023 is odd,
    // 511 whole escapes fit and the last one is cut in half.
    EXPECT_EQ(machine::Serial_Monitor::convert(std::string(600, '\r')).size(), 1023u);
}

TEST(MonitorRows, The257thRowReplacesIndexZeroAndIsSelected) {
    machine::Serial_Monitor monitor;
    std::vector<std::size_t> told;
    monitor.changed = [&](std::size_t row) { told.push_back(row); };
    // Writes W0 to W256. The row index wraps at 256, so W256 lands on index 0 in place of W0,
    // while num goes on counting to 257 and NUM shows the zero-based 256.
    for (int i = 0; i < 257; ++i) monitor.add_RW_Data("W" + std::to_string(i), "");
    EXPECT_EQ(monitor.numberOfRows(), 256u);
    EXPECT_EQ(monitor.num(), 257);
    EXPECT_EQ(monitor.selectedRow(), 0u);
    EXPECT_EQ(told.back(), 0u);
    EXPECT_EQ(monitor.objectValue(0, "NUM"), "256");
    EXPECT_EQ(monitor.objectValue(0, "Write"), "W256");
    EXPECT_EQ(monitor.objectValue(1, "Write"), "W1");
    // The ring goes on in turn.
    monitor.add_RW_Data("next", "");
    EXPECT_EQ(monitor.objectValue(1, "Write"), "next");
}

TEST(MarkerMonitorRows, TypeOffsetFromTheLiveViewCentreAndTheGrownPicture) {
    struct Case {
        short type;
        const char* text;
    } cases[] = {{-1, "Main"}, {-2, "Sub"}, {-3, "Sub3"}, {0, "?"}, {1, "?"}, {-4, "?"}};
    for (const Case& c : cases) EXPECT_STREQ(machine::Marker_Monitor::typeText(c.type), c.text) << c.type;

    GWorldPtr world = nullptr;
    // Rect lists top, left, bottom, right, so the world is 60 wide and 40 high.
    const Rect bounds{0, 0, 40, 60};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), 0);
    PixMapHandle pm = GetGWorldPixMap(world);
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    const SInt32 rowBytes = GetPixRowBytes(pm);
    // Four bytes a pixel with alpha first, so offset 1 is the red byte.
    base[10 * rowBytes + 20 * 4 + 1] = 0xFF; // a red pixel at (20, 10)

    machine::Marker_Monitor monitor;
    const Rect liveView{20, 20, 260, 340}; // centre (180, 140)
    // Point lists v before h: h 200 less the centre's 180 gives X 20, and v 150 less 140 gives Y
    // 10.
    monitor.AddDatas_Marker_Monitor(world, Rect{10, 20, 20, 30}, Point{150, 200}, 0, liveView);
    EXPECT_EQ(monitor.objectValue(0, "TYPE"), "?");
    EXPECT_EQ(monitor.objectValue(0, "X"), "20");
    EXPECT_EQ(monitor.objectValue(0, "Y"), "10");
    const machine::MonitorPicture& picture = monitor.objArray()[0].picture;
    // The area of 10 by 10 grows by 4 on each side to 18. Its corner moves from (20, 10) to (16,
    // 6), which puts the red pixel at (4, 4) in the picture.
    EXPECT_EQ(picture.width, 18);
    EXPECT_EQ(picture.height, 18);
    EXPECT_EQ(picture.pixels[4 * 18 + 4], 0xFFFF0000u);
    // An area at the world's edge keeps what lies inside the world.
    monitor.AddDatas_Marker_Monitor(world, Rect{0, 0, 10, 10}, Point{0, 0}, -1, liveView);
    // Nothing lies left of or above 0, so growth counts on two sides only: 10 + 4 = 14.
    EXPECT_EQ(monitor.objArray()[1].picture.width, 14);
    EXPECT_EQ(monitor.objArray()[1].picture.height, 14);
    DisposeGWorld(world);
}

} // namespace
} // namespace q7n::test
