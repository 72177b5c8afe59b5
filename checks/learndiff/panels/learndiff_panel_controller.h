// The learned-difference unit's panels are reached through a handful of plain functions (the Extra
// Part check calls them through its port) and one controller behind them, made once and kept for
// the run. The controller runs the parameter panel in a loop: its codes other than OK and Cancel
// open one of the other panels (mask painting, details, matching rectangles, the re-learn sheet)
// and then the parameter panel again. The node's image worlds are made for the loop's whole
// duration and released at its end.
//
// Guarantees:
// - Before initializeCocoa, and when the panels' interface "Cocoa" could not be built ("failed to
//   load Cocoa nib" in the log), every panel request ends at once and answers 0 (false).
// - A null node opens no panel and answers 0.
// - A panel opened with a callback keeps the node's image worlds until it reports its end; one
//   such panel is open at a time.
// - The re-learn sheet hands its count to the node list holding the node, so every EP object
//   learns that many further images; Cancel changes nothing.
//
// The panels behind the controller implement the entry points declared below, each in its own
// file: the parameter panel (learndiff_param_panel), the mask, rectangle and details panel
// (learndiff_mask_panel) hosting the editing view (learndiff_edit_view).
#pragma once

#include <QPointer>

#include <optional>

#include "checks/learndiff/learndiff_node.h"
#include "platform/base/mac_types.h"

class QDialog;
class QEventLoop;
class QLabel;
class QLineEdit;
class QWidget;

namespace q7n::learndiff {

// A panel's end report when it runs without a modal loop: (result code, the caller's parameter).
using LearnDiffCallBack = SInt32 (*)(SInt32 code, void* param);

// The parameter panel's result codes (the end of its modal run).
enum ParamPanelCode : short {
    kParamCancel = 0,
    kParamOK = 1,
    kParamEditMask = 2,
    kParamShowInfo = 3,
    kParamExtraRects = 4,
    kParamReset = 5, // handled inside the parameter panel
    kParamToAll = 6, // handled inside the parameter panel
    kParamReLearn = 7,
};

// The modes of the mask, rectangle and details panel.
constexpr UInt16 kRectsModeMask = 1;    // painting the mask into the difference images
constexpr UInt16 kRectsModeRects = 2;   // the extra matching rectangles and the matching width
constexpr UInt16 kRectsModeInfo = 3;    // information only; no caller opens it
constexpr UInt16 kRectsModeDetails = 4; // tolerance and colour weights with the detection preview

// ---- Entry points of the panels behind the controller ------------------------------------------

// The parameter panel on node, run modally: its code (ParamPanelCode), 0 at once without a node.
// Reset and set-to-all are settled inside and never returned.
short runParamPanel(ULearnDiff* node);
// The parameter panel editing every node of list at once: its code.
short runMasterParamPanel(ULearnDiffMaster* list);
// The mask, rectangle and details panel on node in mode (kRectsMode...); editable: whether the
// matching width may be changed (mode 2). With a callback the panel runs without a modal loop and
// reports its end through callBack(code, callBackParam); otherwise it runs modally. 1 when closed
// with OK, else 0; 0 at once when the node has no learned image world.
UInt8 runRectsPanel(ULearnDiff* node, UInt16 mode, UInt8 editable, LearnDiffCallBack callBack,
                    void* callBackParam);

// ---- The re-learn count sheet ------------------------------------------------------------------

// Tags of the sheet's controls.
constexpr int kInputCountCancelTag = 0;
constexpr int kInputCountOKTag = 1;
constexpr int kInputCountValueTag = 2;
constexpr int kInputCountMessageTag = 3;

class InputCountController {
public:
    InputCountController();
    ~InputCountController();
    InputCountController(const InputCountController&) = delete;
    InputCountController& operator=(const InputCountController&) = delete;

    // Shows *count, runs the sheet modally; OK stores the entered value (truncated to 16 bits) and
    // answers true, otherwise false with *count unchanged.
    Boolean InputCount(UInt16* count);
    void ok();
    void cancel();

    QDialog* window() const { return myWindow.data(); }

private:
    QPointer<QDialog> myWindow;
    QLineEdit* strInputValue = nullptr;
    QLabel* strMessage = nullptr;
    QEventLoop* loop_ = nullptr;
};

// ---- The controller ----------------------------------------------------------------------------

class LearnDiffController {
public:
    // The shared instance; null before initializeCocoa.
    static LearnDiffController* sharedController();

    // Loads the interface "Cocoa" (logs "failed to load Cocoa nib" when it cannot be built, and
    // then stays without panels) and becomes the shared instance.
    LearnDiffController();
    ~LearnDiffController();
    LearnDiffController(const LearnDiffController&) = delete;
    LearnDiffController& operator=(const LearnDiffController&) = delete;

    void setCallBack(LearnDiffCallBack callBack) { _callBack = callBack; }
    LearnDiffCallBack storedCallBack() const { return _callBack; }
    // Whether the interface was built (the panels can open).
    bool isLoaded() const { return loaded_; }

    void testBtn();
    Boolean paramSetupPanel(ULearnDiff* node);
    UInt8 MasterParamSetupPanel(ULearnDiffMaster* list);
    UInt8 rectsSetupPanel(ULearnDiff* node, UInt8 editable, LearnDiffCallBack callBack, void* callBackParam);
    UInt8 paintDiffPanel(ULearnDiff* node, LearnDiffCallBack callBack, void* callBackParam);

    InputCountController* inputReLearnCount() const { return InputReLearnCount; }

private:
    UInt8 runRects(ULearnDiff* node, UInt16 mode, UInt8 editable, LearnDiffCallBack callBack, void* param);
    void reLearnCount(ULearnDiff* node);
    static SInt32 endOfRects(SInt32 code, void* self);

    // The node and the caller's callback of a panel left open without a modal loop.
    struct PendingRects {
        ULearnDiff* node;
        LearnDiffCallBack callBack;
        void* param;
    };
    std::optional<PendingRects> pendingRects_;

    InputCountController* InputReLearnCount = nullptr;
    LearnDiffCallBack _callBack = nullptr;
    bool loaded_ = false;
};

// ---- Plain functions ---------------------------------------------------------------------------

// Makes the controller (once) and gives it callBack; 0.
SInt32 initializeCocoa(LearnDiffCallBack callBack);
// The parameter panel loop on node: true when the parameter panel was closed with OK.
Boolean ParamSetup(ULearnDiff* node);
// The parameter panel over every node of list: its code's low byte.
UInt8 MasterParamSetup(ULearnDiffMaster* list);
// The matching-rectangle panel (mode 2) with the given editable flag: 1 for OK.
UInt8 RectsSetup(ULearnDiff* node, UInt8 editable, LearnDiffCallBack callBack, void* callBackParam);
// The mask painting panel (mode 1, not editable): 1 for OK.
UInt8 PaintDiffPanel(ULearnDiff* node, LearnDiffCallBack callBack, void* callBackParam);

} // namespace q7n::learndiff
