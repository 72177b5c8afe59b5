// The colour question of the item-driven editors: the shared colour panel (a non-native Qt colour
// dialog with its OK and Cancel buttons) shown on a colour and run modally; the colour chosen comes
// back in 16-bit channels. The panel is made once and kept for the run, so that it reopens where
// the engineer last left it, and its size stays within 180-320 × 320-640 points.
//
// Main thread only; the question is a nested event loop during which the run loop's due timers
// keep firing, as the idle step needs.
#pragma once

#include <QPoint>
#include <QSize>

#include "platform/toolbox/quickdraw_types.h"

class QColorDialog;
class QEventLoop;
class QWidget;

namespace q7n::color {

// The panel's size limits.
inline constexpr int kColorPanelMinWidth = 180;
inline constexpr int kColorPanelMaxWidth = 320;
inline constexpr int kColorPanelMinHeight = 320;
inline constexpr int kColorPanelMaxHeight = 640;
// A panel narrower than this at start-up is widened to the minimum width.
inline constexpr int kColorPanelNarrowWidth = 110;

// The proposed size limited to the panel's range.
QSize windowWillResize(QSize proposed);

class ColorPickerVuzo {
public:
    // The one picker, made on first use.
    static ColorPickerVuzo* getColorPickerVuzo();

    // Shows the panel on inColor; true with *outColor the chosen colour after OK. Cancel and the
    // close box answer false with *outColor equal to inColor.
    bool GetColor(RGBColor inColor, RGBColor* outColor);

    // Where the panel was when it last closed; (0, 0) until then.
    QPoint lastPosition() const { return lastPosition_; }
    void setLastPosition(QPoint p) { lastPosition_ = p; }

    // The shared panel (made on first use; null without an application object).
    QColorDialog* panel();
    // The loop of the question that runs now, or null.
    QEventLoop* running() const { return running_; }

    // Takes the focus ring off every view of the tree.
    static void subarray(QWidget* root);

private:
    ColorPickerVuzo() = default;
    QColorDialog* panel_ = nullptr;
    QEventLoop* running_ = nullptr;
    QPoint lastPosition_{0, 0};
};

// Once at the main window's start: a panel narrower than 110 points is widened to 180, and its
// views draw no focus ring.
void rejectFocusRing_ColorPanel();

} // namespace q7n::color
