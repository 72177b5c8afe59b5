/*
 * Makes sure the menu definitions are installed before any preparation pass, and turns a
 * command-key character into a menu and item number. The four passes load on demand, so any of
 * them may come first. MenuKey does not load and returns 0 while there is no menu bar.
 */
#include "app/main_menu.h"

#include <cctype>
#include <string>

#include "app/menu_dispatch.h"
#include "platform/log/debug_log.h"

namespace q7n::app {

namespace {

// The definitions are read once, before the first preparation pass; a file that cannot be read
// leaves the application without menus rather than with half of them.
void installOnce() {
    // Set before the read, so a failed load is logged once and not retried by the later passes.
    static bool tried = false;
    if (tried || mainMenus().mainMenu() != nullptr) return;
    tried = true;
    std::string error;
    if (auto definitions = loadMenuDefinitions(&error))
        mainMenus().install(std::move(*definitions));
    else
        DebugPrintfWithTime("[MainMenu] %s", error.c_str());
}

} // namespace

void mainMenuLocalize() {
    installOnce();
    mainMenus().mainMenuLocalize();
}

void mainMenuLocalize2() {
    installOnce();
    mainMenus().mainMenuLocalize2();
}

void initToolMenu() {
    installOnce();
    mainMenus().initToolMenu();
}

void popUpMenuLocalize() {
    installOnce();
    mainMenus().popUpMenuLocalize();
}

long MenuKey(short character) {
    Menu* bar = mainMenus().menuBar();
    if (bar == nullptr) return 0;
    const int wanted = std::tolower(character & 0xFF);
    long menuNumber = 0;
    for (MenuItem& top : bar->items) {
        if (!top.submenu) continue;
        // A disabled menu still takes its number, and entries without a submenu take none. Item 2
        // of the third menu gives (3 << 16) | 2 = 0x30002.
        ++menuNumber;
        if (!top.submenu->enabled) continue;
        long itemNumber = 0;
        for (MenuItem& item : top.submenu->items) {
            ++itemNumber;
            if (item.keyEquivalent.size() == 1 && std::tolower(item.keyEquivalent[0]) == wanted &&
                item.enabled && !item.hidden)
                return (menuNumber << 16) | itemNumber;
        }
    }
    return 0;
}

} // namespace q7n::app
