// The mm-to-dot panel: asked, with a message, for the conversion number when the camera's screen
// size changed. Controls by tag: 1 OK, 2 Cancel, 3 the message, 5 the check box, 6 the number
// field (enabled only while the box is ticked). One shared panel; modal.
#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include "ui/panels/my_ditl.h"
#include "ui/panels/panel_pieces.h"

namespace q7n::globalview {

enum : SInt32 {
    kMM2DotTagOK = 1,
    kMM2DotTagCancel = 2,
    kMM2DotTagMessage = 3,
    kMM2DotTagBox = 5,
    kMM2DotTagNumber = 6,
};

class MM2DotConvert final : public ui::MyDITL, public ui::SharedPanel<MM2DotConvert> {
public:
    // Without an application no window can be made: "failed to load MM2DotConvert nib" is logged.
    MM2DotConvert();
    ~MM2DotConvert() override;

    // The number field 200, the box off, the field disabled.
    void setUp();
    // Runs the panel with the message; the number accepted, or 0.
    long open_MM2DotConvert(const char* message);
    void myAction(SInt32 tag);
    bool windowShouldClose();
    QWidget* window() const { return _window.data(); }

private:
    void build();

    QPointer<ui::CloseBoxDialog> _window;
    QEventLoop* loop_ = nullptr;
};

// The panel made on first use and run with the message; the number accepted, or 0.
long Open_MM2DotConvert(char* message);

} // namespace q7n::globalview
