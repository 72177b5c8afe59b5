/*
 * These tests drive the packet codec by hand, without a socket. Packets built by makeSendPacket
 * are fed as raw bytes through setRecvData, which frames them into a queue that the read and fetch
 * calls look into. Reading takes a packet out of the queue, while fetching leaves it there. The
 * codec is one shared object, so its buffer is cleared around each test and before each table
 * case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "line/remote_control_packets.h"

namespace {

using namespace q7n::line;
using Bytes = std::vector<std::uint8_t>;

// Dereferences the result at once, so it is only for data within kRemoteMaxData; larger data gives
// no packet.
Bytes packet(std::uint64_t type, std::uint64_t sub, std::uint64_t id, std::uint64_t flags,
             const Bytes& data = {}) {
    return *RemoteControlCommon::makeSendPacket(type, sub, id, flags, data);
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class RemoteControlCodec : public ::testing::Test {
protected:
    void SetUp() override { codec.clearBuffer(); }
    void TearDown() override { codec.clearBuffer(); }
    RemoteControlCommon& codec = RemoteControlCommon::sharedController();
};

TEST_F(RemoteControlCodec, ABuiltPacketIsItsHeaderInLittleEndianThenItsData) {
    const Bytes pref(2222, 0x5a);
    // Each byte of the id differs, so a wrong byte order shows: offset 24 holds the lowest, 0x08,
    // and offset 31 the highest, 0x01. The length 2222 is 0x08AE, stored as 0xAE at 40 and 0x08 at
    // 41.
    const Bytes p = packet(kRemoteBarcode, kRemotePreferenceSub, 0x0102030405060708ull, kRemoteAckFlag, pref);
    ASSERT_EQ(p.size(), kRemoteHeaderSize + pref.size());
    const Bytes head(p.begin(), p.begin() + 8);
    EXPECT_EQ(head, (Bytes{0x78, 0x51, 0x37, 0x6d, 0, 0, 0, 0}));
    EXPECT_EQ(p[8], 1);
    EXPECT_EQ(p[16], 99);
    EXPECT_EQ(p[24], 0x08);
    EXPECT_EQ(p[31], 0x01);
    EXPECT_EQ(p[32], 1);
    EXPECT_EQ(p[40] | p[41] << 8, 2222);
    EXPECT_EQ(p[44], 0); // upper 32 bits of the length
    EXPECT_EQ(p.back(), 0x5a);
    EXPECT_FALSE(RemoteControlCommon::makeSendPacket(7, 0, 0, 0, Bytes(std::size_t(kRemoteMaxData) + 1, 0)));
}

TEST_F(RemoteControlCodec, StreamsAreFramedWhateverTheirPieces) {
    const Bytes body = {'C', 'O', 'D', 'E', '-', '9', 0};
    const Bytes barcode = packet(kRemoteBarcode, 0, 1, 0, body);
    const Bytes button = packet(kRemoteButton, 'G', 2, kRemoteAckFlag);
    Bytes hugeLength = packet(kRemoteNotice, 4, 3, 0);
    hugeLength[43] = 0x80; // a length of 2^31
    struct Case {
        const char* what;
        std::vector<Bytes> reads;
        std::vector<std::uint64_t> ids; // the packets queued, in order
        std::size_t skipped;            // bytes of the stream that are no packet's
    };
    // The body's pieces end at 50 and 52 bytes: the 48-byte header with 2 data bytes, 2 more, then
    // the last 3 of 7. The noise ends in the first three bytes of a header, so a false start must
    // be given up without losing the real header after it.
    const Case cases[] = {
        {"three packets in one read", {join({barcode, button, barcode})}, {1, 2, 1}, 0},
        {"a body in three pieces",
         {Bytes(barcode.begin(), barcode.begin() + 50), Bytes(barcode.begin() + 50, barcode.begin() + 52),
          Bytes(barcode.begin() + 52, barcode.end())},
         {1},
         0},
        {"noise skipped byte by byte", {join({Bytes{1, 2, 'x', 'Q', '7'}, button})}, {2}, 5},
        {"a refused length, then the next packet", {join({hugeLength, barcode})}, {1}, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        codec.clearBuffer();
        bool queued = false;
        // The call stands left of || so that every piece is fed, even after an earlier one queued
        // a packet.
        for (const auto& r : c.reads) queued = codec.setRecvData(r.data(), r.size()) || queued;
        EXPECT_TRUE(queued);
        std::vector<std::uint64_t> ids;
        while (const auto p = codec.readPacket()) ids.push_back(p->packetID);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(codec.unframedBytes(), 0u);
    }
    codec.clearBuffer();
    codec.setRecvData(barcode.data(), barcode.size());
    const auto p = codec.readPacket();
    ASSERT_TRUE(p && p->packetData);
    EXPECT_EQ(*p->packetData, body);
    codec.setRecvData(button.data(), button.size());
    EXPECT_FALSE(codec.readPacket()->packetData); // no data, no "packetData"
}

TEST_F(RemoteControlCodec, AcknowledgementsAreHiddenFromReadPacket) {
    const Bytes stream =
        join({packet(kRemoteAck, 41, 9, 0), packet(kRemoteNotice, 4, 10, 0), packet(kRemoteAck, 42, 11, 0)});
    codec.setRecvData(stream.data(), stream.size());
    EXPECT_EQ(codec.availablePacketNum(), 3u);
    EXPECT_EQ(codec.fetchPacket()->packetType, kRemoteAck); // fetch shows the oldest, leaves it
    // The acknowledgement with id 9 is older but is passed over; it stays queued for
    // readAckPacket, as does id 11.
    EXPECT_EQ(codec.readPacket()->packetID, 10u);
    EXPECT_FALSE(codec.readPacket());
    EXPECT_FALSE(codec.readAckPacket(43));
    // The argument is matched against the subtype, not the id.
    EXPECT_EQ(codec.readAckPacket(42)->packetID, 11u);
    EXPECT_EQ(codec.fetchPacketForPacketID(9)->packetSubType, 41u);
    EXPECT_EQ(codec.readAckPacket(41)->packetID, 9u);
    EXPECT_EQ(codec.availablePacketNum(), 0u);
}

TEST_F(RemoteControlCodec, AHangUpMidPacketLeavesTheWholePacketsAndNoPartialOne) {
    const Bytes whole = packet(kRemoteNotice, 2, 5, 0);
    const Bytes cut = packet(kRemoteBarcode, 0, 6, 0, Bytes(100, 'b'));
    const Bytes stream = join({whole, Bytes(cut.begin(), cut.begin() + 90)});
    codec.setRecvData(stream.data(), stream.size());
    // Without this the 90 bytes would wait for 58 more to fill the 148-byte packet, and the next
    // connection's first 58 bytes would be taken as its data.
    codec.dropIncomplete();
    EXPECT_EQ(codec.unframedBytes(), 0u);
    EXPECT_EQ(codec.readPacket()->packetID, 5u);
    EXPECT_FALSE(codec.readPacket());
    // The next connection's packets frame from their first byte.
    codec.setRecvData(cut.data(), cut.size());
    EXPECT_EQ(codec.readPacket()->packetID, 6u);
}

} // namespace
