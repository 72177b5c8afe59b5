// Placing the chosen stamp candidate for the object being decided: pasted at the object's place and
// turned, or, in NC teaching, made the current stamp with the stamp tool chosen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/live_hooks.h"
#include "editor/boardview/nc_placement.h"
#include "editor/boardview/stamp_paste.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "inspection/board_view_port.h"
#include "inspection/tests/scoped_live_view.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/toolbox/sound.h"
#include "teach/candidacy_search.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

// Runs replaceObj_formStamp on a visible object of side A and a stamp kept on the stamp side, then
// reads the outcome from the object list, the flags and the shared globals. SetUp first puts the
// side, the locks, the preview switch and the cursor angle in a known state and registers the
// paste code, since the call depends on globals rather than on arguments alone. Pasting shows up
// as a new visible object on side A. NC teaching shows up as gNowStampObj and an entry in tools,
// with side A left empty. The scoped members keep the hooks and the zoom per test.
class ReplaceFromStampTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        prefs::write<SInt32>(kPrefSeparatorChar, SInt32('/'));
        gSide = kSideA;
        gStampLock = 0;
        gNoCheckArea = 0;
        gPutNewScreen = 0;
        gShowStampPastePreview = 1;
        stampAngle = 0;
        keptZoom.set(tv);
        keptZoom.setZoom(0);
        boardview::registerStampPaste();
        // Records the tool number and reports success. The lambda writes into this fixture, so the
        // hook must not be called once the fixture is gone.
        boardview::ncModeHooks().changeToTool = [this](short tool) {
            tools.push_back(tool);
            return true;
        };
    }
    void TearDown() override {
        stampAngle = 0;
        gShowStampPastePreview = 1;
        // The NC case leaves this pointing at its own stamp, which must not carry over into the
        // next case.
        gNowStampObj = nullptr;
        findStampName_clearTable();
        BoardViewTest::TearDown();
    }

    // A stamp with a 40 x 20 frame, and the new object on side A that is being decided.
    OBJ** makeStamp(short number) {
        // The stamp side is current only inside this function, so the stamp never appears in the
        // side A list that shownOnA walks.
        SideScope side(kSideStamp);
        OBJ** s = newObj();
        (**s).stampNo = number;
        (**s).rect = Rect{0, 0, 20, 40};
        const std::string name = "LIB/S" + std::to_string(number);
        // One byte more than the name, for the terminating zero: "LIB/S5" has 6 characters and
        // takes 7 bytes.
        Handle h = NewHandleClear(long(name.size()) + 1);
        std::memcpy(*h, name.c_str(), name.size() + 1);
        (**s).dataHandle = HandleToId(h);
        return s;
    }
    static OBJ** deciding() {
        SideScope side(kSideA);
        OBJ** o = newObj();
        (**o).rect = Rect{200, 300, 240, 380};
        (**o).viewRect = Rect{200, 300, 241, 381};
        return o;
    }
    static std::vector<OBJ**> shownOnA() {
        std::vector<OBJ**> out;
        // A replaced object stays in the list with its hidden flag set, so the flag has to be
        // tested; counting the list alone would find it too.
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o))
            if (!((**o).flags & kObjFlagHidden)) out.push_back(o);
        return out;
    }

    std::vector<short> tools;
    RecordingPresenter alerts;
    hooks::Hooks<SoundHooks>::Scoped keptSound;
    q7n::test::ScopedLiveView keptZoom;
    hooks::Hooks<inspection::BoardViewPort>::Scoped keptPort;
    hooks::Hooks<model::StampCursorHooks>::Scoped keptCursor;
    hooks::Hooks<model::ObjectEditHooks>::Scoped keptEdit;
    hooks::Hooks<camera::LiveOverlayHooks>::Scoped keptOverlays;
    hooks::Hooks<boardview::NCModeHooks>::Scoped keptTeach;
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
