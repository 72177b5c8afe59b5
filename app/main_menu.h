// The main menu's localisation at start-up: the menu titles, the tool menu and the pop-up menus
// take the texts of the operator's language.
#pragma once

namespace q7n::app {

void mainMenuLocalize();
void mainMenuLocalize2();
void initToolMenu();
void popUpMenuLocalize();

} // namespace q7n::app
