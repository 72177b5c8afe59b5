// The 1 cm scale: two clicks on the live view and the real length typed between them give the
// screen dots per centimetre. The length panel's controls by tag: 1 OK, 2 Cancel, 3 the length
// field (followed as it is edited), 5 the unit label. One shared panel; modal.
#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "platform/base/mac_types.h"
#include "platform/cocoa/cocoa_types.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/panel_pieces.h"

namespace q7n::globalview {

enum : SInt32 {
    kSet1cmTagOK = 1,
    kSet1cmTagCancel = 2,
    kSet1cmTagLength = 3,
    kSet1cmTagUnit = 5,
};

class Set1cmPanel final : public ui::MyDITL, public ui::SharedPanel<Set1cmPanel> {
public:
    // Without an application no window can be made: "failed to load set1cm nib" is logged.
    Set1cmPanel();
    ~Set1cmPanel() override;

    // The field's whole number shown again as a length in the display unit; the unit label.
    short setUp();
    // Runs the panel from the length (0.01 mm) at the mouse; whether OK ended it.
    bool open_set1cm(long value);
    void myAction(SInt32 tag);
    bool windowShouldClose();
    long num() const { return _num; }
    QWidget* window() const { return _window.data(); }

private:
    void build();

    QPointer<ui::CloseBoxDialog> _window;
    QEventLoop* loop_ = nullptr;
    long _num = 0;
};

// Asks the length between the two points; 1 and the length in 0.01 mm when accepted with a
// length other than 0, else 0 (the value unchanged on Cancel).
short inputSet1cm(long* value);

// The live view's rectangle on the screen (whole points, y downwards) inside the main window's
// frame as the window server gives it; empty without a frame.
Rect set1cmLiveViewOnScreen(std::optional<CGRect> mainWindowFrame, Rect tvRect);

// The measurement over the live view at liveOnScreen: two clicks, then the length. dotsPerCm
// receives the result and the configuration is stored; 1 then, else 0 (an empty rectangle ends
// at once, a distance of 99 dots or less beeps twice).
short Set1cmVuzo(long* dotsPerCm, Rect liveOnScreen);

} // namespace q7n::globalview
