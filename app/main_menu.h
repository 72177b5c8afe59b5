// The main menu's preparation at start-up: the menus are read from the menu definition file once,
// then the menu titles, the second menu bar, the main window's pop-up menus and their actions take
// the texts of the operator's language (menu_dispatch.h holds the machinery).
#pragma once

namespace q7n::app {

void mainMenuLocalize();
void mainMenuLocalize2();
void initToolMenu();
void popUpMenuLocalize();
// The menu (1-based, in the high word) and item (low word) of the shown menu bar's command key
// for the character; 0 when no enabled item has that key.
long MenuKey(short character);

} // namespace q7n::app
