// The mask, rectangle and details panel of a learned-difference node: one window in three modes
// over the node's editing view. Mode 1 paints a mask into the node's difference images, mode 2
// draws the node's extra matching rectangles and its matching width, mode 4 tunes the colour limit
// and the colour weights while the view shows the detection they give.
//
// Guarantees:
// - A node without a learned image is refused (0) before the panel opens.
// - Between opening and finish the panel holds the node and the mode; in mode 4 also the limit,
//   the weight total and the three weights as they were at opening, and the node's temporary copy
//   of its images. Cancel puts all of them back; OK keeps the edits and drops the copy.
// - The tolerance slider and the weight total recalculate at once; the three weight steppers arm
//   one 1.1 s run-loop timer, restarted by every later click, so quick clicks cost one
//   recalculation. Finishing cancels a pending one.
// - Learned images of 320 pixels or less in width (counted at full size for half-size nodes) get
//   the compact layout.
// The panel is made once and reused; main thread only.
#pragma once

#include <cstdint>

#include "checks/learndiff/learndiff_node.h"
#include "checks/learndiff/panels/learndiff_panel_controller.h"
#include "platform/base/mac_types.h"
#include "platform/system/run_loop.h"

class QDialog;
class QEventLoop;
class QWidget;

namespace q7n::learndiff {

class RectsSetupView;

// Controls of the panel by tag. The details group's tags select what `tolerance` changes.
enum RectsSetupTag : SInt32 {
    kRectsTagTolerance = 0,       // sliderTolerance
    kRectsTagWeightTotal = 1,     // sliderWeightTotal
    kRectsTagWeightTotalStep = 2, // stepperWeightTotal
    kRectsTagRWeight = 10,        // stepperR_Weight
    kRectsTagGWeight = 11,        // stepperG_Weight
    kRectsTagBWeight = 12,        // stepperB_Weight
    kRectsTagOK = 101,
    kRectsTagCancel = 102,
    kRectsTagDispRatio = 103, // menuDispRatio
};

inline constexpr short kRectsSmallWidth = 320;
inline constexpr double kTestDoCalcDelaySeconds = 1.1;
inline constexpr int kRectsWeightMax = 127; // the weight steppers' range is 0..127

// Whether a learned image of this width takes the compact layout (half-size nodes store their
// images at half the width).
bool rectsSetupIsSmall(short storedWidth, UInt16 learnMode);
// The zoom of the display-ratio pop-up's item.
float rectsSetupZoomForItem(int item);

class RectsSetup2Controller {
public:
    RectsSetup2Controller();
    ~RectsSetup2Controller();
    RectsSetup2Controller(const RectsSetup2Controller&) = delete;
    RectsSetup2Controller& operator=(const RectsSetup2Controller&) = delete;

    // Opens the panel on the node in the mode (kRectsMode...); editable tells mode 2 whether the matching
    // width may change. Modal without a callback: 1 when closed with OK, else 0. With a callback: 0, and the
    // panel stays open until ok or cancel. 0 at once without a learned image.
    UInt8 rectsSetup(ULearnDiff* node, UInt16 mode, UInt8 editable);
    // With a callback the panel ends through callBack(1 or 0, param); null for the modal form.
    void setCallBack(LearnDiffCallBack callBack, void* param);

    void ok();
    void cancel();
    // Writes back (1) or restores (otherwise); answers 1 for OK, else 0.
    UInt8 finish(UInt8 result);
    void dispRatioAction(int item);
    // The details group's edit by the sender's tag, with the values its controls show.
    void tolerance(SInt32 senderTag);
    // The delayed recalculation.
    void testDoCalcTimer();
    void setSmallWindow();

    // Headless driving: the control of a tag, its value, and setting it as the user would (which
    // sends its action).
    QWidget* control(SInt32 tag) const;
    double controlValue(SInt32 tag) const;
    void setControlValue(SInt32 tag, double value);
    // The panel could be built ("failed to load Cocoa nib" otherwise; every opening then gives 0).
    bool hasWindow() const;
    QDialog* window() const;
    RectsSetupView* view() const;
    bool isSmallWindow() const;
    UInt16 currentMode() const { return currentMode_; }
    ULearnDiff* learnDiff() const { return learnDiff_; }
    bool recalcPending() const { return mDoTestCalcTimer_ != 0; }
    // Recalculations run since the panel was made.
    long recalcCount() const { return recalcCount_; }

private:
    struct Window;
    void recalculate();
    void cancelDelayedRecalc();
    void showDetails();
    void endRun(int code);

    std::unique_ptr<Window> w_;
    ULearnDiff* learnDiff_ = nullptr;
    UInt16 currentMode_ = 0;
    LearnDiffCallBack callBack_ = nullptr;
    void* callBackParam_ = nullptr;
    float mLimitBackup_ = 0.0F;
    UInt16 mWeightTotalBackup_ = 0;
    UInt8 mRWeightBackup_ = 0;
    UInt8 mGWeightBackup_ = 0;
    UInt8 mBWeightBackup_ = 0;
    runloop::TimerId mDoTestCalcTimer_ = 0;
    QEventLoop* loop_ = nullptr;
    long recalcCount_ = 0;
};

} // namespace q7n::learndiff
