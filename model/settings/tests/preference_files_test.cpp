// The preference record's byte order, checksum, start-up load with its backups, exit save with
// its alternating backups, and the file services of the two folders.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "model/settings/tests/settings_fixture.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/byte_order.h"
#include "platform/toolbox/file_wrappers.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A host-order record at the current version with a recognisable word and a valid checksum.
Bytes goodRecord(SInt32 mark) {
    // All bytes start as zero, so a field not set below reads as 0 in the tests.
    Bytes r(kPrefersSize);
    prefs::put<SInt32>(r, kPrefResolution, 200);
    prefs::put<SInt32>(r, kPrefSettingsVersion, 82);
    prefs::put<SInt32>(r, kPrefSeparatorChar, 58);
    prefs::put<SInt32>(r, 1754, 80);
    prefs::put<SInt32>(r, 1706, 350);
    prefs::put<SInt32>(r, 1886, 75);
    prefs::put<SInt32>(r, kPrefSyscon2 + 400, mark);
    // This comes last because the sum covers the words put above it. A test that changes a counted
    // word afterwards has to renew the checksum or expect a mismatch.
    prefs::put<SInt32>(r, kPrefChecksum, prefs::checksum(r));
    return r;
}

// Takes its argument by value, so the caller's record stays in host order. The converter is its
// own inverse, which is why the tests also call this to turn bytes read from a file back into host
// order.
Bytes toFile(Bytes host) {
    PrefersConvertToHost(reinterpret_cast<Ptr>(host.data()), long(host.size()));
    return host;
}

// Reads the word where goodRecord put its mark, which tells the tests which file a loaded record
// came from. Expects host order.
SInt32 markOf(const Bytes& host) {
    return prefs::get<SInt32>(host, kPrefSyscon2 + 400);
}

// Finder type of a file, or 0 where the file system keeps none.
OSType finderType(const fs::path& p) {
    unsigned char info[8];
    // The attribute holds two big-endian four-byte codes, the type and then the creator. A missing
    // attribute or one longer than the buffer makes getxattr return -1, so both end up as 0 here.
    if (::getxattr(p.c_str(), "user.finderinfo", info, sizeof info) != 8) return 0;
    return getBE32(info);
}

// Finds out by trying: it sets an attribute on a throwaway file in the folder, which it creates if
// needed. The probe is removed again so that it does not turn up among the preference files.
bool hasXattrs(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path probe = folder / ".probe";
    std::ofstream(probe).put('x');
    const bool ok = ::setxattr(probe.c_str(), "user.q7n", "1", 1, 0) == 0;
    fs::remove(probe);
    return ok;
}

class RecordFormatTest : public SettingsFixture {};

TEST_F(RecordFormatTest, ConverterIsSelfInverseAndBigEndianInFiles) {
    Bytes host(kPrefersSize);
    // The step of 31 makes neighbouring bytes differ, so a word that is swapped wrongly or not
    // swapped back shows up in the final comparison.
    for (std::size_t i = 0; i < host.size(); ++i) host[i] = std::uint8_t(i * 31 + 7);
    prefs::put<SInt32>(host, kPrefSyscon2, 0x01020304);
    prefs::put<SInt16>(host, kPrefVdcSetNeed, 0x0506);
    Bytes file = toFile(host);
    EXPECT_EQ(getBE32(&file[kPrefSyscon2]), 0x01020304u);
    EXPECT_EQ(getBE16(&file[kPrefVdcSetNeed]), 0x0506u);
    // Swapping bytes inside a word does not change a sum of bytes, so the checksum is the same in
    // both orders. The converter also zeroes the run-time fields, so the host copy has to have
    // them cleared before its sum can match.
    EXPECT_EQ(prefs::checksum(file), prefs::checksum([&] {
                  Bytes h = host;
                  prefs::clearRunTimeFields(h);
                  return h;
              }()));
    Bytes back = toFile(file);
    // Each of the four marker records is 90 bytes long with a run-time word at offset 30, so the
    // second one lies at kPrefMarkerRecords + 120. The same bytes are zeroed in host, since the
    // round trip cannot bring them back.
    for (int k = 0; k < 4; ++k) {
        const std::size_t ptr = kPrefMarkerRecords + 90 * k + 30;
        for (std::size_t i = ptr; i < ptr + 4; ++i) EXPECT_EQ(back[i], 0) << "run-time word cleared";
        std::memset(&host[ptr], 0, 4);
    }
    EXPECT_EQ(back, host);
}

// The converter must not touch a field beyond the given length. At 650 the word at 628 is swapped
// but the one at 650 is not, because its two bytes end at 652; a length of 652 just takes it in.
TEST_F(RecordFormatTest, ShortRecordsAreConvertedAsFarAsTheyReach) {
    struct Case {
        long length;
        bool videoConverted, framesConverted;
    } cases[] = {{600, false, false}, {650, true, false}, {652, true, true}, {9078, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The 64 spare bytes keep both probed words inside the buffer even in the shortest case:
        // 600 + 64 = 664, while the last probed word ends at 652.
        Bytes r(std::size_t(c.length) + 64, 0);
        prefs::put<UInt16>(r, 628, 0x0102);
        prefs::put<UInt16>(r, 650, 0x0304);
        prefs::put<UInt32>(r, 0, 0x0A0B0C0D);
        PrefersConvertToHost(reinterpret_cast<Ptr>(r.data()), c.length);
        EXPECT_EQ(getBE32(&r[0]), 0x0A0B0C0Du);
        EXPECT_EQ(prefs::get<UInt16>(r, 628), c.videoConverted ? 0x0201 : 0x0102);
        EXPECT_EQ(prefs::get<UInt16>(r, 650), c.framesConverted ? 0x0403 : 0x0304);
    }
}

TEST_F(RecordFormatTest, ChecksumSumsSignedBytesWithoutUpdateflag) {
    Bytes r(kPrefersSize, 0);
    r[0] = 0xFF;    // -1
    r[9069] = 0x7F; // +127, the last byte counted
    r[9070] = 0x7F; // the save counter is not counted
    // If these four bytes were counted they would add 4 * 127 = 508 to the sum.
    prefs::put<SInt32>(r, kPrefUpdateFlag, 0x7F7F7F7F);
    // Only the first byte and the one at 9069 contribute: -1 + 127 = 126.
    EXPECT_EQ(prefs::checksum(r), 126);
    // A byte of 0x80 counts as -128, so a hundred of them give -12800.
    EXPECT_EQ(prefs::checksum(Bytes(100, 0x80)), -12800) << "a short image counts as zero-padded";
}

TEST_F(RecordFormatTest, RecentListsConvertWholeRecordsOnly) {
    // Two whole records of 1024 bytes and 500 bytes of a third. Both probed words of the third lie
    // inside those 500 bytes, so it is the incomplete record that keeps them from being converted,
    // not the end of the buffer.
    Bytes list(2048 + 500, 0);
    for (std::size_t base : {0, 1024, 2048}) {
        prefs::put<UInt16>(list, base + 384, 0x0102);
        prefs::put<UInt32>(list, base + 386, 0x03040506);
    }
    RecentListConvertToHost(reinterpret_cast<Ptr>(list.data()), long(list.size()));
    EXPECT_EQ(getBE16(&list[384]), 0x0102u);
    EXPECT_EQ(getBE32(&list[1024 + 386]), 0x03040506u);
    EXPECT_EQ(prefs::get<UInt16>(list, 2048 + 384), 0x0102u) << "a partial record stays as it is";

    // With 1000 bytes there is not even one whole record, so loading has to return the bytes as
    // they were written and keep the length.
    Bytes small(1000, 0);
    prefs::put<UInt16>(small, 384, 0x0102);
    writeFile(preferencesFolder() / "recent", small);
    FSSpec spec{};
    ASSERT_TRUE(doFindPreferFile(&spec, "recent"));
    Handle h = doLoadPrefer(&spec, kPreferKindRecentList);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 1000);
    EXPECT_EQ(prefs::get<UInt16>({reinterpret_cast<std::uint8_t*>(*h), 1000}, 384), 0x0102u);
    DisposeHandle(h);
}

class StartupLoadTest : public SettingsFixture {};

TEST_F(StartupLoadTest, ShortOlderFileIsGrownAndMigratedFromVersion18) {
    Bytes host = goodRecord(5);
    // The checksum was taken at version 82 and is not renewed here, and the load is still expected
    // to show no message.
    prefs::put<SInt32>(host, kPrefSettingsVersion, 40);
    host.resize(8000);
    writeFile(mainFile(), toFile(host));
    // False means that a stored record was used; true is returned when the defaults had to be
    // built.
    EXPECT_FALSE(doLoadPreferFile());
    ASSERT_EQ(GetHandleSize(gPreH), long(kPrefersSize));
    EXPECT_EQ(prefs::read<SInt32>(kPrefSettingsVersion), 82);
    // 1 for the growth, 63 steps from version 18, 1 for the fix-up of +1754 cleared on the way.
    EXPECT_EQ(prefs::updateFlag(), 65);
    // The step from 18 filled the stored table, also beyond the old record's end.
    EXPECT_EQ(0, std::memcmp(*gPreH + kPrefConfigSys, myConfig, kMyConfigSize));
    EXPECT_EQ(markOf(recordBytes()), 5);
    EXPECT_TRUE(errors.empty());
}

// Each case sets up a main file with a wrong or absent checksum and two backups, then tells from
// the mark which of the three was loaded. Backup 0 is tried before backup 1, and the main record
// is kept when neither passes.
TEST_F(StartupLoadTest, ChecksumFailuresAndTheBackupTable) {
    // What lies in the files, and what the record holds afterwards.
    enum class Backup { None, Good, BadSum, Empty };
    struct Case {
        const char* name;
        bool checksumZero; // the main file carries no checksum
        SInt32 accept1070; // 5: a mismatch is accepted
        Backup b0, b1;
        SInt32 expectMark; // 1 main, 10 backup 0, 11 backup 1
        bool expectMessage;
    } cases[] = {
        {"no backup passes, checksum shown", false, 0, Backup::None, Backup::None, 1, true},
        {"checksum 0 tries the backups silently", true, 0, Backup::None, Backup::BadSum, 1, false},
        {"backup 0 taken", false, 0, Backup::Good, Backup::Good, 10, false},
        {"backup 1 after a damaged backup 0", false, 0, Backup::BadSum, Backup::Good, 11, false},
        {"a failing backup leaves the main record", false, 0, Backup::BadSum, Backup::BadSum, 1, true},
        {"an empty backup is no record", true, 0, Backup::Empty, Backup::None, 1, false},
        {"mismatch accepted by +1070", false, 5, Backup::Good, Backup::Good, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of the previous case would otherwise still be found as backups in this one.
        fs::remove_all(root.path() / "Library");
        errors.clear();
        Bytes main = goodRecord(1);
        prefs::put<SInt32>(main, kPrefAcceptChecksum, c.accept1070);
        // Neither 12345 nor the 999 used for the backups can be the true sum, as the few non-zero
        // bytes of these records add up to some hundreds at most.
        prefs::put<SInt32>(main, kPrefChecksum, c.checksumZero ? 0 : 12345);
        writeFile(mainFile(), toFile(main));
        auto backup = [&](int i, Backup kind) {
            Bytes b = goodRecord(10 + i);
            if (kind == Backup::None) return;
            if (kind == Backup::BadSum) prefs::put<SInt32>(b, kPrefChecksum, 999);
            writeFile(backupFile(i), kind == Backup::Empty ? Bytes{} : toFile(b));
        };
        backup(0, c.b0);
        backup(1, c.b1);

        EXPECT_FALSE(doLoadPreferFile());
        EXPECT_EQ(markOf(recordBytes()), c.expectMark);
        // A message is due when the main checksum is wrong and no backup replaces the record. A
        // checksum of 0 stays silent even when both backups fail.
        EXPECT_EQ(errors.size(), c.expectMessage ? 1u : 0u);
        // EXPECT_EQ does not stop the test, so the list is checked again before its first entry is
        // read.
        if (c.expectMessage && !errors.empty()) {
            EXPECT_EQ(errors[0], "Preference file check sum Error!");
        }
        EXPECT_EQ(GetHandleSize(gPreH), long(kPrefersSize));
    }
}

TEST_F(StartupLoadTest, MissingFileIsRebuiltFromABackupOrDefaultsAndWrittenAtOnce) {
    struct Case {
        bool backup;
        bool emptyBackup;
        Boolean expectDefaults;
    } cases[] = {{false, false, kTrue}, {true, false, kFalse}, {false, true, kTrue}};
    for (const Case& c : cases) {
        // The trace number is 0 without backups, 2 with a good one and 1 with an empty one.
        SCOPED_TRACE(int(c.backup) * 2 + int(c.emptyBackup));
        fs::remove_all(root.path() / "Library");
        calls.clear();
        // The good backup is number 1 and number 0 is absent, so the load has to go on past the
        // gap.
        if (c.backup) writeFile(backupFile(1), toFile(goodRecord(11)));
        if (c.emptyBackup) writeFile(backupFile(0), {});
        EXPECT_EQ(doLoadPreferFile(), c.expectDefaults);
        EXPECT_TRUE(errors.empty());
        ASSERT_TRUE(fs::exists(mainFile()));
        const Bytes written = toFile(readFile(mainFile()));
        ASSERT_EQ(written.size(), kPrefersSize);
        // The flag is 0 in the file and in memory, because the rebuilt record was saved during the
        // load and no change is left waiting.
        EXPECT_EQ(prefs::get<SInt32>(written, kPrefUpdateFlag), 0);
        EXPECT_EQ(prefs::updateFlag(), 0);
        if (c.expectDefaults) {
            EXPECT_EQ(prefs::read<SInt32>(kPrefSettingsVersion), 82);
            EXPECT_EQ(prefs::read<SInt16>(kPrefVdcSetNeed), 1);
            EXPECT_EQ(prefs::read<SInt32>(kPrefResolution), 200);
            EXPECT_EQ(myConfig[0], 60);
            EXPECT_NE(std::find(calls.begin(), calls.end(), "markers4"), calls.end());
            EXPECT_NE(std::find(calls.begin(), calls.end(), "frame"), calls.end());
        } else {
            EXPECT_EQ(markOf(recordBytes()), 11);
        }
        // Set at every start.
        EXPECT_EQ(prefs::read<SInt32>(kPrefStartupCleared), 0);
        EXPECT_EQ(prefs::read<SInt32>(kPrefStartupSet902), 1);
        EXPECT_EQ(prefs::read<SInt32>(kPrefStartupSet1010), 1);
        if (hasXattrs(preferencesFolder())) {
            EXPECT_EQ(finderType(mainFile()), FOUR_CHAR_CODE("Ispp"));
        }
    }
}

class ExitSaveTest : public SettingsFixture {};

// The new counter's parity picks the backup: the first save takes it from 0 to 1 and writes backup
// 1, the second takes it to 2 and writes backup 0.
TEST_F(ExitSaveTest, TwoSavesFromCounterZeroAlternateTheBackups) {
    freshRecord();
    // goodRecord returns a temporary that lives until the end of this statement, long enough for
    // the copy.
    std::memcpy(*gPreH, goodRecord(3).data(), kPrefersSize);
    prefs::write<SInt32>(kPrefSaveCounter, 0);
    // A marker's run-time word does not reach the files and must not spoil their checksum.
    prefs::write<SInt32>(kPrefMarkerRecords + 90 + kPrefMarkerPointerField, 0x1234);
    prefs::setUpdateFlag(2);

    EXPECT_TRUE(doSavePrefer());
    EXPECT_EQ(prefs::read<SInt32>(kPrefSaveCounter), 1);
    EXPECT_EQ(prefs::updateFlag(), 0);
    EXPECT_TRUE(fs::exists(backupFile(1)));
    EXPECT_FALSE(fs::exists(backupFile(0)));
    const fs::path extra = supportFolder() / kPreferFileName;
    ASSERT_TRUE(fs::exists(extra));
    const Bytes extraFirst = readFile(extra);

    // The update flag is 0 by now, so this save leaves the preference file alone, yet it still
    // advances the counter and writes a backup.
    EXPECT_TRUE(doSavePrefer());
    EXPECT_EQ(prefs::read<SInt32>(kPrefSaveCounter), 2);
    EXPECT_TRUE(fs::exists(backupFile(0)));
    EXPECT_EQ(readFile(extra), extraFirst) << "the extra copy only when the counter's low byte is 1";

    for (const fs::path& p : {mainFile(), backupFile(0), backupFile(1), extra}) {
        SCOPED_TRACE(p.filename().string());
        const Bytes host = toFile(readFile(p));
        ASSERT_EQ(host.size(), kPrefersSize);
        EXPECT_EQ(prefs::get<SInt32>(host, kPrefUpdateFlag), 0);
        EXPECT_EQ(prefs::checksum(host), prefs::get<SInt32>(host, kPrefChecksum));
        EXPECT_EQ(markOf(host), 3);
    }
    EXPECT_EQ(prefs::get<SInt32>(toFile(readFile(backupFile(1))), kPrefSaveCounter), 1);
    EXPECT_EQ(prefs::get<SInt32>(toFile(readFile(backupFile(0))), kPrefSaveCounter), 2);
    EXPECT_EQ(prefs::get<SInt32>(toFile(readFile(mainFile())), kPrefSaveCounter), 1)
        << "the second save had nothing to write into the preference file";

    // A start from what was saved passes the checksum silently.
    DisposeHandle(gPreH);
    gPreH = nullptr;
    EXPECT_FALSE(doLoadPreferFile());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(markOf(recordBytes()), 3);
}

TEST_F(ExitSaveTest, RequestedBackupIsTheRecordBigEndian) {
    freshRecord();
    prefs::write<SInt32>(kPrefSyscon2, 0x11223344);
    HS_prefBackUpSave();
    const Bytes file = readFile(supportFolder() / kPreferRequestBackupName);
    ASSERT_EQ(file.size(), kPrefersSize);
    EXPECT_EQ(getBE32(&file[kPrefSyscon2]), 0x11223344u);
    // Saving needs big-endian bytes, but the live record goes on being read in host order, so it
    // must not be left converted.
    EXPECT_EQ(prefs::read<SInt32>(kPrefSyscon2), 0x11223344) << "the record stays in host order";
}

// The save runs in a child whose files may not grow past 4 KiB, as on a full disk.
TEST_F(ExitSaveTest, FullDiskLeavesThePreviousFileIntact) {
    freshRecord();
    std::memcpy(*gPreH, goodRecord(7).data(), kPrefersSize);
    prefs::setUpdateFlag(1);
    FSSpec spec{};
    // The result is not checked because the file does not exist yet. The spec is still filled in
    // with the folder and name, and the save below uses it to create the file.
    doFindPreferFile(&spec, kPreferFileName);
    ASSERT_TRUE(doSavePrefer(&spec, gPreH, kPreferKindRecord));
    const Bytes before = readFile(mainFile());
    ASSERT_EQ(before.size(), kPrefersSize);

    // Changes the mark from 7 to 8, so a file that was replaced after all would differ from the
    // bytes kept in before.
    prefs::write<SInt32>(kPrefSyscon2 + 400, 8);
    prefs::setUpdateFlag(1);
    // Empties the stdio buffers, so that the child does not inherit pending output and write it a
    // second time.
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going past the size limit raises SIGXFSZ, which would end the child. When it is ignored,
        // the write fails with an error that the save has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // The record is longer than 9070 bytes, so the limit of 4096 is reached in the middle of
        // writing it.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const Boolean ok = doSavePrefer(&spec, gPreH, kPreferKindRecord);
        // 3: refused with updateflag kept and the message shown.
        _exit(!ok && prefs::updateFlag() == 1 && errors.size() == 1 ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(readFile(mainFile()), before);
    for (const auto& e : fs::directory_iterator(preferencesFolder()))
        EXPECT_EQ(e.path().filename(), kPreferFileName) << "no temporary file stays behind";
}

TEST_F(ExitSaveTest, LockedFileIsNotReplaced) {
    if (geteuid() == 0) GTEST_SKIP() << "the superuser writes locked files";
    freshRecord();
    writeFile(mainFile(), {1, 2, 3});
    // A read-only file can still be replaced by renaming another over it when its folder is
    // writable, so the save has to look at the lock itself.
    fs::permissions(mainFile(), fs::perms::owner_read);
    prefs::setUpdateFlag(1);
    FSSpec spec{};
    ASSERT_TRUE(doFindPreferFile(&spec, kPreferFileName));
    EXPECT_FALSE(doSavePrefer(&spec, gPreH, kPreferKindRecord));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "FILE LOCKED");
    EXPECT_EQ(readFile(mainFile()), (Bytes{1, 2, 3}));
    // The flag keeps its value, so the change still counts as unsaved.
    EXPECT_EQ(prefs::updateFlag(), 1);
}

// The file takes its name with its type and creator already on it, and the temporary files that
// killed saves of it left behind go; a running process's stays.
TEST_F(ExitSaveTest, SavedFileIsTypedAndKilledSavesLeftoversGo) {
    freshRecord();
    FSSpec spec{};
    doFindPreferFile(&spec, kPreferFileName);
    const std::string prefix = std::string(kPreferFileName) + ".tmp.";
    // Temporary names carry the process id of the save. 0x7FFFFFF0 is 2147483632, far above the
    // ids Linux hands out, so no running process can own this file.
    const fs::path dead = preferencesFolder() / (prefix + std::to_string(0x7FFFFFF0) + ".0");
    // The test's own id is certain to belong to a running process, and the ending .9 is meant to
    // keep this file apart from the one the save makes.
    const fs::path running = preferencesFolder() / (prefix + std::to_string(::getpid()) + ".9");
    for (const fs::path& p : {dead, running}) writeFile(p, {1});
    prefs::setUpdateFlag(1);
    ASSERT_TRUE(doSavePrefer(&spec, gPreH, kPreferKindRecord));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(running));
    if (hasXattrs(preferencesFolder())) {
        unsigned char info[8];
        ASSERT_EQ(::getxattr(mainFile().c_str(), "user.finderinfo", info, sizeof info), 8);
        EXPECT_EQ(getBE32(info), kPreferFileType);
        EXPECT_EQ(getBE32(info + 4), kQ7NCreator);
    }
}

// With the flag at 0 a save reports success without creating the file; any other value makes it
// write and then sets the flag back to 0.
TEST_F(ExitSaveTest, NothingIsWrittenWithoutChanges) {
    freshRecord();
    FSSpec spec{};
    doFindPreferFile(&spec, "other");
    EXPECT_TRUE(doSavePrefer(&spec, gPreH, kPreferKindText));
    EXPECT_FALSE(fs::exists(preferencesFolder() / "other"));
    prefs::setUpdateFlag(4);
    EXPECT_TRUE(doSavePrefer(&spec, gPreH, kPreferKindText));
    EXPECT_TRUE(fs::exists(preferencesFolder() / "other"));
    EXPECT_EQ(prefs::updateFlag(), 0);
    // The aging record needs its owner's converter.
    prefs::setUpdateFlag(1);
    EXPECT_FALSE(doSavePrefer(&spec, gPreH, kPreferKindAging));
    int converted = 0;
    hooks::Hooks<model::SettingsHooks>::get().agingPaneEndianConvert = [&](Handle) {
        ++converted;
        return true;
    };
    EXPECT_TRUE(doSavePrefer(&spec, gPreH, kPreferKindAging));
    // A count of 1 also shows that the refused save before it kept the flag: with the flag at 0
    // the second save would have had nothing to write.
    EXPECT_EQ(converted, 1);
}

class PreferFolderTest : public SettingsFixture {};

TEST_F(PreferFolderTest, FindIgnoresCaseAndFoldersAndResolvesAliases) {
    fs::create_directories(preferencesFolder() / "Settings");
    writeFile(preferencesFolder() / "parapreferenceq7n", {1});
    writeFile(root.path() / "elsewhere" / "target", {2});
    fs::create_symlink(root.path() / "elsewhere" / "target", preferencesFolder() / "Alias");
    // This link points at nothing, to show that a failed resolution still counts as a find.
    fs::create_symlink(root.path() / "nowhere", preferencesFolder() / "Broken");

    FSSpec spec{};
    EXPECT_TRUE(doFindPreferFile(&spec, "ParaPreferenceQ7N"));
    // The spec takes the spelling found in the folder, not the one asked for.
    EXPECT_EQ(pascalView(spec.name), "parapreferenceq7n");
    EXPECT_FALSE(doFindPreferFile(&spec, "settings")) << "folders are skipped";
    EXPECT_TRUE(doFindPreferFile(&spec, "alias"));
    // After resolving, the spec names the target, which lies in another folder.
    EXPECT_EQ(pascalView(spec.name), "target");
    EXPECT_TRUE(doFindPreferFile(&spec, "broken"));
    EXPECT_EQ(pascalView(spec.name), "Broken") << "an alias that cannot be resolved stays";
    EXPECT_FALSE(doFindPreferFile(&spec, "missing"));
}

TEST_F(PreferFolderTest, ApplicationSupportFiles) {
    FSSpec spec{};
    // The file is missing, but the call already creates the folder, as the next check shows.
    EXPECT_EQ(GetPreferenceFromApplicationSupport(&spec, "plain"), fnfErr);
    EXPECT_TRUE(fs::is_directory(supportFolder()));
    EXPECT_EQ(GetPreferenceFromApplicationSupport(&spec, std::string(257, 'a').c_str()),
              kPreferNameTooLongErr);
    EXPECT_EQ(MakePreferenceFromApplicationSupport(&spec, "plain"), noErr);
    EXPECT_TRUE(fs::exists(supportFolder() / "plain"));

    writeFile(supportFolder() / "report", {9, 9, 9});
    // Opening an existing file empties it: the three old bytes give way to the two written below,
    // with no third byte left over.
    const short ref = OpenApplicationSupportFile("report", FOUR_CHAR_CODE("TEXT"));
    ASSERT_GT(ref, 0);
    long n = 2;
    EXPECT_EQ(xFSWrite(ref, &n, "ok"), noErr);
    xFSClose(ref);
    EXPECT_EQ(readFile(supportFolder() / "report"), (Bytes{'o', 'k'}));
    // A name that is too long gives -1 in place of a file reference, so callers must test the
    // result before writing.
    EXPECT_EQ(OpenApplicationSupportFile(std::string(300, 'b').c_str(), FOUR_CHAR_CODE("TEXT")), -1);

    Handle h = NewHandle(3);
    std::memcpy(*h, "abc", 3);
    EXPECT_EQ(WritePreferenceFromApplicationSupport(h, "raw"), noErr);
    EXPECT_EQ(readFile(supportFolder() / "raw"), (Bytes{'a', 'b', 'c'}));
    DisposeHandle(h);
}

// Mode 2 picks the stage size from the limits the controller reports, which need not match
// exactly: 43005 by 35005 gives a travel of 43000 by 35000. Mode 3 sets a fixed travel whatever
// the controller says and leaves the area, and mode 4 changes nothing.
TEST_F(PreferFolderTest, StageFitByControllerLimits) {
    struct Case {
        long mode, limitX, limitY;
        SInt32 travelX, travelY, areaX, areaY;
        SInt32 flag;
    } cases[] = {
        {2, 33000, 30500, 29500, 29500, 26000, 24500, 1},
        {2, 43005, 35005, 43000, 35000, 36000, 29500, 1},
        {2, 50005, 43205, 50000, 43000, 46500, 39000, 1},
        {2, 40000, 40000, -1, -1, -1, -1, 1}, // no row: the words stay
        {2, 0, 0, -1, -1, -1, -1, 1},         // no controller answers
        {3, 0, 0, 33000, 35000, -1, -1, 1},
        {4, 33000, 30500, -1, -1, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.limitX));
        freshRecord();
        // Fills the thirteen words from 48 to 96 with -1, so a word that was not written can be
        // told from one set to 0.
        for (std::size_t at = 48; at <= 96; at += 4) prefs::write<SInt32>(at, -1);
        hooks::Hooks<model::SettingsHooks>::get().readMMCBMoveLimit = [&](short axis) {
            return axis == 0 ? c.limitX : c.limitY;
        };
        EXPECT_EQ(setControlersPrefer(c.mode), c.mode);
        EXPECT_EQ(prefs::read<SInt32>(kPrefStageTravelX), c.travelX);
        EXPECT_EQ(prefs::read<SInt32>(kPrefStageTravelY), c.travelY);
        EXPECT_EQ(prefs::read<SInt32>(kPrefStageAreaX), c.areaX);
        EXPECT_EQ(prefs::read<SInt32>(kPrefStageAreaY), c.areaY);
        // Modes 2 and 3 clear the words at 48 and 68 even when no stage size matches, while the
        // word at 72 stays untouched in each case.
        EXPECT_EQ(prefs::read<SInt32>(48), c.mode == 4 ? -1 : 0);
        EXPECT_EQ(prefs::read<SInt32>(68), c.mode == 4 ? -1 : 0);
        EXPECT_EQ(prefs::read<SInt32>(72), -1);
        // The flag counts one change in modes 2 and 3, also when no size was found, because other
        // words were still cleared.
        EXPECT_EQ(prefs::updateFlag(), c.flag);
    }
}

} // namespace
} // namespace q7n::test
