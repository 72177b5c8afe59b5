// Importing the stamps of another program file into the current program.
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "files/tests/program_fixture.h"
#include "model/stamps/stamp_store.h"
#include "platform/log/message_strings.h"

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

} // namespace
} // namespace q7n::test
