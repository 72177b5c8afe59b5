// The focus adjustment window ("ForcusAdjust"): the live picture with a focus (sharpness) bar and
// its peak, so that the operator can turn the lens to the highest value. The bar runs from the
// left over the level view; its full scale is 100 less the stepper's value.
//
// One shared floating panel, made on first use and kept; each opening clears the peak. Main
// thread only.
#pragma once

#include <memory>

#include <QWidget>

#include "ui/panels/my_ditl.h"

class QDialog;
class QLabel;
class QTimer;

namespace q7n::calibration {

// Tags of the window's controls.
enum : int {
    kFocusClose = 1,
    kFocusClearPeak = 2,
    kFocusStepper = 6,
};

// The bar inside a level view of `width`, inset by 8 on each side: the filled length from the
// left and the peak line's place, whole points.
struct FocusAdjustBar {
    int width = 0;  // the bar's full width
    int filled = 0; // (current / 100) * width / fullScale, at most width
    int peak = 0;   // (peak / 100) * width / fullScale, width - 1 when it reaches width
};
FocusAdjustBar focusAdjustBar(int viewWidth, float current, float peak, float fullScale);

// The level view: draws the bar of the window's last reading.
class FocusLevelView : public QWidget {
public:
    explicit FocusLevelView(QWidget* parent);
    FocusAdjustBar bar() const;
    float percent100 = 100, percent_ = 0, peak_ = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ForcusAdjust : public ui::MyDITL {
public:
    ForcusAdjust();
    ~ForcusAdjust() override;

    // Clears the numbers, starts the timer and shows the window; true.
    bool open_ForcusAdjust();
    void close();
    bool isVisible() const;

    // One tick of the 0.2 s timer: the live frame shown and its focus value read.
    void Draw();
    // A control's action by its tag.
    void myAction(int tag);

    QDialog* window() const { return window_.get(); }
    FocusLevelView* levelView() const { return levelView_; }

private:
    std::unique_ptr<QDialog> window_;
    FocusLevelView* levelView_ = nullptr;
    QLabel* videoView_ = nullptr;
    QTimer* timer_ = nullptr;
};

// The shared window, null before its first opening.
ForcusAdjust* sharedForcusAdjust();
// Makes the window on first use and opens it; 1 when it opened.
int Open_ForcusAdjust();

} // namespace q7n::calibration
