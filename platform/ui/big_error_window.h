// The large red error window: a floating panel that shows one message in big red letters until
// the operator presses "OK".
//
// The panel's content is 560 x 60 points, centred on the main screen; the message view sits at
// (10, 40), as wide as the content less 20 and 20 high; the "OK" button (80 x 25, the return
// key) sits at the bottom centre, 10 points up. A message that needs more height makes the view
// as high as the text and the panel grows downward by the difference; neither ever shrinks. The
// window toolkit shows it through the alert presenter (alert_presenter.h). Coordinates are those
// of the screen and the content, y upward.
#pragma once

#include <string>
#include <string_view>

#include "platform/cocoa/cocoa_types.h"
#include "platform/cocoa/painter.h"
#include "platform/ui/alert_presenter.h"

namespace q7n::ui {

// The attributes of the message: the bold system font of size 48 in red (0.8, 0, 0), with a
// shadow offset (2, -2) and blur 2.
cocoa::TextStyle errorWindowTextStyle();

class MyErrorWindowView {
public:
    explicit MyErrorWindowView(NSRect frame) : frame_(frame) {}
    NSRect frame() const { return frame_; }
    void setFrame(NSRect f) { frame_ = f; }
    // Keeps a copy of the message.
    void setMessage(std::string_view message) { message_ = std::string(message); }
    const std::string& message() const { return message_; }
    // Draws the message into the rect with the red bold attributes, on the current painter;
    // nothing without a message.
    void drawRect(NSRect rect) const;

private:
    NSRect frame_;
    std::string message_;
};

class MyErrorWindow {
public:
    // Builds the panel, the view and the button.
    MyErrorWindow();
    // Measures the text at the view's width, grows the view and the panel when it needs more
    // height, and shows the message.
    void open(std::string_view message);
    // Runs the panel modally until OK is pressed; closes it and returns 1.
    int loop();
    // The OK button's action: ends the modal run with 1.
    void okAction();

    // The panel's frame on the screen.
    NSRect window() const { return frame_; }
    const MyErrorWindowView& view() const { return view_; }
    NSRect okButtonFrame() const { return okFrame_; }
    const std::string& okButtonTitle() const { return okTitle_; }
    // Empty: the panel has no title.
    const std::string& title() const { return title_; }

private:
    NSRect frame_;
    MyErrorWindowView view_;
    NSRect okFrame_;
    std::string okTitle_ = "OK";
    std::string title_;
    ModalSession* session_ = nullptr;
};

} // namespace q7n::ui

// Shows the text in a large error window and waits for "OK".
void VuzoBigErrorOut(const char* text);
