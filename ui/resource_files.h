// The toolkit's readable resources (item lists, window and dialog templates, menus, type lists)
// read as JSON, for the windows and dialogs of this folder.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

namespace q7n::ui {

// Reads resources/<type>/<n>.json; nothing when missing, a logged fault when damaged.
std::optional<nlohmann::json> readResource(const char* type, short number);

} // namespace q7n::ui
