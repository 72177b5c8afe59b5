// The nine command handlers the main menu's dispatcher asks in turn: what each English title does
// and when its item is enabled. Each handler is a table of rows in its fixed comparison order; a
// row's validation answers whether the item is enabled (and may set its check mark or title) and
// its action performs the command. While MainMenus::menuValidate() is set only the validation
// runs. A handler answers true when it recognised the title, except for the rows marked as
// answering false, after which the dispatcher asks the remaining handlers. Main thread only.
#pragma once

#include <span>
#include <string_view>

#include "app/menu_model.h"

namespace q7n::app {

struct MenuCommandRow {
    std::string_view title;
    // Whether the item is enabled; null: always.
    bool (*validate)(MenuItem& item);
    void (*action)(MenuItem& item);
    // The handler still answers false after acting.
    bool actionAnswersFalse = false;
};

// The nine handlers in the dispatcher's order.
bool fileMenuAction(MenuItem& item);
bool editMenuAction(MenuItem& item);
bool settingMenuAction(MenuItem& item);
bool stampMenuAction(MenuItem& item);
bool windowMenuAction(MenuItem& item);
bool zoomMenuAction(MenuItem& item);
bool helpMenuAction(MenuItem& item);
bool fileMenuAction2(MenuItem& item);
bool editMenuAction2(MenuItem& item);

// The rows of handler 0 (file) to 8 (second edit menu), in comparison order.
std::span<const MenuCommandRow> menuCommandTable(int handler);

} // namespace q7n::app
