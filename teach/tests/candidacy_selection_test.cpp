// A new stamp from a board selection: the stamp names of NC parts (pack folder, "+" for a name
// taken, no pack when the box is off), the turn to the part's angle with the stamp cursor, what a
// cancelled window leaves, the last selection rectangle and the pack-folder preference.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/tests/pixel_world.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/memory.h"
#include "teach/candidacy_rules.h"
#include "teach/candidacy_selection.h"
#include "teach/teach_hooks.h"
#include "teach/teach_registration.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

// A 100 x 50 part in the middle of the TV picture.
constexpr Rect kPart{200, 270, 250, 370};

// Packs a 16-bit pixel: the top bit set, then three 5-bit fields that step every 8 pixels across,
// every 8 down and every 16 along the diagonal, so neighbouring places on the board differ. At h
// 270, v 200 the fields are 33 % 32 = 1, 25 and 470 / 16 = 29, which gives 0x873D.
UInt16 boardPixel(int h, int v) {
    return UInt16(0x8000 | ((h / 8) % 32) << 10 | ((v / 8) % 32) << 5 | ((h + v) / 16) % 32);
}

// Runs the real selection code against a painted board, with the candidates window replaced by a
// function that records its arguments and returns whatever the test put in answer. A test
// therefore sets answer first, makes the selection, then checks opened, the stamp names and the
// object count.
class SelectionTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        board = std::make_unique<PixelWorld>(tv, boardPixel);
        gWorld = board->w;
        gVDWorld = gWorld;
        prefs::write<SInt32>(kPrefSeparatorChar, SInt32(':'));
        gSide = kSideA;
        stampAngle = 0;
        // Reading the rectangle also clears it, so this call throws the old value away.
        getLastSelectionRect(); // an earlier test's selection
        boardview::editorDispatchPort().Open_CandidacyObj_Win = [this](OBJ** obj, const char* name,
                                                                       SInt32 zData, long nc) {
            // The angle is copied during the call because the object may be turned or deleted once
            // the window returns; the obj pointer is kept for identity only. A null name becomes
            // an empty string, since std::string can't be built from null.
            opened.push_back({obj, name ? name : "", zData, nc, (**obj).rollAngle});
            return answer;
        };
    }
    void TearDown() override {
        stampAngle = 0;
        gNowStampObj = nullptr;
        // gWorld must stop pointing at the board's world before board.reset() frees that world.
        gWorld = savedWorld;
        board.reset();
        BoardViewTest::TearDown();
    }
    // The names come in the order of the stamp side's list, so comparisons with an expected vector
    // check the order as well as the names.
    static std::vector<std::string> stampNames() {
        std::vector<std::string> names;
        for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s)) {
            char text[kStampNameBufferSize] = {};
            getStampNameText(s, text);
            names.emplace_back(text);
        }
        return names;
    }
    static int objects() { return countObj(kSideA); }

    struct Opening {
        OBJ** obj;
        std::string name;
        SInt32 zData;
        long nc;
        SInt16 rollAngle;
    };
    // The code the replaced window returns; a test may add kCandidacyWithoutPack to it to act as
    // if the pack box were off.
    long answer = kCandidacyMakeStamp;
    std::vector<Opening> opened;
    std::unique_ptr<PixelWorld> board;
    TempRoot root; // the user defaults of this test
    // Initialised when the fixture is constructed, before SetUp puts the painted board into
    // gWorld, so it holds the world to go back to.
    GWorldPtr savedWorld = gWorld;
    hooks::Hooks<TeachHooks>::Scoped savedTeach;
    // Puts the dispatch port back afterwards; the function SetUp installs there captures this
    // fixture and must not outlive it.
    hooks::Hooks<boardview::EditorDispatchPort>::Scoped savedEditors;
    ScopedValue<SInt32> areaLimits{myConfig[kConfigObjAreaLimits], 0};
};

// With the pack box on, two stamps are expected, one in the folder and one under the bare part
// name. Only the folder's name is taken in the second case, so only that one gets the plus.
TEST_F(SelectionTest, AnNCPartIsNamedInItsPackFolderWithPlusWhenTakenAndWithoutFolderWhenThePackBoxIsOff) {
    struct Case {
        const char* what;
        long answer;
        const char* taken; // a stamp that exists before, or null
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"pack folder and part", kCandidacyMakeStamp, nullptr, {"_Body:R12", "R12"}},
        {"name taken", kCandidacyMakeStamp, "_Body:R12", {"_Body:R12", "_Body:R12+", "R12"}},
        {"pack box off", kCandidacyMakeStamp + kCandidacyWithoutPack, nullptr, {"R12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset, the stamps of one case would count as taken names in the next.
        model::resetProgramState();
        setFolderNameOfStampInPack("_Body");
        if (c.taken) {
            // Makes newObj add to the stamp side, and ends with this block so that the selection
            // below runs on the board side again.
            SideScope side(kSideStamp);
            OBJ** s = newObj();
            (**s).stampNo = 1;
            // One byte more than the text for its terminator: "_Body:R12" is 9 characters, so the
            // handle has 10 bytes.
            Handle h = NewHandleClear(long(std::strlen(c.taken)) + 1);
            std::memcpy(*h, c.taken, std::strlen(c.taken) + 1);
            (**s).dataHandle = HandleToId(h);
        }
        answer = c.answer;
        // The selection takes its rectangle by non-const reference, so each call gets its own copy
        // of the constant.
        Rect r = kPart;
        const long result = CandidancySelectionSub(r, 1, "R12", kNoZData, 0);
        EXPECT_EQ(result, kCandidacyMakeStamp) << "the code without the pack box's 100";
        EXPECT_EQ(stampNames(), c.expected);
        EXPECT_EQ(objects(), 0) << "in NC teaching the part is placed by the NC code";
    }
}

// For quarter turns the picture is taken with the object at 0 and the stamp is turned afterwards,
// leaving the cursor at (360 - angle) / 90: 3 for 90, 2 for 180, 1 for 270. At 45 the object
// itself is rotated for the capture, and neither the frame nor the cursor turns.
TEST_F(SelectionTest, APartTaughtAtAnAngleTurnsItsStampAndTheStampCursor) {
    struct Case {
        int angle;
        bool swapped;     // the 100 x 50 stamp stands 50 x 100 afterwards
        short cursor;     // the stamp cursor's code afterwards (0: as the new stamp left it)
        SInt16 captureAt; // the object's rotation while its picture is taken
    };
    const Case cases[] = {{90, true, 3, 0}, {270, true, 1, 0}, {180, false, 2, 0}, {45, false, 0, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        model::resetProgramState();
        // The size check below expects exactly one opening per case.
        opened.clear();
        answer = kCandidacyMakeStamp + kCandidacyWithoutPack;
        Rect r = kPart;
        ASSERT_EQ(CandidancySelectionSub(r, 1, "C7", kNoZData, c.angle), kCandidacyMakeStamp);
        OBJ** stamp = findStampName("C7");
        ASSERT_NE(stamp, nullptr);
        const Rect s = (**stamp).rect;
        EXPECT_EQ(s.right - s.left, c.swapped ? 50 : 100);
        EXPECT_EQ(s.bottom - s.top, c.swapped ? 100 : 50);
        EXPECT_EQ(stampAngle, c.cursor);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].rollAngle, c.captureAt);
    }
    // The turn is the negated angle brought into -90 to 180: -270 becomes 270 and then -90, while
    // -180 gives 180. An angle that is no quarter turn, such as 45, gives 0.
    EXPECT_EQ(candidacyStampTurn(90), -90);
    EXPECT_EQ(candidacyStampTurn(-90), 90);
    EXPECT_EQ(candidacyStampTurn(-180), 180);
    EXPECT_EQ(candidacyStampTurn(-270), -90);
    EXPECT_EQ(candidacyStampTurn(45), 0);
}

TEST_F(SelectionTest, ACancelledWindowDeletesTheNewObjectAndARefusedFrameMakesNone) {
    answer = kCandidacyNothing;
    Rect r = kPart;
    EXPECT_EQ(CandidancySelection(r), kCandidacyNothing);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].name, "");
    EXPECT_EQ(opened[0].zData, kNoZData);
    EXPECT_EQ(opened[0].nc, 0);
    EXPECT_EQ(objects(), 0);
    EXPECT_EQ(full_block_timer_idle, 0) << "the idle step runs again";
    EXPECT_EQ(stampNames(), std::vector<std::string>{});

    // The top and left edges lie at -20, off the picture. The count of openings stays at the 1
    // left by the first call.
    Rect outside{-20, -20, 30, 30};
    EXPECT_EQ(CandidancySelectionSub(outside, 0, nullptr, kNoZData, 0), kCandidacyNothing);
    EXPECT_EQ(opened.size(), 1u) << "no window for a frame the size check refuses";
}

TEST_F(SelectionTest, ADoneWindowKeepsTheObjectAndTheStampNumberGoesToObjectAndStamp) {
    answer = kCandidacyDone;
    Rect r = kPart;
    EXPECT_EQ(CandidancySelectionSub(r, 0, nullptr, kNoZData, 0), kCandidacyDone);
    EXPECT_EQ(objects(), 1);
    EXPECT_EQ(getLastSelectionRect(), (Rect{})) << "only a stamp made here sets the selection";

    // Clears the object kept by the first half, so that the count of 1 below belongs to the second
    // selection alone.
    model::resetProgramState();
    answer = kCandidacyMakeStamp + kCandidacyWithoutPack;
    Rect again = kPart;
    // The zData argument, 9 here, becomes the stamp number of both the stamp and the board object,
    // which ties the two together.
    ASSERT_EQ(CandidancySelectionSub(again, 0, "U3", 9, 0), kCandidacyMakeStamp);
    OBJ** stamp = findStampName("U3");
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ((**stamp).stampNo, 9);
    ASSERT_EQ(objects(), 1) << "outside NC teaching the object stays";
    EXPECT_EQ((**getHeadObj()).stampNo, 9);
    const Rect last = getLastSelectionRect();
    EXPECT_EQ(last.right - last.left, 100);
    EXPECT_EQ(getLastSelectionRect(), (Rect{})) << "read once";
}

TEST_F(SelectionTest, ThePackFolderNameIsAUserDefault) {
    char buffer[kFolderNameBufferSize];
    EXPECT_STREQ(getFolderNameOfStampInPack(buffer), "");
    setFolderNameOfStampInPack("\xE9\x83\xA8\xE5\x93\x81"); // Japanese round-trips as UTF-8
    EXPECT_STREQ(getFolderNameOfStampInPack(buffer), "\xE9\x83\xA8\xE5\x93\x81");
    // 126 bytes plus a three-byte character make 129. The read drops that character whole instead
    // of returning part of its UTF-8 sequence.
    std::string longName(126, 'x');
    longName += "\xE9\x83\xA8"; // a character across the buffer's end
    setFolderNameOfStampInPack(longName.c_str());
    EXPECT_EQ(std::string(getFolderNameOfStampInPack(buffer)), std::string(126, 'x'));
    // A null name clears the preference, and it then reads as empty.
    setFolderNameOfStampInPack(nullptr);
    EXPECT_STREQ(getFolderNameOfStampInPack(buffer), "");
}

TEST_F(SelectionTest, TheBoardViewAsksTheTeachingCodeOnceRegistered) {
    // Restores the board view's bag at the end, so the entries registerTeach puts there don't
    // reach later tests.
    hooks::Hooks<boardview::BoardViewHooks>::Scoped saved;
    Rect r = kPart;
    // Must come before registerTeach: it shows that the unfilled slot answers 0 and opens no
    // window.
    EXPECT_EQ(boardview::viewHooks().CandidancySelection(r), 0);
    EXPECT_TRUE(opened.empty()) << "without the teaching code nothing is made";
    registerTeach();
    answer = kCandidacyNothing;
    EXPECT_EQ(boardview::viewHooks().CandidancySelectionSub(r, 1, "Q1", 5, 0), kCandidacyNothing);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].name, "Q1");
    EXPECT_EQ(opened[0].nc, 1);
}

} // namespace
} // namespace q7n::test
