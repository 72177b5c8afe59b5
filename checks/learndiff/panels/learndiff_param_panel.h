// The parameter panel of a learned-difference node: learning start count and weights, colour
// tolerance and weights, the limits of the difference blobs that are ignored, image protection and
// the learn mode; the node's learning status; buttons that open the mask, extra-rectangle and
// details panels, reset the learning and copy the settings to every node of the node's list.
//
// The rules are plain: ParamPanelValues is what the panel shows, read from a node by
// paramPanelValuesOf and written back, always in one order, through the node's own clamping
// setters (or the list's). The window only shows and collects them.
//
// Guarantees:
// - A run that ends with Cancel, reset or set-to-all changes nothing of the node (a confirmed
//   set-to-all has already changed every node of the list, the learn mode excepted).
// - The learn mode is written only when the panel closes with OK or one of the panel buttons; a
//   changed mode marks the learning for a reset, which only OK carries out.
// - Main thread only; the panel and its alerts run modally with the idle step going on.
#pragma once

#include <array>
#include <memory>

#include "checks/learndiff/learndiff_node.h"
#include "checks/learndiff/panels/learndiff_panel_controller.h"
#include "platform/base/mac_types.h"

class QWidget;
class QEventLoop;

namespace q7n::learndiff {

// The panel's controls. A button's tag is its code (ParamPanelCode) plus kParamButtonTagBase.
enum ParamSetupTag : SInt32 {
    kParamButtonTagBase = 100,
    kTagStartLearnCount = 1,
    kTagToleranceSlider = 2,
    kTagStrTolerance = 3,
    kTagWeightR = 4,
    kTagWeightG = 5,
    kTagWeightB = 6,
    kTagWeightTotal = 7,
    kTagMinArea = 8, // the five integer blob limits follow in their order
    kTagMaxHeight = 9,
    kTagMaxWidth = 10,
    kTagMinHeight = 11,
    kTagMinWidth = 12,
    kTagHWRatio = 13, // the three ratio limits follow in their order
    kTagWHRatio = 14,
    kTagAreaRectCntRatio = 15,
    kTagLearnStepVal = 16,
    kTagLearnWeightVal = 17,
    kTagStatusLearnCount = 18,
    kTagStatusLearnWeight = 19,
    kTagProtectImg = 20,
    kTagSencitive = 21,
    kTagHSV = 22,
    kTagSetupTabView = 23,
    kTagExStrInfo1 = 24, // the four timings follow in their order
};

inline constexpr SInt32 buttonTag(ParamPanelCode code) {
    return SInt32(kParamButtonTagBase) + SInt32(code);
}

// The tab of the timings, offered only while Command is held at opening.
inline constexpr int kTimingTab = 2;
// The weight steppers step within 0..127; a typed weight goes to the node, which takes 0..255.
inline constexpr int kWeightStepperMax = 127;

// What the panel shows.
struct ParamPanelValues {
    int startLearnCount = 0;
    double tolerance = 0; // the slider's value: the first of the node's three limits
    std::array<int, 3> weights{};
    int weightTotal = 0;
    std::array<int, 5> detectExcept{};        // minArea, maxHeight, maxWidth, minHeight, minWidth
    std::array<float, 3> detectExceptRatio{}; // height/width, width/height, density
    int learnStep = 0;
    float learnDownWeight = 0;
    int statusLearnCount = 0;
    float statusLearnWeight = 0; // written back as the learn weight
    bool protectImage = false;
    bool sensitive = false;          // learn mode 0x0004
    bool hsv = false;                // learn mode 0x0008
    std::array<UInt32, 4> timings{}; // calculation, matching, learning, labelling (µs)
    // The mask, extra-rectangle and details buttons.
    bool editMaskEnabled = false, extraRectEnabled = false, showInfoEnabled = false;
};

// The panel's values for the node; with clearAll the status shows a reset learning (count 0,
// weight 1.0) and the three panel buttons are off.
ParamPanelValues paramPanelValuesOf(const ULearnDiff& node, bool clearAll);
// Writes the values through the node's setters in the panel's order: start count, limit (the
// slider's value for all three colours), weights, weight total, the eight blob limits, step,
// down weight, learn weight, image protection. Not the learn mode.
void applyParamPanelValues(ULearnDiff& node, const ParamPanelValues& v);
// The same through the list's setters, on every node of the list.
void applyParamPanelValuesToAll(ULearnDiffMaster& master, const ParamPanelValues& v);
// The node's mode with 0x0004 and 0x0008 taken from the two check boxes.
UInt16 paramPanelLearnMode(UInt16 nodeMode, const ParamPanelValues& v);

class ParamSetupWindow;

// The one panel, made on first use (runParamPanel and runMasterParamPanel run it).
class ParamSetupController {
public:
    static ParamSetupController* defaultObject();
    static ParamSetupController* shared();
    static void release();

    // The window is made when the application can show one; without it every run ends at once.
    ParamSetupController();
    ~ParamSetupController();
    ParamSetupController(const ParamSetupController&) = delete;
    ParamSetupController& operator=(const ParamSetupController&) = delete;

    // Edits one node: the code of the run (1 OK, 2 mask, 3 details, 4 extra rectangles, 7
    // re-learn, with the values applied), 0 for Cancel, reset and set-to-all, and without a node.
    SInt16 paramSetup(ULearnDiff* node);
    // Edits every node of the list from the first: as paramSetup, reset and set-to-all end the run
    // without effect and the learn mode is not written.
    SInt16 MasterParamSetup(ULearnDiffMaster* master);
    // Fills the panel from the node.
    void setupPanelValue(ULearnDiff* node);
    // The two confirmations: true when "OK" was chosen.
    bool showClearAlert();
    bool toallAlert();
    // Runs the panel modally once and orders it out.
    SInt16 paramSetupDialog();
    // Kept for the owner; no operation calls it.
    void setCallBack(LearnDiffCallBack callBack) { callBack_ = callBack; }

    // The actions of the panel's buttons: each ends the run with its code.
    void cancel();
    void ok();
    void editMask();
    void showInfoAction();
    void extraRectAction();
    void reset();
    void toallAction();
    void reLearnAction();

    // What the panel shows now.
    ParamPanelValues panelValues() const;
    void showValues(const ParamPanelValues& v);

    QWidget* paramSetupPanel() const;
    QWidget* control(SInt32 tag) const;
    bool isRunning() const { return loop_ != nullptr; }
    bool clearAll() const { return clearAll_; }
    ULearnDiff* learnDiff() const { return learnDiff_; }

private:
    SInt16 runPanel();
    void endModal(SInt16 code);
    bool confirm(const char* titleKey, const char* messageKey);

    std::unique_ptr<ParamSetupWindow> window_;
    QEventLoop* loop_ = nullptr;
    ULearnDiff* learnDiff_ = nullptr;
    bool clearAll_ = false;
    LearnDiffCallBack callBack_ = nullptr;
};

} // namespace q7n::learndiff
