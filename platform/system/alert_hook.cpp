#include "platform/system/alert_hook.h"

#include <atomic>
#include <string>

#include "platform/system/not_yet.h"

namespace q7n {
namespace {
std::atomic<AlertPanelHook> gHook{nullptr};
}

void setAlertPanelHook(AlertPanelHook hook) {
    gHook.store(hook);
}

int runAlertPanel(const char* title, const char* message, const char* defaultButton,
                  const char* alternateButton, const char* otherButton) {
    if (AlertPanelHook h = gHook.load())
        return h(title, message, defaultButton, alternateButton, otherButton);
    Q7N_NOT_YET("alert panel");
    reportFault("alert", std::string(title ? title : "") + ": " + (message ? message : ""));
    return 0;
}

} // namespace q7n
