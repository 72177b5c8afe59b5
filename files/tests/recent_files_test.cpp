// The recent-file list: the merge by file name, the dates, the menu and its trim, and the list
// file with its repairs of damaged records.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "files/recent_files.h"
#include "files/tests/program_fixture.h"
#include "model/settings/preference_files.h"
#include "model/settings/prefers.h"
#include "platform/system/folders.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

// 2023-11-14 22:13:20 UTC.
constexpr std::int64_t kNow = 1'700'000'000;

class RecentFilesTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        DisposeRecentListClass();
        std::filesystem::create_directories(prefsFolder());
        if (!gPreH) {
            gPreH = NewHandleClear(long(kPrefersSize));
            ownRecord = true;
        }
        prefs::setUpdateFlag(0);
    }
    void TearDown() override {
        DisposeRecentListClass();
        if (ownRecord) {
            DisposeHandle(gPreH);
            gPreH = nullptr;
        }
        ProgramTest::TearDown();
    }

    std::filesystem::path prefsFolder() const { return folders::path(folders::Folder::Preferences); }
    std::filesystem::path listFile() const { return prefsFolder() / gRecentPreferName; }
    std::vector<std::uint8_t> listBytes() const {
        std::ifstream in(listFile(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void writeListBytes(const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(listFile(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    FSSpec specIn(const std::filesystem::path& folder, const char* name) const {
        std::filesystem::create_directories(folder);
        FSSpec spec{};
        fm::makeSpec(folder / name, &spec);
        return spec;
    }
    static RecentParamStruct record(const std::string& name, UInt32 date, const char* number = "") {
        RecentParamStruct r{};
        std::strncpy(r.fullPath, name.c_str(), sizeof r.fullPath - 1);
        std::strncpy(r.number, number, sizeof r.number - 1);
        r.date_time = date;
        r.reserve[0] = kRecentLayoutMark;
        return r;
    }

    FakeClock clock{kNow};
    bool ownRecord = false;
};

TEST_F(RecentFilesTest, SameFileNameInTwoFoldersIsOneRecordKeepingTheNumber) {
    const FSSpec first = specIn(dir() / "one", "Board");
    const FSSpec second = specIn(dir() / "two", "Board");
    AddRecentList(&first);
    RecentNode* node = FindRecentFNameNode("Board");
    ASSERT_NE(node, nullptr);
    std::strcpy(node->param.number, "12*4");
    std::strcpy(node->param.note, "old note");
    std::strcpy(node->param.lot, "old lot");
    clock.advanceSeconds(5);
    AddRecentList(&second);

    ASSERT_EQ(gRecentList->GetNumOfNode(), 1);
    node = FindRecentFNameNode((dir() / "two" / "Board").c_str());
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->param.fullPath, (dir() / "two" / "Board").c_str());
    EXPECT_STREQ(node->param.number, "12*4");
    // The configuration's texts are empty: the old ones stay.
    EXPECT_STREQ(node->param.note, "old note");
    EXPECT_STREQ(node->param.lot, "old lot");

    // A new text replaces the old one; the number never does.
    RecentParamStruct r = record("Board", 5, "999");
    std::strcpy(r.note, "new note");
    std::strcpy(r.noteB, "second");
    AddRecentList(&r);
    EXPECT_STREQ(node->param.number, "12*4");
    EXPECT_STREQ(node->param.note, "new note");
    EXPECT_STREQ(node->param.lot, "old lot");
    EXPECT_STREQ(node->param.noteB, "");
}

TEST_F(RecentFilesTest, TwoAddsInOneSecondAreOneSecondApart) {
    // Away from the times other tests of this process gave.
    clock.advanceSeconds(1000);
    const FSSpec a = specIn(dir(), "A");
    const FSSpec b = specIn(dir(), "B");
    AddRecentList(&a);
    AddRecentList(&b);
    const UInt32 ta = FindRecentFNameNode("A")->param.date_time;
    const UInt32 tb = FindRecentFNameNode("B")->param.date_time;
    EXPECT_EQ(ta, time::macSecondsNow());
    EXPECT_EQ(tb, ta + 1);
    // A third add in that second still comes out newest: the menu's order is the order of use.
    const FSSpec c = specIn(dir(), "C");
    AddRecentList(&c);
    const UInt32 tc = FindRecentFNameNode("C")->param.date_time;
    EXPECT_EQ(tc, ta + 2);

    // The clock set back an hour: the next add takes the clock's time, not a time counted on
    // from before.
    clock.advanceSeconds(-3600);
    const FSSpec d = specIn(dir(), "D");
    AddRecentList(&d);
    const UInt32 td = FindRecentFNameNode("D")->param.date_time;
    EXPECT_EQ(td, time::macSecondsNow());
}

TEST_F(RecentFilesTest, LongPathIsStoredAsTheBareNameWithVolumeAndDirectory) {
    const auto folder = dir() / std::string(120, 'a') / std::string(120, 'b');
    const FSSpec spec = specIn(folder, "Board");
    ASSERT_GT((folder / "Board").string().size(), 255u);
    AddRecentList(&spec);
    const RecentNode* node = FindRecentFNameNode("Board");
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->param.fullPath, "Board");
    EXPECT_EQ(SInt16(node->param.vRefNum), spec.vRefNum);
    EXPECT_EQ(SInt32(node->param.parID), spec.parID);

    FSSpec back{};
    set_fsspec(node, &back);
    EXPECT_EQ(fm::pathOf(back), fm::pathOf(spec));
}

TEST_F(RecentFilesTest, MenuShowsFiftyItemsAndDropsTheFiveHundredThirteenthNode) {
    for (int i = 0; i < 600; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%03d", i);
        const RecentParamStruct r = record(name, UInt32(3'600'000'000u + unsigned(i)));
        AddRecentList(&r);
    }
    std::vector<RecentMenuItem> menu;
    EXPECT_EQ(UpdateRecentListMenu("", menu), 1);
    ASSERT_EQ(menu.size(), 50u);
    EXPECT_EQ(menu.front().text, "P599");
    EXPECT_EQ(menu.back().text, "P550");
    EXPECT_EQ(gRecentList->GetNumOfNode(), 599);
    // Newest first, so the 513th node is P087.
    EXPECT_EQ(FindRecentFNameNode("P087"), nullptr);
    EXPECT_NE(FindRecentFNameNode("P086"), nullptr);
    EXPECT_NE(FindRecentFNameNode("P088"), nullptr);
    EXPECT_TRUE(recentListChanged());
}

TEST_F(RecentFilesTest, MenuItemsMarkTheShownProgramNumbersAndLeadingMinus) {
    const RecentParamStruct rs[] = {record("/x/-minus", 3'600'000'003u), record("/x/Shown", 3'600'000'002u),
                                    record("Numbered", 3'600'000'001u, "12*")};
    for (const auto& r : rs) AddRecentList(&r);
    std::vector<RecentMenuItem> menu;
    ASSERT_EQ(UpdateRecentListMenu("Shown", menu), 1);
    ASSERT_EQ(menu.size(), 3u);
    struct Want {
        const char* text;
        bool enabled, checked, italic;
    };
    const Want want[] = {
        {".-minus", true, false, false}, {"Shown", false, true, false}, {"Numbered", true, false, true}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(want[i].text);
        EXPECT_EQ(menu[i].text, want[i].text);
        EXPECT_EQ(menu[i].enabled, want[i].enabled);
        EXPECT_EQ(menu[i].checked, want[i].checked);
        EXPECT_EQ(menu[i].italic, want[i].italic);
    }
    // The record of the minus-named program is found under its own name.
    EXPECT_NE(FindRecentFNameNode("-minus"), nullptr);

    DisposeRecentListClass();
    EXPECT_EQ(UpdateRecentListMenu("", menu), 0);
    EXPECT_TRUE(menu.empty());
}

TEST_F(RecentFilesTest, WriteReadWriteGivesIdenticalBytes) {
    RecentParamStruct a = record("/programs/A", 3'700'000'000u, "12*4");
    std::strcpy(a.lot, "lot A");
    std::strcpy(a.note, "note A");
    a.outRecentFileNote = 0x01020304;
    RecentParamStruct b = record("B", 3'700'000'100u);
    b.vRefNum = -1;
    b.parID = 77;
    AddRecentList(&a);
    AddRecentList(&b);
    ASSERT_TRUE(SaveRecentList());
    const auto first = listBytes();
    ASSERT_EQ(first.size(), 2048u);
    // Index 0 (B, added last) first; its numbers big-endian.
    EXPECT_EQ(first[384], 0xFF);
    EXPECT_EQ(first[385], 0xFF);
    EXPECT_EQ(first[389], 77);
    EXPECT_EQ(first[1024 + 394], 0x01);
    EXPECT_EQ(first[1024 + 397], 0x04);

    DisposeRecentListClass();
    OpenRecentList();
    ASSERT_NE(gRecentList, nullptr);
    ASSERT_EQ(gRecentList->GetNumOfNode(), 2);
    EXPECT_STREQ(FindRecentFNameNode("A")->param.note, "note A");
    EXPECT_FALSE(recentListChanged());
    std::filesystem::remove(listFile());
    prefs::setUpdateFlag(1);
    ASSERT_TRUE(SaveRecentList());
    EXPECT_EQ(listBytes(), first);
}

// Nothing raises the preference record's change counter when a program is opened: the list's own
// change must still reach the file, and an unchanged list leaves the counter as it was.
TEST_F(RecentFilesTest, ChangedListIsWrittenWithoutThePreferenceCounter) {
    const FSSpec a = specIn(dir(), "A");
    AddRecentList(&a);
    ASSERT_EQ(prefs::updateFlag(), 0);
    ASSERT_TRUE(SaveRecentList());
    EXPECT_EQ(listBytes().size(), 1024u);
    EXPECT_FALSE(recentListChanged());
    EXPECT_EQ(prefs::updateFlag(), 0);

    // Unchanged: not written again.
    std::filesystem::remove(listFile());
    ASSERT_TRUE(SaveRecentList());
    EXPECT_FALSE(std::filesystem::exists(listFile()));

    // The preference record's own pending change is left for its own save.
    prefs::setUpdateFlag(3);
    DeleteRecentList("A");
    const FSSpec b = specIn(dir(), "B");
    AddRecentList(&b);
    ASSERT_TRUE(SaveRecentList());
    EXPECT_EQ(prefs::updateFlag(), 3);
    DisposeRecentListClass();
    OpenRecentList();
    EXPECT_EQ(FindRecentFNameNode("A"), nullptr);
    EXPECT_NE(FindRecentFNameNode("B"), nullptr);
}

TEST_F(RecentFilesTest, DamagedFileIsRepairedAndLosesNothingElse) {
    // The date the record means, and the same bytes written in host order by another build,
    // which read as a time of 1970.
    constexpr UInt32 kMeant = 0xDC00007Du;
    constexpr UInt32 kSwapped = 0x7D0000DCu;
    ASSERT_EQ(time::macSecondsToDate(kSwapped).year, 1970);
    std::vector<std::uint8_t> bytes(2500, 0);
    auto put = [&](std::size_t at, const char* text) { std::memcpy(&bytes[at], text, std::strlen(text)); };
    // Record 0: the swapped date, a good mark, texts that fill their fields without terminator.
    std::memset(&bytes[0], 'x', 256);
    put(256, "77*");
    putBE32At(bytes, 390, kSwapped);
    std::memset(&bytes[398], 'L', 32);
    bytes[430] = kRecentLayoutMark;
    bytes[431] = 9; // kept: the mark is right
    put(512, "first note");
    // Record 1: an old layout without mark, with stray reserve bytes.
    put(1024, "/programs/Second");
    putBE32At(bytes, 1024 + 390, kMeant);
    bytes[1024 + 440] = 0x55;
    put(1024 + 512, "second note");
    // The trailing 452 bytes are not a record.
    std::memset(&bytes[2048], 'z', 452);
    writeListBytes(bytes);

    OpenRecentList();
    ASSERT_NE(gRecentList, nullptr);
    ASSERT_EQ(gRecentList->GetNumOfNode(), 2);
    const RecentNode* first = FindRecentFNameNode(std::string(255, 'x').c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(UInt32(first->param.date_time), kMeant);
    EXPECT_STREQ(first->param.number, "77*");
    EXPECT_EQ(std::string(first->param.lot), std::string(31, 'L'));
    EXPECT_EQ(first->param.reserve[1], 9);
    EXPECT_STREQ(first->param.note, "first note");

    const RecentNode* second = FindRecentFNameNode("Second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(UInt32(second->param.date_time), kMeant);
    EXPECT_EQ(second->param.reserve[0], kRecentLayoutMark);
    for (std::size_t i = 1; i < sizeof second->param.reserve; ++i)
        EXPECT_EQ(second->param.reserve[i], 0) << i;
    EXPECT_STREQ(second->param.note, "second note");
    // The repairs reach the file at the next save.
    EXPECT_TRUE(recentListChanged());
}

// Dates are unsigned seconds since 1904: every date of this century lies past 2^31. Records
// far apart (a damaged one against a good one) must still sort newest first.
TEST_F(RecentFilesTest, SortOrdersDatesAcrossTheWholeClock) {
    struct Case {
        const char* name;
        UInt32 date;
    };
    // Added in an order that is neither sorted nor reversed.
    const Case cases[] = {{"C", 0x80000000u}, {"F", 0x00000001u}, {"A", 0xFFFFFFFFu},
                          {"D", 0x7FFFFFFFu}, {"B", 0xE0000000u}, {"E", 0x00000002u}};
    for (const Case& c : cases) {
        const RecentParamStruct r = record(c.name, c.date);
        AddRecentList(&r);
    }
    std::vector<RecentMenuItem> menu;
    ASSERT_EQ(UpdateRecentListMenu("", menu), 1);
    std::string order;
    for (const auto& item : menu) order += item.text;
    EXPECT_EQ(order, "ABCDEF");

    const RecentParamStruct oldest = record("x", 0), newest = record("y", 0xFFFFFFFFu);
    EXPECT_EQ(CompareDateTime(oldest, newest), 0xFFFFFFFFL);
    EXPECT_EQ(CompareDateTime(newest, oldest), -0xFFFFFFFFL);
    EXPECT_EQ(CompareDateTime(newest, newest), 0);
}

// A list file with a record of each kind a date can come in: a good one, one written in the other
// byte order, one dated ahead of the clock (saved before the clock was set back) and a damaged
// one. Only the foreign record is repaired; the list sorts newest first and is saved so, and read
// again it needs no repair.
TEST_F(RecentFilesTest, ForeignOrderAndFutureDatesAreReadSortedAndSaved) {
    const auto at = [](short year, short month, short day) {
        return time::dateToMacSeconds(time::DateTime{year, month, day, 12, 0, 0, 0});
    };
    const auto reversed = [](UInt32 t) {
        return (t >> 24) | ((t >> 8) & 0xFF00u) | ((t << 8) & 0xFF0000u) | (t << 24);
    };
    const auto yearOf = [](UInt32 t) { return time::macSecondsToDate(t).year; };
    // The clock reads 2023, so dates up to 2024 are taken as they are.
    const UInt32 good = at(2023, 10, 1);
    // A date whose low byte is small reads as a year before 1996 in the other byte order.
    const UInt32 meant = at(2022, 6, 1) & 0xFFFFFF00u;
    const UInt32 foreign = reversed(meant);
    ASSERT_LT(yearOf(foreign), 1996);
    // Two years ahead of the clock, with a low byte that reverses to a year the repair accepts:
    // the date is kept all the same.
    const UInt32 ahead = (at(2026, 3, 1) & 0xFFFFFF00u) | 0xC0u;
    ASSERT_EQ(yearOf(ahead), 2026);
    ASSERT_GE(yearOf(reversed(ahead)), 1996);
    ASSERT_LE(yearOf(reversed(ahead)), 2024);
    // Damaged: 1904 either way round.
    const UInt32 damaged = 0x00000102u;
    ASSERT_LT(yearOf(reversed(damaged)), 1996);

    struct Stored {
        const char* name;
        UInt32 stored, read;
    };
    const Stored file[] = {{"/p/Foreign", foreign, meant},
                           {"/p/Damaged", damaged, damaged},
                           {"/p/Good", good, good},
                           {"/p/Ahead", ahead, ahead}};
    std::vector<std::uint8_t> bytes(std::size(file) * kRecentRecordSize, 0);
    for (std::size_t i = 0; i < std::size(file); ++i) {
        const std::size_t base = i * kRecentRecordSize;
        std::memcpy(&bytes[base], file[i].name, std::strlen(file[i].name));
        putBE32At(bytes, base + 390, file[i].stored);
        bytes[base + 430] = kRecentLayoutMark;
    }
    writeListBytes(bytes);

    OpenRecentList();
    ASSERT_NE(gRecentList, nullptr);
    for (const Stored& s : file) {
        SCOPED_TRACE(s.name);
        const RecentNode* node = FindRecentFNameNode(s.name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(UInt32(node->param.date_time), s.read);
    }
    EXPECT_TRUE(recentListChanged()) << "the foreign record's repair is to be saved";

    std::vector<RecentMenuItem> menu;
    ASSERT_EQ(UpdateRecentListMenu("", menu), 1);
    std::vector<std::string> order;
    for (const auto& item : menu) order.push_back(item.text);
    EXPECT_EQ(order, (std::vector<std::string>{"Ahead", "Good", "Foreign", "Damaged"}));

    ASSERT_TRUE(SaveRecentList());
    const auto saved = listBytes();
    ASSERT_EQ(saved.size(), bytes.size());
    const Stored want[] = {{"/p/Ahead", ahead, ahead},
                           {"/p/Good", good, good},
                           {"/p/Foreign", meant, meant},
                           {"/p/Damaged", damaged, damaged}};
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].name);
        const std::size_t base = i * kRecentRecordSize;
        EXPECT_STREQ(reinterpret_cast<const char*>(&saved[base]), want[i].name);
        const UInt32 date = UInt32(saved[base + 390]) << 24 | UInt32(saved[base + 391]) << 16 |
                            UInt32(saved[base + 392]) << 8 | saved[base + 393];
        EXPECT_EQ(date, want[i].stored);
    }

    // Read again, the saved list is taken as it is.
    DisposeRecentListClass();
    OpenRecentList();
    ASSERT_NE(gRecentList, nullptr);
    EXPECT_FALSE(recentListChanged());
    for (const Stored& s : want)
        EXPECT_EQ(UInt32(FindRecentFNameNode(s.name)->param.date_time), s.read) << s.name;
}

TEST_F(RecentFilesTest, MissingOrEmptyFileStartsWithoutList) {
    OpenRecentList();
    EXPECT_TRUE(gRecentList == nullptr || gRecentList->GetNumOfNode() == 0);
    EXPECT_FALSE(SaveRecentList());
    EXPECT_FALSE(std::filesystem::exists(listFile()));
}

TEST_F(RecentFilesTest, NoteAndLotReachTheConfiguration) {
    RecentParamStruct r = record("/programs/Board", 3'700'000'000u);
    std::strcpy(r.note, "check the connector");
    std::strcpy(r.lot, "LOT-7");
    AddRecentList(&r);
    std::strcpy(reinterpret_cast<char*>(config::bytes() + kConfigNote2Text), "stale");
    const RecentNode* node = files::writeNoteLotOf("Board");
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(config::bytes() + kConfigNoteText), "check the connector");
    EXPECT_STREQ(reinterpret_cast<const char*>(config::bytes() + kConfigNote2Text), "");
    EXPECT_STREQ(reinterpret_cast<const char*>(config::bytes() + kConfigLotText), "LOT-7");
    EXPECT_EQ(files::writeNoteLotOf("Other"), nullptr);
}

} // namespace
} // namespace q7n::test
