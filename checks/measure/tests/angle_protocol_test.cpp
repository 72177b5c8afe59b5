// The readers of the angle program's messages, shared by the system and the program: every
// message built reads back as it was, and a message cut short or with lying size words reads as
// nothing (or as the whole records it carries) without a byte read past its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "checks/measure/angle_protocol.h"

namespace {

using namespace q7n::angle;
using ProtocolBytes = std::vector<std::uint8_t>;

ProtocolBytes protocolPattern(std::size_t n) {
    ProtocolBytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(i * 5 + 1);
    return b;
}

// Reads the message with every reader; each view it hands out must lie inside the message.
void readWithEveryReader(std::span<const std::uint8_t> m) {
    const auto inside = [&](std::span<const std::uint8_t> v) {
        if (v.empty()) return;
        EXPECT_GE(v.data(), m.data());
        EXPECT_LE(v.data() + v.size(), m.data() + m.size());
    };
    if (auto i = readImage(m)) inside(i->pixels);
    if (auto f = readFilter(m)) inside(f->pixels);
    (void)readFilterSetting(m);
    (void)readAngleReply(m);
    if (auto r = readResultReply(m)) {
        EXPECT_LE(r->size() * kResultRecordBytes + kResultRecordsAt, m.size());
    }
    (void)messageCode(m);
}

TEST(AngleProtocol, EveryMessageReadsBackAsBuilt) {
    ImageHeader h;
    h.height = 5;
    h.width = 3;
    h.rowBytes = 16;
    h.word24 = 24;
    h.word28 = 28;
    h.filterBits = 0x0F;
    h.reference = 4711;
    const ProtocolBytes pixels = protocolPattern(80);
    const ProtocolBytes image = buildImage(h, pixels);
    ASSERT_EQ(image.size(), 48u + 80u);
    const auto i = readImage(image);
    ASSERT_TRUE(i);
    EXPECT_EQ(i->header.code, kAngI);
    EXPECT_EQ(i->header.reference, 4711u);
    EXPECT_EQ(i->header.word28, 28u);
    EXPECT_EQ(ProtocolBytes(i->pixels.begin(), i->pixels.end()), pixels);

    const ProtocolBytes filter = buildFilter(FilterHeader{200, 5, 3, 16}, pixels);
    const auto f = readFilter(filter);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->header.parameter, 200u);
    EXPECT_EQ(ProtocolBytes(f->pixels.begin(), f->pixels.end()), pixels);

    EXPECT_EQ(readFilterSetting(buildFilterSetting(0x9)), 0x9u);
    EXPECT_EQ(readAngleReply(buildAngleReply(-360.0f)), -360.0f);
    const ResultRecord records[] = {{3, 1.5f, {7, 8, 9}}, {1, -0.25f, {0, 0, 0}}};
    const auto r = readResultReply(buildResultReply(records));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].reference, 3u);
    EXPECT_EQ((*r)[1].degrees, -0.25f);
    EXPECT_EQ((*r)[0].extra[2], 9u);

    // A builder refuses pixels fewer than its sizes promise.
    EXPECT_TRUE(buildImage(h, ProtocolBytes(79)).empty());
    EXPECT_TRUE(buildFilter(FilterHeader{200, 5, 3, 16}, ProtocolBytes(79)).empty());
}

// Every cut of every message, and messages whose size words promise more than they carry.
TEST(AngleProtocol, ShortAndLyingMessagesAreNeverReadPastTheirEnd) {
    ImageHeader h;
    h.height = 4;
    h.width = 4;
    h.rowBytes = 16;
    const ResultRecord records[] = {{1, 1.0f, {}}, {2, 2.0f, {}}, {3, 3.0f, {}}};
    const std::vector<ProtocolBytes> messages = {
        buildImage(h, protocolPattern(64)),
        buildFilter(FilterHeader{200, 4, 4, 16}, protocolPattern(64)),
        buildFilterSetting(3),
        buildAngleReply(1.0f),
        buildResultReply(records),
        buildCommand(kAngR),
    };
    for (const ProtocolBytes& whole : messages) {
        for (std::size_t n = 0; n <= whole.size(); ++n) {
            // A copy of exactly n bytes, so that the sanitizer sees any read beyond it.
            const ProtocolBytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
            readWithEveryReader(cut);
        }
    }
    // A message cut anywhere short of its end reads as nothing; a result reply as the whole
    // records it still carries.
    for (std::size_t n = 0; n < messages[0].size(); ++n)
        EXPECT_FALSE(readImage(std::span(messages[0]).first(n))) << n;
    for (std::size_t n = 0; n < messages[1].size(); ++n)
        EXPECT_FALSE(readFilter(std::span(messages[1]).first(n))) << n;
    for (std::size_t n = 0; n < messages[4].size(); ++n) {
        const auto got = readResultReply(std::span(messages[4]).first(n));
        EXPECT_EQ(got.has_value(), n >= kResultRecordsAt) << n;
        if (got) {
            EXPECT_EQ(got->size(), (n - kResultRecordsAt) / kResultRecordBytes) << n;
        }
    }
    // Size words that lie: heights and row bytes up to the largest words.
    std::mt19937 random(147);
    const std::uint32_t lies[] = {0, 1, 5, 17, 0x7FFFFFFF, 0xFFFFFFFF};
    for (ProtocolBytes m : messages) {
        for (int k = 0; k < 200; ++k) {
            for (std::size_t at : {std::size_t(8), std::size_t(12), std::size_t(20), std::size_t(36)})
                if (at + 4 <= m.size()) putWord(m, at, lies[random() % std::size(lies)]);
            readWithEveryReader(m);
        }
    }
    // A result reply whose count is far above what it carries yields the records it carries.
    ProtocolBytes r = buildResultReply(records);
    putWord(r, kResultCountAt, 0xFFFFFFFF);
    r.resize(r.size() - 7);
    const auto got = readResultReply(r);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 2u);
}

} // namespace
