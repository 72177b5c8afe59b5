// The channel selection window ("RorGorB"): which colour channel of the live picture is
// emphasised (off, red, green, blue or all three), at what level, the white-cut and
// red-difference levels, and the side lamp (lamp one, lamp two in flip-flop mode, its brightness
// and the side LED's colour). The colour-channel view of the live picture reads the window's
// values every time it draws, only while the window is visible.
//
// One shared floating panel, made on first use and kept; each opening resets its values. Main
// thread only.
#pragma once

#include <memory>

#include "checks/color/color_hooks.h"
#include "platform/base/mac_types.h"
#include "ui/panels/my_ditl.h"

class QDialog;
class QTimer;

namespace q7n::calibration {

// Tags of the window's controls.
enum : int {
    kRorGorBTarget = 12345, // matrix: column + 1 is the target colour
    kRorGorBLevel = 6,
    kRorGorBLevelNum = 66,
    kRorGorBLampLevel = 7,
    kRorGorBLampLevelNum = 77,
    kRorGorBLampOne = 8,
    kRorGorBLampTwo = 9,
    kRorGorBPickUpRed = 10,
    kRorGorBRejectRed = 11,
    kRorGorBBlend = 12,
    kRorGorBWhiteCut = 13,
    kRorGorBWhiteCutCopy = 14,
    kRorGorBRedDiff = 15,
    kRorGorBRedDiffCopy = 16,
    kRorGorBLedColour = 1920, // matrix: column 0 red (tag 19), 1 blue (tag 20)
    kRorGorBKeepUnturned = 22,
    kRorGorBOption23 = 23,
};

// The target colours.
enum : short { kTargetOff = 1, kTargetRed = 2, kTargetGreen = 3, kTargetBlue = 4, kTargetAll = 5 };

// The flip-flop side lamp's pick-up-red mode the window switches (box 10).
inline bool gSideLampFF_Mode_PicUpRed = false;

class RorGorB : public ui::MyDITL {
public:
    RorGorB();
    ~RorGorB() override;

    // Opens the window unless it is visible; 1 when it opened.
    int open();
    void close();
    bool isVisible() const;
    // The five values the colour-channel view reads; false (values untouched) while hidden.
    bool values(color::RorGorBValues* out);

    // A control's action by its tag (the matrices act as column + 1 and column + 19).
    void myAction(int tag);
    // One tick of the 0.1 s timer.
    void timerTick();

    QDialog* window() const { return window_.get(); }
    short targetColor() const { return targetColor_; }

private:
    void setUp();
    void enableRange(int first, int last, bool on);

    std::unique_ptr<QDialog> window_;
    QTimer* timer_ = nullptr;
    short targetColor_ = kTargetOff;
    short level_ = 0;
    short toGray_ = 0;
    short whiteCutLevel_ = 0;
    short redDiffLevel_ = 0;
    short viewBlend_ = 0;
    std::uint32_t tick_ = 0;
    bool loading_ = false;
};

// The shared window, null before its first opening.
RorGorB* sharedRorGorB();
int Open_RorGorB();
bool isOpened_RorGorB();
// 1 and the five values while the window is visible, else 0.
int getRorGorB_CocoaValues(color::RorGorBValues* values);

} // namespace q7n::calibration
