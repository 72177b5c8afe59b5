/*
 * Shows one message in a large modal panel and blocks until the run ends. VuzoBigErrorOut creates
 * the window on the stack, calls open to measure the text and fit the frames, then loop to run it.
 * open has to come first, since loop shows whatever message and size the window holds by then.
 */
#include "platform/ui/big_error_window.h"

#include <algorithm>

#include "platform/cocoa/cocoa_drawing.h"
#include "platform/system/display.h"
#include "platform/system/text_encoding.h"

namespace q7n::ui {

namespace {
constexpr float kContentWidth = 560, kContentHeight = 60;
constexpr float kViewHeight = 20;
} // namespace

cocoa::TextStyle errorWindowTextStyle() {
    cocoa::TextStyle s;
    s.fontSize = 48;
    s.bold = true;
    s.color = cocoa::Color{0.8f, 0, 0, 1};
    s.shadow = true;
    s.shadowOffset = NSSize{2, -2};
    s.shadowBlur = 2;
    return s;
}

void MyErrorWindowView::drawRect(NSRect rect) const {
    if (message_.empty()) return;
    if (cocoa::Painter* p = cocoa::currentPainter())
        p->drawTextInRect(message_, rect, errorWindowTextStyle());
}

MyErrorWindow::MyErrorWindow()
    : frame_{}, view_(NSMakeRect(10, 40, kContentWidth - 20, kViewHeight)),
      okFrame_(NSMakeRect((kContentWidth - 80) / 2, 10, 80, 25)) {
    auto screen = display::mainDisplay().current();
    frame_ = NSMakeRect((screen.width - kContentWidth) / 2, (screen.height - kContentHeight) / 2,
                        kContentWidth, kContentHeight);
}

void MyErrorWindow::open(std::string_view message) {
    NSRect v = view_.frame();
    NSSize need = sizeForStringDrawing(message, errorWindowTextStyle(), v.size.width);
    if (need.height > v.size.height) {
        // With y upward, a text 58 high in the view of 20 gives 38: the panel grows from 60 to 98
        // and its origin drops by 38.
        float extra = need.height - v.size.height;
        view_.setFrame(NSMakeRect(10, 40, std::max(v.size.width, need.width), need.height));
        // Growing downward: the top edge stays where it is.
        frame_.origin.y -= extra;
        frame_.size.height += extra;
    }
    view_.setMessage(message);
}

int MyErrorWindow::loop() {
    ModalSession session;
    session_ = &session;
    q7n::hooks::Hooks<AlertHooks>::get().runErrorWindow(*this, session);
    // The session is a local of this call, so the pointer is cleared before it dies; okAction then
    // does nothing outside a run.
    session_ = nullptr;
    return 1;
}

void MyErrorWindow::okAction() {
    if (session_) session_->stop(1);
}

} // namespace q7n::ui

void VuzoBigErrorOut(const char* text) {
    q7n::ui::MyErrorWindow window;
    window.open(text ? GetNSStringFromCString(text) : std::string());
    window.loop();
}
