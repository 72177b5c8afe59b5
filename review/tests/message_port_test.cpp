// The companion message hub: requests over the port and their empty replies, the dispatch of what
// arrives, and the two rings with their drain.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/system/folders.h"
#include "platform/system/message_port_client.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/dialog_items.h"
#include "review/message_port.h"
#include "review/review_windows.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::review;
using Bytes = std::vector<std::uint8_t>;

// Lays out a data message as command in bytes 0 to 3, payload length in bytes 4 to 7 and payload
// from kMessageDataHeader on, numbers in host byte order. An empty payload gives length 0 and the
// bare header.
Bytes dataMessage(UInt32 command, const Bytes& payload) {
    Bytes m(kMessageDataHeader + payload.size());
    const UInt32 length = UInt32(payload.size());
    std::memcpy(m.data(), &command, 4);
    std::memcpy(m.data() + 4, &length, 4);
    std::copy(payload.begin(), payload.end(), m.begin() + kMessageDataHeader);
    return m;
}

// Reads back the command dataMessage wrote; m must hold at least four bytes.
UInt32 commandOf(std::span<const std::uint8_t> m) {
    UInt32 c = 0;
    std::memcpy(&c, m.data(), 4);
    return c;
}

// Starts each test with reset rings, a zeroed preference record of its own and hooks that record
// what the hub hands on. Most tests pass messages straight to MessageAction through send and then
// drain with arrival_OLWQ7N_Flash; one goes through the real port.
class MessageHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        folders::reset();
        resetMessageRings();
        // No test sends -1, so finding it afterwards proves that no count was stored.
        gOLWQ7N_Bufferd_Count = -1;
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        auto& h = messageHubHooks();
        // Only the first payload byte is kept, as the message's number, so the payload must not be
        // empty.
        h.SendNGCellImage = [this](MessageHubHooks::Bytes m) { ngImages.push_back(m[kMessageDataHeader]); };
        h.RecvMessagePort_PCBDatas = [this](MessageHubHooks::Bytes m) {
            flushes.push_back(m[kMessageDataHeader]);
        };
        h.messageLine = [this](const char* text) { lines.emplace_back(text); };
        h.handleKeyDown = [this](EventRecord& e) { keys.push_back(e); };
        mouse = input::inputState().mouse();
        // A Point lists v before h: the key event must later report v 7 and h 9.
        input::inputState().mouseMoved(Point{7, 9});
    }
    void TearDown() override {
        // Also closes the port when a failed assertion left a test early.
        closeMessagePort();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        resetMessageRings();
        input::inputState().mouseMoved(mouse);
    }
    static void send(UInt32 command, const Bytes& payload) {
        const Bytes m = dataMessage(command, payload);
        MessageAction(kMessageIdData, m);
    }

    TempRoot root;
    hooks::Hooks<MessageHubHooks>::Scoped saved;
    std::vector<int> ngImages, flushes;
    std::vector<std::string> lines;
    std::vector<EventRecord> keys;
    Point mouse{};
};

// A companion's request over the port: one packet in, one empty packet back, and the socket open
// to this user only and gone with the port.
TEST_F(MessageHubTest, ARequestOverThePortIsDispatchedAndAnsweredEmpty) {
    initMessagePort("com.example.test.port");
    ASSERT_TRUE(messagePortOpen());
    const std::string path = msgport::portPath("com.example.test.port").string();
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    // 0077 masks the group and other permissions: mode 0600 passes, 0660 fails.
    EXPECT_EQ(st.st_mode & 0077, 0u);

    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Over the port the message id takes the first four bytes, ahead of the data message; send
    // passes it to MessageAction as a separate argument instead.
    Bytes packet(4);
    const UInt32 id = kMessageIdData;
    std::memcpy(packet.data(), &id, 4);
    const Bytes m = dataMessage(fourCC("bufN"), {5, 0, 0, 0});
    packet.insert(packet.end(), m.begin(), m.end());
    ASSERT_EQ(::send(fd, packet.data(), packet.size(), 0), ssize_t(packet.size()));
    int handled = 0;
    // Polls for about a second at most (200 tries, 5 ms apart) and stops at the first nonzero
    // result, so handled is the count of a single pump.
    for (int i = 0; i < 200 && handled == 0; ++i) {
        handled = pumpMessagePort();
        if (handled == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(gOLWQ7N_Bufferd_Count, 5);
    std::uint8_t reply[16];
    EXPECT_EQ(::recv(fd, reply, sizeof reply, 0), 0) << "an empty reply";
    ::close(fd);

    closeMessagePort();
    EXPECT_FALSE(messagePortOpen());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(MessageHubTest, ShortOrUnreadyMessagesChangeNothing) {
    // Two bytes cannot fill the four-byte count, so the -1 from SetUp stays.
    send(fourCC("bufN"), {1, 0}); // no whole count
    EXPECT_EQ(gOLWQ7N_Bufferd_Count, -1);
    MessageAction(kMessageIdData, Bytes{1, 2, 3}); // no whole envelope
    // A key from the overlay window only with barcode reading over the LAN.
    for (const SInt32 bits : {0, 1, 2, 3}) {
        // Just one of the four settings may let the key through, so both low bits matter: a test
        // of a single bit would accept two settings and leave two keys.
        prefs::write<SInt32>(kPrefBarcodePort, bits);
        send(fourCC("char"), {'7'});
        send(fourCC("char"), {}); // no character
    }
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].what, keyDown);
    EXPECT_EQ(keys[0].message, UInt32('7'));
    EXPECT_EQ(keys[0].modifiers, 0);
    EXPECT_EQ(keys[0].where.v, 7);
    EXPECT_EQ(keys[0].where.h, 9);
}

TEST_F(MessageHubTest, TheNgImageRingHoldsAThousandAndTwentyFour) {
    // The numbers wrap at 256: with 1,024 slots the last image accepted is number 255, and the one
    // too many would be 0. A full ring refuses the newcomer and reports it, keeping what it holds.
    for (std::size_t i = 0; i < kNgCellSlots + 1; ++i) send(fourCC("ngim"), {UInt8(i)});
    EXPECT_EQ(lines, (std::vector<std::string>{kNgImageBufferFull}));
    send(fourCC("fls1"), {99});
    // One drain takes every NG image, oldest first, and leaves the flush for the next.
    EXPECT_EQ(arrival_OLWQ7N_Flash(), long(kNgCellSlots));
    ASSERT_EQ(ngImages.size(), kNgCellSlots);
    EXPECT_EQ(ngImages.front(), 0);
    EXPECT_EQ(ngImages.back(), UInt8(kNgCellSlots - 1));
    EXPECT_TRUE(flushes.empty());
    send(fourCC("ngim"), {200}); // accepted again
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(arrival_OLWQ7N_Flash(), 1);
    EXPECT_EQ(ngImages.back(), 200);
    EXPECT_EQ(arrival_OLWQ7N_Flash(), 1);
    EXPECT_EQ(flushes, (std::vector<int>{99}));
    EXPECT_EQ(arrival_OLWQ7N_Flash(), 0);
}

// Twenty-six flushes without a drain: the last overwrites the oldest, and the drain, one a call,
// starts at its read place, which now holds the newest.
TEST_F(MessageHubTest, TheFlushRingOverwritesItsOldestUnprocessedSlot) {
    // With 25 slots, message 25 lands in slot 0 over message 0, so the first two drains deliver 25
    // and then 1.
    for (int i = 0; i < int(kFlashSlots) + 1; ++i) send(fourCC("fls1"), {UInt8(i)});
    EXPECT_EQ(arrival_OLWQ7N_Flash(), 1);
    EXPECT_EQ(arrival_OLWQ7N_Flash(), 1);
    EXPECT_EQ(flushes, (std::vector<int>{int(kFlashSlots), 1}));
}

TEST_F(MessageHubTest, OtherCommandsGoToTheAngleAndThenTheReviewHandler) {
    std::vector<std::string> calls;
    auto& h = messageHubHooks();
    h.angleAction = [&](std::vector<std::uint8_t>& m) {
        calls.push_back("angle");
        if (commandOf(m) != fourCC("angA")) std::fill_n(m.begin(), 4, 0);
    };
    ScopedValue overlayOpen(gOpenedOverLayWinQ7N, false);
    h.markOverlayOpen = [&] { calls.push_back("open"); };
    // 'show' brings the main window in front of the others and goes to neither handler.
    WindowRef main = ui::newWindow(Rect{40, 0, 240, 320});
    WindowRef other = ui::newWindow(Rect{60, 20, 160, 220});
    ScopedValue<WindowRef> mainWindow{gMainWin, main};
    send(fourCC("angA"), {});
    send(fourCC("HSxx"), {});
    EXPECT_EQ(FrontWindow(), other);
    send(fourCC("show"), {});
    EXPECT_EQ(FrontWindow(), main);
    send(fourCC("open"), {});
    overlayOpen.set(true);
    send(fourCC("open"), {});
    // The side-camera review's handler takes what the angle handler left and ignores it.
    EXPECT_EQ(calls, (std::vector<std::string>{"angle", "angle", "open"}));
    ui::disposeWindow(other);
    ui::disposeWindow(main);
}

TEST_F(MessageHubTest, AStringIsPrintedUnchanged) {
    // The percent signs would be altered if the text were used as a format string.
    const std::string text = "100% done %s %d";
    Bytes data(text.begin(), text.end());
    // The terminating null travels with the data but must not be printed.
    data.push_back(0);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(MessageAction(kMessageIdString, data).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
}

} // namespace
} // namespace q7n::test
