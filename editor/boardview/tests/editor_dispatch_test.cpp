// The editor dispatch by kind, with recording editors in place of the windows above the board
// view: which editor an object's kind opens, what its answers make of the result, and how the
// general filter editor's accepted settings reach the other selected objects.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "checks/chip/lead_gap_hooks.h"
#include "checks/learndiff/ep_check_hooks.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "inspection/shell_port.h"
#include "machine/barcode_reader.h"
#include "machine/camera_kind_flag.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/machine_hooks.h"
#include "model/objects/editor_fields.h"
#include "model/objects/obj_info.h"
#include "model/objects/undo.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/keyboard_mouse.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using boardview::editObjectFilter;
using boardview::EditorDispatchPort;

// Key codes of Shift and Control; filter-state bit 1, settings edited.
constexpr int kDispatchShiftKey = 56, kDispatchControlKey = 59;
constexpr UInt16 kEdited = 0x2;

// Every editor above the board view, recording its name (and the object's kind as it opened) and
// answering what the test set (1 unless told).
class RecordingEditors {
public:
    RecordingEditors() {
        auto& p = boardview::editorDispatchPort();
        p.doSetObjFilter = [this](WindowRef, OBJ** o, short thisOnly) {
            lastThisOnly = thisOnly;
            return short(note("doSetObjFilter", o));
        };
        p.doSameLastFilter = [this](OBJ** o) { filtered.push_back(o); };
        p.getFilterMemObj = [this] { return filterMem; };
        p.EditFilter_Close = [this](int code) { closes.push_back(code); };
        p.isEditFilter_debuggingMode = [this] { return debugging; };
        p.OpenFilletEdit = [this](OBJ** o, long) { return Boolean(note("OpenFilletEdit", o) == 1); };
        p.OpenHistogramWin = [this](OBJ** o) { note("OpenHistogramWin", o); };
        p.Open_CandidacyObj_Win = [this](OBJ** o, const char*, SInt32, long) {
            return note("Open_CandidacyObj_Win", o);
        };
        p.OpenPackJudgeVuzo = [this](OBJ** o) { return short(note("OpenPackJudgeVuzo", o)); };
        window(p.Open_Doughnut_Win, "Open_Doughnut_Win");
        window(p.Open_SlitWidth_Win, "Open_SlitWidth_Win");
        window(p.Open_Scratch_Win, "Open_Scratch_Win");
        window(p.Open_Matrix_Win, "Open_Matrix_Win");
        window(p.Open_C4Bump_Win, "Open_C4Bump_Win");
        window(p.Open_ChipParts_Win, "Open_ChipParts_Win");
        window(p.Open_PickUpLead, "Open_PickUpLead");
        p.openOCRSetting = [this](OBJ** o, int) { return short(note("openOCRSetting", o)); };
        window(p.open3DSettingWindow, "open3DSettingWindow");
        window(p.openColorCodeWindow, "openColorCodeWindow");
        p.openSolderBridgeSetting = [this](OBJ** o, int) { return note("openSolderBridgeSetting", o); };
        p.ThroughHole_OpenEditor = [this](OBJ** o, int) { return note("ThroughHole_OpenEditor", o); };
        window(p.editSloderBallType, "editSloderBallType");
        window(p.Open_FlexiPCB_Win, "Open_FlexiPCB_Win");
        window(p.Open_VuzoHistDe, "Open_VuzoHistDe");
        window(p.Open_zFocusStampSetting_Win, "Open_zFocusStampSetting_Win");
        window(p.Open_zAutoFocusStampSetting_Win, "Open_zAutoFocusStampSetting_Win");
        p.Open_view45Stamp_Win = [this](OBJ** o) { note("Open_view45Stamp_Win", o); };
        p.OpenQRPicEdit = [this](OBJ** o) { note("OpenQRPicEdit", o); };
        p.SetMarkPenLiftUpStroke = [this](OBJ** o) { return note("SetMarkPenLiftUpStroke", o); };
        p.SreteoMatchingCellAid_CheckImageLevel = [this](OBJ** o) {
            note("SreteoMatchingCellAid_CheckImageLevel", o);
        };
        p.InPutNumber = [this](long, Point) { return next(numbers); };
        learndiff::epCheckHooks().InputNum = [this](long, Point, const unsigned char* title) {
            titles.emplace_back(reinterpret_cast<const char*>(title + 1), title[0]);
            return next(numbers);
        };
        p.doPopUpMenu_cocoa = [this](const char* items, SInt32 ticked) {
            menus.push_back(items);
            tickedItems.push_back(ticked);
            return SInt32(answer("doPopUpMenu_cocoa"));
        };
        p.StampTouchEuroStampList = [this](OBJ** stamp) { touchedStamps.push_back(stamp); };
        // The editors of the checks below the board view, at their own boundary.
        chip::leadGapHooks().Open_IC_GAP = [this](OBJ** o) { return Boolean(note("Open_IC_GAP", o) == 1); };
        inspection::shellPort().Open_EditCellAidArea = [this](OBJ** o) {
            return note("Open_EditCellAidArea", o);
        };
        machine::barcodeReaderHooks().Open_InLineBCReaderEdit = [this](OBJ** o) {
            note("Open_InLineBCReaderEdit", o);
        };
    }

    long answer(const std::string& name) const {
        const auto it = answers.find(name);
        return it == answers.end() ? 1 : it->second;
    }
    bool opened(const std::string& name) const {
        for (const auto& c : calls)
            if (c == name) return true;
        return false;
    }

    std::vector<std::string> calls;
    std::vector<SInt16> kindsSeen;
    std::map<std::string, long> answers;
    std::vector<OBJ**> filtered, touchedStamps;
    std::vector<int> closes;
    std::vector<long> numbers;
    std::vector<std::string> titles, menus;
    std::vector<SInt32> tickedItems;
    OBJ** filterMem = nullptr;
    long debugging = 0;
    short lastThisOnly = -1;

private:
    long note(const std::string& name, OBJ** o) {
        calls.push_back(name);
        kindsSeen.push_back(o && *o ? (**o).kind : SInt16(-999));
        return answer(name);
    }
    template <class R> void window(hooks::Slot<R(OBJ**)>& slot, const char* name) {
        slot = [this, name](OBJ** o) { return R(note(name, o)); };
    }
    long next(std::vector<long>& queue) {
        if (queue.empty()) return boardview::kInputNumCancelledValue;
        const long v = queue.front();
        queue.erase(queue.begin());
        return v;
    }

    hooks::Hooks<EditorDispatchPort>::Scoped keptPort_;
    hooks::Hooks<learndiff::EPCheckHooks>::Scoped keptExtraPart_;
    hooks::Hooks<chip::LeadGapHooks>::Scoped keptLeadGap_;
    hooks::Hooks<inspection::ShellPort>::Scoped keptShell_;
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped keptReader_;
};

class EditorDispatchTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        input::inputState().allReleased();
    }
    void TearDown() override {
        input::inputState().allReleased();
        BoardViewTest::TearDown();
    }
    // An object as the board editor teaches it: on side A, framed, with its kind.
    static OBJ** placed(SInt16 kind, UInt32 flags = 0) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = Rect{20, 20, 60, 80};
        (**o).flags = flags;
        return o;
    }
    Boolean edit(OBJ** o, SInt32 options = 0) { return editObjectFilter(o, nullptr, options); }

    RecordingEditors editors;
    RecordingPresenter alerts;
    ScopedValue<SInt32> doal_{gHasDOAL, 0};
    ScopedValue<SInt32> doal2_{gHasDOAL2, 0};
    ScopedValue<SInt32> rgb_{gMMCBIs198_RGB, 0};
    ScopedValue<short> changes_{upeddata, 0};
};

// The table of kinds: the editor each kind opens, with every window accepting.
TEST_F(EditorDispatchTest, EachKindOpensItsOwnEditor) {
    struct Case {
        SInt16 kind;
        const char* editor;
    } const cases[] = {
        {0, "doSetObjFilter"},
        {3, "doSetObjFilter"},
        {7, "doSetObjFilter"},
        {15, "doSetObjFilter"},
        {136, "doSetObjFilter"},
        {kKindICGAP, "Open_IC_GAP"},
        {kKindCELLA, "Open_EditCellAidArea"},
        {kKindHISTs, "Open_VuzoHistDe"},
        {kKindDONUT, "Open_Doughnut_Win"},
        {kKindSLIT, "Open_SlitWidth_Win"},
        {kKindSCRA, "Open_Scratch_Win"},
        {kKindMatrix, "Open_Matrix_Win"},
        {kKindV45, "Open_view45Stamp_Win"},
        {kKindCHIP, "Open_ChipParts_Win"},
        {kKindICType, "Open_PickUpLead"},
        {kKindOCR, "openOCRSetting"},
        {kKind3D, "open3DSettingWindow"},
        {kKindPlain29, "openColorCodeWindow"},
        {kKindSBRG, "openSolderBridgeSetting"},
        {kKindThroughHole, "ThroughHole_OpenEditor"},
        {kKindSLBL, "editSloderBallType"},
        {kKindFLXD, "Open_FlexiPCB_Win"},
        {kKind3DCA, "SreteoMatchingCellAid_CheckImageLevel"},
        {kKindZFocus, "Open_zFocusStampSetting_Win"},
        {kKindMKNG, "SetMarkPenLiftUpStroke"},
        {kKindMKAW, "SetMarkPenLiftUpStroke"},
        {kKindBCQR, "OpenQRPicEdit"},
        {kKindBCDM, "OpenQRPicEdit"},
        {kKindBC128, "OpenQRPicEdit"},
        {kKindBC39L, "OpenQRPicEdit"},
    };
    for (const Case& c : cases) {
        editors.calls.clear();
        editors.closes.clear();
        OBJ** o = placed(c.kind);
        EXPECT_TRUE(edit(o)) << c.kind;
        EXPECT_EQ(editors.calls, std::vector<std::string>{c.editor}) << c.kind;
        // The filter editor's window is put away first for the kinds with windows of their own.
        const bool closesFilter = c.kind >= kKindICGAP && c.kind != kKindST05;
        EXPECT_EQ(editors.closes, closesFilter ? std::vector<int>{2} : std::vector<int>{}) << c.kind;
    }
}

// A kind the OCR check took over becomes OCR, but this call still opens the filter editor; the
// next call opens the OCR setting window.
TEST_F(EditorDispatchTest, Kind40BecomesOCRAndStillOpensTheFilterEditorThisTime) {
    OBJ** o = placed(40);
    EXPECT_TRUE(edit(o));
    EXPECT_EQ((**o).kind, kKindOCR);
    EXPECT_EQ(editors.calls, std::vector<std::string>{"doSetObjFilter"});
    EXPECT_EQ(editors.kindsSeen.front(), kKindOCR) << "the editor sees the object already made OCR";
    EXPECT_TRUE(edit(o));
    EXPECT_EQ(editors.calls.back(), "openOCRSetting");
}

// Windows whose Cancel (2) means nothing was edited give false for it; any other answer is true.
// Windows whose answer is not read stay true.
TEST_F(EditorDispatchTest, AWindowClosedWithoutAcceptingGivesFalse) {
    struct Case {
        SInt16 kind;
        const char* editor;
        bool cancelCounts;
    } const cases[] = {
        {kKindDONUT, "Open_Doughnut_Win", true},      {kKindSLIT, "Open_SlitWidth_Win", true},
        {kKindSCRA, "Open_Scratch_Win", true},        {kKindCHIP, "Open_ChipParts_Win", true},
        {kKindICType, "Open_PickUpLead", true},       {kKindOCR, "openOCRSetting", true},
        {kKind3D, "open3DSettingWindow", true},       {kKindPlain29, "openColorCodeWindow", true},
        {kKindSBRG, "openSolderBridgeSetting", true}, {kKindThroughHole, "ThroughHole_OpenEditor", true},
        {kKindSLBL, "editSloderBallType", true},      {kKindFLXD, "Open_FlexiPCB_Win", true},
        {kKindMatrix, "Open_Matrix_Win", false},
    };
    for (const Case& c : cases) {
        OBJ** o = placed(c.kind);
        for (const long answer : {2L, 1L, 0L, 3L}) {
            editors.answers[c.editor] = answer;
            EXPECT_EQ(edit(o), !(c.cancelCounts && answer == 2)) << c.editor << " answering " << answer;
        }
        EXPECT_EQ(upeddata, 0) << c.editor << ": the windows count their own changes";
    }
}

// The z-focus stamp window of the stamp's mode, and only its 1 is true; the angle menu's and the
// EP editor's answers are the result, and the EP editor's acceptance counts a change.
TEST_F(EditorDispatchTest, AnswersThatAreTheResult) {
    OBJ** z = placed(kKindZFocus);
    obj::set<SInt16>(z, kObjZFocusSubType, 1);
    for (const long answer : {1L, 2L, 3L, 0L}) {
        editors.answers["Open_zAutoFocusStampSetting_Win"] = answer;
        EXPECT_EQ(edit(z), answer == 1) << answer;
    }
    EXPECT_FALSE(editors.opened("Open_zFocusStampSetting_Win")) << "mode 1 is the autofocus stamp";

    // The angle object's limit menu: nothing chosen is false.
    hooks::Hooks<ui::UiInputHooks>::Scoped input;
    hooks::Hooks<ui::UiInputHooks>::get().popUpTextMenu = [](const std::vector<std::string>&, Point, short,
                                                             bool) { return short(0); };
    EXPECT_FALSE(edit(placed(kKindANGLE)));
}

TEST_F(EditorDispatchTest, ALeadGapObjectAcceptedIsMarkedDatedAndCountedWithItsGapCountsKept) {
    OBJ** o = placed(kKindICGAP);
    ASSERT_TRUE(setBeginningDay(o));
    obj::set<UInt8>(o, kObjGapExpected, 12);
    obj::set<SInt8>(o, kObjGapFound, -3);
    editors.answers["Open_IC_GAP"] = 0;
    EXPECT_FALSE(edit(o));
    EXPECT_EQ(obj::get<UInt16>(o, kObjFilterState) & kEdited, 0);
    EXPECT_EQ(upeddata, 0);
    editors.answers["Open_IC_GAP"] = 1;
    EXPECT_TRUE(edit(o));
    EXPECT_EQ(obj::get<UInt16>(o, kObjFilterState) & kEdited, kEdited);
    EXPECT_EQ(upeddata, 1);
    EXPECT_EQ(obj::get<UInt8>(o, kObjGapExpected), 12);
    EXPECT_EQ(obj::get<SInt8>(o, kObjGapFound), -3);
}

// Shift-double-click on a capture object asks for its lighting: the low 16 bits of the answer,
// signed, clamped to 0..7; the cancelled box (2147483647, -1 in 16 bits) gives 0.
TEST_F(EditorDispatchTest, TheCaptureObjectsLightingIsAskedWithShift) {
    OBJ** o = placed(kKindCAPT);
    obj::set<SInt16>(o, kObjGainSet, 4);
    EXPECT_TRUE(edit(o));
    EXPECT_TRUE(editors.titles.empty()) << "without Shift nothing is asked";
    ASSERT_EQ(alerts.messages.size(), 1u) << "note 58 of list 129";
    EXPECT_EQ(obj::get<SInt16>(o, kObjGainSet), 4);

    input::inputState().keyPressed(kDispatchShiftKey);
    editors.numbers = {12, -3, boardview::kInputNumCancelledValue, 0x10003};
    for (const SInt16 expected : {7, 0, 0, 3}) {
        EXPECT_TRUE(edit(o));
        EXPECT_EQ(obj::get<SInt16>(o, kObjGainSet), expected);
    }
    EXPECT_EQ(editors.titles.front(), "Temp gain for capture");
}

// The bump window needs DOAL, the second DOAL unit and the RGB board; without them the alert.
TEST_F(EditorDispatchTest, TheBumpObjectNeedsDOALAndTheRGBBoard) {
    OBJ** o = placed(kKindCCCC);
    EXPECT_TRUE(edit(o));
    EXPECT_FALSE(editors.opened("Open_C4Bump_Win"));
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_EQ(alerts.messages.front(), "-It can't use in the model with no DOAL.& HML.");
    gHasDOAL = gHasDOAL2 = gMMCBIs198_RGB = 1;
    editors.answers["Open_C4Bump_Win"] = 2;
    EXPECT_TRUE(edit(o));
    EXPECT_TRUE(editors.opened("Open_C4Bump_Win"));
    EXPECT_EQ(alerts.messages.size(), 1u);
}

// A point object, a null object: nothing opens, not even the filter editor's closing.
TEST_F(EditorDispatchTest, APointObjectOpensNothing) {
    OBJ** o = placed(kKindDONUT, kObjFlagPlacementPoint);
    obj::set<SInt32>(o, kObjFalseNGCount, 5);
    EXPECT_FALSE(edit(o));
    EXPECT_FALSE(edit(nullptr));
    EXPECT_TRUE(editors.calls.empty());
    EXPECT_TRUE(editors.closes.empty());
    EXPECT_EQ(obj::get<SInt32>(o, kObjFalseNGCount), 5);
    (**o).flags = 0;
    EXPECT_TRUE(edit(o));
    EXPECT_EQ(obj::get<SInt32>(o, kObjFalseNGCount), 0) << "opening an editor resets the false calls";
}

// Shift and Control: the stamp template window first; its 0 ends the call.
TEST_F(EditorDispatchTest, ShiftControlOffersTheStampTemplateWindowFirst) {
    OBJ** o = placed(kKindDONUT);
    input::inputState().keyPressed(kDispatchShiftKey);
    input::inputState().keyPressed(kDispatchControlKey);
    editors.answers["Open_CandidacyObj_Win"] = 0;
    EXPECT_FALSE(edit(o));
    EXPECT_EQ(editors.calls, std::vector<std::string>{"Open_CandidacyObj_Win"});
    EXPECT_EQ(editors.closes, std::vector<int>{2});
    editors.answers["Open_CandidacyObj_Win"] = 5;
    EXPECT_TRUE(edit(o));
    EXPECT_EQ(editors.calls.back(), "Open_Doughnut_Win");
}

// The general filter editor accepted: the settings go into every other selected, visible object
// of a kind with filter settings, each with an undo copy first, marked edited; one change is
// counted.
TEST_F(EditorDispatchTest, TheAcceptedFilterGoesToTheOtherSelectedObjects) {
    OBJ** before = placed(0, kObjFlagSelected);
    OBJ** o = placed(3, kObjFlagSelected);
    OBJ** plain = placed(4, kObjFlagSelected);
    OBJ** unselected = placed(1);
    OBJ** hidden = placed(2, kObjFlagSelected | kObjFlagHidden);
    std::vector<OBJ**> refused;
    for (SInt16 kind : {5, 6, 9, 10, 11, 12, 13, 130, 200, 201, 202, 203})
        refused.push_back(placed(kind, kObjFlagSelected));
    OBJ** grouped = placed(0, kObjFlagSelected);
    (**grouped).groupNo = 4;

    editors.answers["doSetObjFilter"] = 2;
    EXPECT_TRUE(edit(o));
    EXPECT_TRUE(editors.filtered.empty()) << "a closed dialog copies nothing";
    EXPECT_EQ(upeddata, 0);

    editors.answers["doSetObjFilter"] = 1;
    EXPECT_TRUE(edit(o));
    EXPECT_EQ(editors.lastThisOnly, 0);
    EXPECT_EQ(editors.filtered, (std::vector<OBJ**>{before, o, plain}));
    EXPECT_EQ(upeddata, 1);
    for (OBJ** t : {before, o, plain}) {
        EXPECT_EQ(obj::get<UInt16>(t, kObjFilterState) & kEdited, kEdited);
        EXPECT_NE(obj::undoPartner(t), nullptr) << "an undo copy was made";
        EXPECT_TRUE((**t).flags & kObjFlagSelected);
    }
    for (OBJ** t : refused) EXPECT_EQ(obj::get<UInt16>(t, kObjFilterState) & kEdited, 0) << (**t).kind;
    for (OBJ** t : {unselected, hidden}) EXPECT_EQ(obj::get<UInt16>(t, kObjFilterState) & kEdited, 0);
    EXPECT_FALSE((**grouped).flags & kObjFlagSelected) << "another group's member leaves the selection";
    EXPECT_EQ(obj::get<UInt16>(grouped, kObjFilterState) & kEdited, 0);
}

// Editing this object only: the copy starts at this object, and no undo copies are made.
TEST_F(EditorDispatchTest, ThisObjectOnlyCopiesFromThisObjectOn) {
    OBJ** before = placed(0, kObjFlagSelected);
    OBJ** o = placed(3, kObjFlagSelected);
    OBJ** after = placed(4, kObjFlagSelected);
    EXPECT_TRUE(edit(o, boardview::kEditThisObjectOnly));
    EXPECT_EQ(editors.lastThisOnly, 1);
    EXPECT_EQ(editors.filtered, (std::vector<OBJ**>{o, after}));
    EXPECT_EQ(obj::get<UInt16>(before, kObjFilterState) & kEdited, 0);
    for (OBJ** t : {before, o, after}) EXPECT_EQ(obj::undoPartner(t), nullptr);
}

// A stamp on the stamp list hears that its objects' settings changed.
TEST_F(EditorDispatchTest, TheStampListHearsOfACopiedStamp) {
    OBJ** listed = nullptr;
    OBJ** quiet = nullptr;
    {
        SideScope side(kSideStamp);
        listed = newObj();
        (**listed).stampNo = 7;
        obj::set<UInt16>(listed, kObjFlags204, obj::editor::kFlags204StampListMark);
        quiet = newObj();
        (**quiet).stampNo = 8;
    }
    OBJ** o = placed(0, kObjFlagSelected);
    (**o).stampNo = 7;
    OBJ** other = placed(0, kObjFlagSelected);
    (**other).stampNo = 8;
    EXPECT_TRUE(edit(o));
    EXPECT_EQ(editors.touchedStamps, std::vector<OBJ**>{listed});
    (void)other;
    (void)quiet;
}

// A fillet editor object opens the fillet editor, and its accepted settings come from the filter
// memory object; a histogram-check object opens the histogram panel.
TEST_F(EditorDispatchTest, FilletAndHistogramObjectsHaveTheFilterEditorsOwnPanels) {
    OBJ** mem = placed(0);
    (**mem).rect = Rect{1, 2, 3, 4};
    OBJ** o = placed(0, kObjFlagWaveAnalyzer | kObjFlagFilletFilter);
    editors.filterMem = mem;
    editors.answers["OpenFilletEdit"] = 0;
    EXPECT_TRUE(edit(o));
    EXPECT_EQ((**o).rect.bottom, 60) << "not accepted: nothing copied";
    editors.answers["OpenFilletEdit"] = 1;
    EXPECT_TRUE(edit(o));
    EXPECT_EQ((**o).rect.bottom, 3);
    EXPECT_FALSE(editors.opened("doSetObjFilter"));

    OBJ** h = placed(0);
    obj::set<UInt8>(h, kObjVolumeBits, kObjVolumeHistogramStamp);
    EXPECT_TRUE(edit(h));
    EXPECT_EQ(editors.calls.back(), "OpenHistogramWin");
}

// The bad-block judge's menu: the target switch, the number clamped to 0..32767, the filter.
TEST_F(EditorDispatchTest, TheBadBlockJudgesMenu) {
    OBJ** o = placed(kKindB_NB);
    editors.answers["doPopUpMenu_cocoa"] = 3;
    EXPECT_TRUE(edit(o));
    EXPECT_EQ(editors.menus.back(), ":Setting Filter;Target Block;Target Frames;-;Setting number");
    EXPECT_EQ(editors.tickedItems.back(), 1) << "the block was the target";
    EXPECT_EQ(obj::get<UInt8>(o, obj::editor::kBlockMarkTarget), obj::editor::kTargetFrames);
    editors.answers["doPopUpMenu_cocoa"] = 2;
    EXPECT_TRUE(edit(o));
    EXPECT_EQ(editors.tickedItems.back(), 2);
    EXPECT_EQ(obj::get<UInt8>(o, obj::editor::kBlockMarkTarget), obj::editor::kTargetBlock);

    editors.answers["doPopUpMenu_cocoa"] = 5;
    editors.numbers = {40000, -5, 12};
    for (const SInt16 expected : {32767, 0, 12}) {
        EXPECT_TRUE(edit(o));
        EXPECT_EQ(obj::get<SInt16>(o, kObjBadBlockLink), expected);
    }
    editors.answers["doPopUpMenu_cocoa"] = 1;
    EXPECT_TRUE(edit(o));
    EXPECT_EQ(editors.calls.back(), "doSetObjFilter");

    OBJ** frame = placed(kKindB_FM);
    editors.numbers = {9};
    EXPECT_TRUE(edit(frame));
    EXPECT_EQ(editors.menus.back(), "Target Frame Number");
    EXPECT_EQ(obj::get<SInt16>(frame, kObjBadBlockLink), 9);
}

// The 3D cell aid: after its image level, a set height offset can be released.
TEST_F(EditorDispatchTest, The3DCellAidsHeightOffsetIsReleasedOnRequest) {
    OBJ** o = placed(kKind3DCA);
    obj::set<UInt8>(o, kObjResultByte, 1);
    EXPECT_TRUE(edit(o));
    EXPECT_TRUE(alerts.messages.empty()) << "no offset: nothing asked";
    obj::set<UInt8>(o, obj::editor::kHeightOffset, 0x3);
    for (const bool release : {false, true}) {
        alerts.answer = release ? 1 : 0; // the panel's codes: 1 Release, 0 Cancel
        EXPECT_TRUE(edit(o));
        EXPECT_EQ(alerts.messages.back(), "Do you release height offset?");
        EXPECT_EQ(obj::get<UInt8>(o, obj::editor::kHeightOffset), release ? 0x2 : 0x3);
        EXPECT_EQ(obj::get<UInt8>(o, kObjResultByte), release ? 0 : 1);
    }
}

// Marks: the lift-up stroke panel, except on a 198 board whose loader has bit 0 clear and which
// has no extra axis 2; the in-line reader's offset editor only with a reader and the bits 3.
TEST_F(EditorDispatchTest, MachineDependentEditorsOfMarksAndTheInlineReader) {
    ScopedValue<SInt32> board{gMMCBIs198, 1};
    EXPECT_TRUE(edit(placed(kKindMKOK)));
    EXPECT_FALSE(editors.opened("SetMarkPenLiftUpStroke"));
    EXPECT_EQ(alerts.messages.size(), 1u);
    gMMCBIs198 = 0;
    EXPECT_TRUE(edit(placed(kKindMKOK)));
    EXPECT_TRUE(editors.opened("SetMarkPenLiftUpStroke"));

    ScopedValue<SInt32> reader{gHasBarcodeReader, 0};
    ScopedValue<SInt32> mode{gBarCodeMode, 3};
    prefs::write<SInt32>(kPrefBarcodePort, 3);
    EXPECT_TRUE(edit(placed(kKindBCIL)));
    EXPECT_FALSE(editors.opened("Open_InLineBCReaderEdit"));
    EXPECT_EQ(alerts.messages.size(), 2u);
    gHasBarcodeReader = 1;
    prefs::write<SInt32>(kPrefBarcodePort, 0xB);
    EXPECT_TRUE(edit(placed(kKindBCIL)));
    EXPECT_FALSE(editors.opened("Open_InLineBCReaderEdit"));
    EXPECT_EQ(alerts.messages.size(), 3u);
    prefs::write<SInt32>(kPrefBarcodePort, 0x3 | 0x40);
    EXPECT_TRUE(edit(placed(kKindBCIL)));
    EXPECT_TRUE(editors.opened("Open_InLineBCReaderEdit"));
}

// The histogram decision editor's acceptance counts a change; the cell-aid editor's change dates
// and counts it.
TEST_F(EditorDispatchTest, EditorsThatCountTheirChange) {
    editors.answers["Open_VuzoHistDe"] = 2;
    EXPECT_TRUE(edit(placed(kKindHISTs)));
    EXPECT_EQ(upeddata, 0);
    editors.answers["Open_VuzoHistDe"] = 1;
    EXPECT_TRUE(edit(placed(kKindHISTs)));
    EXPECT_EQ(upeddata, 1);
    editors.answers["Open_EditCellAidArea"] = 0;
    EXPECT_TRUE(edit(placed(kKindCELLA)));
    EXPECT_EQ(upeddata, 1);
    editors.answers["Open_EditCellAidArea"] = 1;
    EXPECT_TRUE(edit(placed(kKindCELLA)));
    EXPECT_EQ(upeddata, 2);
}

// A pack: the judge window, and the symbol editor after it only on its 3; in the filter editor's
// debugging mode no judge window.
TEST_F(EditorDispatchTest, APackOpensItsJudgeWindow) {
    OBJ** pack = placed(kKindPACK);
    editors.answers["OpenPackJudgeVuzo"] = 1;
    EXPECT_TRUE(edit(pack));
    EXPECT_EQ(editors.calls, std::vector<std::string>{"OpenPackJudgeVuzo"});
    editors.debugging = 1;
    editors.calls.clear();
    EXPECT_TRUE(edit(pack));
    EXPECT_TRUE(editors.calls.empty());
}

// A marker without a machine marker's record opens nothing, and the filter editor stays.
TEST_F(EditorDispatchTest, AMarkerOpensNoEditor) {
    EXPECT_TRUE(edit(placed(kKindMarker1)));
    EXPECT_TRUE(editors.calls.empty());
    EXPECT_TRUE(editors.closes.empty());
}

// The side camera's object grabs a frame; with the angle camera in use the review application
// must run, else the angle camera's alert 4. Without a side camera nothing happens.
TEST_F(EditorDispatchTest, TheSideCameraObjectWantsTheAngleCamerasReview) {
    ScopedValue<SInt32> sideCamera{gHasSideCamera, 0};
    EXPECT_TRUE(edit(placed(kKindV45C)));
    EXPECT_TRUE(alerts.messages.empty());
    gHasSideCamera = 2;
    prefs::write<SInt32>(kPrefAngleCamera, 1);
    EXPECT_TRUE(edit(placed(kKindV45C)));
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_NE(alerts.messages.front().find("Side Camera Softwere Module is lost"), std::string::npos)
        << alerts.messages.front();
    // The review application never runs with this system: every such edit ends in the alert.
    EXPECT_TRUE(edit(placed(kKindV45C)));
    EXPECT_EQ(alerts.messages.size(), 2u);
    EXPECT_TRUE(editors.calls.empty());
}

// The Code 39 object has no editor: error 1 of list 1000, whose text the resources give.
TEST_F(EditorDispatchTest, TheCode39ObjectShowsItsMessage) {
    EXPECT_TRUE(edit(placed(kKindBC39)));
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_EQ(alerts.messages.front(), getSTR_ByID_ITEM(1000, 1));
    EXPECT_NE(alerts.messages.front(), "STR1000_1") << "the resources word it";
    EXPECT_TRUE(editors.calls.empty());
}

} // namespace
} // namespace q7n::test
