// The "not configured" answers of the upward calls of the settings records.
#include "model/settings/settings_hooks.h"

#include <string>

#include "platform/base/pascal_strings.h"
#include "platform/ui/alerts.h"

namespace q7n::model {

void plainTextWindow(std::string_view title, std::string_view) {
    q7n::reportFault("settings", "text window not shown: " + std::string(title));
}

void showSettingsError(std::string_view text) {
    Str255 message{};
    q7n::toPascal(text, message, 255);
    doErrorOut2(message);
}

} // namespace q7n::model

Q7N_HOOK_BAG(q7n::model::SettingsHooks)
