// The board's monitor on the simulated line: "@MON" and "U" answered without a prompt, the upload
// taken raw in blocks of 256 (CR and LF bytes included), the short last block counted once the
// line goes quiet, the command lines answered again afterwards; and the board that stops replying.
#include "sim/sim.h"

#include "pty_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace q7n::sim {
namespace {

using namespace std::chrono_literals;
using test::PtyClient;

BoardProfile monitorBoardProfile() {
    const BoardProfile* p = findBoardProfile("MMCB");
    EXPECT_NE(p, nullptr);
    return p ? *p : BoardProfile{};
}

TEST(MachineSimMonitor, UploadIsTakenInBlocksAndTheBoardAnswersAgainAfterIt) {
    MachineSimulator sim(monitorBoardProfile());
    PtyClient client(sim.slavePath());
    ASSERT_TRUE(client.write("@MON\r\n"));
    EXPECT_EQ(client.readUntil("MMCB MONITOR\r\n"), "@MON\r\nMMCB MONITOR\r\n");
    ASSERT_TRUE(client.write("U\r\n"));
    EXPECT_EQ(client.readUntil("LOADING\r\n"), "LOADING\r\n");
    ASSERT_TRUE(sim.uploading());
    std::string data;
    for (int i = 0; i < 300; ++i) data += i % 30 == 29 ? '\r' : char('A' + i % 26);
    ASSERT_TRUE(client.write(data.substr(0, 256)));
    ASSERT_TRUE(client.write(data.substr(256)));
    for (int i = 0; i < 300 && sim.uploading(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(sim.uploading());
    EXPECT_EQ(sim.monitorBytes(), 300u);
    EXPECT_EQ(sim.monitorBlocks(), 2u);
    // The upload's bytes were never taken as command lines.
    EXPECT_EQ(sim.received().size(), 2u);
    EXPECT_EQ(client.command("VER\r\n"), "MMCB-4AS VER2.02I\r\n>");
}

TEST(MachineSimMonitor, EndOfTextEndsTheUploadAtItsBlock) {
    MachineSimulator sim(monitorBoardProfile());
    PtyClient client(sim.slavePath());
    ASSERT_TRUE(client.write("@MON\r\n"));
    client.readUntil("MMCB MONITOR\r\n");
    ASSERT_TRUE(client.write("U\r\n"));
    client.readUntil("LOADING\r\n");
    std::string block(256, 'S');
    block[100] = 0x1A;
    ASSERT_TRUE(client.write(block));
    for (int i = 0; i < 300 && sim.uploading(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(sim.monitorBlocks(), 1u);
    // "U" outside the monitor is an ordinary command.
    EXPECT_EQ(client.command("U\r\n"), ">");
}

TEST(MachineSimMonitor, BoardThatStopsReplyingTakesLinesAndAnswersNothing) {
    MachineSimulator sim(monitorBoardProfile());
    PtyClient client(sim.slavePath());
    sim.stopReplying(true);
    ASSERT_TRUE(client.write("@MON\r\nVER\r\n"));
    ASSERT_TRUE(sim.waitForLines(2, 5s));
    EXPECT_EQ(client.readCount(1, 200ms), "");
    sim.stopReplying(false);
    EXPECT_EQ(client.command("VER\r\n"), "MMCB-4AS VER2.02I\r\n>");
}

} // namespace
} // namespace q7n::sim
