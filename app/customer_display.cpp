// The picture of the customer display. The layer's context has y upwards; the button and the
// mouse are placed in the layer's own coordinates with y downwards, as the toolbox has them.
#include "app/customer_display.h"

#include "platform/cocoa/cocoa_types.h"
#include "platform/log/message_strings.h"
#include "platform/qd/cg_font_text.h"
#include "platform/qd/snapshot_files.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::app {

namespace {

// Paints the display into the camera view's bitmap and tests its button against the mouse.
// Painting and hit test both take the button's place from customerDisplayButton, so they agree as
// long as the layer and the live-view rectangle have the same size. No state is kept between
// calls: the pressed button is painted over whatever the layer holds, and the next
// drawCustomerDisplay paints it unpressed again.
constexpr CGFloat kTop[3] = {0.7f, 0.8f, 0.7f};
// Red, green and blue from 0 to 1. Green leads by 0.1 at both ends and therefore on every row
// between them, which keeps the tint even.
constexpr CGFloat kBottom[3] = {0.9f, 1.0f, 0.9f};
constexpr short kButtonWidth = 60;
constexpr short kButtonHeight = 20;
constexpr short kButtonInset = 10;
constexpr const char* kMessageFont = "Helvetica";
constexpr CGFloat kMessageSize = 24;

std::string buttonLabel() {
    return getCStrings(136, 12);
}

// A vertical linear gradient, one row at a time, from the top colour to the bottom one.
void fillGradient(CGContextRef c, std::size_t width, std::size_t height) {
    // A single row would otherwise divide 0 by 0 below.
    const CGFloat last = height > 1 ? CGFloat(height - 1) : 1;
    for (std::size_t row = 0; row < height; ++row) {
        // With 101 rows, row 50 gives 0.5 and the colour 0.8, 0.9, 0.8.
        const CGFloat t = CGFloat(row) / last; // 0 at the top
        CGContextSetRGBFillColor(c, kTop[0] + (kBottom[0] - kTop[0]) * t,
                                 kTop[1] + (kBottom[1] - kTop[1]) * t, kTop[2] + (kBottom[2] - kTop[2]) * t,
                                 1);
        // Rows count from the top but the context's y grows upwards, so row 0 of 101 is filled at
        // y 100 and row 100 at y 0.
        CGContextFillRect(c, CGRectMake(0, CGFloat(height - 1 - row), CGFloat(width), 1));
    }
}

void drawButton(CGContextRef c, short width, short height, bool pressed) {
    const Rect r = customerDisplayButton(width, height);
    // The last argument has the opposite sense of pressed: true for the normal button, false for
    // the held one.
    DrawButton_CocoaDe(c, buttonLabel().c_str(), &r, pressed ? Boolean(false) : Boolean(true));
}

} // namespace

// For 640 by 480 the right and bottom edges are 630 and 470, giving top 450 and left 570. A layer
// narrower than 70 or lower than 30 gets a negative left or top.
Rect customerDisplayButton(short width, short height) {
    const short right = short(width - kButtonInset);
    const short bottom = short(height - kButtonInset);
    return Rect{short(bottom - kButtonHeight), short(right - kButtonWidth), bottom, right};
}

void drawCustomerDisplay(const std::string& message, bool centred) {
    CGContextRef c = getCGImageContext(kCustomerDisplayLayer);
    if (c == nullptr) return;
    const std::size_t width = CGBitmapContextGetWidth(c);
    const std::size_t height = CGBitmapContextGetHeight(c);
    // The fill colour and the shadow are context state; the restore at the end takes them back
    // before the context is released.
    CGContextSaveGState(c);
    fillGradient(c, width, height);
    drawButton(c, short(width), short(height), false);
    const cg::FontTextMetrics m = cg::measureFontText(message, kMessageFont, kMessageSize);
    const CGRect at =
        qd::drawStringAutoRect(CGRectMake(0, 0, CGFloat(width), CGFloat(height)),
                               CGSizeMake(CGFloat(m.advance), CGFloat(m.ascent + m.descent)), centred);
    // Set only after the gradient and the button are drawn, so that the text alone casts a shadow,
    // to the left and downwards.
    CGContextSetShadow(c, CGSizeMake(-2, -2), 3);
    cg::FontTextStyle style;
    style.fontName = kMessageFont;
    style.size = kMessageSize;
    // The text is placed by its baseline, one ascent below the top of its box. A box at y 100 with
    // height 30 and ascent 23 puts the baseline at 107.
    cg::drawFontText(c, message,
                     cg::Affine::translation(at.origin.x, at.origin.y + at.size.height - m.ascent), style);
    CGContextRestoreGState(c);
    CGContextRelease(c);
    drawLayerItem(kCustomerDisplayLayer);
}

bool customerDisplayButtonPressed(WindowRef window, const Rect& liveView) {
    if (window == nullptr || !Button()) return false;
    Point mouse{};
    {
        // GetMouse answers in the current port's coordinates, so the window's port must be current
        // for the reading; the inner block limits that change to these lines.
        const qd::SavedPort saved(nullptr, qd::IfNoneWasCurrent::leaveAsIs);
        SetPort(GetWindowPort(window));
        GetMouse(&mouse);
    }
    Rect button =
        customerDisplayButton(short(liveView.right - liveView.left), short(liveView.bottom - liveView.top));
    // The button was computed from the live view's corner, while the mouse is in window
    // coordinates. With the live view at left 100 and top 50, a button at 570, 450 moves to 670,
    // 500.
    OffsetRect(&button, liveView.left, liveView.top);
    if (!PtInRect(mouse, &button)) return false;
    // A missing layer only leaves out the pressed picture; the press still counts.
    if (CGContextRef c = getCGImageContext(kCustomerDisplayLayer)) {
        drawButton(c, short(CGBitmapContextGetWidth(c)), short(CGBitmapContextGetHeight(c)), true);
        CGContextRelease(c);
        drawLayerItem(kCustomerDisplayLayer);
    }
    return true;
}

} // namespace q7n::app
