// The text alert. The text box is a control item added after the list's own items, over item 2's
// rectangle made 100 pixels taller; item 2 itself stays hidden behind it.
#include "ui/text_alert.h"

#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/dialog_items.h"
#include "ui/qt_toolkit.h"

namespace q7n::ui {

namespace {
constexpr short kTextAlertResource = 128;
constexpr short kTextAlertGrowth = 100;
constexpr Rect kTextAlertIconRect{12, 12, 44, 44};
} // namespace

TextAlert::TextAlert() {
    if (!fWindow || !fDialog) return;
    // The window grows first, then item 1 moves down by the same 100 pixels and so keeps its
    // distance from the bottom edge.
    StretchWindow(fWindow, 0, kTextAlertGrowth);
    OffsetDialogItem(fDialog, 1, 0, kTextAlertGrowth);
    Rect box{};
    getDPItemRect(fDialog, 2, &box);
    if (ControlRef hidden = getItemControlHandle(fDialog, 2)) hidden->visible = false;
    // Only the bottom moves: an item 2 that ends at 60 gives a text box that ends at 160.
    box.bottom = short(box.bottom + kTextAlertGrowth);
    fTextBox = addItem(fDialog, kControlDialogItem, box, {}, kControlKindStaticText);
}

void TextAlert::Update(EventRecord& event) {
    if (fPort) EraseRect(&fPort->portRect);
    CModalDialog::Update(event);
    plotCIcon2(1, &kTextAlertIconRect);
}

void TextAlert::Draw() {}

void TextAlert::Idle() {
    if (fWindow) idleControls(fWindow);
}

Boolean TextAlert::HandleItemHit(short item) {
    return item == 1 ? 1 : 0;
}

void TextAlert::setText(const char* text) {
    // Without a dialog or a text box nothing is set. A null text is stored as an empty one.
    if (ControlRef box = fDialog && fTextBox ? getItemControlHandle(fDialog, fTextBox) : nullptr) {
        box->text = text ? text : "";
        setItemStr(fDialog, fTextBox, box->text.c_str());
    }
}

short textAlert(const char* text, const unsigned char* title) {
    // Both globals are set before the alert is built, because its constructor picks the dialog by
    // this number. The window is shown here, after title and text are in place.
    gAlertDialogResNo = kTextAlertResource;
    gAlertShowlater = true;
    auto* alert = new TextAlert();
    if (WindowRef w = alert->window()) {
        if (title) setWindowTitleWithPascalString(w, title);
        alert->setText(text);
        showWindow(w);
    }
    // When Loop returns -1 the alert is not deleted here; any other result ends it.
    if (alert->Loop() != -1) delete alert;
    return 0;
}

} // namespace q7n::ui
