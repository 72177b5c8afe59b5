// The older alert call shapes, kept so that older code calls them as it always did; each forwards
// to the alert panels of platform/ui/alert_panels.h. Texts are Pascal strings; a null text takes
// the panel's default. A caution's result is 1 for the first button, 2 the second, 3 the third.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/ui/alert_panels.h"

// A stop alert with the message and one button.
void ErrorX(ConstStr255Param message);
// The same with the modal filter set while it is up (remote keys answer it).
void ErrorX(ConstStr255Param message, AlertModalFilterProcPtr filter);
// A two-button caution with text1 and text2 as the button titles.
short ErrorX(ConstStr255Param message, ConstStr255Param text1, ConstStr255Param text2);
// A caution with the two default buttons.
short CautionX(ConstStr255Param message);
short CautionXonlyOK(ConstStr255Param message);
// The same with the modal filter set while it is up; the remote prompt is opened before and closed
// after.
short CautionX(ConstStr255Param message, AlertModalFilterProcPtr filter);
short CautionX(ConstStr255Param message, ConstStr255Param text1, ConstStr255Param text2);
short CautionX_hasSerialFilter(ConstStr255Param message, ConstStr255Param text1, ConstStr255Param text2);
short CautionX(ConstStr255Param message, ConstStr255Param text1, ConstStr255Param text2,
               ConstStr255Param text3);
// A note with one button; always 1.
short NoteX(ConstStr255Param message);
short NoteX(ConstStr255Param message, ConstStr255Param text1, ConstStr255Param text2, ConstStr255Param text3);
short PlainAlertX(ConstStr255Param message, ConstStr255Param text1, ConstStr255Param text2,
                  ConstStr255Param text3);
