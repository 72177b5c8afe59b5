// The review editor over the main window: while the NG places of a board are reviewed the operator
// judges each one Good (a false report) or NG with the editor's buttons beside the camera view, the
// keyboard and keypad, the mouse wheel, remote keys and the machine's terminal buttons.
//
// The controls are those of the window model of platform/ui (no widget is touched here), so the
// editor runs the same with and without the window toolkit. getCommandFlaseReportEditor takes at
// most one event per call and never waits for one; doBadMarking calls it once per pass of its
// loop and the marking thread takes the answer through screenButton.
#pragma once

#include "inspection/marking/ng_points.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// Builds the editor's five controls in the view-map rectangle of the list's window, opens the
// group-judgement window over Good and NG and makes the overlay and work worlds; the keyboard is
// switched to the Roman script and that result returned (0).
OSErr openFlaseReportEditor(badNGList* list);
// The operator's decision since the last call (the screen-button codes; 0 none).
UInt16 getCommandFlaseReportEditor(badNGList* list);
// Disposes of the editor's controls and worlds in the list.
void disposeReviewEditorParts(badNGList* list);

// Steps the NG picture shown (gPicNo) over the object's real pictures, skipping placeholders.
void updatePicNo(OBJ** obj, short step);
// Tints a button by its command (Good blue, NG red, others black), or with a colour.
void blendControlButton(ControlRef control);
void blendControlButton(ControlRef control, const RGBColor* colour);
// Flashes a button: pressed, redrawn, 3 ticks, released, redrawn.
void flushControlButton(ControlRef control);
// The colour icon in the 16 x 16 square at the control's lower-left corner, 5 right and 3 up.
void PlotWatchIcon(short iconId, ControlRef control);
// Shows a controller error to the remote-review partner (only in remote review mode).
void SendErrorToLAN(const char* text);

// The two-key confirmation state: bit 0 the first key (o / n), bit 1 the second (k / g).
extern UInt8 okCombinationFlag;
extern UInt8 ngCombinationFlag;
// The review subsystem allowed a click on Good.
extern UInt8 allowToClickGoodFlag;
// The microsecond time of the last accepted judgement.
extern UInt64 msec1;
// The zoom of the review's magnifier (1, 2 or 4).
extern float gReview_ZoomRatio;
// The remote review mode: the LAN link carries the review pictures to the partner.
extern UInt8 gNowRemoConMode;

namespace q7n::marking {

// The review's settings from the preference record (the keypad letter mode, the automatic review
// and the review of all objects are read by offset, marking_prefs.h).
struct ReviewEditorOptions;
ReviewEditorOptions reviewEditorOptions();

struct ReviewEditorOptions {
    SInt32 reminderInterval = 0;  // seconds without activity before the reminder sound; 0 off
    SInt32 minJudgeInterval = 0;  // microseconds between two Good decisions; -1 the cursor to NG
    SInt32 twoKeyConfirm = 0;     // bit 0: Good needs o, k and NG n, g before it
    bool relearnOnGood = false;   // Good with the picture first checks the object again
    bool reviewOverlay = false;   // the overlay picture over the recheck picture
    bool reviewWorkImage = false; // the work world of the recheck picture
    bool remoteReviewEnabled = false;
    bool lanEnabled = false;
    SInt32 sendWholeWindow = 0; // 1: the whole main window goes to the partner
    SInt32 resultTextSize = 0;  // the result texts' size, 9..48
    bool tabToggle = false;
    SInt32 customerMode = 0; // 3 with login level 3: Good asks for the customer's password
};

// What the editor asks of the layers above the inspection. Until their owners register: the
// review subsystem's verification and group-judgement windows are not shown and keep no record,
// the OCR text input and the 3D view are not open, there is no LAN link or remote partner, no
// password is asked, no overlay application runs and nothing is sent or adjusted.
struct ReviewEditorHooks {
    static constexpr const char* kHookBag = "inspection.reviewEditor";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The review subsystem's verification window drawn for the object; whether it is shown.
    Slot<bool(OBJ** obj)> drawVerificationWindow{"drawVerificationWindow", [](OBJ**) { return false; }};
    // The review subsystem allows a click on Good now.
    Slot<bool()> allowsGoodClick{"allowsGoodClick", [] { return false; }};
    // The group-judgement window: opened over a global rectangle, told the current object, its
    // judgement record of the object (-1 none yet, 0 none of its judgements bad, 1 some bad),
    // whether it is complete, and a click it takes (true: taken).
    Slot<void(Rect global)> openGroupJudge{"openGroupJudge", [](Rect) {}};
    Slot<void(OBJ** obj)> groupJudgeObject{"groupJudgeObject", [](OBJ**) {}};
    Slot<short(OBJ** obj)> groupJudgeRecord{"groupJudgeRecord", [](OBJ**) { return short(-1); }};
    Slot<bool(OBJ** obj)> groupJudgeComplete{"groupJudgeComplete", [](OBJ**) { return false; }};
    Slot<bool(Point where)> groupJudgeClick{"groupJudgeClick", [](Point) { return false; }};
    // The OCR text input: the current object, a typed character or a click it takes.
    Slot<void(OBJ** obj)> ocrObject{"ocrObject", [](OBJ**) {}};
    Slot<bool(char c)> ocrKey{"ocrKey", [](char) { return false; }};
    Slot<bool(Point where)> ocrClick{"ocrClick", [](Point) { return false; }};
    // The 3D view: open, switched, sent to the partner.
    Slot<bool()> view3DOpen{"view3DOpen", [] { return false; }};
    Slot<void()> switch3DView{"switch3DView", [] {}};
    // The LAN link: connected, its reconnection button lit, reconnecting; the pending remote
    // keys cleared; the review picture sent (the whole main window, else the object's small
    // result picture) under a picture id.
    Slot<bool()> lanConnected{"lanConnected", [] { return false; }};
    Slot<bool()> lanReconnectLit{"lanReconnectLit", [] { return false; }};
    Slot<void()> reconnectLan{"reconnectLan", [] {}};
    Slot<void()> clearRemoteKeys{"clearRemoteKeys", [] {}};
    Slot<void(SInt32 id, bool whole, OBJ** obj)> sendPicture{"sendPicture", [](SInt32, bool, OBJ**) {}};
    // The remote-control receiver's key (0 none; the LAN link's is AlertServices::remoteKey) and
    // a packet to the remote-control partner.
    Slot<UInt16()> remoteControlKey{"remoteControlKey", [] { return UInt16(0); }};
    Slot<void(short type, short subType, long value)> tellRemotePartner{"tellRemotePartner",
                                                                        [](short, short, long) {}};
    // The automatic trace of the review runs.
    Slot<bool()> autoTraceOn{"autoTraceOn", [] { return false; }};
    // The customer's password for a Good decision; true when it was refused.
    Slot<bool()> goodPasswordRefused{"goodPasswordRefused", [] { return false; }};
    // The histogram filter's automatic adjustment of an object.
    Slot<void(OBJ** obj)> HistogramAutoAdjust{"HistogramAutoAdjust", [](OBJ**) {}};
    // The review settings window.
    Slot<void()> openReviewSettings{"openReviewSettings", [] {}};
    // The overlay review application ('show' goes through the marking's MessageSend_Command): a
    // message, the recovery key it received (0 none) and its recovery flag cleared, the review
    // marked cancelled.
    Slot<void(const char* text)> reviewOverlayMessage{"reviewOverlayMessage", [](const char*) {}};
    Slot<UInt32()> recoveryKey{"recoveryKey", [] { return UInt32(0); }};
    Slot<void()> clearRecovery{"clearRecovery", [] {}};
    Slot<void()> reviewCancelled{"reviewCancelled", [] {}};
    // Good with the picture: the object checked again on the current image (true: it passes now),
    // and its pictures copied to its stamp.
    Slot<bool(OBJ** obj)> recheckForGood{"recheckForGood", [](OBJ**) { return false; }};
    Slot<void(OBJ** obj)> copyPicturesToStamp{"copyPicturesToStamp", [](OBJ**) {}};
};

inline ReviewEditorHooks& reviewEditorHooks() {
    return q7n::hooks::Hooks<ReviewEditorHooks>::get();
}

// The editor's layout in the view-map rectangle r (already inset): progress bar, Good, NG,
// Previous, Next, and the font size of each button.
struct ReviewEditorLayout {
    Rect progress, good, ng, previous, next;
    short goodFont, previousFont;
};
ReviewEditorLayout reviewEditorLayout(const Rect& r);

} // namespace q7n::marking

extern template class q7n::hooks::Hooks<q7n::marking::ReviewEditorHooks>;
