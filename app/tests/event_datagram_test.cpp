/*
 * Checks the byte format in which the two private Apple events travel, from bytes to event and
 * back. Builder writes a datagram field by field from good defaults, and a test spoils single
 * fields to see that the decoder refuses with a fitting reason. A good datagram here is 32 bytes,
 * big-endian: a 16-byte header, a 12-byte parameter header and 4 bytes of data. The decoder
 * answers with either an event or a refusal text, and the tests print that text when an expected
 * event is absent.
 */
#include "app/event_datagram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/byte_order.h"

namespace {

using q7n::app::decodeEventDatagram;
using q7n::app::encodeEventDatagram;
using Bytes = std::vector<std::uint8_t>;

// A datagram written field by field, so that each case below changes one field.
struct Builder {
    // The defaults form a valid post event with the value 2, so a case needs to set only what it
    // wants wrong.
    std::uint32_t magic = q7n::app::kEventDatagramMagic;
    std::uint16_t version = q7n::app::kEventDatagramVersion;
    std::uint32_t eventClass = kMyPostEventClass;
    std::uint32_t eventID = kMyPostEventID;
    std::uint16_t count = 1;
    std::uint32_t keyword = keyMyPostParam;
    std::uint32_t type = typeUInt32;
    std::uint32_t length = 4;
    Bytes data = {0, 0, 0, 2};
    Bytes trailer;
    std::size_t cut = 0; // bytes taken off the end

    // One parameter at most is written, whatever count says, and length is not derived from data.
    // That lets a case announce something other than what follows.
    Bytes bytes() const {
        q7n::BEWriter out;
        out.u32(magic);
        out.u16(version);
        out.u32(eventClass);
        out.u32(eventID);
        out.u16(count);
        if (count > 0) {
            out.u32(keyword);
            out.u32(type);
            out.u32(length);
            out.raw(data.data(), data.size());
        }
        out.raw(trailer.data(), trailer.size());
        Bytes b = out.bytes();
        // The cut comes last, after the trailer. It must not exceed the size, because the unsigned
        // subtraction would wrap to a huge length.
        b.resize(b.size() - cut);
        return b;
    }
};

Builder moveBuilder(short v, short h) {
    Builder b;
    b.eventClass = kCoreEventClass;
    b.eventID = kAEMoveFrontWindow;
    b.keyword = keyDirectObject;
    b.type = typeQDPoint;
    // The point goes vertical first, each half big-endian: v = -20 gives FF EC and h = 300 gives
    // 01 2C.
    b.data = {std::uint8_t(std::uint16_t(v) >> 8), std::uint8_t(v), std::uint8_t(std::uint16_t(h) >> 8),
              std::uint8_t(h)};
    return b;
}

TEST(EventDatagram, TakesThePostEventWithItsValue) {
    Builder b;
    b.data = {0x80, 0x00, 0x00, 0x02}; // the full unsigned range arrives unchanged
    const auto decoded = decodeEventDatagram(b.bytes());
    ASSERT_TRUE(decoded.event) << decoded.refusal;
    EXPECT_EQ(decoded.event->eventClass, kMyPostEventClass);
    EXPECT_EQ(decoded.event->eventID, kMyPostEventID);
    ASSERT_TRUE(decoded.event->postParam);
    EXPECT_EQ(*decoded.event->postParam, 0x80000002u);
    EXPECT_FALSE(decoded.event->directPoint);
}

TEST(EventDatagram, TakesThePostEventWithoutItsParameter) {
    Builder b;
    // The post event may come without its parameter; the move event may not, as a refused case
    // below shows.
    b.count = 0;
    const auto decoded = decodeEventDatagram(b.bytes());
    ASSERT_TRUE(decoded.event) << decoded.refusal;
    EXPECT_FALSE(decoded.event->postParam);
}

TEST(EventDatagram, TakesTheMoveWithASignedPoint) {
    const auto decoded = decodeEventDatagram(moveBuilder(-20, 300).bytes());
    ASSERT_TRUE(decoded.event) << decoded.refusal;
    ASSERT_TRUE(decoded.event->directPoint);
    EXPECT_EQ(decoded.event->directPoint->v, -20);
    EXPECT_EQ(decoded.event->directPoint->h, 300);
}

TEST(EventDatagram, EncodedEventsDecodeToThemselves) {
    AppleEvent post;
    post.eventClass = kMyPostEventClass;
    post.eventID = kMyPostEventID;
    // The empty optional and 0 are separate cases: a missing parameter must not come back as a
    // zero value.
    for (const std::optional<UInt32> value :
         {std::optional<UInt32>(), std::optional<UInt32>(0u), std::optional<UInt32>(4u),
          std::optional<UInt32>(0xFFFFFFFFu)}) {
        post.postParam = value;
        const auto decoded = decodeEventDatagram(encodeEventDatagram(post));
        ASSERT_TRUE(decoded.event) << decoded.refusal;
        EXPECT_EQ(decoded.event->postParam, value);
    }
    AppleEvent move;
    move.eventClass = kCoreEventClass;
    move.eventID = kAEMoveFrontWindow;
    // The extremes of a signed 16-bit coordinate, vertical first; a sign lost on the way would
    // show here.
    move.directPoint = Point{-32768, 32767};
    const auto decoded = decodeEventDatagram(encodeEventDatagram(move));
    ASSERT_TRUE(decoded.event) << decoded.refusal;
    EXPECT_EQ(decoded.event->directPoint->v, -32768);
    EXPECT_EQ(decoded.event->directPoint->h, 32767);

    AppleEvent quit;
    quit.eventClass = kCoreEventClass;
    quit.eventID = kAEQuitApplication;
    EXPECT_TRUE(encodeEventDatagram(quit).empty()) << "only the private events travel as datagrams";
}

// The reason is searched for as a substring, so the rest of the refusal's wording may change
// freely.
struct RefusedCase {
    const char* name;
    Bytes bytes;
    const char* reason; // a part of the refusal
};

std::vector<RefusedCase> refusedCases() {
    std::vector<RefusedCase> cases;
    auto add = [&](const char* name, const Builder& b, const char* reason) {
        cases.push_back({name, b.bytes(), reason});
    };
    cases.push_back({"empty", {}, "too short"});
    {
        Builder b;
        // bytes() is called while cut is still 0 and gives 32, so cut becomes 17 and 15 bytes
        // remain, one short of the header.
        b.cut = b.bytes().size() - 15;
        add("header cut short", b, "too short");
    }
    {
        Builder b;
        b.cut = 2;
        add("parameter data cut short", b, "2 bytes, 4 announced");
    }
    {
        Builder b;
        // Leaves 18 bytes: the whole header and 2 of the parameter header's 12.
        b.cut = 14;
        add("parameter header cut short", b, "parameter header cut short");
    }
    {
        Builder b;
        // Makes 80 bytes in all; the size is refused before the surplus data is.
        b.trailer = Bytes(48, 0);
        add("longer than a datagram may be", b, "too long");
    }
    {
        Builder b;
        b.magic = FOUR_CHAR_CODE("Q7AF");
        add("another magic", b, "magic 'Q7AF'");
    }
    {
        Builder b;
        b.version = 2;
        add("another version", b, "version 2");
    }
    {
        Builder b;
        // The class is a known one, but only together with its own event ID: class and ID are
        // judged as a pair.
        b.eventClass = kCoreEventClass;
        add("wrong class", b, "'aevt'/'SenE' not taken");
    }
    {
        Builder b;
        // Differs from the right ID only in the case of the last letter.
        b.eventID = FOUR_CHAR_CODE("Sene");
        add("wrong id", b, "'Sene'/'Sene' not taken");
    }
    {
        Builder b;
        b.eventClass = kCoreEventClass;
        b.eventID = kAEQuitApplication;
        // Without a parameter the quit event is well formed, so the refusal is about the event
        // itself.
        b.count = 0;
        add("quit is not taken from the socket", b, "'aevt'/'quit' not taken");
    }
    {
        Builder b;
        // Bytes that cannot be printed appear as hex escapes in the refusal.
        b.eventClass = 0x00010203;
        add("unprintable class", b, "'\\x00\\x01\\x02\\x03'");
    }
    {
        Builder b;
        b.keyword = keyDirectObject;
        add("foreign parameter", b, "'----' not taken");
    }
    {
        Builder b;
        b.type = typeQDPoint;
        add("wrong type", b, "of type 'QDpt'");
    }
    {
        Builder b;
        // Length and data agree here, so it is the length 2 itself that is refused, not missing
        // data.
        b.length = 2;
        b.data = {0, 2};
        add("bad length", b, "of length 2");
    }
    {
        Builder b;
        // The largest 32-bit length, with only 4 bytes behind it; added to an offset in 32 bits it
        // would wrap round.
        b.length = 0xFFFFFFFF;
        add("huge length", b, "of length 4294967295");
    }
    {
        Builder b;
        b.count = 0;
        // With count 0 the event ends after 16 bytes, so the seventeenth belongs to nothing.
        b.trailer = {0};
        add("a byte after an event without parameters", b, "1 bytes after the event");
    }
    {
        Builder b;
        // The extra byte is counted with the parameter's data, hence 5 against 4 and a different
        // reason from the case before.
        b.trailer = {0};
        add("a byte after the parameter", b, "holds 5 bytes, 4 announced");
    }
    {
        Builder b;
        // Only one parameter is actually written; the announced count must be enough for the
        // refusal.
        b.count = 2;
        add("two parameters", b, "too many parameters");
    }
    {
        Builder b = moveBuilder(1, 2);
        b.count = 0;
        add("move without its point", b, "'FMPJ' without its point");
    }
    {
        Builder b = moveBuilder(1, 2);
        // The keyword is valid for the post event only, so each event has its own parameter.
        b.keyword = keyMyPostParam;
        add("move with the post parameter", b, "'SPrm' not taken");
    }
    return cases;
}

TEST(EventDatagram, RefusesMalformedDatagramsWithTheirReason) {
    for (const RefusedCase& c : refusedCases()) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeEventDatagram(c.bytes);
        EXPECT_FALSE(decoded.event);
        EXPECT_NE(decoded.refusal.find(c.reason), std::string::npos) << decoded.refusal;
    }
}

TEST(EventDatagram, EveryCutOfAGoodDatagramIsRefused) {
    for (const Bytes& good : {Builder().bytes(), moveBuilder(5, 6).bytes()}) {
        // Runs over the lengths 0 to 31. The cut at 16 bytes leaves a complete header, but its
        // count still announces a parameter, so that prefix is refused too.
        for (std::size_t n = 0; n < good.size(); ++n) {
            const auto decoded = decodeEventDatagram(std::span(good.data(), n));
            EXPECT_FALSE(decoded.event) << n << " bytes";
            EXPECT_FALSE(decoded.refusal.empty());
        }
    }
}

} // namespace
