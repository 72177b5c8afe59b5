// The main menu's localisation at start-up: the menu titles, the tool menu and the pop-up menus
// take the texts of the operator's language.
#pragma once

namespace q7n::app {

void mainMenuLocalize();
void mainMenuLocalize2();
void initToolMenu();
void popUpMenuLocalize();
// The menu and item of the main menu's command key for the character (menu in the high word);
// 0 when no item has that key.
long MenuKey(short character);

} // namespace q7n::app
