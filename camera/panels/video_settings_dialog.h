// The video settings dialog ("SGSettingDialog"): a modal window of sliders over the current
// digitiser's picture controls (hue, saturation, brightness, contrast, sharpness, black and white
// level, each 0 .. 65535), which the live capture opens for the grabber's own settings.
//
// Every slider move goes to the digitiser at once, so that the live picture shows it while the
// dialog is up; a control the digitiser does not have is shown disabled and never written. OK
// (tag 1) keeps the values and answers 0; Cancel (tag 2) and the close box put back the values
// the controls had when the dialog opened and answer -128. Without a digitiser or a window toolkit
// the dialog cannot run: kDigitiserAbsent, and nothing is shown. Main thread only.
#pragma once

#include "camera/digitiser.h"
#include "platform/base/mac_types.h"

class QSlider;
class QWidget;

namespace q7n::camera {

inline constexpr int kVideoSettingsOK = 1;
inline constexpr int kVideoSettingsCancel = 2;
// The sliders' tags: this plus the control's number in the order of PictureControl.
inline constexpr int kVideoSettingsFirstSlider = 10;
inline constexpr OSErr kVideoSettingsCancelled = -128;

// Runs the dialog over currentDigitiser(): 0 confirmed, -128 cancelled, kDigitiserAbsent when it
// cannot run.
OSErr SGSettingDialog();

// The dialog's window while it runs, else null.
QWidget* videoSettingsWindow();
// A slider of the running dialog by control, else null.
QSlider* videoSettingsSlider(PictureControl control);

// Fills the live view's settings-dialog slot with SGSettingDialog.
void registerVideoSettingsDialog();

} // namespace q7n::camera
