// Placing the chosen stamp candidate for the object being decided: pasted at the object's place and
// turned, or, in NC teaching, made the current stamp with the stamp tool chosen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/boardview/tests/stamp_paste_fixture.h"
#include "teach/candidacy_search.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

class ReplaceFromStampTest : public StampPasteFixture {
protected:
    void SetUp() override {
        pasteSetUp('/');
        boardview::ncModeHooks().changeToTool = [this](short tool) {
            tools.push_back(tool);
            return true;
        };
    }

    // A stamp with a 40 x 20 frame, and the new object on side A that is being decided.
    static OBJ** makeStamp(short number) { return libraryStamp(number, "LIB/S" + std::to_string(number)); }
    static OBJ** deciding() {
        SideScope side(kSideA);
        OBJ** o = newObj();
        (**o).rect = Rect{200, 300, 240, 380};
        (**o).viewRect = Rect{200, 300, 241, 381};
        return o;
    }

    std::vector<short> tools;
};

TEST_F(ReplaceFromStampTest, TheStampIsPastedTurnedWhereTheObjectWas) {
    makeStamp(5);
    OBJ** o = deciding();
    StampCandidate chosen;
    chosen.z = 5;
    chosen.angle = 90;
    ASSERT_EQ(replaceObj_formStamp(o, &chosen, false), 1);
    EXPECT_TRUE((**o).flags & kObjFlagHidden) << "the object decided gives way";
    const std::vector<OBJ**> shown = shownOnA();
    ASSERT_EQ(shown.size(), 1u);
    OBJ** pasted = shown.front();
    EXPECT_EQ((**pasted).stampNo, 5);
    // Pasted at 270 (the candidate's 90), so standing: 20 wide, 40 high, about the view's centre.
    const Rect r = (**pasted).rect;
    EXPECT_EQ(r.right - r.left, 20);
    EXPECT_EQ(r.bottom - r.top, 40);
    // The view rectangle runs from 300 to 381 and from 200 to 241, so its centre is 340.5, 220.5.
    // The tolerance of 1 takes up the half pixel.
    EXPECT_NEAR((r.left + r.right) / 2.0, 340, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2.0, 220, 1);
    const float centreX = (**pasted).originalCentreX, centreY = (**pasted).originalCentreY; // packed
    EXPECT_EQ(centreX, 0.0f);
    EXPECT_EQ(centreY, 0.0f);
    EXPECT_EQ(stampAngle, 3) << "the cursor keeps the quarter-turn code of the paste angle";
    EXPECT_TRUE(tools.empty());
}

TEST_F(ReplaceFromStampTest, NCTeachingChoosesTheStampAndTheStampTool) {
    OBJ** s = makeStamp(5);
    OBJ** o = deciding();
    StampCandidate chosen;
    chosen.z = 5;
    ASSERT_EQ(replaceObj_formStamp(o, &chosen, true), 1);
    EXPECT_EQ(gNowStampObj, s);
    // The whole list is compared, so a second tool change would fail as well as a wrong one.
    EXPECT_EQ(tools, std::vector<short>{3});
    EXPECT_TRUE((**o).flags & kObjFlagHidden);
    EXPECT_TRUE(shownOnA().empty()) << "nothing pasted";

    // A stamp gone since the search, or nothing chosen: nothing done.
    OBJ** other = deciding();
    // Only stamp 5 exists, so the search for 9 finds nothing.
    chosen.z = 9;
    EXPECT_EQ(replaceObj_formStamp(other, &chosen, false), 0);
    EXPECT_EQ(replaceObj_formStamp(other, nullptr, true), 0);
    EXPECT_FALSE((**other).flags & kObjFlagHidden);
}

} // namespace
} // namespace q7n::test
