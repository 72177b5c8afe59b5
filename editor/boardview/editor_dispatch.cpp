// The editor dispatch by kind. Invariants: a kind is dispatched as it was when the call began (a
// kind of 32 to 127 is made OCR for the next call only); "a change" is one step of the program's
// change counter; the copy of the general filter editor's settings touches only selected, visible
// objects of kinds that carry filter settings.
#include "editor/boardview/editor_dispatch.h"

#include <algorithm>
#include <cstring>

#include "camera/doal_lighting.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "checks/chip/lead_gap.h"
#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/ep_check_hooks.h"
#include "checks/measure/angle_check.h"
#include "checks/measure/area_display.h"
#include "checks/measure/corner_reference.h"
#include "editor/boardview/frame_colors.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/cellaid/cell_aid_display.h"
#include "inspection/markers/marker_map.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/run/run_arming.h"
#include "machine/barcode_reader.h"
#include "machine/controller_flags.h"
#include "machine/extra_axis_unit.h"
#include "machine/lighting_state.h"
#include "machine/loader_channel.h"
#include "machine/machine_hooks.h"
#include "model/objects/editor_fields.h"
#include "model/objects/group_numbers.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_editing.h"
#include "model/stamps/stamp_store.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "review/side_camera.h"

Q7N_HOOK_BAG(q7n::boardview::EditorDispatchPort)

namespace q7n::boardview {
namespace {

using obj::get;
using obj::set;
using obj::editor::kBlockMarkTarget;
using obj::editor::kHeightOffset;

// The note of a kind that has nothing to set, and the barcode editor's message.
constexpr short kNoteList = 129, kNoEditorNote = 58;
constexpr short kBarCodeList = 1000, kBarCodeError = 1;

constexpr UInt16 kFilterStateEdited = 0x2;
constexpr UInt32 kFilletEditorBits = kObjFlagWaveAnalyzer | kObjFlagFilletFilter;
// +204 of the selected object: a pack child shown for editing, a pack-edit mark, an open pack.
constexpr UInt16 kPackEditMarks = kObjFlags204EditChild | kObjFlags204TempChild | kObjFlags204PackUnderEdit;
constexpr SInt16 kMaxLightingIndex = 7;
constexpr long kMaxBlockMarkNumber = 32767;
// The pack judge window asks for the symbol editor with this answer.
constexpr short kPackJudgeSymbolEdit = 3;
constexpr SInt16 kMachineMarker = 2;
constexpr short kSideCameraGrabMode = 5;
constexpr long kSideCameraFitted = 2;

bool isFilletEditorObject(OBJ** obj) {
    return ((**obj).flags & kFilletEditorBits) == kFilletEditorBits;
}

bool isHistogramCheckObject(OBJ** obj) {
    return (get<UInt8>(obj, kObjVolumeBits) & kObjVolumeHistogramStamp) != 0;
}

// Kinds whose settings are not filter settings: the general filter editor copies nothing into
// them.
bool takesNoFilterCopy(SInt16 kind) {
    return kind == kKindICGAP || kind == kKindCELLA || (kind >= kKindBC39 && kind <= kKindCAPT) ||
           kind == kKindPTPCB || (kind >= kKindMKNG && kind <= kKindBCIL);
}

void countChange() {
    ++upeddata;
}

void markEdited(OBJ** obj) {
    set<UInt16>(obj, kObjFilterState, UInt16(get<UInt16>(obj, kObjFilterState) | kFilterStateEdited));
}

void noEditorNote() {
    doNote(kNoteList, kNoEditorNote);
}

Point mouseGlobal() {
    return input::inputState().mouse();
}

void logEditor(const char* arrow, OBJ** obj, const Boolean* result) {
    const OBJ& o = **obj;
    if (result)
        OutputOperationLog(
            "%s editObjectFilter() itemOk:%d z:%d type:%d numPic:%d angle:%d flag:0x%X wData:0x%X", arrow,
            int(*result), int(o.stampNo), int(o.kind), int(o.picNum), int(o.rollAngle), unsigned(o.flags),
            unsigned(get<UInt16>(obj, kObjFilterState)));
    else
        OutputOperationLog("%s editObjectFilter() z:%d type:%d numPic:%d angle:%d flag:0x%X", arrow,
                           int(o.stampNo), int(o.kind), int(o.picNum), int(o.rollAngle), unsigned(o.flags));
}

void openFilletEditor(OBJ** obj, SInt32 options) {
    auto& port = editorDispatchPort();
    if (!port.OpenFilletEdit(obj, options & kEditThisObjectOnly)) return;
    if (OBJ** mem = port.getFilterMemObj(); mem && mem != obj) copyObj(mem, obj);
}

// The filter dialog was accepted: its settings go into every other selected, visible object that
// carries filter settings, from this object on (this object only) or from the head of the list.
void copyFilterToSelected(OBJ** obj, SInt32 options) {
    auto& port = editorDispatchPort();
    const bool thisOnly = (options & kEditThisObjectOnly) != 0;
    countChange();
    clearUndo(nullptr);
    // A group selected with this object would take the settings member by member: only this
    // object's own group is selected again at the end.
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if (o != obj && (**o).groupNo != 0) (**o).flags &= ~UInt32(kObjFlagSelected);
    for (OBJ** o = thisOnly ? obj : getHeadObj(); o; o = obj::next(o)) {
        const UInt32 flags = (**o).flags;
        if (!(flags & kObjFlagSelected) || (flags & kObjFlagHidden) || takesNoFilterCopy((**o).kind))
            continue;
        if (OBJ** stamp = (**o).stampNo != 0 ? getShapeObj2((**o).stampNo) : nullptr;
            stamp && (get<UInt16>(stamp, kObjFlags204) & obj::editor::kFlags204StampListMark))
            port.StampTouchEuroStampList(stamp);
        if (!thisOnly && !makeClone(o)) {
            doUnDo();
            clearUndo(nullptr);
            return;
        }
        port.doSameLastFilter(o);
        (**o).flags |= kObjFlagSelected;
        markEdited(o);
        setModifyDay(o);
        disposeExpHandle(o);
    }
    if ((**obj).groupNo != 0) groupSelect(obj);
    // The dialog may have made the object a fillet editor object.
    if (isFilletEditorObject(obj)) openFilletEditor(obj, options);
}

void generalFilterEditor(OBJ** obj, WindowRef window, SInt32 options) {
    if (isFilletEditorObject(obj)) {
        openFilletEditor(obj, options);
        return;
    }
    auto& port = editorDispatchPort();
    if (isHistogramCheckObject(obj)) {
        port.OpenHistogramWin(obj);
        return;
    }
    if (port.doSetObjFilter(window, obj, short(options & kEditThisObjectOnly)) == 1)
        copyFilterToSelected(obj, options);
}

// A marker: a machine marker (matched by its picture) tests its search once.
void testMarker(OBJ** obj, WindowRef window) {
    const BlockMarker* bm = markers::blockMarkerOf(obj);
    if (!bm) return;
    SInt16 match = 0;
    std::memcpy(&match, reinterpret_cast<const char*>(&bm->marker) + kMarkerMatchType, sizeof match);
    if (match != kMachineMarker) return;
    testMachMarker(window, gWorld, obj);
    time::sleepTicks(30);
}

void editLeadGap(OBJ** obj, WindowRef window, Boolean* result) {
    *result = setICLeadGapFilter(window, obj);
    if (!*result) return;
    markEdited(obj);
    // The day is written into the information record; the gap counts of the check stay as they
    // were found.
    const UInt8 expected = get<UInt8>(obj, kObjGapExpected);
    const SInt8 found = get<SInt8>(obj, kObjGapFound);
    setModifyDay(obj);
    set<UInt8>(obj, kObjGapExpected, expected);
    set<SInt8>(obj, kObjGapFound, found);
    countChange();
}

void editCaptureLighting(OBJ** obj) {
    if (!checkKey(kKeyMaskShift)) {
        noEditorNote();
        return;
    }
    const PascalString title("Temp gain for capture");
    const long answer =
        learndiff::epCheckHooks().InputNum(get<SInt16>(obj, kObjGainSet), mouseGlobal(), title.p());
    // The box's cancel value read as 16 bits is -1: cancelling stores the standard lighting.
    const SInt16 index = SInt16(UInt16(UInt32(answer) & 0xFFFF));
    set<SInt16>(obj, kObjGainSet, std::clamp<SInt16>(index, 0, kMaxLightingIndex));
}

void editPack(OBJ** obj) {
    auto& port = editorDispatchPort();
    const bool debugging = port.isEditFilter_debuggingMode() != 0;
    const bool open = (get<UInt16>(obj, kObjFlags204) & kObjFlags204PackUnderEdit) != 0;
    if (checkKey(kKeyMaskShift) || open) {
        if (!debugging || (gSelObj && *gSelObj && (get<UInt16>(gSelObj, kObjFlags204) & kPackEditMarks)))
            SymbolEdit(obj);
        return;
    }
    if (!debugging && port.OpenPackJudgeVuzo(obj) == kPackJudgeSymbolEdit) SymbolEdit(obj);
}

void editBump(OBJ** obj) {
    if (gHasDOAL && gHasDOAL2 && gMMCBIs198_RGB) {
        editorDispatchPort().Open_C4Bump_Win(obj);
        return;
    }
    ErrorX(PascalString("-It can't use in the model with no DOAL.& HML.").p());
}

// The side camera's object takes a frame under the plain lighting.
void sideCameraGrab() {
    if (gHasSideCamera != kSideCameraFitted) return;
    const bool angleCamera = (prefs::read<SInt32>(kPrefAngleCamera) & 1) != 0;
    if (angleCamera && !HS_isReviewAlive2()) {
        ::HS_AngleCamErrorAlert(kAngleCamErrorReviewDown);
        return;
    }
    const UInt8 wanted = gWantsWorld;
    if (wanted != 0) ::SwitchWorld(UInt8(0));
    captureWithSelectMode(kSideCameraGrabMode);
    doSGIdleIdle();
    if (wanted != 0) ::SwitchWorld(wanted);
}

long askBlockMarkNumber(OBJ** obj) {
    const long n = editorDispatchPort().InPutNumber(get<SInt16>(obj, kObjBadBlockLink), mouseGlobal());
    return std::clamp(n, 0L, kMaxBlockMarkNumber);
}

void editBlockMark(OBJ** obj, WindowRef window, SInt32 options) {
    const UInt8 target = get<UInt8>(obj, kBlockMarkTarget);
    const SInt32 item = editorDispatchPort().doPopUpMenu_cocoa(
        ":Setting Filter;Target Block;Target Frames;-;Setting number", target + 1);
    switch (item) {
    case 1:
        generalFilterEditor(obj, window, options);
        break;
    case 2:
    case 3:
        set<UInt8>(obj, kBlockMarkTarget, UInt8(item - 2));
        break;
    case 5:
        set<SInt16>(obj, kObjBadBlockLink, SInt16(askBlockMarkNumber(obj)));
        break;
    default:
        break;
    }
}

void editTargetFrame(OBJ** obj) {
    if (editorDispatchPort().doPopUpMenu_cocoa("Target Frame Number", -1) == 1)
        set<SInt16>(obj, kObjBadBlockLink, SInt16(askBlockMarkNumber(obj)));
}

void edit3DCellAid(OBJ** obj) {
    editorDispatchPort().SreteoMatchingCellAid_CheckImageLevel(obj);
    const UInt8 offset = get<UInt8>(obj, kHeightOffset);
    if (!(offset & obj::editor::kHeightOffsetSet)) return;
    const PascalString message("Do you release height offset?"), release("Release"), cancel("Cancel");
    if (CautionX(message.p(), release.p(), cancel.p()) != 1) return;
    set<UInt8>(obj, kObjResultByte, 0);
    set<UInt8>(obj, kHeightOffset, UInt8(offset & ~obj::editor::kHeightOffsetSet));
}

void editMarkingPen(OBJ** obj) {
    // On the 198 board with a loader whose type has bit 0 clear the pen needs the extra axis.
    const bool needsAxis = gMMCBIs198 != 0 && (GetVelkoraInlineType() & 1) == 0;
    if (!needsAxis || ePI04M_HasAxis(2)) {
        editorDispatchPort().SetMarkPenLiftUpStroke(obj);
        return;
    }
    noEditorNote();
}

void editBarcodeReaderOffset() {
    if (gHasBarcodeReader && (prefs::read<SInt32>(kPrefBarcodePort) & 0xB) == 3)
        OpenBarcodeReaderOffsetEdit();
    else
        noEditorNote();
}

// The table of kinds; the result stays true unless the kind's editor says otherwise.
void dispatchKind(OBJ** obj, SInt16 kind, WindowRef window, SInt32 options, Boolean* result) {
    auto& port = editorDispatchPort();
    const auto cancelled = [result](long answer) {
        if (answer == kEditorCancelled) *result = false;
    };
    switch (kind) {
    case kKindICGAP:
        editLeadGap(obj, window, result);
        break;
    case kKindCELLA:
        if (editCellAidArea(obj) != 0) {
            setModifyDay(obj);
            countChange();
        }
        break;
    case kKindBC39:
        BarCodeEdit(obj);
        break;
    case kKindSOLD:
        OpenAreaMeasureClass();
        break;
    case kKindSOLDM:
    case kKindPTPCB:
        noEditorNote();
        break;
    case kKindCAPT:
        editCaptureLighting(obj);
        break;
    case kKindPACK:
        editPack(obj);
        break;
    case kKindHISTs:
        if (port.Open_VuzoHistDe(obj) == 1) {
            countChange();
            clearUndo(nullptr);
        }
        break;
    case kKindDONUT:
        cancelled(port.Open_Doughnut_Win(obj));
        break;
    case kKindSLIT:
        cancelled(port.Open_SlitWidth_Win(obj));
        break;
    case kKindSCRA:
        cancelled(port.Open_Scratch_Win(obj));
        break;
    case kKindMatrix:
        port.Open_Matrix_Win(obj);
        break;
    case kKindANGLE:
        *result = angleCheckMenuSelect(obj, true);
        break;
    case kKindV45:
        port.Open_view45Stamp_Win(obj);
        break;
    case kKindCCCC:
        editBump(obj);
        break;
    case kKindV45C:
        sideCameraGrab();
        break;
    case kKindCHIP:
        cancelled(port.Open_ChipParts_Win(obj));
        break;
    case kKindICType:
        cancelled(port.Open_PickUpLead(obj));
        break;
    case kKindOCR:
        cancelled(port.openOCRSetting(obj, 0));
        break;
    case kKind3D:
        cancelled(port.open3DSettingWindow(obj));
        break;
    case kKindPlain29:
        cancelled(port.openColorCodeWindow(obj));
        break;
    case kKindSBRG:
        cancelled(port.openSolderBridgeSetting(obj, 0));
        break;
    case kKindThroughHole:
        cancelled(port.ThroughHole_OpenEditor(obj, 0));
        break;
    case kKindKADO:
        MenuRazuRuv(obj);
        break;
    case kKindB_NB:
        editBlockMark(obj, window, options);
        break;
    case kKindB_FM:
        editTargetFrame(obj);
        break;
    case kKindSLBL:
        cancelled(port.editSloderBallType(obj));
        break;
    case kKindFLXD:
        cancelled(port.Open_FlexiPCB_Win(obj));
        break;
    case kKind3DCA:
        edit3DCellAid(obj);
        break;
    case kKindZFocus:
        *result = (get<SInt16>(obj, kObjZFocusSubType) == 1 ? port.Open_zAutoFocusStampSetting_Win(obj)
                                                            : port.Open_zFocusStampSetting_Win(obj)) == 1;
        break;
    case kKindMKNG:
    case kKindMKOK:
    case kKindMKAW:
        editMarkingPen(obj);
        break;
    case kKindBCIL:
        editBarcodeReaderOffset();
        break;
    case kKindBCQR:
    case kKindBCDM:
    case kKindBC128:
    case kKindBC39L:
        port.OpenQRPicEdit(obj);
        break;
    case kKindEP:
        *result = learndiff::OpenEPEdit(obj);
        if (*result) countChange();
        break;
    default:
        generalFilterEditor(obj, window, options);
        break;
    }
}

} // namespace

Boolean editObjectFilter(OBJ** obj, WindowRef window, SInt32 options) {
    if (!obj || !*obj) return false;
    auto& port = editorDispatchPort();
    if (checkKey(kKeyMaskShift) && checkKey(kKeyMaskControl)) {
        port.EditFilter_Close(2);
        if (port.Open_CandidacyObj_Win(obj, nullptr, SInt32(0x80000000), 0) == 0) return false;
    }
    if ((**obj).flags & kObjFlagPlacementPoint) return false;

    set<SInt32>(obj, kObjFalseNGCount, 0);
    logEditor("----->", obj, nullptr);

    // A kind the OCR check took over is OCR from the next call on; this call still edits its
    // filter settings.
    const SInt16 kind = (**obj).kind;
    if (kind >= 32 && kind <= 127) (**obj).kind = kKindOCR;

    Boolean result = true;
    if (kind < 0) {
        testMarker(obj, window);
    } else {
        if (kind >= kKindICGAP && kind != kKindST05) port.EditFilter_Close(2);
        dispatchKind(obj, kind, window, options, &result);
    }

    logEditor("<-----", obj, &result);
    invalgMainRect();
    return result;
}

void BarCodeEdit(OBJ**) {
    doError_vuzo(kBarCodeList, kBarCodeError);
}

void ResetBarCodeEdit() {}

} // namespace q7n::boardview
