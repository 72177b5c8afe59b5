// The editor of an object by its kind: a double-click, the edit key, the board view's context
// menu and the pack editor all ask here. After the editor the change is recorded, and the general
// filter editor's settings are copied to the other selected objects. Main thread only.
//
// The editors of the checks and the model below the board view are called directly. The filter
// editor, the setting windows of the checks, the number boxes and pop-up menus of the window
// toolkit and the stamp list live above it and are reached through EditorDispatchPort, which the
// application fills at start-up. Until it does, a window answers as one closed without accepting
// (2), a panel shows nothing, a pop-up menu finds no main window (-1), a number box is cancelled
// or keeps its value, and nothing counts as changed.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// What a window answers when it was closed without accepting.
inline constexpr short kEditorCancelled = 2;
// What the number box of a title answers when the operator cancelled it.
inline constexpr long kInputNumCancelledValue = 2147483647;

struct EditorDispatchPort {
    static constexpr const char* kHookBag = "editor.objectEditors";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The object filter editor: the filter dialog (thisOnly: edit this object alone; 1 accepted),
    // the last filter settings copied into an object, the object whose settings were copied last
    // (none), the editor's window hidden (the code is logged), its stamp-debugging mode.
    Slot<short(WindowRef window, OBJ** obj, short thisOnly)> doSetObjFilter{
        "doSetObjFilter", [](WindowRef, OBJ**, short) { return kEditorCancelled; }};
    Slot<void(OBJ** obj)> doSameLastFilter{"doSameLastFilter", [](OBJ**) {}};
    Slot<OBJ**()> getFilterMemObj{"getFilterMemObj", []() -> OBJ** { return nullptr; }};
    Slot<void(int code)> EditFilter_Close{"EditFilter_Close", [](int) {}};
    Slot<long()> isEditFilter_debuggingMode{"isEditFilter_debuggingMode", [] { return 0L; }};
    // The solder-fillet editor (true when accepted) and the histogram panel of the filter editor.
    Slot<Boolean(OBJ** obj, long option)> OpenFilletEdit{"OpenFilletEdit",
                                                         [](OBJ**, long) { return Boolean(false); }};
    Slot<void(OBJ** obj)> OpenHistogramWin{"OpenHistogramWin", [](OBJ**) {}};
    // The stamp candidate (template) window: 0 when nothing was done.
    Slot<long(OBJ** obj, const char* name, SInt32 zData, long ncMode)> Open_CandidacyObj_Win{
        "Open_CandidacyObj_Win", [](OBJ**, const char*, SInt32, long) { return 0L; }};
    // The pack judge window (3 asks for the symbol editor next).
    Slot<short(OBJ** pack)> OpenPackJudgeVuzo{"OpenPackJudgeVuzo", [](OBJ**) { return short(0); }};

    // The setting windows of the checks; each answers 1 accepted, 2 closed without accepting.
    Slot<short(OBJ** obj)> Open_Doughnut_Win{"Open_Doughnut_Win", [](OBJ**) { return kEditorCancelled; }};
    Slot<short(OBJ** obj)> Open_SlitWidth_Win{"Open_SlitWidth_Win", [](OBJ**) { return kEditorCancelled; }};
    Slot<short(OBJ** obj)> Open_Scratch_Win{"Open_Scratch_Win", [](OBJ**) { return kEditorCancelled; }};
    Slot<short(OBJ** obj)> Open_Matrix_Win{"Open_Matrix_Win", [](OBJ**) { return kEditorCancelled; }};
    Slot<short(OBJ** obj)> Open_C4Bump_Win{"Open_C4Bump_Win", [](OBJ**) { return kEditorCancelled; }};
    Slot<int(OBJ** obj)> Open_ChipParts_Win{"Open_ChipParts_Win",
                                            [](OBJ**) { return int(kEditorCancelled); }};
    Slot<int(OBJ** obj)> Open_PickUpLead{"Open_PickUpLead", [](OBJ**) { return int(kEditorCancelled); }};
    Slot<short(OBJ** obj, int option)> openOCRSetting{"openOCRSetting",
                                                      [](OBJ**, int) { return kEditorCancelled; }};
    Slot<short(OBJ** obj)> open3DSettingWindow{"open3DSettingWindow", [](OBJ**) { return kEditorCancelled; }};
    Slot<int(OBJ** obj)> openColorCodeWindow{"openColorCodeWindow",
                                             [](OBJ**) { return int(kEditorCancelled); }};
    Slot<int(OBJ** obj, int option)> openSolderBridgeSetting{
        "openSolderBridgeSetting", [](OBJ**, int) { return int(kEditorCancelled); }};
    Slot<int(OBJ** obj, int option)> ThroughHole_OpenEditor{"ThroughHole_OpenEditor",
                                                            [](OBJ**, int) { return int(kEditorCancelled); }};
    Slot<short(OBJ** obj)> editSloderBallType{"editSloderBallType", [](OBJ**) { return kEditorCancelled; }};
    Slot<short(OBJ** obj)> Open_FlexiPCB_Win{"Open_FlexiPCB_Win", [](OBJ**) { return kEditorCancelled; }};
    Slot<int(OBJ** obj)> Open_VuzoHistDe{"Open_VuzoHistDe", [](OBJ**) { return int(kEditorCancelled); }};
    Slot<short(OBJ** obj)> Open_zFocusStampSetting_Win{"Open_zFocusStampSetting_Win",
                                                       [](OBJ**) { return kEditorCancelled; }};
    Slot<short(OBJ** obj)> Open_zAutoFocusStampSetting_Win{"Open_zAutoFocusStampSetting_Win",
                                                           [](OBJ**) { return kEditorCancelled; }};
    // Windows whose answer the dispatch does not read: the angled-camera stamp window, the code
    // picture editor of the selected code object, the marking pen's lift-up stroke panel and the
    // image level of a 3D cell aid's area. Without them nothing shows.
    Slot<void(OBJ** obj)> Open_view45Stamp_Win{"Open_view45Stamp_Win", [](OBJ**) {}};
    Slot<void(OBJ** obj)> OpenQRPicEdit{"OpenQRPicEdit", [](OBJ**) {}};
    Slot<long(OBJ** obj)> SetMarkPenLiftUpStroke{"SetMarkPenLiftUpStroke", [](OBJ**) { return 0L; }};
    Slot<void(OBJ** obj)> SreteoMatchingCellAid_CheckImageLevel{"SreteoMatchingCellAid_CheckImageLevel",
                                                                [](OBJ**) {}};

    // The window toolkit: the number box at a global point (the value kept when it cannot show),
    // the main window's pop-up menu of ";"-separated
    // items with one ticked (counted from 0): the chosen item counted from 1, -1 without a main
    // window.
    Slot<long(long value, Point where)> InPutNumber{"InPutNumber", [](long value, Point) { return value; }};
    // The number box with a title is asked of the Extra Part check's port, the lowest that asks
    // it (checks/learndiff/ep_check_hooks.h: InputNum; kInputNumCancelledValue when cancelled).
    Slot<SInt32(const char* items, SInt32 tickedItem)> doPopUpMenu_cocoa{
        "doPopUpMenu_cocoa", [](const char*, SInt32) { return SInt32(-1); }};
    // The stamp list window told that a stamp changed (no list: nothing to tell).
    Slot<void(OBJ** stamp)> StampTouchEuroStampList{"StampTouchEuroStampList", [](OBJ**) {}};
};

inline EditorDispatchPort& editorDispatchPort() {
    return hooks::Hooks<EditorDispatchPort>::get();
}

// Bit 0 of options: edit this object only (the general filter editor's copy to the other
// selected objects starts at this object and makes no undo copies).
inline constexpr SInt32 kEditThisObjectOnly = 0x1;

// Opens the editor of the object's kind; true when an editor ran (or the kind needs none), false
// when nothing was opened or the editor was closed without accepting where its kind says so.
Boolean editObjectFilter(OBJ** obj, WindowRef window, SInt32 options);
// The Code 39 barcode object has no editor of its own: error 1 of message list 1000.
void BarCodeEdit(OBJ** obj);
void ResetBarCodeEdit();

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::EditorDispatchPort>;
