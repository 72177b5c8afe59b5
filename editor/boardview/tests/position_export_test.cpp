// The position data export: one line per object in stage units from the middle of the picture,
// markers first, one line per group index at the group's centre, the three output forms, the
// default name from the window title, and a file that is written whole or not at all.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/boardview/position_export.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/objects/universal_impl.h"
#include "platform/geometry/units.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/window_toolkit.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;
using boardview::doSavePositionData;
using boardview::getMovePositionStr;
using boardview::positionDefaultName;

// A frame whose centre lies 10 pixels right of and 20 above the middle of the 640 x 480 picture.
constexpr Rect kOffCentre{210, 320, 230, 340};

// Fixture that runs the export without a real save panel or window. The panel hook records what it
// was offered and answers from the fixture's fields, so a test sets the answer first, calls
// doSavePositionData and then reads the file back from disk.
class PositionExportTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        // Form and path are filled in even when ok is false, which lets a test tell what a
        // cancelled panel still leaves behind from what it must not do.
        boardview::positionExportHooks().getSaveOutportNCNameVuzo =
            [this](short* form, const std::string& name, std::string* path) {
                ++panels;
                shownName = name;
                shownForm = *form;
                *form = form_;
                *path = chosen.string();
                return Boolean(ok);
            };
        hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [this](WindowRef w) {
            return w ? title : std::string();
        };
        chosen = root.path() / "board.NCD";
    }
    void TearDown() override {
        // The free space query is not covered by the scoped hook members, so it is cleared here in
        // case a test stops before clearing it itself.
        fm::setFreeSpaceQuery({});
        BoardViewTest::TearDown();
    }

    // Makes a stamp whose number is the count of the stamp side after it was added: the first is
    // 1, the second 2. The expected Z values below rest on this, so the order of the calls
    // matters.
    short stamp(const std::string& name) {
        SideScope side(kSideStamp);
        OBJ** s = newObj();
        (**s).stampNo = SInt16(countObj(kSideStamp));
        // One byte more than the name, all cleared, so the text ends in a zero without copying
        // one. The stamp keeps the handle's id, not the handle.
        Handle text = NewHandleClear(long(name.size() + 1));
        std::memcpy(*text, name.data(), name.size());
        (**s).dataHandle = HandleToId(text);
        return (**s).stampNo;
    }
    static OBJ** object(Rect r, SInt16 kind, SInt16 stampNo, SInt32 cellX = 0, SInt32 cellY = 0) {
        OBJ** o = newObj();
        (**o).rect = r;
        (**o).kind = kind;
        (**o).stampNo = stampNo;
        (**o).moveX = cellX;
        (**o).moveY = cellY;
        return o;
    }
    // "(none)" stands for an object that gives no line at all, so a refusal can't be mistaken for
    // an empty text.
    static std::string line(OBJ** o, short form, short index = 0) {
        char text[boardview::kPositionLineSize];
        return getMovePositionStr(o, text, index, form) ? std::string(text) : std::string("(none)");
    }
    std::string exported(short form) {
        form_ = form;
        EXPECT_TRUE(doSavePositionData(window()));
        return written();
    }
    // Read as binary so the bare \r line ends are compared exactly. A file that can't be opened
    // also reads as an empty string, so tests that expect no text must check separately that the
    // file exists.
    std::string written() const {
        std::ifstream in(chosen, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The address of a static tag serves as a non-null window. It must never be used as a real
    // one; the title hook only tests it for null.
    static WindowRef window() { return reinterpret_cast<WindowRef>(&windowTag); }

    TempRoot root;
    fs::path chosen;
    std::string title = "board";
    std::string shownName;
    short shownForm = 0, form_ = 1;
    bool ok = true;
    int panels = 0;
    static inline int windowTag = 0;
    hooks::Hooks<boardview::PositionExportHooks>::Scoped savedPanel;
    hooks::Hooks<WindowToolkitHooks>::Scoped savedWindows;
};

// The first two forms keep their "$" and "*" lines around no objects, while the third has no frame
// and so becomes a file of zero bytes.
TEST_F(PositionExportTest, HiddenObjectsAndOtherKindsWriteOnlyTheFrame) {
    const short s = stamp("R0603");
    OBJ** hidden = object(kOffCentre, kKindRECT, s);
    (**hidden).flags |= kObjFlagHidden;
    object(kOffCentre, 100, s); // no part position
    const struct {
        short form;
        const char* text;
    } cases[] = {{1, "$\r*\r"}, {2, "$\r*\r"}, {3, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(exported(c.form), c.text);
        EXPECT_TRUE(fs::exists(chosen)) << "an empty third form is still a file";
    }
    EXPECT_EQ(line(hidden, 1), "(none)");
}

TEST_F(PositionExportTest, LinesGivePositionsInStageUnitsWithTheSignInsideTheField) {
    const short s = stamp("Chip/R0603");
    // 10 pixels right and 20 up are 20 and 40 units; X takes the cell off, Y adds it.
    OBJ** o = object(kOffCentre, kKindRECT, s, 143, 50);
    setObjSymbol(o, "R12", 0);
    (**o).rollFlag = 1; // a quarter turn reads 270
    (**o).rollAngle = 5;
    // X is 20 - 143 = -123 and Y is 40 + 50 = 90, each in five characters with the minus sign
    // counted in. The angle is 270 + 5 = 275, Z is the stamp number, and index 6 is written as N7
    // because indexes count from 0.
    EXPECT_EQ(line(o, 1, 6), "N7X-0123Y00090W275Z1\r");
    EXPECT_EQ(line(o, 2), "X-0123Y00090W275Z1;R12\\Chip/R0603\r");
    EXPECT_EQ(line(o, 3), "-0123,00090,275,1,R12,Chip/R0603\r");
    EXPECT_EQ((**o).refCon, 1) << "the work field holds Z";

    // The angle normally adds the quarter turns and the offset. With the absolute flag, turn 2 is
    // ignored and 30 stands alone; for the bad mark the offset 30 is ignored and turn 3 reads 090.
    // No symbol is set on these objects, so the field before the name stays empty.
    const struct {
        const char* name;
        SInt16 kind;
        SInt16 rollFlag, rollAngle, absolute;
        UInt32 flags;
        const char* want;
    } cases[] = {
        {"angle offset only", kKindRECT, 0, -45, 0, 0, "00020,00040,-45,1,,Chip/R0603\r"},
        {"absolute angle", kKindRECT, 2, 30, 1, 0, "00020,00040,030,1,,Chip/R0603\r"},
        {"bad mark: its rotation alone", kKindLBADM, 3, 30, 0, 0, "00020,00040,090,1,,Chip/R0603\r"},
        {"zoom object: half the units", kKindRECT, 0, 0, 0, kObjFlagZoomed,
         "00010,00020,000,1,,Chip/R0603\r"},
        {"LED package", 136, 0, 0, 0, 0, "00020,00040,000,1,,Chip/R0603\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** p = object(kOffCentre, c.kind, s);
        (**p).rollFlag = c.rollFlag;
        (**p).rollAngle = c.rollAngle;
        (**p).rollRectFlag = c.absolute;
        (**p).flags = c.flags;
        EXPECT_EQ(line(p, 3), c.want);
    }
}

TEST_F(PositionExportTest, MarkersComeFirstThenObjectsByStampNumber) {
    const short one = stamp("first"), two = stamp("second");
    // Objects are made out of order on purpose: the output must be sorted by Z, from -3 up to 2,
    // and not follow the order of creation. A marker takes its Z and its name from its kind, since
    // its stamp number is 0.
    object(kOffCentre, kKindRECT, two);
    OBJ** main = object(kOffCentre, -1, 0);
    (**main).rollFlag = 1; // markers are written unturned
    object(kOffCentre, kKindRECT, one);
    object(kOffCentre, -3, 0);
    object(kOffCentre, -2, 0);
    EXPECT_EQ(exported(3), "00020,00040,000,-3,,ThirdMarker\r"
                           "00020,00040,000,-2,,SubMarker\r"
                           "00020,00040,000,-1,,MainMarker\r"
                           "00020,00040,000,1,,first\r"
                           "00020,00040,000,2,,second\r");
    // N counts on through markers and parts without starting again.
    EXPECT_EQ(exported(1), "$\rN1X00020Y00040W000Z-3\rN2X00020Y00040W000Z-2\rN3X00020Y00040W000Z-1\r"
                           "N4X00020Y00040W000Z1\rN5X00020Y00040W000Z2\r*\r");
}

TEST_F(PositionExportTest, AGroupIndexIsOneLineAtTheGroupsCentreWithItsAngle) {
    // The separator decides where a grouped part's name is cut: "Grp:part" is written as "Grp".
    prefs::write<SInt32>(kPrefSeparatorChar, SInt32(':'));
    const short part = stamp("Grp:part");
    const Rect frames[] = {{100, 100, 120, 120}, {100, 140, 120, 160}, {130, 100, 150, 160}};
    std::vector<OBJ**> members;
    for (const Rect& r : frames) {
        OBJ** o = object(r, kKindRECT, part);
        (**o).groupNo = 1;
        (**o).groupSubNo = 1;
        members.push_back(o);
    }
    UniObj** g = NewGroupObjHandle(members.front(), 1);
    ASSERT_NE(g, nullptr);
    const SInt32 angle = 30;
    // The angle lies at a byte offset inside the group record, so it is copied in as raw bytes.
    // This must come before the duplicates are made, or the members would carry the old angle.
    std::memcpy(reinterpret_cast<char*>(*g) + group::kAngle, &angle, sizeof angle);
    // Each member gets a duplicate of its own, which is why the original can be disposed of right
    // after the loop.
    for (OBJ** o : members) addUniversalHandleTypes(o, uni::duplicateAttachment(g));
    DisposeHandle(reinterpret_cast<Handle>(g));
    object(kOffCentre, kKindRECT, stamp("Grp:other")); // an ungrouped object's name stays whole
    // The union (100, 100, 150, 160) has its centre 190 pixels left of and 115 above the middle.
    EXPECT_EQ(exported(3), "-0380,00230,030,1,,Grp\r"
                           "00020,00040,000,2,,Grp:other\r");
}

TEST_F(PositionExportTest, TheDefaultNameComesFromTheWindowTitle) {
    // 26 characters and the extension make 30. One character more and the title is offered as it
    // is, without an extension.
    EXPECT_EQ(positionDefaultName(std::string(26, 'a')), std::string(26, 'a') + ".NCD");
    EXPECT_EQ(positionDefaultName(std::string(27, 'a')), std::string(27, 'a'));
    ok = false;
    title = std::string(27, 'b');
    // Start from another form, so that the checks below show the panel opening on form 1 whatever
    // was used last.
    boardview::outFormat = 3;
    EXPECT_FALSE(doSavePositionData(window())) << "cancelled";
    EXPECT_EQ(shownName, title);
    EXPECT_EQ(shownForm, 1) << "the panel opens on the first form";
    EXPECT_EQ(boardview::outFormat, 1) << "the form chosen is kept also when cancelled";
    // A null window has no title, yet the panel is still reached, now with an empty name.
    EXPECT_FALSE(doSavePositionData(nullptr));
    EXPECT_EQ(shownName, "");
    EXPECT_FALSE(fs::exists(chosen));
}

TEST_F(PositionExportTest, AChosenNameOf32CharactersIsRefused) {
    object(kOffCentre, kKindRECT, stamp("R0603"));
    const struct {
        std::size_t length;
        bool written;
    } cases[] = {{31, true}, {32, false}, {40, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        presenter.messages.clear();
        // The length tested includes the four characters of ".NCD". Each case has its own file
        // name, so a file from an earlier case can't satisfy the check.
        chosen = root.path() / (std::string(c.length - 4, 'n') + ".NCD");
        EXPECT_EQ(doSavePositionData(window()), c.written);
        EXPECT_EQ(fs::exists(chosen), c.written);
        EXPECT_EQ(presenter.messages.size(), c.written ? 0u : 1u);
    }
}

TEST_F(PositionExportTest, OtherUnitsAskFirst) {
    ScopedValue<SInt16> inch{gScaleType, kScaleInch};
    object(kOffCentre, kKindRECT, stamp("R0603"));
    presenter.answer = 1; // stop
    EXPECT_FALSE(doSavePositionData(window()));
    // The question comes before the panel, so stopping there opens none.
    EXPECT_EQ(panels, 0);
    EXPECT_EQ(alerts("Numerical value is done by a unit of mm."), 1);
    presenter.answer = 2;
    EXPECT_EQ(exported(3), "00020,00040,000,1,,R0603\r") << "positions stay in stage units";
}

TEST_F(PositionExportTest, AFailedWriteLeavesNoPartialFileAndTheEarlierOneWhole) {
    object(kOffCentre, kKindRECT, stamp("R0603"));
    { std::ofstream(chosen, std::ios::binary) << "earlier export"; }
    // Ten free bytes are too few for this export: "$", one line of 20 characters and "*", each
    // with its \r, take 25.
    fm::setFreeSpaceQuery([](const fs::path&) { return std::optional<std::uint64_t>(10); });
    EXPECT_TRUE(doSavePositionData(window())) << "the file was chosen";
    EXPECT_EQ(alerts(alerts::numberedText(140, 1).substr(0, 20)), 1);
    EXPECT_EQ(written(), "earlier export");
    // Space is given back first, so the next failure can come only from the missing folder.
    fm::setFreeSpaceQuery({});

    chosen = root.path() / "missing folder" / "board.NCD";
    presenter.messages.clear();
    EXPECT_FALSE(doSavePositionData(window())) << "no file could be made there";
    EXPECT_FALSE(fs::exists(chosen.parent_path()));
    EXPECT_EQ(presenter.messages.size(), 1u) << "the disk error is shown";

    // Back to the path that still holds "earlier export", to show that the text is replaced and
    // not added to.
    chosen = root.path() / "board.NCD";
    EXPECT_EQ(exported(3), "00020,00040,000,1,,R0603\r") << "a whole export replaces the earlier file";
    // Looks for stray files from the failed and the successful writes; folders are allowed.
    for (const auto& entry : fs::directory_iterator(root.path()))
        EXPECT_TRUE(entry.path().filename() == "board.NCD" || fs::is_directory(entry.path()))
            << "left behind: " << entry.path();
}

} // namespace
} // namespace q7n::test
