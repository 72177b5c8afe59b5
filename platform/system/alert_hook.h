// The alert panel of the window toolkit, reached from below through a hook.
//
// Services of this layer that must show an alert (the call-stack diagnostic) cannot include the
// window toolkit, which is built on top of them. The toolkit registers its panel here at start-up.
#pragma once

namespace q7n {

// Shows a modal alert with a title, a message and up to three buttons (an empty title hides a
// button); returns the button chosen as the toolkit numbers it.
using AlertPanelHook = int (*)(const char* title, const char* message, const char* defaultButton,
                               const char* alternateButton, const char* otherButton);

void setAlertPanelHook(AlertPanelHook hook);

// Runs the registered panel. Until the toolkit registers one, the alert is written to the log
// instead and 0 is returned.
int runAlertPanel(const char* title, const char* message, const char* defaultButton,
                  const char* alternateButton, const char* otherButton);

} // namespace q7n
