// The whole way from a rectangle on the board to a stamp, as the board view asks for it once the
// teaching code and its window are registered: the window opens for the new object, the source the
// focus chose decides, the NC part's stamp is made in its pack folder; a cancelled window leaves
// nothing behind.
#include <gtest/gtest.h>

#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/nc_teach_port.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/tests/pixel_world.h"
#include "editor/boardview/view_hooks.h"
#include "files/stamp_reference_registration.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "teach/candidacy_selection.h"
#include "teach/panels/candidacy_obj.h"
#include "teach/panels/teach_panels_registration.h"
#include "teach/panels/tests/teach_panels_scope.h"
#include "teach/teach_hooks.h"
#include "teach/teach_registration.h"
#include "teach/tests/template_fixture.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

UInt16 boardPixel(int h, int v) {
    return UInt16(0x8000 | ((h / 8) % 32) << 10 | ((v / 8) % 32) << 5 | ((h + v) / 16) % 32);
}

class NewStampFlowTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        ensureApplication();
        board = std::make_unique<PixelWorld>(tv, boardPixel);
        gWorld = board->w;
        gVDWorld = gWorld;
        prefs::write<SInt32>(kPrefSeparatorChar, SInt32(':'));
        gSide = kSideA;
        // A stamp's picture-analysis block goes with the stamp, as in the running program.
        files::registerStampReferencePictures();
        registerTeach();
        registerTeachPanels();
        controller = CandidacyObj::getSharedController();
        ASSERT_NE(controller, nullptr);
    }
    void TearDown() override {
        owner.reset();
        stampAngle = 0;
        clearNowStampObj(); // the cursor's image of the stamp made

        gWorld = savedWorld;
        board.reset();
        BoardViewTest::TearDown();
    }
    // Once the window's modal run goes, presses the button of the tag, with the template list
    // chosen first when asked.
    void pressWhenOpen(int tag, bool fromTemplates = false) {
        owner = std::make_unique<QObject>();
        whenReady(owner.get(), [this, tag, fromTemplates] {
            if (!controller->running()) return false;
            opened = true;
            if (fromTemplates) {
                controller->window()->makeFirstResponder(controller->newTableView());
                controller->newTableView()->selectRow(0);
            }
            qobject_cast<QPushButton*>(controller->control(tag))->click();
            return true;
        });
    }

    CandidacyObj* controller = nullptr;
    bool opened = false;
    std::unique_ptr<QObject> owner;
    std::unique_ptr<PixelWorld> board;
    GWorldPtr savedWorld = gWorld;
    TempRoot root;
    TeachPanelsScope teachPanels;
    hooks::Hooks<model::ObjectStoreHooks>::Scoped savedStore;
    TemplateStoreScope templates;
    ScopedValue<SInt32> areaLimits{myConfig[kConfigObjAreaLimits], 0};
};

TEST_F(NewStampFlowTest, AnNCPartBecomesAStampInItsPackFolderAndACancelledWindowLeavesNothing) {
    setFolderNameOfStampInPack("_Body");
    // An operator's template of the store sets the object up and leaves the stamp to the caller.
    Rect body{300, 300, 350, 400};
    OBJ** source = boardview::addNewObj(&body);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(boardview::doCapture(gMainWin, source));
    addTemplateToStore(source, "chip body");
    disposeObj(source);
    Rect r{200, 270, 250, 370};
    pressWhenOpen(1, true);
    EXPECT_EQ(boardview::viewHooks().CandidancySelectionSub(r, 1, "R12", kNoZData, 90), kCandidacyMakeStamp);
    EXPECT_TRUE(opened);
    OBJ** stamp = findStampName("_Body:R12");
    ASSERT_NE(stamp, nullptr);
    EXPECT_NE(findStampName("R12"), nullptr) << "the pack named after the part";
    EXPECT_EQ(stampAngle, 3);
    EXPECT_EQ(countObj(kSideA), 0) << "the NC code places the part itself";
    EXPECT_FALSE(boardview::viewHooks().getLastSelectionRect() == Rect{});

    opened = false;
    Rect drawn{100, 100, 160, 180};
    pressWhenOpen(2);
    EXPECT_EQ(boardview::viewHooks().CandidancySelection(drawn), kCandidacyNothing);
    EXPECT_TRUE(opened);
    EXPECT_EQ(countObj(kSideA), 0) << "Cancel deletes the new object";
}

TEST_F(NewStampFlowTest, ARectangleDrawnOverALookAlikeOffersItsStampFirstAndOKPlacesThatStamp) {
    // Two stamps taught from the board: one where the board repeats itself 256 pixels further down
    // and right, one over a place that looks different.
    const Rect taught{40, 40, 100, 120};
    const Rect other{40, 300, 100, 380};
    OBJ** look = nullptr;
    for (const auto& [r, name] : {std::pair{taught, "R1"}, std::pair{other, "C7"}}) {
        Rect at = r;
        OBJ** obj = boardview::addNewObj(&at);
        ASSERT_NE(obj, nullptr);
        ASSERT_TRUE(boardview::doCapture(gMainWin, obj));
        OBJ** stamp = newShapeObjWithName(obj, name);
        ASSERT_NE(stamp, nullptr);
        if (std::string(name) == "R1") look = stamp;
    }
    const SInt16 lookNo = (**look).stampNo;

    // The operator draws the same place again where the board repeats; once the ranked list has
    // arrived the first candidate is the look-alike, and OK on the stamp list places it.
    owner = std::make_unique<QObject>();
    std::string first;
    int rounds = 0;
    whenReady(owner.get(), [&] {
        if (controller->running() && ++rounds > 300) {
            qobject_cast<QPushButton*>(controller->control(2))->click();
            ADD_FAILURE() << "no candidates after 3 s; making " << controller->isMakingCandidacy();
            return true;
        }
        if (!controller->running() || controller->candidateCount() == 0) return false;
        opened = true;
        first = controller->stampView()->item(0)->text().toStdString();
        controller->window()->makeFirstResponder(controller->stampView());
        qobject_cast<QPushButton*>(controller->control(1))->click();
        return true;
    });
    Rect drawn{296, 296, 356, 376};
    EXPECT_EQ(boardview::viewHooks().CandidancySelection(drawn), 1);
    ASSERT_TRUE(opened);
    EXPECT_EQ(first, "R1");

    std::vector<OBJ**> ofLook;
    for (OBJ** o = getHeadObjSide(kSideA); o; o = q7n::obj::next(o))
        if ((**o).stampNo == lookNo && !((**o).flags & kObjFlagHidden)) ofLook.push_back(o);
    ASSERT_EQ(ofLook.size(), 2u) << "the taught object and the one placed";
    const Rect& placed = (**ofLook.back()).rect;
    EXPECT_NEAR((placed.left + placed.right) / 2, (drawn.left + drawn.right) / 2, 4);
    EXPECT_NEAR((placed.top + placed.bottom) / 2, (drawn.top + drawn.bottom) / 2, 4);
}

} // namespace
} // namespace q7n::test
