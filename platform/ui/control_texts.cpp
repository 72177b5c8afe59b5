// Text data and default-button state of controls on the dialog-item model.
#include "platform/ui/control_texts.h"

#include <cstring>
#include <string_view>

#include "platform/system/text_encoding.h"
#include "platform/ui/dialog_items.h"

namespace {

// The largest count a Pascal string's length byte can hold.
constexpr std::size_t kTextDataBytes = 255;

bool holdsTextData(ControlRef control) {
    return control->kind == kControlKindEditText || control->kind == kControlKindStaticText;
}

OSErr putTextData(ControlRef control, ConstStr255Param text, Boolean redraw) {
    if (!control || !text) return paramErr;
    if (!holdsTextData(control)) return errDataNotSupported;
    // The length byte gives the count, so no terminator is needed and a NUL inside the text is
    // kept.
    control->text.assign(reinterpret_cast<const char*>(text + 1), text[0]);
    if (redraw) Draw1Control(control);
    return noErr;
}

} // namespace

OSErr SetEditTextText(ControlRef control, ConstStr255Param text, Boolean redraw) {
    return putTextData(control, text, redraw);
}

OSErr SetStaticTextText(ControlRef control, ConstStr255Param text, Boolean redraw) {
    return putTextData(control, text, redraw);
}

OSErr GetStaticTextText(ControlRef control, Str255 out) {
    // Cleared ahead of the checks, so that the error returns below leave an empty string.
    if (out) out[0] = 0;
    if (!control || !out) return paramErr;
    if (!holdsTextData(control)) return errDataNotSupported;
    // The operator may have typed more than a Pascal string holds: keep whole characters only.
    const std::size_t n = q7n::enc::fitCharacters(control->text, kUTF8StringEncoding, kTextDataBytes);
    // With 254 ASCII bytes followed by a two-byte character, n is 254, because one more byte would
    // split that character.
    std::memcpy(out + 1, control->text.data(), n);
    out[0] = static_cast<unsigned char>(n);
    return noErr;
}

OSErr SetPushButtonDefaultState(ControlRef control, Boolean on) {
    if (!control || !control->window) return paramErr;
    // A window has one default button: switching this one on replaces another, and switching off
    // clears the field whichever control it named.
    control->window->defaultButton = on ? control : nullptr;
    q7n::ui::noteWindowChanged(control->window);
    return noErr;
}
