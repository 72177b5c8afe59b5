/*
 * Checks the 80-byte LAN header from three sides: building it and parsing it back, gathering it
 * from pieces of a byte stream, and finding a text reply among other messages. The builders'
 * output is compared field by field and fed to parseHeader, and spoiled copies must be refused.
 * HeaderAssembly is driven through poll with made-up clock values, so its staleness limit is
 * tested without waiting. scanReply is driven by ReplyWait, which scans, erases the used bytes and
 * scans again until a result needs its caller. No socket or daemon takes part.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line/lan_header.h"
#include "line/lan_reply.h"

namespace {

using namespace q7n::line;

// The size is passed because a header has no terminator and can hold a zero byte, as the 3D closed
// row does; from the pointer alone the string could stop short or run on.
std::string text(const LanHeader& h) {
    return std::string(h.data(), h.size());
}

struct CatalogueRow {
    const char* what;
    LanHeader header;
    int type, subType;
    // The length field is not always a body size: connect puts the length of its name there
    // ("aoi-line-3" gives 10), review end a 0 or 1 for results on or off, and the connection check
    // the number it was given.
    long length;
    const char* tail; // offsets 70-79
};

// Numbers in the tail are packed by type. Data is split at 10000: 123456789 gives 12345 and 6789,
// while 20007 under type 14 gives 2 and 7, padded with blanks to five and four places. Error text
// takes its two fields only at exactly those widths; "OK" and "NO" are too short, so the default
// "01234 1234" stands.
TEST(LanHeader, EveryCatalogueRowIsEightyBytesAndParsesBack) {
    const CatalogueRow rows[] = {
        {"connect", connectHeader("aoi-line-3", false), 1, 1, 10, "00146 1234"},
        {"connect, lot preservation", connectHeader("aoi-line-3", true), 1, 1, 10, "00146 0001"},
        {"review end, results on", reviewEndHeader(true), 1, 5, 0, "01234 1234"},
        {"review end, results off", reviewEndHeader(false), 1, 5, 1, "01234 1234"},
        {"acknowledge", acknowledgeHeader(), 1, 6, 0, "01234 1234"},
        {"connection check", connectionCheckHeader(42), 1, 8, 42, "      1234"},
        {"run start", runStartHeader(), 1, 13, 0, "01234 1234"},
        {"main window picture", pictureHeader(2, 'A', "main", 5000, 17, "0960"), 2, 1, 5000, "00017 0960"},
        // A picture id wider than its field keeps its first five characters.
        {"text", textHeader('B', "result", 77), 4, 1, 77, "01234 1234"},
        {"NG picture", pictureHeader(5, 'B', "C12", 944, 123456, tvsize(0, 3)), 5, 1, 944, "12345 0512"},
        {"global view", globalViewHeader('A', "gv", 9, 12345, 678), 6, 1, 9, "01234 0067"},
        {"error text, own fields", errorTextHeader('A', "Q7N", 4, "   OK", "  NO"), 7, 1, 4, "   OK   NO"},
        {"error text, fields of other widths", errorTextHeader('A', "Q7N", 4, "OK", "NO"), 7, 1, 4,
         "01234 1234"},
        {"QR code picture", pictureHeader(9, 'A', "qr", 3, 1, "1234"), 9, 1, 3, "00001 1234"},
        {"data", dataHeader(13, 'A', "roll", 8, 123456789), 13, 1, 8, "12345 6789"},
        {"cell data", dataHeader(14, 'B', "cells", 8, 20007), 14, 1, 8, "    2    7"},
        {"full screen", fullScreenHeader('A', "screen", 100, 2), 15, 1, 100, " 0000 0002"},
        {"overlay picture", pictureHeader(19, 'A', "ov", 1, 0, "1234"), 19, 1, 1, "00000 1234"},
        {"3D picture", pictureHeader(20, 'A', "3d", 1, 5, "1234"), 20, 1, 1, "00005 1234"},
        {"3D closed", close3DHeader(), 21, 1, 0, " 0000 0000"},
        {"lot start", lotStartHeader(), 22, 1, 0, "01234 1234"},
        {"lot end", lotEndHeader(false), 23, 1, 0, "01234 1234"},
        {"lot end under lot control", lotEndHeader(true), 23, 2, 0, "01234 1234"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string t = text(row.header);
        // Fatal on purpose: substr(70) below throws on a string shorter than 70.
        ASSERT_EQ(t.size(), kLanHeaderSize);
        // Only the 3D closed header carries a zero byte, in the place of the side letter; in the
        // other rows a zero would mean a field was left unfilled.
        EXPECT_EQ(t.find('\0'), row.type == 21 ? std::size_t(kLanSideOffset) : std::string::npos);
        EXPECT_EQ(t.substr(70), row.tail);
        const auto p = parseHeader(row.header);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->type, row.type);
        EXPECT_EQ(p->subType, row.subType);
        EXPECT_EQ(p->length, row.length);
    }
    // The name is padded to 48 and cut there; the side letter sits at offset 11.
    const LanHeader h = textHeader('B', std::string(60, 'n'), 3);
    EXPECT_EQ(text(h).substr(11, 2), "B ");
    EXPECT_EQ(text(h).substr(13, 48), std::string(48, 'n'));
    // The name covers offsets 13 to 60, so 61 must be the blank after it; a name of 60 letters
    // would spill an 'n' here if the cut came late.
    EXPECT_EQ(text(h)[61], ' ');
}

TEST(LanHeader, TheSizeCodeFollowsTheFirstDisplayBitThenTheCameraKind) {
    // Display bits outrank the camera kind: 0x40 with 0x02 and kind 3 gives "1200", neither 0x02's
    // "0632" nor kind 3's "0512". The kind counts only when no display bit is set, and a kind
    // outside the table, such as 99, falls back to "1234", the code of kind 0.
    EXPECT_EQ(tvsize(0x40 | 0x02, 3), "1200");
    EXPECT_EQ(tvsize(0x10, 0), "0961");
    EXPECT_EQ(tvsize(0x08, 0), "0960");
    EXPECT_EQ(tvsize(0x04, 0), "0792");
    EXPECT_EQ(tvsize(0x02, 0), "0632");
    const char* byKind[] = {"1234", "0320", "0320", "0512", "0640", "0320", "0508"};
    for (int kind = 0; kind < 7; ++kind) EXPECT_EQ(tvsize(0, kind), byKind[kind]);
    EXPECT_EQ(tvsize(0, 99), "1234");
}

TEST(LanHeader, ServerHeadersAreCheckedBeforeTheyAreRead) {
    // The connect reply: sub-type 02, "1234" in the version field reads as 100.
    LanHeader reply = makeHeaderB(1, 2, ' ', ' ', "", 0, 1234, 0);
    auto p = parseHeader(reply);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->version, 100);
    reply = makeHeaderB(7, 2, ' ', ' ', "", 0, 130, 0);
    EXPECT_EQ(parseHeader(reply)->version, 130);
    // In the first layout the version digits are the picture id's last four: "01234" is 100.
    reply = makeHeader(1, 2, ' ', ' ', "", 0, "01234", "1234");
    EXPECT_EQ(parseHeader(reply)->version, 100);
    // A remote key: the high byte at 11, the low byte at 12.
    const LanHeader stop = makeHeader(1, 3, char(0x14), 'C', "", 0, "01234", "1234");
    // The two bytes join as 0x14 and 0x43 ('C'), that is 0x1443. A plain character such as Escape
    // has a zero high byte and is just 27.
    EXPECT_EQ(remoteKeyOf(stop), kRemoteStop);
    const LanHeader escape = makeHeader(1, 3, '\0', char(27), "", 0, "01234", "1234");
    EXPECT_EQ(remoteKeyOf(escape), kRemoteEscape);

    std::string bad = text(acknowledgeHeader());
    bad[0] = 'X';
    EXPECT_FALSE(parseHeader(std::span<const char>(bad.data(), bad.size())));
    bad = text(acknowledgeHeader());
    // Offset 66 is inside the length digits (62 to 69), so a single character that is no digit
    // there makes the whole header invalid although its magic is right.
    bad[66] = '-';
    EXPECT_FALSE(parseHeader(std::span<const char>(bad.data(), bad.size())));
    EXPECT_FALSE(parseHeader(std::span<const char>(bad.data(), 79)));
}

// Feeds an assembly the bytes of s in one poll.
std::optional<LanHeader> feed(HeaderAssembly& a, std::string_view s, std::uint32_t now) {
    return a.poll(std::span<const char>(s.data(), s.size()), now);
}

TEST(HeaderAssembly, PiecesMakeOneHeaderUnlessTheyGoStale) {
    const std::string key = text(makeHeader(1, 3, char(0x14), 'P', "", 0, "01234", "1234"));
    HeaderAssembly a;
    a.reset(1000);
    EXPECT_FALSE(feed(a, key.substr(0, 30), 1000));
    EXPECT_EQ(a.wanted(), 50u); // the next read asks only for what the header lacks
    EXPECT_FALSE(feed(a, key.substr(30, 25), 1100));
    // The pieces are 30, 25 and 25 bytes, together 80. The last comes 180 ticks after the reset at
    // 1000, which is still within the limit tested below.
    const auto whole = feed(a, key.substr(55), 1180);
    ASSERT_TRUE(whole);
    EXPECT_EQ(text(*whole), key);
    EXPECT_EQ(a.gathered(), 0u);

    // A piece with nothing after it for 181 ticks is dropped (counted from the clock's last
    // restart, which an empty poll makes once it has run that long); the next header is whole.
    EXPECT_FALSE(a.poll({}, 1999));
    EXPECT_FALSE(feed(a, key.substr(0, 40), 2000));
    EXPECT_FALSE(a.poll({}, 2179));
    EXPECT_EQ(a.gathered(), 40u); // 180 ticks: still kept
    EXPECT_FALSE(a.poll({}, 2180));
    EXPECT_EQ(a.gathered(), 0u);
    EXPECT_TRUE(feed(a, key, 2400));

    // Discard mode keeps nothing.
    EXPECT_FALSE(a.poll(std::span<const char>(key.data(), key.size()), 2500, true));
    EXPECT_EQ(a.gathered(), 0u);
}

TEST(HeaderAssembly, ABadHeaderIsDroppedAndReadingPicksUpAtTheNextMagic) {
    const std::string key = text(makeHeader(1, 3, char(0x14), 'G', "", 0, "01234", "1234"));
    std::string noLength = text(acknowledgeHeader());
    noLength.replace(62, 8, "12ab5678");
    // Three ways to lose step: bytes with no magic, a whole header with the right magic but
    // letters among its length digits, and a false start that matches three characters of the
    // magic and then breaks off.
    const std::string cases[] = {"garbage" + key, noLength + key, "MQ7" + std::string("x") + key};
    for (const auto& bytes : cases) {
        HeaderAssembly a;
        a.reset(0);
        std::optional<LanHeader> got;
        // Read as the link reads: never more than the header lacks.
        std::size_t at = 0;
        // With "garbage" in front, the first read takes 80 bytes, 7 of noise and 73 of the header;
        // once the noise is dropped the second read needs just the last 7. The loop relies on
        // wanted() being above zero while no header is complete, or it would not advance. The
        // clock stays at 10, so staleness plays no part.
        while (!got && at < bytes.size()) {
            const std::size_t n = std::min(a.wanted(), bytes.size() - at);
            got = a.poll(std::span<const char>(bytes.data() + at, n), 10);
            at += n;
        }
        ASSERT_TRUE(got) << bytes.size();
        EXPECT_EQ(text(*got), key);
    }
}

// A text reply wait over gathered bytes, with a streamer client that takes echoes.
struct ReplyWait {
    std::vector<char> gathered;
    // Counts the headers that the callback claimed, so a test can tell an echo taken by the client
    // from one merely dropped.
    int consumed = 0;
    void add(std::string_view s) { gathered.insert(gathered.end(), s.begin(), s.end()); }
    void add(const LanHeader& h) { gathered.insert(gathered.end(), h.begin(), h.end()); }
    // Scans until a reply, an Escape or a need for more bytes.
    ReplyScan run(std::string_view name) {
        for (;;) {
            ReplyScan s = scanReply(gathered, name, [&](std::span<const char> h) {
                // The first ten bytes hold the magic, type 01 and sub-type 08, the mark of a
                // connection check. Returning true claims the header for the client; false leaves
                // it to the scan.
                const bool echo = std::string_view(h.data(), 10) == "MQ7N 01 08";
                consumed += echo;
                return echo;
            });
            // Must come before the next scan, which starts at the front of the buffer. Dropped and
            // Consumed have to report at least one used byte, or this loop would meet the same
            // bytes for ever.
            gathered.erase(gathered.begin(), gathered.begin() + std::ptrdiff_t(s.used));
            if (s.step != ReplyStep::Dropped && s.step != ReplyStep::Consumed) return s;
        }
    }
};

// A type 1, sub-type 7 reply as the server sends it. The length counts the text that follows the
// header, so the caller must add that many bytes itself.
LanHeader decoded(std::string_view name, long length) {
    return makeHeader(1, 7, ' ', ' ', name, length, "01234", "1234");
}

TEST(LanReply, AnEchoAheadOfTheReplyIsConsumedAndTheReplyFound) {
    ReplyWait w;
    w.add(connectionCheckHeader(7));
    w.add(decoded("PIC-17", 9));
    w.add("ABC-12345");
    const ReplyScan s = w.run("PIC-17");
    EXPECT_EQ(w.consumed, 1);
    ASSERT_EQ(s.step, ReplyStep::Text);
    EXPECT_EQ(s.text, "ABC-12345");
    // The reply's 80 header bytes and 9 text bytes leave together; anything left over would be
    // read as the start of the next message.
    EXPECT_TRUE(w.gathered.empty());
}

TEST(LanReply, RepliesForOtherNamesAreDroppedAndBlankNamesAccepted) {
    ReplyWait w;
    // Dropping this reply must take its 3 body bytes along with the header. The blank name after
    // it matches although "PIC-17" is asked for.
    w.add(decoded("PIC-99", 3));
    w.add("xyz");
    w.add(decoded("", 4));
    w.add("good");
    const ReplyScan s = w.run("PIC-17");
    ASSERT_EQ(s.step, ReplyStep::Text);
    EXPECT_EQ(s.text, "good");
}

TEST(LanReply, LengthsTheReplyCannotHaveAreNeverAcceptedAndTheWaitGoesOn) {
    // 944 is one more than 943, the longest text that the last check of this test still asks for;
    // 0 is a reply without text.
    for (long length : {0L, 944L}) {
        SCOPED_TRACE(length);
        ReplyWait w;
        w.add(decoded("PIC-1", length));
        w.add(std::string(std::size_t(length), 'x'));
        const ReplyScan s = w.run("PIC-1");
        EXPECT_EQ(s.step, ReplyStep::NeedMore);
        EXPECT_EQ(w.gathered.size(), kLanHeaderSize + std::size_t(length)); // nothing taken
        // The wait asks for no body it would not accept.
        EXPECT_EQ(replyWanted(std::span<const char>(w.gathered.data(), kLanHeaderSize)), 0u);
    }
    ReplyWait w;
    // Only the header is gathered, so the whole body of 943 is still wanted.
    w.add(decoded("PIC-1", 943));
    EXPECT_EQ(replyWanted(w.gathered), 943u);
}

TEST(LanReply, RemoteKeysUnknownMessagesAndNoise) {
    ReplyWait w;
    // Each item here is passed over for a different reason: no magic, a type the scan does not
    // know, and a remote key that is not Escape. Only the final Escape ends the wait, and by then
    // all the bytes before it have been used up.
    w.add("noise!");
    w.add(makeHeader(16, 4, ' ', ' ', "", 0, "01234", "1234")); // unknown: dropped
    w.add(makeHeader(1, 3, '\0', char(kRemoteFullScreen), "", 0, "01234", "1234"));
    w.add(makeHeader(1, 3, '\0', char(kRemoteEscape), "", 0, "01234", "1234"));
    const ReplyScan s = w.run("");
    EXPECT_EQ(s.step, ReplyStep::Escape);
    EXPECT_TRUE(w.gathered.empty());
}

} // namespace
