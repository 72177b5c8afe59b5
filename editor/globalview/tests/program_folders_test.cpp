// Program folders in a fresh Q7N_ROOT: a program and its archives moved into its own folder, the
// side folders of a double-sided machine, the other side's program, the automatic map folders with
// the removal of the oldest, the volume list of a mount table, and the desktop picture; the
// program saver of the files layer arranging the folders after a real save.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "editor/globalview/hd_image.h"
#include "editor/globalview/program_folders.h"
#include "files/file_hooks.h"
#include "files/tests/program_fixture.h"
#include "files/tests/save_generator.h"
#include "imaging/formats/jpeg_memory.h"
#include "imaging/pixels/pixels.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/folders.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;
using globalview::ScopedFolderMoveFault;

// 2023-11-14 22:13:20 UTC, which is 07:13:20 on the 15th in Japan.
constexpr std::int64_t kNow = 1'700'000'000;
// Year, month and day, then hour, minute and second, two digits each. Map folders add "_vs" to
// this stamp and the desktop picture adds ".jpg".
constexpr const char* kNowJst = "231115_071320";

// A file that cannot be opened reads as an empty string, so a comparison with empty text would not
// tell a missing file from an empty one.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the next line of a test looks for it.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// The names in a folder (files and folders), sorted.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    // Errors go into ec instead of being thrown: a folder that does not exist gives an empty set,
    // the same as an empty folder.
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

// Every file below a folder with its contents, by path relative to the folder.
std::map<std::string, std::string> treeOf(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    // Unlike namesIn this throws when the folder is missing. Folders are entered as "<dir>", so an
    // empty folder left behind changes the result of a comparison too.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        tree[fs::relative(e.path(), folder).string()] = e.is_directory() ? "<dir>" : readText(e.path());
    return tree;
}

class ProgramFolders : public ProgramTest {
protected:
    // The base set-up comes first because board() lies below the directory it provides. The
    // preference record is put in place before a test reads or writes a keep count or map flag.
    void SetUp() override {
        ProgramTest::SetUp();
        usePreferenceRecord();
        fs::create_directories(board());
    }
    // The mount table path and the free space query are set outside the fixture object, so they
    // are cleared here or they would carry over into the next test.
    void TearDown() override {
        globalview::setMountInfoPath({});
        q7n::fm::setFreeSpaceQuery({});
        ProgramTest::TearDown();
    }
    fs::path board() const { return dir() / "boards"; }
    static FSSpec specAt(const fs::path& p) {
        FSSpec spec{};
        // fnfErr is -43, so a spec for a file that does not exist yet is accepted as well as
        // noErr. Several tests name a program before anything has written it.
        EXPECT_LE(std::abs(q7n::fm::makeSpec(p, &spec)), std::abs(fnfErr)) << p;
        return spec;
    }
    // The result is dereferenced unchecked, so the spec has to name a real place; the tests hand
    // empty specs straight to the functions under test instead.
    static fs::path pathOf(const FSSpec& spec) { return *q7n::fm::pathOf(spec); }
    // The program N of a board folder with its archives, its side file, a look-alike and others.
    void programWithCompanions() {
        writeText(board() / "N", "program");
        writeText(board() / "N_hdgv_A", "archive A");
        writeText(board() / "N_hdgv_B", "archive B");
        // N_x is a folder with a file inside, which shows that whole folders travel with the
        // program. NX below begins with the same letter but lacks the underscore and has to stay.
        writeText(board() / "N_x" / "inner", "side file");
        writeText(board() / "NX", "other program");
        writeText(board() / "M", "another");
        writeText(board() / ".DS_Store", "finder");
    }

    // These start every test as single-sided, on side A and with no new full-size image. Tests may
    // assign the globals freely, as the earlier values return when the fixture is destroyed, after
    // TearDown.
    ScopedValue<SInt32> doubleSided_{gIsDoubleSideModel, 0};
    ScopedValue<long> side_{gSide, long(kSideA)};
    ScopedValue<UInt8> newImageA_{gIsNewHDImage[0], UInt8(0)};
    ScopedValue<UInt8> newImageB_{gIsNewHDImage[1], UInt8(0)};
};

TEST_F(ProgramFolders, TheProgramMovesWithItsArchivesIntoItsOwnFolderOnce) {
    programWithCompanions();
    FSSpec spec = specAt(board() / "N");
    // 2 reports that the program was moved, and the spec is rewritten to the new place. The later
    // results are 0 for nothing to do and -1 for an error.
    ASSERT_EQ(MakeSubFolder(&spec, 1), 2);
    EXPECT_EQ(pathOf(spec), board() / "N" / "N");
    // N is still listed, but it is the folder now. A file and a folder cannot share one name, so
    // the program has to leave the board folder before its own folder can be made.
    EXPECT_EQ(namesIn(board()), (std::set<std::string>{".DS_Store", "M", "N", "NX"}));
    const std::map<std::string, std::string> own = {{"N", "program"},
                                                    {"N_hdgv_A", "archive A"},
                                                    {"N_hdgv_B", "archive B"},
                                                    {"N_x", "<dir>"},
                                                    {"N_x/inner", "side file"}};
    EXPECT_EQ(treeOf(board() / "N"), own);
    EXPECT_EQ(readText(board() / "NX"), "other program");
    EXPECT_TRUE(logged("folder icon skipped"));
    // The entries pass through the scratch folder on their way, so anything still lying there
    // would be a file lost from the board.
    EXPECT_TRUE(namesIn(q7n::folders::mapPath(kProgramFolderScratch)).empty());

    // Saved again from its own folder: nothing to do, forced or not.
    for (int force : {1, 0}) {
        // A fresh copy is passed in each round because the call may rewrite its argument.
        FSSpec again = spec;
        EXPECT_EQ(MakeSubFolder(&again, force), 0);
        EXPECT_EQ(pathOf(again), board() / "N" / "N");
    }
    EXPECT_EQ(treeOf(board() / "N"), own);
}

TEST_F(ProgramFolders, OnlyAForcedSaveOrANewFullSizeImageMakesTheOwnFolder) {
    // Either image flag is enough without force: {0, 1, 0} and {0, 0, 1} both give 2, and only the
    // row with all three at zero leaves the program where it is.
    struct Case {
        int force;
        UInt8 newA, newB;
        short expected;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 0, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.force << int(c.newA) << int(c.newB));
        // A case that moved the program leaves N as a folder, so the tree is built anew before the
        // next one; writing the file N would fail otherwise.
        fs::remove_all(board());
        programWithCompanions();
        gIsNewHDImage[0] = c.newA;
        gIsNewHDImage[1] = c.newB;
        FSSpec spec = specAt(board() / "N");
        EXPECT_EQ(MakeSubFolder(&spec, c.force), c.expected);
        // The path exists in both outcomes, as a folder after a move and as the program file
        // without one, so its kind is tested and not its presence.
        EXPECT_EQ(fs::is_directory(board() / "N"), c.expected == 2);
        EXPECT_EQ(pathOf(spec), c.expected == 2 ? board() / "N" / "N" : board() / "N");
    }
    // A file record without a name, or a file at the top of the disk, is a path error.
    FSSpec empty{};
    EXPECT_EQ(MakeSubFolder(&empty, 1), -1);
    FSSpec top{};
    q7n::fm::makeSpec("/q7n-program-at-the-root", &top);
    EXPECT_EQ(MakeSubFolder(&top, 1), -1);
}

// A move that fails at any point of the way leaves every entry where it was and answers -1.
TEST_F(ProgramFolders, AFailedMovePutsEveryEntryBack) {
    programWithCompanions();
    // The snapshot is taken once and serves all eight rounds, because each round must hand back
    // the very tree it started from.
    const auto before = treeOf(board());
    // Four entries go out to the scratch folder and four come into the own folder.
    for (int failing = 1; failing <= 8; ++failing) {
        SCOPED_TRACE(failing);
        int moves = 0;
        ScopedFolderMoveFault fault([&](const fs::path&, const fs::path&) {
            // Just one call fails. With failing at 5, four entries have reached the scratch folder
            // and the first move into the own folder is refused. The counter then passes 5, so
            // calls made after it succeed.
            return ++moves == failing ? std::make_error_code(std::errc::io_error) : std::error_code();
        });
        FSSpec spec = specAt(board() / "N");
        EXPECT_EQ(MakeSubFolder(&spec, 1), -1);
        EXPECT_EQ(pathOf(spec), board() / "N");
        // The comparison also catches a leftover own folder: N has to read "program" again and not
        // "<dir>".
        EXPECT_EQ(treeOf(board()), before);
        EXPECT_TRUE(namesIn(q7n::folders::mapPath(kProgramFolderScratch)).empty());
    }
    EXPECT_TRUE(logged("not move"));
    // Without a fault the same folder moves.
    FSSpec spec = specAt(board() / "N");
    // The fault objects of the loop are gone by now, each destroyed at the end of its round, so
    // the moves run to the end.
    EXPECT_EQ(MakeSubFolder(&spec, 1), 2);
}

TEST_F(ProgramFolders, TheSavedSideTakesThePlainFilesOfTheOwnFolder) {
    gIsDoubleSideModel = 1;
    gSide = kSideB;
    const fs::path own = board() / "N";
    writeText(own / "N", "program");
    writeText(own / "N_hdgv_B", "archive B");
    writeText(own / "notes", "notes");
    writeText(own / ".hidden", "dot");
    writeText(own / "Icon\r", "icon");
    writeText(own / "old" / "N", "older side");
    FSSpec spec = specAt(own / "N");
    // The second argument is the side, 0 for A and 1 for B. 1 is the answer for files moved, and
    // the spec then points into the side folder.
    ASSERT_EQ(MakeFolderForDoubleSide(&spec, 1), 1);
    EXPECT_EQ(pathOf(spec), own / "B" / "N");
    EXPECT_EQ(namesIn(own / "B"), (std::set<std::string>{"N", "N_hdgv_B", "notes"}));
    // Names with a leading dot, the folder icon file and folders stay behind. The older program in
    // "old" is therefore neither moved nor mixed with the saved one, though both are called N.
    EXPECT_EQ(namesIn(own), (std::set<std::string>{".hidden", "B", "Icon\r", "old"}));
    EXPECT_EQ(readText(own / "B" / "N"), "program");

    // Already in the side's folder: 0; in the other side's or a foreign folder: -1.
    EXPECT_EQ(MakeFolderForDoubleSide(&spec, 1), 0);
    EXPECT_EQ(MakeFolderForDoubleSide(&spec, 0), -1);
    FSSpec foreign = specAt(own / "old" / "N");
    EXPECT_EQ(MakeFolderForDoubleSide(&foreign, 1), -1);
    // Saving side B of D/N/B/N again needs no own folder either.
    FSSpec again = spec;
    EXPECT_EQ(MakeSubFolder(&again, 1), 0);
    EXPECT_EQ(pathOf(again), own / "B" / "N");

    FSSpec empty{};
    EXPECT_EQ(MakeFolderForDoubleSide(&empty, 0), -1);
    // An empty spec answers -1 and is logged with -43, the value of fnfErr.
    EXPECT_TRUE(logged("[DoubleSide] MakeFolderForDoubleSide err:-43"));
}

TEST_F(ProgramFolders, AFailedSideMovePutsEveryEntryBack) {
    const fs::path own = board() / "N";
    writeText(own / "N", "program");
    writeText(own / "N_hdgv_A", "archive A");
    writeText(own / "notes", "notes");
    const auto before = treeOf(own);
    // Three plain files lie in the own folder, so three moves are made and each of them fails
    // once.
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        int moves = 0;
        ScopedFolderMoveFault fault([&](const fs::path&, const fs::path&) {
            return ++moves == failing ? std::make_error_code(std::errc::no_space_on_device)
                                      : std::error_code();
        });
        FSSpec spec = specAt(own / "N");
        EXPECT_EQ(MakeFolderForDoubleSide(&spec, 0), -1);
        EXPECT_EQ(pathOf(spec), own / "N");
        auto now = treeOf(own);
        // Only the key of the folder itself is dropped. A file stranded inside would still be
        // listed as "A/N" or the like and break the comparison.
        now.erase("A"); // the side folder itself may stay, empty
        EXPECT_EQ(now, before);
    }
}

TEST_F(ProgramFolders, TheOtherSidesProgramIsLookedForInItsSideFolder) {
    struct Case {
        long side;
        const char* folder;
        int otherSide;
        const char* otherFolder;
        const char* cautionSide;
    } cases[] = {{kSideA, "A", 1, "B", "Side B"}, {kSideB, "B", 0, "A", "Side A"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        gSide = c.side;
        // The caution of the first case would otherwise be counted in the second, where exactly
        // one message is expected.
        presenter.messages.clear();
        const fs::path own = board() / c.folder; // a program of its own per case
        writeText(own / c.folder / "N", "this side");
        FSSpec spec = specAt(own / c.folder / "N");
        // The question has a side effect: the answer is false, yet the other side's folder is
        // there afterwards. With side A as the saved one, 1 looks for own/B/N.
        EXPECT_FALSE(ExistFileForDoubleSide(&spec, c.otherSide));
        EXPECT_TRUE(fs::is_directory(own / c.otherFolder)); // made for the program the saver writes
        writeText(own / c.otherFolder / "N", "other side");
        EXPECT_TRUE(ExistFileForDoubleSide(&spec, c.otherSide));
        EXPECT_TRUE(presenter.messages.empty());

        // A folder in the other program's place: true, after the caution naming the other side.
        fs::remove(own / c.otherFolder / "N");
        fs::create_directories(own / c.otherFolder / "N");
        EXPECT_TRUE(ExistFileForDoubleSide(&spec, c.otherSide));
        ASSERT_EQ(presenter.messages.size(), 1u);
        EXPECT_EQ(presenter.messages[0], std::string(c.cautionSide) +
                                             " data is in multiple folder hierarchy. Please review the "
                                             "folder structure.");
        EXPECT_TRUE(logged("[File Operation] reverseSide becomes directory(path = " +
                           (own / c.otherFolder / "N").string() + ")"));
    }
    FSSpec empty{};
    // An empty spec answers true here, not an error code, so a caller cannot tell this case from a
    // program that was found; only the log shows it.
    EXPECT_TRUE(ExistFileForDoubleSide(&empty, 0));
    EXPECT_TRUE(logged("[DoubleSide] ExistFileForDoubleSide err:-43"));
}

TEST_F(ProgramFolders, AnAutomaticMapFolderIsNamedByTheTimeInJapan) {
    // The process's own zone stays five hours behind UTC; the names follow Japan's clock.
    FakeClock clock(kNow, -5 * 3600);
    writeText(board() / "N", "program");
    FSSpec spec = specAt(board() / "N");
    SInt64 free = 0;
    // With no name given the folder is named by the clock. On success the spec points at the new
    // map file, and free receives the space left on the disk.
    ASSERT_EQ(GetForAutoVR_FSSpec(&spec, nullptr, &free), noErr);
    const fs::path folder = board() / "N_vs" / (std::string(kNowJst) + "_vs");
    EXPECT_EQ(pathOf(spec), folder / "N");
    // The map file is only created here, with no contents yet.
    EXPECT_EQ(fs::file_size(folder / "N"), 0u);
    EXPECT_GT(free, 0);
    OSType type = 0, creator = 0;
    q7n::fm::readFinderCodes(folder / "N", &type, &creator);
    // A type still at 0 means no codes could be read back, for instance on a file system without
    // extended attributes; the values are compared only when there are some.
    if (type != 0) {
        EXPECT_EQ(type, kAutoMapFileType);
        EXPECT_EQ(creator, kAutoMapFileCreator);
    }
    // An empty keep count becomes 100, stored.
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefMapKeepCount), 100);

    // The map failed: its folder goes again, once.
    delete_AutoVR_Folder();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(board() / "N_vs"));
    // The second call finds nothing left to remove and must not touch the program or the folder
    // above.
    delete_AutoVR_Folder();
    EXPECT_TRUE(fs::exists(board() / "N"));
}

TEST_F(ProgramFolders, TheOldestMapFoldersGoBeyondTheKeepCount) {
    writeText(board() / "N", "program");
    const fs::path maps = board() / "N_vs";
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "old_%03d", i);
        writeText(maps / name / "N", "map");
        // The ages run from 200 hours for old_000 down to 101 for old_099, so the number gives the
        // order. The time is set after the file is written, because creating an entry renews the
        // time of its folder.
        fs::last_write_time(maps / name, now - std::chrono::hours(200 - i));
    }
    writeText(maps / ".DS_Store", "finder");
    // At 1000 hours this file is older than every map folder, so it would be the first to go if
    // plain files were counted.
    fs::last_write_time(maps / ".DS_Store", now - std::chrono::hours(1000));
    q7n::prefs::write<SInt32>(kPrefMapKeepCount, 100);

    FSSpec spec = specAt(board() / "N");
    SInt64 free = 0;
    // "next" is the 101st folder with a keep count of 100, so exactly one is removed, old_000.
    ASSERT_EQ(GetForAutoVR_FSSpec(&spec, "next", &free), noErr);
    auto names = namesIn(maps);
    EXPECT_TRUE(names.count(".DS_Store"));
    EXPECT_TRUE(names.count("next"));
    EXPECT_FALSE(names.count("old_000"));
    EXPECT_TRUE(names.count("old_001"));
    names.erase(".DS_Store");
    EXPECT_EQ(names.size(), 100u);

    // A smaller keep count: the newest three stay, the Finder's file too.
    q7n::prefs::write<SInt32>(kPrefMapKeepCount, 3);
    FSSpec again = specAt(board() / "N");
    ASSERT_EQ(GetForAutoVR_FSSpec(&again, "last", &free), noErr);
    EXPECT_EQ(namesIn(maps), (std::set<std::string>{".DS_Store", "last", "next", "old_099"}));
}

TEST_F(ProgramFolders, AMapFileThatCannotBeMadeIsAnAlert) {
    writeText(board() / "N", "program");
    FSSpec spec = specAt(board() / "N");
    // The call takes the spec by pointer, so a copy is kept to show that a failure leaves it
    // unchanged.
    const FSSpec before = spec;
    SInt64 free = 0;
    // A name with a folder in it that does not exist.
    EXPECT_NE(GetForAutoVR_FSSpec(&spec, "missing/deeper", &free), noErr);
    // -1 marks the free space as unknown and replaces the 0 set above.
    EXPECT_EQ(free, -1);
    EXPECT_EQ(pathOf(spec), pathOf(before));
    EXPECT_EQ(alerts("A file couldn't be made."), 1);
    FSSpec empty{};
    EXPECT_EQ(GetForAutoVR_FSSpec(&empty, nullptr, &free), -1);
    EXPECT_EQ(free, -1);
}

TEST_F(ProgramFolders, TheVolumeListHoldsWritableLocalVolumesButTheStartupDisk) {
    const fs::path media = root.path() / "media";
    // Four folders are made, and "Gone" is not among them although the table lists it, so that
    // entry has no folder behind it.
    for (const char* v : {"Juvo USB", "Data", "Stick", "Network"}) fs::create_directories(media / v);
    writeText(media / "hosts", "bind-mounted file");
    const std::string m = media.string();
    // Each left-out line has one reason: startup disk, no real disk, read-only, network, no
    // folder, a file as mount point, malformed. The tags before the lone "-" vary from none to
    // one, so fields after it cannot be read at a fixed position. The table writes a space as
    // \040.
    const std::string table = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                              "23 22 0:5 / /proc rw,nosuid - proc proc rw\n"
                              "40 22 8:17 / " +
                              m +
                              "/Juvo\\040USB rw,nosuid shared:5 - vfat /dev/sdb1 rw\n"
                              "41 22 8:33 / " +
                              m +
                              "/Stick ro,relatime - ext4 /dev/sdc1 ro\n"
                              "42 22 0:50 / " +
                              m +
                              "/Network rw - nfs server:/export rw\n"
                              "43 22 8:49 / " +
                              m +
                              "/Gone rw - ext4 /dev/sdd1 rw\n"
                              "44 22 8:1 /etc/hosts " +
                              m +
                              "/hosts rw - ext4 /dev/sda1 rw\n"
                              "45 22 8:65 / " +
                              m +
                              "/Data rw,noatime master:3 - xfs /dev/nvme0n1p2 rw\n"
                              "malformed line\n";
    writeText(root.path() / "mountinfo", table);
    globalview::setMountInfoPath(root.path() / "mountinfo");
    q7n::fm::setFreeSpaceQuery([](const fs::path& p) {
        // 5'000'000'000 does not fit in 32 bits, so a size cut short on the way to the list would
        // show.
        return std::optional<std::uint64_t>(p.filename() == "Data" ? 5'000'000'000ull : 123'456ull);
    });
    const plist::Array volumes = getVolumelistArray();
    ASSERT_EQ(volumes.size(), 2u);
    struct Expected {
        std::string rName, sName;
        // The order is that of the table, and the space in "Juvo USB" has to come back decoded in
        // both names.
        std::int64_t free;
    } expected[] = {{m + "/Juvo USB", "Juvo USB", 123'456}, {m + "/Data", "Data", 5'000'000'000}};
    for (std::size_t i = 0; i < 2; ++i) {
        const plist::Dict& d = *volumes[i].dict();
        EXPECT_EQ(*d.at("rName").string(), expected[i].rName);
        EXPECT_EQ(*d.at("sName").string(), expected[i].sName);
        // A missing number turns into -1 and fails the comparison instead of reading an empty
        // value.
        EXPECT_EQ(d.at("freeSize").number().value_or(-1), double(expected[i].free));
    }
    globalview::setMountInfoPath(root.path() / "no-such-table");
    EXPECT_TRUE(getVolumelistArray().empty());
}

TEST_F(ProgramFolders, MapsAtInspectionFollowThePreferenceBitsAndTheProgramsFile) {
    // Three things decide: bit 0x400 set, bit 0x100 clear and a named program file. 0x600 passes
    // because 0x200 does not matter, while 0x500 fails because 0x100 overrules 0x400.
    struct Case {
        UInt32 flags;
        bool named;
        bool expected;
    } cases[] = {{0x400, true, true},   {0x600, true, true},  {0x500, true, false},
                 {0x400, false, false}, {0x000, true, false}, {0x100, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.named);
        q7n::prefs::write<SInt32>(kPrefMapFlags, SInt32(c.flags));
        FSSpec file{};
        // No file N is written in this test; a spec that carries the name is enough. The zeroed
        // spec stands for a program not saved yet.
        if (c.named) file = specAt(board() / "N");
        ScopedValue<FSSpec> program(gFs, file);
        EXPECT_EQ(IsMakeVRAtInspection() != 0, c.expected);
    }
}

// A side without move points has no map: its size is 0, so no disk is asked for and nothing is
// made, whatever the bit says.
TEST_F(ProgramFolders, MapsOnAnotherDiskWaitForTheMapMaking) {
    const fs::path media = root.path() / "media" / "Juvo USB";
    fs::create_directories(media);
    writeText(root.path() / "mountinfo",
              "40 22 8:17 / " + (root.path() / "media").string() + "/Juvo\\040USB rw - vfat /dev/sdb1 rw\n");
    globalview::setMountInfoPath(root.path() / "mountinfo");
    ScopedValue<FSSpec> program(gFs, specAt(board() / "N"));
    for (UInt32 flags : {0x000u, 0x100u, 0x300u}) {
        q7n::prefs::write<SInt32>(kPrefMapFlags, SInt32(flags));
        EXPECT_FALSE(SaveVR_always());
    }
    // One writable volume is on offer, so a folder, a message or a stored volume name would show
    // that the disk was considered after all.
    EXPECT_FALSE(fs::exists(media / kAlwaysMapFolderName));
    EXPECT_TRUE(presenter.messages.empty());
    EXPECT_FALSE(q7n::UserDefaults::standard().object(kExternalStorageNameKey).has_value());
}

TEST_F(ProgramFolders, TheDesktopPictureIsTheWorldAsAJpegNamedByTheTimeInJapan) {
    FakeClock clock(kNow);
    GWorldPtr world = nullptr;
    // The order is top, left, bottom, right, so the world is 128 pixels wide and 96 high.
    const Rect bounds{0, 0, 96, 128};
    ASSERT_EQ(MyNewGWorld(&world, 16, &bounds), noErr);
    PixMapHandle pm = GetGWorldPixMap(world);
    // The seed is fixed, so the noise and with it the measured difference are the same on every
    // run with the same library.
    std::mt19937 rng(154);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x) {
            // Before the noise, red climbs from 8 to 23 across the width and green falls from 20
            // to 9 down the height. Blue alternates between 6 and 26 in squares of 16 pixels.
            const int r = std::clamp(int(std::lround(8 + x / 8 + noise(rng))), 0, 31);
            const int g = std::clamp(int(std::lround(20 - y / 8 + noise(rng))), 0, 31);
            const int b = ((x / 16 + y / 16) % 2) ? 26 : 6;
            // Five bits a channel, red highest: without noise the first pixel is 8, 20 and 6,
            // which packs to 8192 + 640 + 6 = 8838.
            store16(pixelAddress(pm, x, y), UInt16(r << 10 | g << 5 | b));
        }
    EXPECT_EQ(SaveGWorldImage(world), 0);
    const fs::path file = q7n::folders::mapPath("~/Desktop") / (std::string(kNowJst) + ".jpg");
    ASSERT_TRUE(fs::exists(file));
    const std::string jpeg = readText(file);
    GWorldPtr decoded = nullptr;
    // The saved file is decoded at the same depth of 16, so both worlds can be compared level by
    // level.
    ASSERT_EQ(Jpeg2Gworld(jpeg.data(), long(jpeg.size()), &decoded, 16), noErr);
    Rect got{};
    GetPortBounds(decoded, &got);
    EXPECT_EQ(got.right, 128);
    EXPECT_EQ(got.bottom, 96);
    double diff = 0;
    PixMapHandle dm = GetGWorldPixMap(decoded);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x) {
            const UInt16 a = load16(pixelAddress(pm, x, y)), b = load16(pixelAddress(dm, x, y));
            // The shifts 10, 5 and 0 pick red, green and blue. The sum runs over 96 * 128 * 3 =
            // 36864 values, so the limit of 1.5 allows a total just under 55296.
            for (int s : {10, 5, 0}) diff += std::abs(int((a >> s) & 31) - int((b >> s) & 31));
        }
    EXPECT_LT(diff / (96.0 * 128 * 3), 1.5); // 5-bit levels, at quality 50
    DisposeGWorld(decoded);
    MyDisposeGWorld(world);
    // Without a world the answer is 0 as well, so 0 alone does not prove that a picture was
    // written.
    EXPECT_EQ(SaveGWorldImage(nullptr), 0);
}

// The program saver of the files layer with the folder operations in its slots, as the
// application registers them.
class SavedProgramFolders : public ProgramFolders {
protected:
    void SetUp() override {
        ProgramFolders::SetUp();
        // This local name hides the fixture's board() within the function, so the path helper
        // cannot be called by its plain name here.
        auto& board = hooks::Hooks<files::WholeBoardFileHooks>::get();
        board.makeSubFolder = [](FSSpec* file, short force) { return MakeSubFolder(file, force); };
        board.makeFolderForDoubleSide = [](FSSpec* file, long side) {
            return MakeFolderForDoubleSide(file, int(side));
        };
        // The slot gets a constant record while the function wants a pointer it could write
        // through, hence the copy. True is passed on as 1, the number that looks in folder B.
        board.existFileForDoubleSide = [](const FSSpec& file, bool sideA) {
            FSSpec copy = file;
            return ExistFileForDoubleSide(&copy, sideA ? 1 : 0) != 0;
        };
    }
    // As a member it exists before SetUp fills the slots and lasts until after TearDown.
    hooks::Hooks<files::WholeBoardFileHooks>::Scoped boardHooks_;
};

TEST_F(SavedProgramFolders, ADoubleSidedSaveArrangesSideFoldersAndTheOtherSidesProgram) {
    gIsDoubleSideModel = 1;
    generateProgram(30);
    writeText(board() / "N_hdgv_A", "archive A");
    FSSpec spec = specAt(board() / "N");
    // The save runs both steps: N first gets its own folder and then the side folder A inside it,
    // and the spec follows to N/A/N.
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    EXPECT_EQ(pathOf(spec), board() / "N" / "A" / "N");
    EXPECT_EQ(namesIn(board() / "N"), (std::set<std::string>{"A", "B"}));
    // The archive was written before the first save and still ends up beside the program, so it
    // went along through both moves.
    EXPECT_EQ(namesIn(board() / "N" / "A"), (std::set<std::string>{"N", "N_hdgv_A"}));
    EXPECT_TRUE(fs::is_regular_file(board() / "N" / "B" / "N")); // the other side's empty program
    EXPECT_FALSE(fs::exists(board() / "N" / "A" / "N.1"));

    // Saved again where it lies: nothing moves; the program loads from there.
    const std::size_t size = fs::file_size(pathOf(spec));
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    EXPECT_EQ(pathOf(spec), board() / "N" / "A" / "N");
    EXPECT_EQ(fs::file_size(pathOf(spec)), size);
    // The count is taken before the program is cleared, since the loaded objects are compared with
    // it.
    const long objectsA = count(kSideA);
    clearProgram();
    FSSpec load = spec;
    ASSERT_EQ(doLoad(nullptr, &load), 1);
    EXPECT_EQ(count(kSideA), objectsA);
    EXPECT_EQ(pathOf(gFs), board() / "N" / "A" / "N");
}

TEST_F(SavedProgramFolders, ASaveWithANewFullSizeImageGivesTheProgramItsOwnFolder) {
    generateProgram(20);
    writeText(board() / "P_hdgv_B", "archive B");
    writeText(board() / "PX", "look-alike");
    FSSpec spec = specAt(board() / "P");
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    EXPECT_EQ(pathOf(spec), board() / "P"); // no new image: the program stays
    // Only the second flag is set, and the same spec is saved again, so the new folder comes from
    // this flag and not from a different call.
    gIsNewHDImage[1] = 1;
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    EXPECT_EQ(pathOf(spec), board() / "P" / "P");
    // The archive for B follows although side A is current: archives are taken by the program's
    // name, not by the side. PX lacks the underscore and stays outside.
    EXPECT_EQ(namesIn(board() / "P"), (std::set<std::string>{"P", "P_hdgv_B"}));
    EXPECT_TRUE(fs::exists(board() / "PX"));
}

} // namespace
} // namespace q7n::test
