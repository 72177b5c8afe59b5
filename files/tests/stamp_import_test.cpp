// Importing the stamps of another program file into the current program.
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "files/tests/program_fixture.h"
#include "model/objects/group_record.h"
#include "model/objects/universal_handle.h"
#include "model/settings/sys_config.h"
#include "model/stamps/stamp_store.h"
#include "platform/log/message_strings.h"
#include "platform/ui/progress_bar.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

class StampImport : public ProgramTest {
protected:
    // A stamp of the current program with a number and a name.
    static OBJ** ownStamp(SInt16 number, const char* name) {
        SideScope scope(kSideStamp);
        OBJ** s = newObj();
        (**s).stampNo = number;
        (**s).kind = kKindRECT;
        (**s).rect = Rect{0, 0, 10, 20};
        Handle h = NewHandle(long(std::strlen(name)) + 1);
        std::memcpy(*h, name, std::strlen(name) + 1);
        (**s).dataHandle = HandleToId(h);
        return s;
    }
    static std::string nameOf(OBJ** s) {
        char buf[kStampNameBufferSize];
        getStampNameText(s, buf);
        return buf;
    }
    // A program file of the stamps A, B and C numbered 1 to 3 (with parts of every kind on A),
    // and a board object on each side.
    // stampsAt: where the first stamp's side word lies in the file.
    FSSpec sourceFile() {
        const auto empty = image();
        OBJ** a = fullObject(kSideStamp, 1);
        ownStamp(2, "B");
        ownStamp(3, "C");
        Handle h = obj::dataHandle(a);
        SetHandleSize(h, 2);
        std::memcpy(*h, "A", 2);
        const auto stampsOnly = image();
        fullObject(kSideA, 1);
        fullObject(kSideB, 2);
        const auto full = image();
        // The first stamp's side word follows the heads of the empty program; its first bytes
        // are found again in the full file.
        std::size_t first = empty.size();
        while (first > 0 && getBE32(&stampsOnly[first]) != 2) --first;
        const auto head = stampsOnly.begin() + std::ptrdiff_t(first);
        stampsAt = std::size_t(std::search(full.begin(), full.end(), head, head + 64) - full.begin());
        const FSSpec spec = writeFile("source", full, kProgramTypeQ7D5);
        clearProgram();
        return spec;
    }
    std::size_t stampsAt = 0;
};

TEST_F(StampImport, NewStampsTakeNumbersAboveTheHighestAndKeepTheirStoredOnes) {
    const FSSpec source = sourceFile();
    ownStamp(7, "X");
    ownStamp(4, "B");

    FSSpec spec = source;
    EXPECT_EQ(doLoadShape(&spec), 3);

    const auto stamps = objects(kSideStamp);
    ASSERT_EQ(stamps.size(), 5u);
    struct Want {
        const char* name;
        SInt16 number, block;
        SInt32 code;
    };
    const Want want[] = {{"X", 7, 0, 0}, {"B", 4, 0, 0}, {"A", 8, 1, 1}, {"B", 9, 2, 2}, {"C", 10, 3, 1}};
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nameOf(stamps[i]), want[i].name);
        EXPECT_EQ((**stamps[i]).stampNo, want[i].number);
        EXPECT_EQ((**stamps[i]).blockNo, want[i].block);
        EXPECT_EQ(+(**stamps[i]).refCon, want[i].code);
    }
    EXPECT_EQ(count(kSideA), 0) << "the board sides are not touched";
    EXPECT_EQ(count(kSideB), 0);
    EXPECT_EQ((**stamps[2]).picNum, 2) << "the pictures come along";
    EXPECT_TRUE(presenter.messages.empty());
}

TEST_F(StampImport, AFileWithoutStampsAnswersNothingWithItsError) {
    FSSpec spec = writeFile("empty", image(), kProgramTypeQ7D5);
    ownStamp(1, "X");
    const auto before = image();
    EXPECT_EQ(doLoadShape(&spec), 0);
    EXPECT_EQ(image(), before);
    EXPECT_EQ(alerts(getCStrings(140, 9)), 1);
}

// Every cut of the file and every length past the end: nothing imported, and the program's own
// stamps and sides stay byte for byte as they were.
TEST_F(StampImport, DamagedFilesLeaveTheProgramsOwnStampsAlone) {
    const FSSpec source = sourceFile();
    std::vector<std::uint8_t> bytes;
    {
        short ref = 0;
        ASSERT_EQ(FSpOpenDF(&source, fsRdPerm, &ref), noErr);
        long size = 0;
        GetEOF(ref, &size);
        bytes.resize(std::size_t(size));
        long n = size;
        FSRead(ref, &n, bytes.data());
        FSClose(ref);
    }
    ownStamp(5, "X");
    fullObject(kSideA, 5);
    const auto before = image();

    ASSERT_GT(stampsAt, 0u);
    ASSERT_LT(stampsAt, bytes.size());

    // What is damaged, the file, and whether the damage lies inside the stamps (error 7).
    std::vector<std::tuple<std::string, std::vector<std::uint8_t>, bool>> cases;
    for (std::size_t cut : {std::size_t(6), std::size_t(300), std::size_t(4500), stampsAt - 100, stampsAt + 2,
                            stampsAt + 600, stampsAt + 1300, bytes.size() - 3})
        cases.emplace_back("cut at " + std::to_string(cut),
                           std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)),
                           cut > stampsAt);
    {
        auto v = bytes;
        putBE32At(v, 4, 201);
        cases.emplace_back("configuration length 201", v, false);
    }
    {
        auto v = bytes;
        putBE32At(v, 8 + 4296, 121);
        cases.emplace_back("print length 121", v, false);
    }
    {
        auto v = bytes;
        putBE32At(v, stampsAt + 4, 0x7FFFFFF0);
        cases.emplace_back("stamp record length past the end", v, true);
    }
    {
        auto v = bytes;
        putBE32At(v, stampsAt + 8 + 1242, 0x7FFFFFF0);
        cases.emplace_back("picture length past the end", v, true);
    }
    for (const auto& [what, v, inStamps] : cases) {
        SCOPED_TRACE(what);
        presenter.messages.clear();
        FSSpec spec = writeFile("damaged", v, kProgramTypeQ7D5);
        EXPECT_EQ(doLoadShape(&spec), 0);
        EXPECT_EQ(image(), before);
        if (inStamps) {
            EXPECT_EQ(alerts(getCStrings(140, 7)), 1);
        }
    }
}

// The Load Stamps command: the magnification conversion resizes only the stamps just imported,
// and a stamp of a taken name replaces the program's own in place once the merge is done.
TEST_F(StampImport, LoadStampsResizesOnlyTheNewStampsAndMergesThem) {
    const FSSpec source = sourceFile();
    OBJ** own = ownStamp(4, "B");
    OBJ** user = fullObject(kSideA, 4);
    hooks::Hooks<files::PanelFileHooks>::Scoped scoped;
    auto& panels = hooks::Hooks<files::PanelFileHooks>::get();
    bool sidesEmptyTold = true;
    panels.selectStampFile = [&](bool sidesEmpty, FSSpec* chosen, bool* convert) {
        sidesEmptyTold = sidesEmpty;
        *chosen = source;
        *convert = true;
        return true;
    };
    double presetFrom = 0, presetTo = 0;
    panels.selectMagnification = [&](double* from, double* to) {
        presetFrom = *from;
        presetTo = *to;
        return true;
    };
    std::vector<std::string> resized;
    panels.resizeStamps = [&](OBJ** first, double, double) {
        for (OBJ** s = first; s; s = obj::next(s)) resized.push_back(nameOf(s));
    };

    EXPECT_EQ(doLoadShape(static_cast<WindowRef>(nullptr)), 3);

    EXPECT_FALSE(sidesEmptyTold);
    EXPECT_EQ(presetFrom, 20.0);
    EXPECT_EQ(presetTo, 18.75);
    EXPECT_EQ(resized, (std::vector<std::string>{"A", "B", "C"}));
    std::vector<std::string> names;
    for (OBJ** s : objects(kSideStamp)) names.push_back(nameOf(s));
    EXPECT_EQ(names, (std::vector<std::string>{"B", "A", "C"})) << "B replaced in place";
    EXPECT_EQ(objects(kSideStamp)[0], own);
    EXPECT_EQ((**own).stampNo, 1);
    EXPECT_EQ((**user).stampNo, 1) << "its user follows the renumbering";
    for (OBJ** s : objects(kSideStamp)) {
        EXPECT_EQ(+(**s).refCon, 0);
        EXPECT_EQ((**s).blockNo, 0);
    }
}

// A stamp whose group record names its source stamp and members: the names arrive packed after
// the member entries, the stored source stamp number (another file's) is dropped, and the Load
// Stamps command joins the names to this program's numbers.
TEST_F(StampImport, GroupStampNamesArrivePackedAndJoinThisProgramsNumbers) {
    ownStamp(1, "S1");
    ownStamp(2, "S2");
    OBJ** g = ownStamp(3, "G");
    (**g).srcStampNo = 1;
    {
        const long n = 2;
        UniObj** rec = reinterpret_cast<UniObj**>(NewHandleClear(group::bareSize(n)));
        (**rec).type = kGroupTypeUniversal;
        const SInt32 members = SInt32(n), first = 1, second = 2;
        std::memcpy(reinterpret_cast<char*>(*rec) + group::kCount, &members, 4);
        std::memcpy(reinterpret_cast<char*>(*rec) + group::kEntries, &first, 4);
        std::memcpy(reinterpret_cast<char*>(*rec) + group::kEntries + group::kEntrySize, &second, 4);
        addUniversalHandleTypes(g, rec);
    }
    const FSSpec source = writeFile("grouped", image(), kProgramTypeQ7D5);
    clearProgram();
    ownStamp(7, "X");

    FSSpec spec = source;
    ASSERT_EQ(doLoadShape(&spec), 3);
    OBJ** imported = objects(kSideStamp).back();
    UniObj** rec = getUniversalHandle(imported, kGroupTypeUniversal);
    ASSERT_NE(rec, nullptr);
    const char packed[] = "S1\0S1\0S2\0";
    ASSERT_EQ(GetHandleSize(reinterpret_cast<Handle>(rec)), group::bareSize(2) + long(sizeof packed) - 1);
    EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(*rec) + group::bareSize(2), packed, sizeof packed - 1), 0);
    EXPECT_EQ((**imported).srcStampNo, 0) << "a number of the other file";

    // The command: merged into a program holding only X, then the names give the numbers.
    clearProgram();
    ownStamp(7, "X");
    hooks::Hooks<files::PanelFileHooks>::Scoped scoped;
    hooks::Hooks<files::PanelFileHooks>::get().selectStampFile = [&](bool, FSSpec* chosen, bool* convert) {
        *chosen = source;
        *convert = false;
        return true;
    };
    ASSERT_EQ(doLoadShape(static_cast<WindowRef>(nullptr)), 3);
    std::vector<std::pair<std::string, SInt16>> numbers;
    for (OBJ** s : objects(kSideStamp)) numbers.emplace_back(nameOf(s), (**s).stampNo);
    EXPECT_EQ(numbers,
              (std::vector<std::pair<std::string, SInt16>>{{"X", 1}, {"S1", 2}, {"S2", 3}, {"G", 4}}));
    imported = objects(kSideStamp).back();
    rec = getUniversalHandle(imported, kGroupTypeUniversal);
    ASSERT_NE(rec, nullptr);
    SInt32 entry[2];
    std::memcpy(&entry[0], reinterpret_cast<char*>(*rec) + group::kEntries, 4);
    std::memcpy(&entry[1], reinterpret_cast<char*>(*rec) + group::kEntries + group::kEntrySize, 4);
    EXPECT_EQ((**imported).srcStampNo, 2);
    EXPECT_EQ(entry[0], 2);
    EXPECT_EQ(entry[1], 3);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(rec)), group::bareSize(2)) << "the names are dropped";
}

// The gain sets of the file against the program's: an index no board object uses takes the
// file's set (without the import's use mark); an index in use keeps the program's set, and a
// different file set is told once.
TEST_F(StampImport, GainSetsOfTheFileAreTakenOnlyWhereTheProgramUsesNone) {
    constexpr std::size_t kSets = 200, kSetSize = 160;
    auto setWord = [](std::size_t set, std::size_t at) -> SInt32& {
        return myConfig[(kSets + kSetSize * (set - 1) + at) / 4];
    };
    struct Case {
        const char* what;
        SInt32 fileGain2;  // word +4 of the file's set 2
        SInt32 fileFlags2; // word +20 of the file's set 2
        int told;
    } cases[] = {
        {"set 2 alike", 50, 0x40, 0},
        {"set 2 differs in gain", 51, 0x40, 1},
        {"set 2 differs in flag bit 7", 50, 0xC0, 1},
        {"set 2 differs only in other flag bits", 50, 0x41, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presenter.messages.clear();
        clearProgram();
        std::memset(myConfig, 0, sizeof myConfig);
        setWord(1, 4) = 11;
        setWord(1, 20) = 0x40;
        setWord(2, 4) = c.fileGain2;
        setWord(2, 20) = c.fileFlags2;
        (**ownStamp(1, "A")).gainSet = 1;
        (**ownStamp(2, "B")).gainSet = 2;
        (**ownStamp(3, "C")).gainSet = 2;
        const FSSpec source = writeFile("gains", image(), kProgramTypeQ7D5);

        clearProgram();
        std::memset(myConfig, 0, sizeof myConfig);
        setWord(1, 4) = 99;
        setWord(2, 4) = 50;
        setWord(2, 20) = 0x40;
        setWord(3, 4) = 33;
        ownStamp(1, "X");
        (**fullObject(kSideA, 1)).gainSet = 2;
        FSSpec spec = source;
        ASSERT_EQ(doLoadShape(&spec), 3);

        EXPECT_EQ(setWord(1, 4), 11) << "unused index 1 takes the file's set";
        EXPECT_EQ(setWord(1, 20), 0x40) << "without the import's use mark";
        EXPECT_EQ(setWord(2, 4), 50) << "index 2 is in use: the program's set stays";
        EXPECT_EQ(setWord(2, 20), 0x40);
        EXPECT_EQ(setWord(3, 4), 33) << "no new stamp uses index 3";
        EXPECT_EQ(alerts(getCStrings(129, 69)), c.told);
    }
}

// Import, save, load the saved program and import the same stamps again: each stamp replaces its
// namesake in place, and the second save is byte for byte the first.
TEST_F(StampImport, ImportSaveLoadAndImportAgainSavesTheSameBytes) {
    const FSSpec source = sourceFile();
    hooks::Hooks<files::PanelFileHooks>::Scoped scoped;
    hooks::Hooks<files::PanelFileHooks>::get().selectStampFile = [&](bool, FSSpec* chosen, bool* convert) {
        *chosen = source;
        *convert = false;
        return true;
    };
    auto saveAndLoad = [&](const std::vector<std::uint8_t>& bytes) {
        FSSpec spec = writeFile("merged", bytes, kProgramTypeQ7D5);
        clearProgram();
        ASSERT_EQ(doLoad(nullptr, &spec), 1);
    };
    // A loaded program with its own stamp, a user of it and the names of the source's stamps.
    ownStamp(1, "X");
    fullObject(kSideA, 1);
    ASSERT_EQ(doLoadShape(static_cast<WindowRef>(nullptr)), 3);
    saveAndLoad(image());

    ASSERT_EQ(doLoadShape(static_cast<WindowRef>(nullptr)), 3);
    const auto first = image();
    saveAndLoad(first);
    ASSERT_EQ(doLoadShape(static_cast<WindowRef>(nullptr)), 3);
    EXPECT_EQ(count(kSideStamp), 4) << "each stamp replaced in place";
    EXPECT_EQ(image(), first);
}

// A slow import shows the progress window with the stamps' own text once a second has passed,
// unless half the file was read before that; the window is closed at the end.
TEST_F(StampImport, ASlowImportShowsItsProgress) {
    constexpr int kStamps = 12;
    for (SInt16 i = 1; i <= kStamps; ++i) {
        OBJ** s = ownStamp(i, ("S" + std::to_string(i)).c_str());
        (**s).blockMarker = HandleToId(NewHandleClear(kBlockMarkerSize));
    }
    const FSSpec source = writeFile("many", image(), kProgramTypeQ7D5);
    struct Case {
        const char* what;
        int slowStamp; // the stamp whose reading takes two seconds (0: none)
        bool shown;
    } cases[] = {
        {"quick", 0, false}, {"slow from the first stamp", 1, true}, {"slow past half the file", 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearProgram();
        FakeClock fake;
        int read = 0;
        hooks::Hooks<files::InspectionFileHooks>::Scoped inspection;
        hooks::Hooks<files::InspectionFileHooks>::get().markerAfterLoad = [&](MarkerRec*) {
            if (++read == c.slowStamp) fake.advanceSeconds(2);
        };
        hooks::Hooks<ui::ProgressBarHooks>::Scoped bar;
        std::vector<std::string> opened;
        int closed = 0;
        hooks::Hooks<ui::ProgressBarHooks>::get().opened = [&](WindowRef, const std::string& message) {
            opened.push_back(message);
        };
        hooks::Hooks<ui::ProgressBarHooks>::get().closed = [&](WindowRef) { ++closed; };
        FSSpec spec = source;
        ASSERT_EQ(doLoadShape(&spec), kStamps);
        EXPECT_EQ(opened,
                  c.shown ? std::vector<std::string>{getCStrings(140, 8)} : std::vector<std::string>{});
        EXPECT_EQ(closed, c.shown ? 1 : 0);
        EXPECT_EQ(ui::progressBarState().window, nullptr);
    }
}

} // namespace
} // namespace q7n::test
