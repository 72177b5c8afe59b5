// The menus of the application as plain data: the menu bar, the second menu bar of the one-stamp
// view, the operator's pop-up menu and the pop-up menus of the main window, read from the menu
// definition file resources/menus/MainMenu.json.
//
// An item keeps two titles: `title`, what the operator sees (localised once at start-up), and
// `represented`, the English title the definition file gave it. Everything that decides what an
// item does compares `represented`, never the visible title, never a position. An item without a
// represented title (nullopt) is one nobody recognises.
//
// The model holds no widgets: the Qt menu bar (menu_bar.h) is rebuilt from it whenever a menu
// opens, so the dispatch, the validation and the rules run and are tested headless.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/mac_types.h"

namespace q7n::app {

// Tags of items made at run time; validation enables them without asking a handler.
inline constexpr long kTagRecent = 0x7265636E;    // 'recn' recent files
inline constexpr long kTagRamFile = 0x72616D46;   // 'ramF' programs kept in memory
inline constexpr long kTagPopup = 0x706F704D;     // 'popM' pop-up menus
inline constexpr long kTagVariation = 0x76726949; // 'vriI' model variations
// The Command modifier of a key equivalent.
inline constexpr UInt32 kCommandKeyMask = 0x100000;

// Where an item's action goes.
enum class MenuTarget {
    Nil,        // the responder chain: the focused widget, then the delegate
    Delegate,   // the application delegate (the menu dispatcher and its siblings)
    Controller, // the main window controller (pop-up menu actions)
    Application // the application object (quit, hide, about)
};

struct Menu;

struct MenuItem {
    std::string title;
    std::optional<std::string> represented;
    long tag = 0;
    bool separator = false;
    bool hidden = false;
    bool enabled = true;
    bool italic = false;
    int state = 0; // 1: check mark
    std::string keyEquivalent;
    UInt32 keyModifiers = 0;
    std::string image; // an image of the resources shown beside the title; empty: none
    MenuTarget target = MenuTarget::Nil;
    std::string action; // the action's name ("mainMenuAction:", "cut:" ...); empty: none
    std::unique_ptr<Menu> submenu;

    bool hasSubmenu() const { return submenu != nullptr; }
    bool representedIs(std::string_view english) const { return represented && *represented == english; }
};

struct Menu {
    std::string title;
    // A deque: items added at the end (the run-time submenus, the eject menu) leave references to
    // the other items valid.
    std::deque<MenuItem> items;
    // The application delegate is the menu's delegate (told when it opens and closes).
    bool delegated = false;
    bool enabled = true;
};

// Every menu the definition file holds.
struct MenuDefinitions {
    std::unique_ptr<Menu> mainMenu;  // the menu bar: one item per top-level menu
    std::unique_ptr<Menu> mainMenu2; // the second menu bar (one stamp viewed)
    std::unique_ptr<Menu> mainMenu3; // the operator's pop-up menu
    std::unique_ptr<Menu> toolMenu;
    std::unique_ptr<Menu> ejectMenu;
    std::unique_ptr<Menu> cellEditMenu;
    std::unique_ptr<Menu> blendLevelMenu;
    std::unique_ptr<Menu> menu156, menu159, menu172, menu178;
};

// Reads the definitions from JSON text. A damaged file gives nothing and says why in error;
// nothing of a half-read file is kept.
std::optional<MenuDefinitions> parseMenuDefinitions(std::string_view json, std::string* error);
// Reads resources/menus/MainMenu.json of the resource folder.
std::optional<MenuDefinitions> loadMenuDefinitions(std::string* error);

// Walks every item of the menu and its submenus, depth first, parents before their submenus.
template <class F> void forEachItem(Menu& menu, F&& f) {
    for (MenuItem& item : menu.items) {
        f(item);
        if (item.submenu) forEachItem(*item.submenu, f);
    }
}
// The first item (depth first) whose represented title is the title; null when none.
MenuItem* findItem(Menu& menu, std::string_view represented);

} // namespace q7n::app
