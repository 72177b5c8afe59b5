/*
 * Checks the operator files and the system watch against real files in temporary folders. Each
 * fixture points the code under test at its own folder and clears the global state it keeps,
 * before and after every test, since cached paths and alert counts would otherwise pass from one
 * test to the next. The watch tests also replace the clock and the operator, so the three-second
 * and three-minute intervals pass without waiting and the alerts can be read back from
 * presenter.shown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/services/operator_files.h"
#include "platform/services/system_watch.h"
#include "platform/system/folders.h"
#include "platform/system/tests/scripted_presenter.h"
#include "platform/toolbox/file_manager.h"
#include "tests/support/test_support.h"

namespace {

// Gives each test its own root and no remembered file paths.
class OperatorFiles : public ::testing::Test {
protected:
    // The root member is built before this body runs, so the folders are reset with the temporary
    // root already there. Without clearing the two paths, locate would hand back those of an
    // earlier test.
    OperatorFiles() {
        q7n::folders::reset();
        gProtectPasswordFile.clear();
        gOK_NG_StringsFile.clear();
    }
    ~OperatorFiles() override {
        gProtectPasswordFile.clear();
        gOK_NG_StringsFile.clear();
        Debug_Close();
    }
    std::filesystem::path prefs() { return q7n::folders::path(q7n::folders::Folder::Preferences); }
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // code under test reads them. An existing file is replaced.
    void write(const char* name, const std::string& bytes) {
        std::ofstream(prefs() / name, std::ios::binary) << bytes;
    }
    // Gives an empty string when the file is missing, so a comparison with expected bytes then
    // fails rather than stopping the test.
    std::string read(const char* name) {
        std::ifstream in(prefs() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    q7n::test::TempRoot root;
};

TEST_F(OperatorFiles, PasswordFieldsAsStored) {
    char pw[4][256] = {"keep0", "keep1", "keep2", "keep3"};
    EXPECT_EQ(GetProtectPassword(pw), 0); // no store: buffers untouched
    EXPECT_STREQ(pw[0], "keep0");

    // The explicit length of 7 keeps the final NUL, which a plain literal would lose. The four
    // carriage returns give "a", "", "c" and "".
    write(".MQ7N_ProtectPass", std::string("a\r\rc\r\r\0", 7));
    ASSERT_EQ(GetProtectPassword(pw), 1);
    EXPECT_STREQ(pw[0], "a");
    EXPECT_STREQ(pw[1], "");
    EXPECT_STREQ(pw[2], "c");
    EXPECT_STREQ(pw[3], "");

    char partial[4][256] = {"x", "x", "x", "x"};
    // The text is cut at the NUL, so the carriage return after it cannot complete "no end"; two
    // fields remain and slots 2 and 3 keep their "x".
    write(".MQ7N_ProtectPass", std::string("one\rtwo\rno end") + std::string(1, '\0') + "\rafter nul\r");
    ASSERT_EQ(GetProtectPassword(partial), 1);
    EXPECT_STREQ(partial[0], "one");
    EXPECT_STREQ(partial[1], "two");
    EXPECT_STREQ(partial[2], "x"); // a field without its carriage return is not taken
    EXPECT_STREQ(partial[3], "x");

    write(".MQ7N_ProtectPass", std::string(300, 'p') + "\r");
    ASSERT_EQ(GetProtectPassword(pw), 1);
    EXPECT_EQ(std::string(pw[0]), std::string(255, 'p')); // cut to 255 bytes
}

TEST_F(OperatorFiles, ChangedPasswordsAreAlwaysWrittenAndReportedTruly) {
    // No preference record is involved: a change reaches the file whether or not the record has
    // changes of its own waiting, and the caller reads it back.
    char pw[4][256] = {"boss", "", "op", "spare"};
    ASSERT_EQ(SetProtectPassword(pw), 1);
    // Sixteen bytes: 4 + 0 + 2 + 5 for the passwords, four carriage returns and the NUL. The empty
    // second password appears as two carriage returns in a row.
    EXPECT_EQ(read(".MQ7N_ProtectPass"), std::string("boss\r\rop\rspare\r\0", 16));
    char back[4][256] = {};
    ASSERT_EQ(GetProtectPassword(back), 1);
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(back[i], pw[i]);

    FSSpec spec;
    FInfo info{};
    // The type and creator are compared only where the file info can be read back and holds a
    // type; otherwise this part is passed over.
    if (q7n::fm::makeSpec(prefs() / ".MQ7N_ProtectPass", &spec) == noErr &&
        FSpGetFInfo(&spec, &info) == noErr && info.fdType != 0) {
        EXPECT_EQ(info.fdType, FOUR_CHAR_CODE("Ispp"));
        EXPECT_EQ(info.fdCreator, FOUR_CHAR_CODE("Q7N4"));
    }

    // A store that cannot be written reports it, and the old one stays.
    gProtectPasswordFile = root.path() / "no such folder" / ".MQ7N_ProtectPass";
    char other[4][256] = {"x", "y", "z", "w"};
    EXPECT_EQ(SetProtectPassword(other), 0);
    // Clearing the path lets the next lookup find the preferences folder again.
    gProtectPasswordFile.clear();
    EXPECT_EQ(read(".MQ7N_ProtectPass"), std::string("boss\r\rop\rspare\r\0", 16));
}

// The first call finds no store, returns 0 and leaves four bare carriage returns and a NUL, 5
// bytes. The second finds that file and returns 1, although all its passwords are empty.
TEST_F(OperatorFiles, DebugPasswordWritesEmptyOnesOnlyWhenMissing) {
    EXPECT_EQ(DubugProtectPassword(), 0);
    EXPECT_EQ(read(".MQ7N_ProtectPass"), std::string("\r\r\r\r\0", 5));
    EXPECT_EQ(DubugProtectPassword(), 1);
}

TEST_F(OperatorFiles, OkNgWords) {
    // The same buffers serve every case below, so a word that is not replaced shows the value from
    // the case before.
    char ok[256] = "OK", ng[256] = "NG";
    EXPECT_EQ(GetOK_NG_Strings(ok, ng), 0);
    write("MQ7N_Strings_OK_NG", "PASS\r");
    EXPECT_EQ(GetOK_NG_Strings(ok, ng), 1);
    EXPECT_STREQ(ok, "PASS");
    EXPECT_STREQ(ng, "NG"); // no second field: the caller's word stays
    write("MQ7N_Strings_OK_NG", "GOOD\rBAD\rignored\r");
    EXPECT_EQ(GetOK_NG_Strings(ok, ng), 1);
    EXPECT_STREQ(ok, "GOOD");
    EXPECT_STREQ(ng, "BAD");
    // The file was read, so the result is 1, yet with no complete field the word "GOOD" from the
    // previous case stays.
    write("MQ7N_Strings_OK_NG", "no carriage return");
    EXPECT_EQ(GetOK_NG_Strings(ok, ng), 1);
    EXPECT_STREQ(ok, "GOOD");
}

// A folder standing in for /proc.
class SystemWatch : public ::testing::Test {
protected:
    // Sets up empty connection tables and a fresh watch. No vmstat is written here, so the
    // page-out count reads as 0 until a test calls pageouts.
    SystemWatch() : presenter(clock) {
        std::filesystem::create_directories(proc / "net");
        q7n::watch::setProcRoot(proc);
        q7n::watch::resetWatchState();
        q7n::folders::reset();
        tcp("");
        tcp6("");
    }
    // The empty path puts the watch back on "/proc" before the temporary folder goes away.
    ~SystemWatch() override {
        q7n::watch::setProcRoot({});
        q7n::watch::resetWatchState();
        Debug_Close();
    }
    // The lookup discards the first line unread, so without this header the first connection of a
    // test would be lost.
    static constexpr const char* kHeader =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    void tcp(const std::string& lines) { std::ofstream(proc / "net" / "tcp") << kHeader << lines; }
    void tcp6(const std::string& lines) { std::ofstream(proc / "net" / "tcp6") << kHeader << lines; }
    // The neighbouring counters have values of their own, so picking the wrong name would show up
    // as a wrong count.
    void pageouts(unsigned long n) {
        std::ofstream(proc / "vmstat")
            << "nr_free_pages 1000\npswpin 3\npswpout " << n << "\npgpgout 99999\n";
    }
    // The order of these members matters: proc is derived from root, and presenter is handed
    // clock.
    q7n::test::TempRoot root;
    std::filesystem::path proc = root.path() / "proc";
    q7n::test::FakeClock clock;
    q7n::test::ScriptedOperator presenter;
};

// 170C is 5900 in hexadecimal. A hit needs that port on the local side and a nonzero port on the
// remote side; the cases vary one side at a time.
TEST_F(SystemWatch, RemoteScreenConnections) {
    EXPECT_EQ(CheckRemoteContol(), 0);
    tcp("   0: 00000000:170C 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1\n");
    EXPECT_EQ(CheckRemoteContol(), 0); // listening only
    // The second line has local port 1F90 (8080) talking to someone else's 5900, an outgoing
    // connection that must not count.
    tcp("   0: 00000000:170C 00000000:0000 0A 0 0 0 0 0 1\n"
        "   1: 0100007F:1F90 0100007F:170C 01 0 0 0 0 0 2\n"); // a peer's port 5900 is not ours
    EXPECT_EQ(CheckRemoteContol(), 0);
    tcp6(
        "   0: 0000000000000000FFFF00000A00000B:170C 0000000000000000FFFF00000A00000C:D431 01 0 0 0 0 0 3\n");
    EXPECT_EQ(CheckRemoteContol(), 1);
    // With one table missing and the other holding lines of fewer than three fields, the answer is
    // still a plain 0.
    std::filesystem::remove(proc / "net" / "tcp6");
    tcp("garbage\n   0: nonsense\n");
    EXPECT_EQ(CheckRemoteContol(), 0);
    EXPECT_EQ(CheckRemoteControlFuncInit(), 0);
}

// A check sets the next one 10800 ticks ahead, 180 seconds at 60 ticks a second. After 179 seconds
// the old answer stands; at 181 the emptied table is read.
TEST_F(SystemWatch, RemoteScreenCheckedEveryThreeMinutes) {
    tcp("   0: 00000000:170C 0A00000C:D431 01 0 0 0 0 0 1\n");
    EXPECT_EQ(checkRemoteContol(1), 0);
    EXPECT_EQ(gIsARD_Connected, 5);
    tcp("");
    clock.advanceSeconds(179);
    checkRemoteContol(1);
    EXPECT_EQ(gIsARD_Connected, 5); // not looked at again yet
    clock.advanceSeconds(2);
    checkRemoteContol(1);
    EXPECT_EQ(gIsARD_Connected, 0);
}

// The baseline is 1000, so the thresholds run 1256, then 1556 after the alert at 1300, then 2256
// after the one at 2000.
TEST_F(SystemWatch, PageOutAlertsAtMostTwice) {
    pageouts(1000);
    EXPECT_EQ(checkRemoteContol(2), 0); // the first sample sets the baseline
    pageouts(1200);
    // 3.1 seconds is 186 ticks, just past the 180 that must be exceeded.
    clock.advanceSeconds(3.1);
    EXPECT_EQ(checkRemoteContol(2), 0); // within the margin of 256
    // 1300 is over the threshold of 1256, but the sample is not due yet, so the call stays quiet
    // until the clock moves.
    pageouts(1300);
    EXPECT_EQ(checkRemoteContol(2), 0); // sampled at most every three seconds
    clock.advanceSeconds(3.1);
    EXPECT_EQ(checkRemoteContol(2), kPageoutAlertResult);
    ASSERT_EQ(presenter.shown.size(), 1u);
    // 300 is 1300 less the baseline of 1000, not less the threshold.
    EXPECT_EQ(presenter.shown[0].message, q7n::res::indString(128, 71).value() + "\rPageouts 300");

    // 1500 lies below the new threshold of 1556.
    pageouts(1500);
    clock.advanceSeconds(3.1);
    EXPECT_EQ(checkRemoteContol(2), 0); // the threshold moved up with the alert
    pageouts(2000);
    clock.advanceSeconds(3.1);
    EXPECT_EQ(checkRemoteContol(3), kPageoutAlertResult); // the remote check waits for the next call
    ASSERT_EQ(presenter.shown.size(), 3u);                // the second alert and the closing warning
    EXPECT_EQ(presenter.shown[2].message, q7n::res::indString(128, 72).value());
    EXPECT_EQ(gIsARD_Connected, 0);

    pageouts(9000);
    clock.advanceSeconds(3.1);
    EXPECT_EQ(checkRemoteContol(2), 0); // the watch is off for the rest of the run
    EXPECT_EQ(presenter.shown.size(), 3u);
}

TEST_F(SystemWatch, NegativeFlagsRebaseline) {
    pageouts(1000);
    checkRemoteContol(2);
    pageouts(5000);
    clock.advanceSeconds(3.1);
    // The flags combine the sign bit with bit value 2. Without the sign bit, 5000 would be far
    // over the threshold of 1256 and raise an alert.
    EXPECT_EQ(checkRemoteContol(long(SInt32(0x80000002u))), 0); // a new baseline at 5000
    EXPECT_TRUE(presenter.shown.empty());
    // A count of 0 stands for an unknown value and leads to neither an alert nor a new baseline.
    pageouts(0);
    clock.advanceSeconds(3.1);
    EXPECT_EQ(checkRemoteContol(2), 0); // no count: the sample is skipped
    EXPECT_EQ(getVMPageouts(), 0u);
}

} // namespace
