// The text data of the older windows' text controls and the default-button state of a window's
// push button, on the dialog-item model (platform/ui/dialog_items.h).
//
// Only edit-text and static-text controls carry text data; any other control answers
// errDataNotSupported and is left as it was. Texts are Pascal strings of at most 255 bytes; a
// text read back is cut to 255 bytes at a whole character. Each function answers paramErr (-50)
// when the control or the string is missing, and changes nothing then.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/control_data.h" // errDataNotSupported: the control holds no such data
#include "platform/toolbox/quickdraw_types.h"

// Sets the control's text; with redraw, and only when the text was set, the control is redrawn.
OSErr SetEditTextText(ControlRef control, ConstStr255Param text, Boolean redraw);
OSErr SetStaticTextText(ControlRef control, ConstStr255Param text, Boolean redraw);
// The control's text into the Pascal string out (256 bytes): its length byte is the number of
// bytes copied, at most 255. On any error out holds the empty string (when there is one).
OSErr GetStaticTextText(ControlRef control, Str255 out);
// Makes the control its window's default button, or with on off leaves the window without one.
// paramErr also for a control that belongs to no window.
OSErr SetPushButtonDefaultState(ControlRef control, Boolean on);
