/*
 * Drives the log through its writers and compares the bytes that reach the file under a temporary
 * root with exact texts. The LogTest fixture installs a fake clock, which makes the stamp a known
 * 18-byte string, and closes the log around each test, so that the next write opens the file under
 * that test's own root. A write opens the log when needed, CheckLogFileSize closes it, and a
 * memory dump needs it open beforehand, so several tests depend on the order of their calls.
 * Further groups cover syncing on a helper thread, rotation through fifty generations, the shared
 * string buffer and the date texts; the last two do without the LogTest fixture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "platform/base/not_configured.h"
#include "platform/base/not_yet.h"
#include "platform/log/debug_log_impl.h"
#include "platform/log/log.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// 3 July 2015, 14:05:09 UTC; with a zero offset the stamp reads "15.07.03 14:05:09 ".
constexpr std::int64_t kJuly2015 = 1'435'932'309;
// The stamp is 18 bytes long, its closing space included; the literal 18 in the tests below is
// this length.
constexpr const char* kStamp = "15.07.03 14:05:09 ";

// Binary mode keeps CR and LF as they were written. A file that can't be opened reads as an empty
// string, so a comparison with "" holds for a missing log as well as for an empty one; tests that
// care about the difference ask fs::exists.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The log is process-wide state, so it is closed on both sides of a test. TearDown runs before the
// members are destroyed, which means that the file is closed while its root folder still exists.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override { Debug_Close(); }
    void TearDown() override { Debug_Close(); }
    fs::path logFolder() const { return root.path() / "Library/Logs"; }
    fs::path logFile() const { return logFolder() / "LogQ7N.log"; }
    std::string contents() const { return readAll(logFile()); }

    q7n::test::TempRoot root;
    q7n::test::FakeClock clock{kJuly2015, 0};
    q7n::hooks::Hooks<q7n::log::ModelAccess>::Scoped model;
};

struct LineCase {
    const char* name;
    // Returns the byte count that the writer reported, or 0 where there is no count to compare.
    std::function<short()> write;
    std::string expected; // the whole file after the one call
};

// Checks one call at a time against the whole file, so a stray byte before or after the line fails
// the case as well.
TEST_F(LogTest, WritersProduceTheirLineForms) {
    const std::string stamp = kStamp;
    // Who adds the LF differs: DebugPrintfWithTime and Write2Log end the line with exactly one LF
    // whatever line ends the text brought, while DebugPrintfWithTime2 with 0 leaves the text as it
    // is and with 1 adds the LF. DebugPrintf adds neither stamp nor LF.
    const LineCase cases[] = {
        {"percent in a format", [] { return DebugPrintfWithTime("rate %d%%", 50); }, stamp + "rate 50%\n"},
        {"literal text keeps %", [] { return Write2Log("100% sure"); }, stamp + "100% sure\n"},
        {"own CR LF, no extra LF", [] { return DebugPrintfWithTime2(0, "%s", "end\r\n"); },
         stamp + "end\r\n"},
        {"line end asked", [] { return DebugPrintfWithTime2(1, "n=%ld", 7L); }, stamp + "n=7\n"},
        {"a command's own CR LF becomes the one LF", [] { return DebugPrintfWithTime("[W] %s", "VER\r\n"); },
         stamp + "[W] VER\n"},
        {"an own LF is not doubled", [] { return Write2Log("end\n\n"); }, stamp + "end\n"},
        {"raw text", [] { return DebugPrintf("raw %s", "x"); }, "raw x"},
        {"older printf name",
         [] {
             Write2LogPrintf("a %s", "b");
             return short(0);
         },
         stamp + "a b\n"},
        {"null C text writes nothing", [] { return Write2Log(static_cast<const char*>(nullptr)); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // The log must be closed before its file is removed; an open log would go on writing into
        // the unlinked file, and contents() would find nothing.
        Debug_Close();
        fs::remove(logFile(), ec);
        const short n = c.write();
        EXPECT_EQ(contents(), c.expected);
        // A zero count is not compared, which lets through the case whose writer gives no count.
        // Otherwise the count includes stamp and LF: "rate 50%" gives 18 + 8 + 1 = 27.
        if (n != 0) {
            EXPECT_EQ(std::size_t(n), c.expected.size());
        }
    }
}

TEST_F(LogTest, StampFollowsTheClockAndThePattern) {
    // 200 days after 3 July 2015 is 19 January 2016, and 14:05:09 plus nine hours and one second
    // is 23:05:10. The offset of nine hours set next carries the second stamp over midnight to
    // 08:05:10 on the 20th.
    clock.advanceSeconds(86400.0 * 200 + 3600 * 9 + 1);
    DebugPrintfWithTime("one");
    clock.setUtcOffset(9 * 3600);
    DebugPrintfWithTime("two");
    const std::regex line(R"(\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d (one|two)\n)");
    std::string text = contents();
    std::vector<std::string> lines;
    // Each piece keeps its LF, because the pattern asks for it at the end of the line.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t lf = text.find('\n', at);
        lines.push_back(text.substr(at, lf - at + 1));
        at = lf + 1;
    }
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, line)) << l;
    EXPECT_EQ(lines[0].substr(0, 18), "16.01.19 23:05:10 ");
    EXPECT_EQ(lines[1].substr(0, 18), "16.01.20 08:05:10 ");
}

// The Pascal form returns the running call count instead of a length. The counter is global and
// other tests may have moved it, so it is compared with its value at the start.
TEST_F(LogTest, PascalWrite2LogCountsEveryCallNullIncluded) {
    const SInt32 before = gWrite2LogCount;
    EXPECT_EQ(Write2Log(nullptr), before + 1);
    EXPECT_FALSE(fs::exists(logFile())); // nothing to write, nothing opened
    // A Pascal string: the first byte is the length, 5, and the text follows.
    const unsigned char text[] = "\x05hello";
    EXPECT_EQ(Write2Log(text), before + 2);
    EXPECT_EQ(gWrite2LogCount, before + 2);
    EXPECT_EQ(contents(), std::string(kStamp) + "hello\n");
}

// The message is 750 characters of two bytes, more than a line can take. Stamp and LF use 19
// bytes, so a file of 1023 bytes would hold 1004 bytes of message, which is 502 whole characters.
TEST_F(LogTest, LongMessagesStayInsideTheLineBufferWithoutCuttingACharacter) {
    std::string message;
    while (message.size() < 1500) message += "é"; // two bytes each
    DebugPrintfWithTime("%s", message.c_str());
    const std::string text = contents();
    ASSERT_LE(text.size(), 1023u);
    EXPECT_GE(text.size(), 1020u);
    EXPECT_EQ(text.back(), '\n');
    // Cuts off the 18 bytes of the stamp and the final LF. An odd length here would mean that a
    // two-byte character was split.
    const std::string body = text.substr(18, text.size() - 19);
    EXPECT_EQ(body.size() % 2, 0u); // whole characters only
    EXPECT_EQ(body, message.substr(0, body.size()));
}

TEST_F(LogTest, FileIsReadableAndWritableByEveryone) {
    // A mask of 022 would reduce a file created with mode 0666 to 0644, so finding 0666 afterwards
    // shows that the log does not leave the mode to the mask. The mask belongs to the whole
    // process and is put back right after the write.
    const mode_t old = ::umask(022);
    Write2Log("x");
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(logFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
}

TEST_F(LogTest, AppendsToAnExistingLogAndReopensAfterClose) {
    fs::create_directories(logFolder());
    // The temporary stream is destroyed at the end of this statement, so its text is in the file
    // before the log opens it.
    std::ofstream(logFile()) << "earlier\n";
    Write2Log("a");
    Debug_Close();
    EXPECT_FALSE(q7n::log::isOpen());
    Write2Log("b");
    EXPECT_TRUE(q7n::log::isOpen());
    EXPECT_EQ(contents(), "earlier\n" + std::string(kStamp) + "a\n" + kStamp + "b\n");
}

// Waits up to two seconds for the sync count to reach a value.
bool syncsReach(long want) {
    // The sync after a deferred stretch happens on another thread, so the count is polled, 200
    // times 10 ms at the most, and the wait ends as soon as the value is there.
    for (int i = 0; i < 200 && q7n::log::syncCount() < want; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The count is read once more, so a sync that lands during the last sleep still counts. A
    // higher count passes too; exact figures need their own check.
    return q7n::log::syncCount() >= want;
}

// A deferred stretch writes its lines at once, in order and unchanged, and syncs once after its
// end, on the helper; lines outside it, and those of other threads inside it, sync each.
TEST_F(LogTest, DeferredStretchSyncsOnceAfterItsEnd) {
    Write2Log("before");
    // Taken after the first line, so the figures below count from here: one for the other thread's
    // line, one for the stretch and one for the line after it make start + 3.
    const long start = q7n::log::syncCount();
    {
        q7n::log::DeferredSync outer;
        Write2Log("one");
        {
            // A nested stretch. Its end must not sync while the outer one is still open, which the
            // count of start + 1 further down checks.
            q7n::log::DeferredSync inner;
            DebugPrintfWithTime("two %d", 2);
        }
        DebugPrintf("raw");
        // Joining at once fixes the place of this line in the file and makes sure that the write
        // has returned before the count is read.
        std::thread([] { Write2Log("other thread"); }).join();
        EXPECT_EQ(contents(), std::string(kStamp) + "before\n" + kStamp + "one\n" + kStamp + "two 2\n" +
                                  "raw" + kStamp + "other thread\n");
        EXPECT_EQ(q7n::log::syncCount(), start + 1); // the other thread's line alone
    }
    EXPECT_TRUE(syncsReach(start + 2));
    Write2Log("after");
    EXPECT_TRUE(syncsReach(start + 3));
    // A stretch that wrote nothing owes nothing; with the flush setting off nothing is synced.
    { q7n::log::DeferredSync quiet; }
    DebugSetFlush(0);
    {
        q7n::log::DeferredSync unsynced;
        Write2Log("unsynced");
    }
    Write2Log("unsynced too");
    // Flushing is turned on again before the wait, so the final count also shows that lines
    // written while it was off are not synced later.
    DebugSetFlush(1);
    // Gives the helper time to make a sync too many; without the pause the exact count could pass
    // merely because it was read early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(q7n::log::syncCount(), start + 3);
}

// The log is opened by an ordinary line first; the fault, the debt and the unfilled slot must then
// appear in that same file with the usual stamp.
TEST_F(LogTest, FaultLinesAndDebtsReachTheOpenLog) {
    Write2Log("open");
    q7n::reportFault("test", "bad input");
    Q7N_NOT_YET("log test debt");
    q7n::notConfigured("log test slot", "nothing is done");
    q7n::notConfigured("log test slot", "nothing is done");
    const std::string text = contents();
    EXPECT_NE(text.find(std::string(kStamp) + "[test] bad input\n"), std::string::npos);
    // The debt line names the function alone, never a source path.
    EXPECT_NE(text.find(std::string(kStamp) + "not yet built: log test debt\n"), std::string::npos);
    // A slot no owner fills says so once, whatever the number of calls.
    const std::string unfilled = std::string(kStamp) + "not configured: log test slot (nothing is done)\n";
    // The second search starts one byte after the first hit, so it finds a repeated line but not
    // the same one again.
    const std::size_t first = text.find(unfilled);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(unfilled, first + 1), std::string::npos);
}

TEST_F(LogTest, OperationLogFollowsThePreferenceSetting) {
    EXPECT_EQ(OutputOperationLog("pressed %s", "run"), 0); // no model registered: off
    EXPECT_FALSE(fs::exists(logFile()));

    // Static, because the hook is a lambda without captures and can read only variables of static
    // storage.
    static bool on = false;
    q7n::log::modelAccess().operationLogOn = [] { return on; };
    EXPECT_EQ(OutputOperationLog("pressed %s", "run"), 0);
    on = true;
    const std::string expected = std::string(kStamp) + "pressed stop\n";
    // The returned count covers the whole line: 18 for the stamp and 13 for "pressed stop" with
    // its LF, 31 in all.
    EXPECT_EQ(OutputOperationLog("pressed %s", "stop"), short(expected.size()));
    EXPECT_EQ(contents(), expected);
}

// Rotation: a log above 5 MiB moves to generation 01; exactly 5 MiB stays.
struct RotationCase {
    // The size before the test appends its own line, not the size that the check sees. That line
    // is 45 bytes long: 18 of stamp, 26 of text and the LF.
    long long size;
    bool rotates;
};

class LogRotationTest : public LogTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(LogRotationTest, RotatesOnlyAboveFiveMebibytes) {
    fs::create_directories(logFolder());
    { std::ofstream(logFile()) << "current"; }
    // Growing the file by resizing fills it with zero bytes, which reaches 5 MiB without writing
    // them one by one; for the size 0 it empties the file.
    fs::resize_file(logFile(), std::uintmax_t(GetParam().size));
    Write2Log("opened before the rotation");
    // Measured after the line was appended, since this is the size that decides and the size that
    // the moved file must still have.
    const auto sizeBefore = fs::file_size(logFile());

    CheckLogFileSize();
    // The log ends up closed whether or not the file was moved, so the next write opens whatever
    // file then has the current name.
    EXPECT_FALSE(q7n::log::isOpen());
    const fs::path first = logFolder() / "LogQ7N.01.log";
    if (GetParam().rotates) {
        EXPECT_FALSE(fs::exists(logFile())); // absent until the next write
        ASSERT_TRUE(fs::exists(first));
        EXPECT_EQ(fs::file_size(first), sizeBefore);
        Write2Log("fresh");
        EXPECT_EQ(contents(), std::string(kStamp) + "fresh\n");
    } else {
        EXPECT_FALSE(fs::exists(first));
        EXPECT_EQ(fs::file_size(logFile()), sizeBefore);
    }
}

// The last two cases sit on either side of the limit. With the 45 bytes of the line added, the
// first comes to exactly 5,242,880 bytes and stays, the second to 5,242,881 and moves.
INSTANTIATE_TEST_SUITE_P(Sizes, LogRotationTest,
                         ::testing::Values(RotationCase{0, false}, RotationCase{5'242'880 - 100, false},
                                           RotationCase{5'242'880 - 18 - 27, false}, // 5 MiB with the line
                                           RotationCase{5'242'880 - 18 - 26, true}));

// Starts with all fifty generations present and a current log one byte above the limit. Nothing is
// written through the log here, so the size check has to work on the file alone.
TEST_F(LogTest, RotationShiftsGenerationsAndDropsTheFiftieth) {
    fs::create_directories(logFolder());
    for (int n = 1; n <= 50; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "LogQ7N.%02d.log", n);
        std::ofstream(logFolder() / name) << "generation " << n;
    }
    { std::ofstream(logFile()) << "current"; }
    fs::resize_file(logFile(), 5'242'881);
    CheckLogFileSize();

    EXPECT_FALSE(fs::exists(logFile()));
    EXPECT_EQ(fs::file_size(logFolder() / "LogQ7N.01.log"), 5'242'881u);
    // Generation n now holds the text of n - 1: 02 has "generation 1" and 50 has "generation 49",
    // while the old fiftieth is gone.
    for (int n = 2; n <= 50; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "LogQ7N.%02d.log", n);
        EXPECT_EQ(readAll(logFolder() / name), "generation " + std::to_string(n - 1)) << name;
    }
    EXPECT_FALSE(fs::exists(logFolder() / "LogQ7N.51.log"));
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(logFolder())) ++files;
    // The numbers 01 to 50 and nothing else; the current log is absent until the next write.
    EXPECT_EQ(files, 50);
}

// A missing generation leaves a gap that moves along with the others: 03 becomes 04, 02 stays
// absent because there was no 01, and the current log becomes 01.
TEST_F(LogTest, RotationWithGapsMovesWhatExists) {
    fs::create_directories(logFolder());
    std::ofstream(logFolder() / "LogQ7N.03.log") << "three";
    { std::ofstream(logFile()) << "current"; }
    fs::resize_file(logFile(), 6'000'000);
    CheckLogFileSize();
    EXPECT_EQ(readAll(logFolder() / "LogQ7N.04.log"), "three");
    EXPECT_FALSE(fs::exists(logFolder() / "LogQ7N.03.log"));
    EXPECT_FALSE(fs::exists(logFolder() / "LogQ7N.02.log"));
    EXPECT_TRUE(fs::exists(logFolder() / "LogQ7N.01.log"));
}

TEST_F(LogTest, GenerationPathsAreNumberedWithTwoDigits) {
    auto p = logFilePathAtIndex(7);
    ASSERT_TRUE(p);
    EXPECT_EQ(fs::path(*p), logFolder() / "LogQ7N.07.log");
    // Eight bytes can't hold even the file name, which is ten characters long, so the call has to
    // report failure.
    char small[8];
    EXPECT_FALSE(getFullPathOfLogFile("LogQ7N.log", small, sizeof small));
}

struct DumpCase {
    const char* name;
    long count;
    // 0 asks for bytes, 1 for halves of two bytes and 2 for words of four.
    short unit;
    const char* caption;
    // The test reads the number before the space; the word after it is for the reader. "stop"
    // stands for a row that ends after its address.
    std::vector<std::string> rows; // units of each row, after the address
};

TEST_F(LogTest, MemoryDumpRowsEndInCarriageReturns) {
    std::uint8_t data[40];
    for (int i = 0; i < 40; ++i) data[i] = std::uint8_t(i);
    std::uint32_t w0, w4;
    // The expected values are copied out of the data in the host's own byte order, so the test
    // fits either order: a little-endian machine expects 03020100 for the first word.
    std::memcpy(&w0, data, 4);
    std::memcpy(&w4, data + 16, 4);
    char word0[16], word4[16];
    std::snprintf(word0, sizeof word0, " %08x", w0);
    std::snprintf(word4, sizeof word4, " %08x", w4);
    std::uint16_t h16;
    std::memcpy(&h16, data + 16, 2);
    char half[16];
    std::snprintf(half, sizeof half, " %04x", unsigned(h16));

    // A row covers 16 bytes. 20 bytes as words give 4 and 1; 19 bytes as halves give 8, then one
    // from the remaining three bytes, with the last byte left out.
    const DumpCase cases[] = {
        {"20 bytes of words: four then one", 20, 2, nullptr, {"4 words", "1 words"}},
        {"bytes with caption", 18, 0, "caption", {"16 bytes", "2 bytes"}},
        {"halves, odd count leaves the last byte out", 19, 1, nullptr, {"8 halves", "1 halves"}},
        {"unknown unit stops after the address", 20, 7, nullptr, {"stop"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Debug_Close();
        std::error_code ec;
        fs::remove(logFile(), ec);
        // A dump writes nothing to a closed log, so an ordinary line opens it; the dump is then
        // read from behind that line.
        Write2Log("open");
        const std::size_t start = contents().size();
        DebugMemDump(data, c.count, c.caption, c.unit);
        std::string dump = contents().substr(start);
        std::string expectedHead = c.caption ? std::string("\r") + c.caption + "\r" : "\r";
        ASSERT_EQ(dump.substr(0, expectedHead.size()), expectedHead);
        dump = dump.substr(expectedHead.size());
        std::vector<std::string> rows;
        // Splits at CR. A last piece without one is kept as a row, which is how the unknown unit
        // ends.
        for (std::size_t at = 0; at < dump.size();) {
            std::size_t cr = dump.find('\r', at);
            rows.push_back(dump.substr(at, cr == std::string::npos ? std::string::npos : cr - at));
            if (cr == std::string::npos) break;
            at = cr + 1;
        }
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::string& row = rows[r];
            // The address before the " :" differs from run to run, so only what follows it is
            // compared.
            const std::size_t colon = row.find(" :");
            ASSERT_NE(colon, std::string::npos) << row;
            std::string units = row.substr(colon + 2);
            // Characters a unit takes, with its leading space: 3 for a byte, 5 for a half, 9 for a
            // word. Dividing the row's length by this gives the number of units.
            const std::size_t unitWidth = c.unit == 0 ? 3 : c.unit == 1 ? 5 : 9;
            if (c.rows[r] == "stop") {
                EXPECT_TRUE(units.empty());
                // Not even a CR follows the colon, and the second row that 20 bytes would need is
                // not begun.
                EXPECT_EQ(dump.back(), ':');
                continue;
            }
            EXPECT_EQ(units.size() % unitWidth, 0u) << row;
            EXPECT_EQ(std::to_string(units.size() / unitWidth), c.rows[r].substr(0, c.rows[r].find(' ')));
            if (c.unit == 2) {
                EXPECT_EQ(units.substr(0, 9), r == 0 ? word0 : word4);
            }
            if (c.unit == 1 && r == 1) {
                EXPECT_EQ(units, half);
            }
        }
    }
}

TEST_F(LogTest, MemoryDumpWritesNothingWhileTheLogIsClosed) {
    const std::uint8_t data[4] = {1, 2, 3, 4};
    DebugMemDump(data, 4, "x", 0);
    EXPECT_FALSE(fs::exists(logFile()));
}

TEST_F(LogTest, BacktraceAndMemoryFiguresGoToTheLog) {
    DebugPrintFreeMem("tester", 0);
    DebugPrintBackTrace(0);
    const std::string text = contents();
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(\[TASK INFO\] function:tester resident:[1-9]\d* virtual:[1-9]\d*\n)")))
        << text;
    const std::size_t mark = text.find(std::string(kStamp) + "<backtrace>\n");
    ASSERT_NE(mark, std::string::npos);
    // 18 bytes of stamp and 12 of "<backtrace>" with its LF; more text than that means that at
    // least something was written for the frames.
    EXPECT_GT(text.size(), mark + 18 + 12); // frames follow as raw lines
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(LogTest, DebugStrCopyDoublesPercentSigns) {
    struct {
        const char* src;
        const char* expected;
    } cases[] = {{"50%", "50%%"}, {"%d%s", "%%d%%s"}, {"plain", "plain"}, {nullptr, ""}};
    for (const auto& c : cases) {
        // The buffer starts with other text, so the null source shows that an empty string is
        // really written.
        char out[32] = "junk";
        DebugStrCopy(out, c.src);
        EXPECT_STREQ(out, c.expected);
        // The copy, used as a format, prints the original text.
        char printed[32];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(printed, sizeof printed, out);
#pragma GCC diagnostic pop
        EXPECT_STREQ(printed, c.src ? c.src : "");
    }
    DebugStrCopy(nullptr, "x"); // nothing happens
}

// A buffer of four bytes takes at most three characters and the closing zero, and the short name
// must be the beginning of the full one.
TEST_F(LogTest, ApplicationNameFitsTheBuffer) {
    char name[64];
    GetApplicationDisplayName(name, sizeof name);
    EXPECT_GT(std::strlen(name), 0u);
    char small[4] = "xyz";
    GetApplicationDisplayName(small, 4);
    EXPECT_LE(std::strlen(small), 3u);
    EXPECT_EQ(std::string(name).substr(0, std::strlen(small)), small);
}

// The list of side 0 runs from a to p and back to a, so the listing has to notice an object it has
// already seen or it would not end. It must also pass over the null child and over c0, which has
// no attachment.
TEST_F(LogTest, AttachmentListingWalksSidesAndPackChildren) {
    // A tiny object store: side 0 holds a and a pack p with children c0 (no attachment) and c1;
    // the stamps hold s. Attachments of type 5: a, c1 and s.
    // Five distinct blocks: the listing only compares and follows the handles it is given.
    static char blocks[5][4];
    // A handle points to a master pointer, so the addresses of these five entries serve as five
    // distinct handles.
    static Ptr masters[5] = {blocks[0], blocks[1], blocks[2], blocks[3], blocks[4]};
    static Handle a = &masters[0], p = &masters[1], c0 = &masters[2], c1 = &masters[3], s = &masters[4];
    auto& m = q7n::log::modelAccess();
    m.getHeadObjSide = [](long side) -> Handle { return side == 0 ? a : side == 2 ? s : nullptr; };
    m.nextObj = [](Handle h) -> Handle { return h == a ? p : h == p ? a /* damaged: loops */ : nullptr; };
    m.stampNumber = [](Handle h) -> short { return h == a ? 1 : h == p ? 2 : h == c1 ? 4 : 9; };
    m.stampName = [](Handle h) { return std::string(h == s ? "R0402" : ""); };
    m.getUniversalHandle = [](Handle h, long type) -> Handle {
        return type == 5 && (h == a || h == c1 || h == s) ? h : nullptr;
    };
    m.packChildren = [](Handle h) {
        return h == p ? std::vector<Handle>{c0, nullptr, c1} : std::vector<Handle>{};
    };

    ::testing::internal::CaptureStdout();
    InvestigateUniversalHandleOf(5);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // "[0][2]" is a child on side 0 inside the pack whose number is 2. The name follows the number
    // only where there is one, here for s.
    EXPECT_EQ(out, "[0] zData:1\n[0][2] zData:4\n[2] zData:9 R0402\n");
}

// Numbered strings share one 256-byte buffer.
class MessageStringsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root.path() / "res/STR#");
        std::string longText;
        while (longText.size() < 300) longText += "あ"; // three bytes each
        // Writes list 200 as a JSON array of three texts, the third 300 bytes long and so too long
        // for a Pascal string.
        std::ofstream(root.path() / "res/STR#/200.json") << R"(["first", "second", ")" << longText << R"("])";
        q7n::res::setFolder(root.path() / "res");
    }
    // Runs before root is destroyed, so the resource folder no longer points at this test's files
    // when they go.
    void TearDown() override { q7n::res::setFolder({}); }
    q7n::test::TempRoot root;
};

TEST_F(MessageStringsTest, SharedBufferAndMissingTexts) {
    char* c = getCStrings(200, 1);
    EXPECT_STREQ(c, "first");
    StringPtr p = getPStrings(200, 2);
    // Both forms return the same address, so a caller has to copy a text before asking for the
    // next one.
    EXPECT_EQ(static_cast<void*>(p), static_cast<void*>(c)); // the first text is overwritten
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), p[0]), "second");

    struct {
        // Indexes count from 1, so 0 and 4 fall outside the three texts; 201 and -1 have no list.
        // The answer is an empty text instead of a null pointer.
        short list, index;
    } missing[] = {{200, 0}, {200, 4}, {201, 1}, {-1, 1}};
    for (const auto& m : missing) {
        char* text = getCStrings(m.list, m.index);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "");
        EXPECT_EQ(getPStrings(m.list, m.index)[0], 0);
    }

    StringPtr longP = getPStrings(200, 3);
    // 255 is the largest length that a Pascal length byte can state, and it happens to divide by
    // three, so no character has to be dropped in part.
    EXPECT_EQ(longP[0], 255); // 85 whole characters of three bytes
    EXPECT_EQ(std::strlen(getCStrings(200, 3)), 255u);

    unsigned char copy[256];
    str2str(copy, getPStrings(200, 1));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy + 1), copy[0]), "first");
}

TEST(DateTexts, FormatsOfTheToolboxClock) {
    const UInt32 midnight2005 = q7n::time::dateToMacSeconds({2005, 1, 1, 0, 0, 0, 0});
    EXPECT_STREQ(getDateTime(midnight2005), "05.01.01 00:00:00");
    const UInt32 afternoon = q7n::time::dateToMacSeconds({2015, 7, 3, 14, 5, 9, 0});
    EXPECT_STREQ(getDateTime(afternoon), "15.07.03 14:05:09");

    // Appending keeps the text already there, puts two spaces between date and time, and ends with
    // a CR instead of an LF.
    char text[64] = "x";
    appendDateTime(text, midnight2005);
    EXPECT_STREQ(text, "x [ 05.01.01  00:00:00 ]\r");

    // The offset of one hour moves 14:05:09 to 15:05:09. The fake clock stands still, so the
    // returned seconds can be compared with a second reading.
    q7n::test::FakeClock clock{kJuly2015, 3600};
    char now[64] = "";
    const UInt32 secs = appendNowDateTime(now);
    EXPECT_EQ(secs, q7n::time::macSecondsNow());
    EXPECT_STREQ(now, " [ 15.07.03  15:05:09 ]\r");
}

} // namespace
