// New objects and copies at a drawn frame, the size checks of a drawn frame, the edit menu's cut,
// copy and paste of the selection, and the clearing of sides and results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "checks/measure/length_links.h"
#include "checks/measure/length_measure.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "files/model_variation.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/sound.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;
using q7n::obj::get;
using q7n::obj::set;

// The first four texts are looked for as part of a shown message, so wording around them may vary.
// The delete question and the bad mark text are compared whole, so any change in them breaks the
// tests that name them.
constexpr const char* kTextOutside = "The frame must lie inside the picture.";
constexpr const char* kTextEmpty = "The frame is empty.";
constexpr const char* kTextTooLarge = "The frame is larger than the largest object area allowed.";
constexpr const char* kTextTooSmall = "The frame is smaller than the smallest object area allowed.";
constexpr const char* kTextAskDelete = "Are you sure to delete?";
constexpr const char* kTextBadMark = "Because zBlock has already existed, Bad Mark Stamp can't be put.";

// Adds to the board view fixture a count of alert sounds, undo switched on and the area limits
// switched off, so each test starts from the same settings and turns on only what it needs.
class ObjectClipboardTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        // The hook captures this fixture, so it must not stay installed once the test object is
        // gone; savedSound is there for that.
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
        undoswitch = 1;
    }
    void TearDown() override {
        // Undo and the clipboard hold objects outside the test body, so both are emptied before
        // the base fixture is torn down.
        clearUndo(nullptr);
        clearPasteObj();
        BoardViewTest::TearDown();
    }

    // An object of the current side at a frame, as the board view lists it.
    static OBJ** placed(Rect frame, SInt16 kind = kKindRECT, UInt32 flags = 0) {
        // The object joins whichever side is current, so tests for other sides wrap the call in a
        // SideScope. The fields are written directly, past the size check and the undo step that
        // the editor's own functions are tested for.
        OBJ** o = newObj();
        (**o).rect = frame;
        (**o).kind = kind;
        (**o).flags = flags;
        return o;
    }
    static bool isHidden(OBJ** o) { return ((**o).flags & kObjFlagHidden) != 0; }
    // Hidden objects are counted too: the blanking test expects 4 on side A although one of them
    // is hidden.
    static int count(long side) { return countObj(short(side)); }
    // Walks the current side in list order, hidden objects included. Tests rely on new objects
    // standing at the end: with two originals, the first pasted copy is at index 2.
    static std::vector<OBJ**> sideObjects() {
        std::vector<OBJ**> v;
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) v.push_back(o);
        return v;
    }
    // Replaces the whole preference word, not one bit of it, so any other option kept in that word
    // is off during the test.
    static void askBeforeDeleting(bool on) { prefs::write<SInt32>(kPrefRunOptions2062, on ? 1 : 0); }
    // The object stores an id for the polygon rather than the handle, which is why reads go
    // through q7n::obj::poly.
    void addPolygon(OBJ** o, Rect r) { (**o).poly = q7n::obj::toId(rectanglePolygon(r)); }

    int beeps = 0;
    hooks::Hooks<SoundHooks>::Scoped savedSound;
    ScopedValue<SInt32> areaLimits{myConfig[kConfigObjAreaLimits], 0};
    ScopedValue<UInt8> undoOn{undoswitch, 1};
};

// Answer 2 accepts the frame and 1 refuses it. A side under 3 pixels only beeps, while the other
// refusals show a message and make no sound. Rect lists top, left, bottom, right, so {100, 100,
// 110, 102} is 10 high and 2 wide. The accepted frame {3, 3, 477, 637} and the refused right edge
// at 638 fix the margin at 3 pixels.
TEST_F(ObjectClipboardTest, ADrawnFrameBecomesAnObjectOnlyInsideThePictureAndWithinTheAreaLimits) {
    struct Case {
        const char* what;
        Rect frame;
        bool limits;
        short answer;
        const char* error; // null: no error shown
        int beeps;
    } cases[] = {
        {"3 x 3 inside, limits off", {100, 100, 103, 103}, false, 2, nullptr, 0},
        {"2 wide", {100, 100, 110, 102}, false, 1, nullptr, 1},
        {"2 high", {100, 100, 102, 110}, false, 1, nullptr, 1},
        {"top edge 2 pixels inside", {2, 100, 50, 200}, false, 1, kTextOutside, 0},
        {"right edge 2 pixels inside", {100, 100, 150, 638}, false, 1, kTextOutside, 0},
        {"every edge exactly 3 inside", {3, 3, 477, 637}, false, 2, nullptr, 0},
        {"corners out of order", {150, 200, 100, 100}, false, 1, kTextEmpty, 0},
        {"above the largest area", {100, 100, 130, 130}, true, 1, kTextTooLarge, 0},
        {"below the smallest area", {100, 100, 105, 105}, true, 1, kTextTooSmall, 0},
        {"within the limits", {100, 100, 120, 120}, true, 2, nullptr, 0},
    };
    // The limits stay set for all cases, and only the config switch decides whether they count.
    // The 3 x 3 frame has area 9 and passes with the switch off. With it on, 30 x 30 = 900 is
    // above 500, 5 x 5 = 25 is below 100 and 20 x 20 = 400 passes.
    prefs::write<SInt32>(kPrefMinObjectArea, 100);
    prefs::write<SInt32>(kPrefMaxObjectArea, 500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages and beeps add up over calls, so both start afresh for each case.
        presenter.messages.clear();
        beeps = 0;
        myConfig[kConfigObjAreaLimits] = c.limits ? 1 : 0;
        Rect frame = c.frame;
        EXPECT_EQ(checkObjSize(&frame), c.answer);
        // An assertion rather than an expectation, because the next step reads messages[0].
        ASSERT_EQ(presenter.messages.size(), c.error ? 1u : 0u);
        if (c.error) {
            EXPECT_NE(presenter.messages[0].find(c.error), std::string::npos) << presenter.messages[0];
        }
        EXPECT_EQ(beeps, c.beeps);
    }
}

TEST_F(ObjectClipboardTest, AFrameDraggedBackwardsIsCheckedAsTheSameFrameOrdered) {
    // The same corners that the table above expects to be refused as empty. checkObjSize does not
    // order them itself, so a caller with a dragged frame has to run fitRectCorner first, which
    // sorts in place and returns the pointer it was given.
    Rect backwards{150, 200, 100, 100};
    EXPECT_EQ(fitRectCorner(&backwards), &backwards);
    EXPECT_EQ(backwards, (Rect{100, 100, 150, 200}));
    EXPECT_EQ(checkObjSize(&backwards), 2);
    EXPECT_TRUE(presenter.messages.empty());
}

TEST_F(ObjectClipboardTest, CutHidesTheSelectionForUndoAndTheNextCutDisposesItForGood) {
    askBeforeDeleting(false);
    OBJ** a = placed({100, 100, 120, 120}, kKindRECT, kObjFlagSelected);
    OBJ** b = placed({200, 200, 220, 220}, kKindRECT, kObjFlagSelected);
    OBJ** c = placed({300, 300, 320, 320});

    // The cut takes the whole selection, not just the object passed in: b goes along with a, while
    // c stays because it is not selected.
    doCut(a);
    EXPECT_TRUE(presenter.messages.empty()) << "no question with the switch off";
    EXPECT_TRUE(isHidden(a) && isHidden(b));
    EXPECT_FALSE(isHidden(c));
    EXPECT_EQ(count(kSidePaste), 2) << "the cut objects are on the clipboard";
    EXPECT_EQ(undoJob, kUndoHideShow);

    doUnDo();
    EXPECT_FALSE(isHidden(a) || isHidden(b)) << "undo shows the cut objects again";
    // A second undo acts as redo and hides the objects again, which leaves the state the next cut
    // has to start from.
    doUnDo();
    ASSERT_TRUE(isHidden(a) && isHidden(b));

    (**c).flags |= kObjFlagSelected;
    doCut(c);
    // The handles a and b must not be used from here on. c is still listed because its own cut has
    // only hidden it, so that it can be undone.
    EXPECT_EQ(sideObjects(), std::vector<OBJ**>{c}) << "the first cut's objects are gone for good";
    EXPECT_TRUE(isHidden(c));
    // The clipboard is replaced rather than extended: one object now, not three.
    EXPECT_EQ(count(kSidePaste), 1);
}

TEST_F(ObjectClipboardTest, ACutWhoseClipboardCopyFailsDeletesTheSelectionAtOnceWithoutUndo) {
    askBeforeDeleting(false);
    OBJ** a = placed({100, 100, 120, 120}, kKindRECT, kObjFlagSelected);
    OBJ** b = placed({200, 200, 220, 220});
    setFreeMemory(0); // no room for the clipboard's copy
    doCut(a);
    // Memory is given back (2 to the power of 40 bytes) before the checks, so that neither they
    // nor the teardown run short.
    setFreeMemory(std::int64_t(1) << 40);
    // Here a leaves the list itself instead of being hidden. With no undo job to bring it back,
    // keeping it hidden would serve nothing.
    EXPECT_EQ(sideObjects(), std::vector<OBJ**>{b});
    EXPECT_EQ(count(kSidePaste), 0);
    EXPECT_EQ(undoJob, kUndoNone);
}

TEST_F(ObjectClipboardTest, CutAsksFirstWhenTheSwitchIsOnAndCancelKeepsEverything) {
    askBeforeDeleting(true);
    OBJ** a = placed({100, 100, 120, 120}, kKindRECT, kObjFlagSelected);
    // The presenter returns this value for every question until it is changed.
    presenter.answer = 0; // the second button: Cancel
    doCut(a);
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_EQ(presenter.messages[0], kTextAskDelete);
    EXPECT_FALSE(isHidden(a));
    // The question comes before the copy, so a cancelled cut leaves the clipboard as it was.
    EXPECT_EQ(count(kSidePaste), 0);

    presenter.answer = 1;
    doCut(a);
    EXPECT_TRUE(isHidden(a));
}

// A cut object's partners stop naming it at once; pasted copies of linked objects name no object
// outside the paste (the originals keep their own links).
TEST_F(ObjectClipboardTest, CutUnlinksThePartnersAndPastedCopiesNameNothingOutsideThePaste) {
    hooks::Hooks<model::DupHooks>::Scoped keepDup;
    // The duplicate hooks are set to the real link functions, so the paste runs the same link
    // handling that is under test; keepDup holds the previous hooks.
    model::dupHooks().appendDuplicateLM = [](OBJ** from, OBJ** copy, long cell) {
        appendDuplicateLMObject(from, copy, cell);
    };
    model::dupHooks().renumberDuplicateLM = [] { renumberingDuplicateLMObject(); };
    askBeforeDeleting(false);
    // Links both ways: f gets a setting entry naming t, and t a result entry naming f. The ids
    // must exist before the entries are built from them. f passes through here twice, so t1's
    // entry stays valid only if the second addObjectId leaves f's id alone.
    auto link = [](OBJ** f, OBJ** t) {
        files::addObjectId(f);
        files::addObjectId(t);
        addParamToObj(f, *measure::makeSettingEntry(measure::objIdOf(t), {}).dict());
        addParamToObj(t, *measure::makeResultEntry(measure::objIdOf(f)).dict());
    };
    OBJ** f = placed({100, 100, 120, 120}, kKindRECT, kObjFlagSelected);
    // t1 is selected and t2 is not, so the copy holds one link with both ends inside the selection
    // and one that leads out of it.
    OBJ** t1 = placed({200, 200, 220, 220}, kKindRECT, kObjFlagSelected);
    OBJ** t2 = placed({300, 300, 320, 320});
    link(f, t1);
    link(f, t2);

    ASSERT_TRUE(doCopy());
    doPaste();
    for (OBJ** o : sideObjects()) {
        // Only the copies are checked. None may hold any length data, which covers the pair copied
        // together as well as the link to t2.
        if (o == f || o == t1 || o == t2) continue;
        EXPECT_FALSE(hasLengthMeasureData(o)) << "a pasted copy keeps no link to an original";
    }
    EXPECT_EQ(arrayFromObj(f).size(), 2u);
    EXPECT_EQ(arrayFromObj(t1).size(), 1u);

    // The paste leaves its copies selected. Without this reset the cut would take them along with
    // f.
    resetSelObj();
    (**f).flags |= kObjFlagSelected;
    doCut(f);
    EXPECT_TRUE(isHidden(f));
    EXPECT_FALSE(hasLengthMeasureData(f));
    EXPECT_FALSE(hasLengthMeasureData(t1)) << "the targets' result entries naming it went";
    EXPECT_FALSE(hasLengthMeasureData(t2));
}

TEST_F(ObjectClipboardTest, PasteCentredOnTheTvCentreKeepsTheFramesAndGivesEachCopyAFreshId) {
    // The union {200, 280, 280, 360} is centred on the TV centre (240, 320).
    OBJ** a = placed({200, 280, 220, 300}, kKindRECT, kObjFlagSelected);
    OBJ** b = placed({260, 340, 280, 360}, kKindRECT, kObjFlagSelected);
    // The current object is set to b so that the end of the test can show it moving on to b's
    // copy.
    gSelObj = b;
    // The sources have ids before the copy, so an id carried over by the paste would show up as a
    // duplicate below.
    files::addObjectId(a);
    files::addObjectId(b);
    ASSERT_TRUE(doCopy());

    doPaste();
    const auto all = sideObjects();
    ASSERT_EQ(all.size(), 4u);
    OBJ** pa = all[2];
    OBJ** pb = all[3];
    EXPECT_EQ((**pa).rect, (**a).rect);
    EXPECT_EQ((**pb).rect, (**b).rect);
    std::vector<files::ObjectId> ids;
    for (OBJ** o : all) ids.push_back(files::objectIdOf(o));
    // Compares each pair once, 6 pairs for 4 objects, so copies are checked against each other as
    // well as against their sources.
    for (std::size_t i = 0; i < ids.size(); ++i)
        for (std::size_t j = i + 1; j < ids.size(); ++j) EXPECT_NE(ids[i], ids[j]) << i << " and " << j;
    for (OBJ** o : {pa, pb}) {
        EXPECT_TRUE((**o).flags & kObjFlagSelected);
        EXPECT_EQ((**o).undoMark, kUndoMarkAdded);
    }
    EXPECT_FALSE((**a).flags & kObjFlagSelected) << "the originals are deselected";
    EXPECT_EQ(gSelObj, pb);

    doUnDo();
    EXPECT_TRUE(isHidden(pa) && isHidden(pb)) << "undo takes the pasted objects away";
    EXPECT_FALSE(isHidden(a) || isHidden(b));
}

TEST_F(ObjectClipboardTest, PasteMovesTheClipboardRectangleToTheTvCentreAndMapsThePolygon) {
    OBJ** a = placed({10, 10, 30, 50}, kKindRECT, kObjFlagSelected);
    addPolygon(a, (**a).rect);
    ASSERT_TRUE(doCopy());
    doPaste();
    OBJ** copy = sideObjects().back();
    // The source's centre is (20, 30), and moving it to (240, 320) adds 220 down and 290 across:
    // top 10 becomes 230, left 10 becomes 300, bottom 30 becomes 250 and right 50 becomes 340.
    const Rect expected{230, 300, 250, 340};
    EXPECT_EQ((**copy).rect, expected);
    EXPECT_EQ((**q7n::obj::poly(copy)).polyBBox, expected);
    EXPECT_EQ((**q7n::obj::poly(a)).polyBBox, (Rect{10, 10, 30, 50})) << "the original keeps its polygon";
}

TEST_F(ObjectClipboardTest, AMemberStandingForItsGroupPastesUngrouped) {
    OBJ** member = placed({200, 280, 220, 300}, kKindRECT, kObjFlagSelected);
    (**member).groupNo = 5;
    (**member).groupSubNo = 2;
    (**member).groupFlags = kObjGroupFlagStandIn;
    OBJ** grouped = placed({230, 300, 250, 340}, kKindRECT, kObjFlagSelected);
    (**grouped).groupNo = 6;
    ASSERT_TRUE(doCopy());
    doPaste();
    const auto all = sideObjects();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ((**all[2]).groupNo, 0);
    EXPECT_EQ((**all[2]).groupFlags, 0);
    EXPECT_EQ((**all[2]).groupSubNo, 0);
    EXPECT_EQ((**all[3]).groupNo, 6) << "a member without the bit stays in its group";
}

TEST_F(ObjectClipboardTest, APasteRefusedMidwayKeepsTheCopiesMadeSoFarSelectedAndUndoable) {
    OBJ** first = placed({200, 280, 220, 300}, kKindRECT, kObjFlagSelected);
    // The refused object stands second of three, so the test shows both that the first copy
    // survives and that the third is never made.
    placed({220, 300, 240, 320}, kKindBADM, kObjFlagSelected);
    placed({260, 340, 280, 360}, kKindRECT, kObjFlagSelected);
    // Left unselected so that it is not copied itself; its presence on the side is what makes the
    // paste refuse the bad mark.
    OBJ** zBlock = placed({10, 10, 20, 20});
    (**zBlock).blockFlags = kObjBlockSpecial;
    ASSERT_TRUE(doCopy());

    doPaste();
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_EQ(presenter.messages[0], kTextBadMark);
    const auto all = sideObjects();
    // Four objects were there before, and one copy was added. The clipboard's union is centred on
    // the TV centre already, so that copy has the same frame as its source.
    ASSERT_EQ(all.size(), 5u) << "only the copy before the bad mark";
    OBJ** pasted = all.back();
    EXPECT_EQ((**pasted).rect, (**first).rect);
    EXPECT_TRUE((**pasted).flags & kObjFlagSelected);
    EXPECT_EQ(undoJob, kUndoAdded);
    doUnDo();
    EXPECT_TRUE(isHidden(pasted));
}

TEST_F(ObjectClipboardTest, ASettingsCopyKeepsTheFlagsOfItsKindAndStartsWithoutResultsOrHandles) {
    // All flag bits are set in the source, so any bit missing from the copy was cleared by the
    // copying.
    OBJ** source = placed({10, 10, 30, 50}, kKindICGAP, 0xFFFFFFFF);
    (**source).ngCode = 7;
    (**source).inspected = 1;
    (**source).undoMark = kUndoMarkClone;
    (**source).blockNo = 3;
    (**source).blockFlags = kObjBlockSpecial;
    (**source).zMovePoint = 1234;
    (**source).stampNo = 9;
    (**source).filterParam72 = 55;
    // The values are nonzero and mostly different, so a zero in the copy can only come from
    // clearing.
    set<UInt8>(source, kObjGapCountLearned, 12);
    set<UInt8>(source, kObjGapCountFound, 11);
    set<SInt16>(source, kObjBaseLineFoundH, 1);
    set<SInt16>(source, kObjBaseLineFoundV, 2);
    set<SInt16>(source, kObjChipFoundOffset, 3);
    set<UInt8>(source, kObjBlockColour, 4);
    set<SInt32>(source, kObjMoveCorrectionX, 5);
    set<SInt32>(source, kObjRealCentreX, 6);
    set<SInt32>(source, kObjRunWord264, 8);
    set<UInt32>(source, kObjSavedErrPic, 0);
    ASSERT_TRUE(addPic(source, makePic()));
    files::addObjectId(source);

    Rect frame{100, 100, 140, 160};
    OBJ** copy = dupNewObj(&frame, source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(sideObjects().back(), copy);
    EXPECT_EQ((**copy).rect, frame);
    // For this kind bits 7, 9 to 18, 20, 24, 26, 30 and 31 are set in the copy, and the rest are
    // cleared. A change to the flags kept for the kind has to be matched here.
    EXPECT_EQ(UInt32((**copy).flags), 0xC517FE80u);
    EXPECT_EQ((**copy).stampNo, 9) << "settings are copied";
    EXPECT_EQ((**copy).filterParam72, 55);
    EXPECT_EQ((**copy).kind, kKindICGAP);
    EXPECT_EQ((**copy).ngCode, 0);
    EXPECT_EQ((**copy).inspected, 0);
    EXPECT_EQ((**copy).picNum, 0);
    // A copied handle would leave two objects naming one picture, and disposing of either would
    // break the other.
    EXPECT_EQ(UInt32((**copy).pic[0]), 0u);
    EXPECT_EQ((**copy).blockNo, 0);
    EXPECT_EQ((**copy).blockFlags, 0);
    EXPECT_EQ((**copy).zMovePoint, 0);
    EXPECT_EQ(get<UInt8>(copy, kObjGapCountLearned), 0);
    EXPECT_EQ(get<UInt8>(copy, kObjGapCountFound), 0);
    EXPECT_EQ(get<SInt16>(copy, kObjBaseLineFoundH), 0);
    EXPECT_EQ(get<SInt16>(copy, kObjBaseLineFoundV), 0);
    EXPECT_EQ(get<SInt16>(copy, kObjChipFoundOffset), 0);
    EXPECT_EQ(get<UInt8>(copy, kObjBlockColour), 0);
    EXPECT_EQ(get<SInt32>(copy, kObjMoveCorrectionX), 0);
    EXPECT_EQ(get<SInt32>(copy, kObjRealCentreX), 0);
    EXPECT_EQ(get<SInt32>(copy, kObjRunWord264), 0);
    // The id names the source, so the copy must not take it over; links by id could not tell the
    // two apart.
    EXPECT_FALSE(files::hasObjectId(copy));
    EXPECT_EQ((**copy).undoMark, kUndoMarkAdded);
    EXPECT_EQ(undoJob, kUndoAdded);
    EXPECT_EQ((**source).picNum, 1) << "the source keeps its picture";
}

TEST_F(ObjectClipboardTest, CopiesOfAPolygonObjectTakeTheirOwnPolygonMappedToTheNewFrame) {
    OBJ** source = placed({10, 10, 30, 50}, kKindPOLY);
    addPolygon(source, (**source).rect);
    struct Case {
        const char* what;
        // Both functions take the new frame first and the source second, so one loop can run the
        // same checks on each.
        OBJ** (*dup)(Rect*, OBJ**);
    } cases[] = {{"stamp copy", dupStampObj}, {"settings copy", dupNewObj}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Twice the source's size, 40 x 80 against 20 x 40, so the polygon has to be scaled and
        // not just moved.
        Rect frame{100, 100, 140, 180};
        OBJ** copy = c.dup(&frame, source);
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(q7n::obj::poly(copy), nullptr);
        // Each object needs a polygon of its own, or mapping the copy's would change the source's
        // too.
        EXPECT_NE(q7n::obj::poly(copy), q7n::obj::poly(source));
        EXPECT_EQ((**q7n::obj::poly(copy)).polyBBox, frame);
        EXPECT_EQ((**q7n::obj::poly(source)).polyBBox, (Rect{10, 10, 30, 50}));
        EXPECT_EQ((**copy).undoMark, kUndoMarkAdded);
    }
}

TEST_F(ObjectClipboardTest, ANewObjectIsAddedWithUndoAtItsFrame) {
    Rect frame{100, 100, 140, 160};
    OBJ** o = addNewObj(&frame);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ((**o).rect, frame);
    // Unlike a pasted copy, a new object does not start out selected.
    EXPECT_EQ(UInt32((**o).flags), 0u);
    EXPECT_EQ(undoJob, kUndoAdded);
    // Undoing an addition hides the object and keeps it in the list, so the handle can still be
    // read here and a redo could show it again.
    doUnDo();
    EXPECT_TRUE(isHidden(o));
}

TEST_F(ObjectClipboardTest, ClearingAllObjectsEmptiesBothSidesTheStampsTheScratchAndTheClipboard) {
    for (long side : {long(kSideA), long(kSideB), long(kSideStamp), long(kSideScratch)}) {
        SideScope scope(side);
        placed({10, 10, 20, 20}, kKindRECT, kObjFlagSelected);
    }
    // Fills the clipboard from the current side, so that its count of 0 below means it was
    // emptied.
    ASSERT_TRUE(doCopy());
    // Clearing has to work through several sides, so a different side is made current to show that
    // it is put back afterwards.
    gSide = kSideB;
    clearAllObj();
    for (long side : {long(kSideA), long(kSideB), long(kSideStamp), long(kSideScratch), long(kSidePaste)})
        EXPECT_EQ(count(side), 0) << "side " << side;
    EXPECT_EQ(gSide, kSideB) << "the current side is kept";
    // gSide is global, so it is set back for whatever runs next.
    gSide = kSideA;
}

TEST_F(ObjectClipboardTest, ResetBlankingKeepsObjectsAndClearsPicturesAndFlagsButNotOfExcludedKinds) {
    // The table holds the rule: a hidden object is passed over on side A but blanked on side B,
    // and the kinds BADM, ZFocus and KADO keep their results even when visible.
    struct Item {
        long side;
        SInt16 kind;
        bool hidden;
        bool blanked;
    } items[] = {
        {kSideA, kKindRECT, false, true},  {kSideA, kKindRECT, true, false},
        {kSideA, kKindBADM, false, false}, {kSideA, kKindZFocus, false, false},
        {kSideB, kKindRECT, true, true},   {kSideB, kKindKADO, false, false},
    };
    // Hidden for the moment by the run: such objects outlive the clearing of the undo state.
    std::vector<OBJ**> made;
    for (const auto& it : items) {
        SideScope scope(it.side);
        // Each object starts with a failed result, a picture and the zoomed flag, so what is
        // cleared and what stays can both be seen.
        OBJ** o = placed({10, 10, 20, 20}, it.kind,
                         (it.hidden ? UInt32(kObjFlagHidden | kObjFlagHiddenForMoment) : 0u) | kObjFlagNG |
                             kObjFlagZoomed);
        ASSERT_TRUE(addPic(o, makePic()));
        made.push_back(o);
    }
    resetBlance(1);
    for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        OBJ** o = made[i];
        // made and items run in step, so index i gives the object and its expected outcome. An
        // object that is passed over keeps the one picture added above.
        EXPECT_EQ((**o).picNum, items[i].blanked ? 0 : 1);
        EXPECT_EQ(((**o).flags & kObjFlagNG) == 0, items[i].blanked);
        EXPECT_TRUE((**o).flags & kObjFlagZoomed) << "bits beyond the result bits stay";
    }
    // All six objects are still there, hidden ones included: blanking removes results, not
    // objects.
    EXPECT_EQ(count(kSideA), 4);
    EXPECT_EQ(count(kSideB), 2);
}

} // namespace
} // namespace q7n::test
