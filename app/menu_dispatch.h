// The main menu's machinery: preparing the menus once at start-up, routing the items the
// application owns to one dispatcher that asks nine handlers in a fixed order, validating items
// through the same handlers, the edit items that switch between the dispatcher and the standard
// edit actions, the Option-key items, the submenus built at run time (recent files, programs
// kept in memory, model variations), the eject menu's board-width item, the menu-bar layouts and
// the operator's pop-up menu.
//
// The handlers (what each title does, app/menu_handlers.h) each answer true when they know the item's
// represented title. While MainMenus::menuValidate() is set a handler performs nothing: it
// only tells whether the item is enabled (and may set its check mark or title). Everything else
// the menus need of the system they call directly. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/menu_model.h"
#include "model/settings/prefers.h"
#include "platform/base/mac_types.h"

namespace q7n::app {

// The titles the dispatcher owns, compared in this order.
extern const std::array<std::string_view, 135> kHandledTitles;
// The titles never routed to the dispatcher.
extern const std::array<std::string_view, 13> kOmittedTitles;
// The edit items and the items of the second menu bar routed to the dispatcher.
extern const std::array<std::string_view, 5> kEditTitles;
extern const std::array<std::string_view, 8> kSecondMenuTitles;

// One entry of a menu built by the program files' list builders (recent files, programs kept in
// memory, model variations): its text in the program's C-string encoding ("-" a separator).
struct ScratchMenuItem {
    std::string text;
    bool enabled = true;
    bool checked = false; // the check mark (18)
    bool italic = false;  // style 2
};
using ScratchMenu = std::vector<ScratchMenuItem>;

// A frame in screen points, y growing downwards (the screen's top at its y).
struct ScreenFrame {
    double x = 0, y = 0, width = 0, height = 0;
};

// The program files' list builders and actions, for the menus' scratch entries: the variation
// submenu built (false when no variation menu is offered), a variation entry acted on by its
// 1-based position, and the operator's menu entry of a number performed.
bool UpdateModelVariationMenu(ScratchMenu& menu);
void ModelVatiationAction(const ScratchMenu& menu, short position);
void workerAction(long number);
// The preference record's print destination (32-bit): 0 a page with the NG shapes, 1 a page with
// the global view, 2 or more the roll-paper printer.
inline constexpr std::size_t kPrefPrintDestination = kPrefPrintMode;

// The 22-point rule: the y the window's frame must take so that its top stays below the menu
// bar; its own y when it already does.
double frameYBelowMenuBar(const ScreenFrame& window, const ScreenFrame& screen);

class MainMenus {
public:
    // Takes the menus of the definitions; the passes below prepare them.
    void install(MenuDefinitions definitions);
    // Forgets every menu and flag (tests, quit).
    void reset();

    // Preparation passes, once at start-up, in this order.
    void mainMenuLocalize();
    void mainMenuLocalize2(Menu& menu);
    void mainMenuLocalize2();
    void mainMenuLocalize2_(Menu& menu);
    void initToolMenu();
    void popUpMenuLocalize();
    void popUpMenuLocalize(Menu* menu);
    static bool isMyTarget(const MenuItem& item);
    static bool isMyTarget2(const MenuItem& item);
    static bool omit_Item(std::string_view title);
    bool setMenuDelegateItem(Menu& menu);

    // The dispatcher and the validator.
    void mainMenuAction(MenuItem& sender) { mainMenuAction_sub(sender); }
    bool mainMenuAction_sub(MenuItem& item);
    bool validateMenuItem(MenuItem& item);
    bool mainMenuValidate(MenuItem& item);
    bool menuValidate() const { return menuValidate_; }
    bool optionMenu() const { return optionMenu_; }

    // Edit items: standard edit actions (a text field is edited) or the dispatcher.
    void pop_defaultEditItem();
    void set_Q7NEditItem();
    bool editMenuForQ7N() const { return editMenuForQ7N_; }

    // Menu delegate.
    void menuNeedsUpdate(Menu& menu);
    void menuDidClose(Menu& menu);
    bool AddRecentListMenu(Menu& menu);
    // Mode 0 recent files, 1 programs in memory, -1 empty.
    void UpdateRecentListMenu(Menu& submenu, int mode);
    // Null: re-open the first recent file (the deferred start-up reopening).
    void recentMenuAction(const MenuItem* item);
    bool menu_validate_Variation(MenuItem& first, bool fromLoad);
    void menu_validate_Variation_loadTime();
    void variationMenuAction(const MenuItem& sender);
    void showHideItem(bool option);
    void showHideItem2(Menu& menu, bool option);

    // Pop-up menus of the main window.
    void adjustEjectMenu(bool show);
    // 0 full, 1 second menu, 2 hidden; always 0.
    short SetMenuBar_Vuzo(short layout);
    void CocoaDisableMenu(bool enable);
    // One tick of the operator's menu timer: false while the left button is still down (the
    // timer goes on); otherwise shows the menu and answers true (the timer ends).
    bool workerModeMenu();
    void workerModeAction(const MenuItem& item);

    Menu* mainMenu() const { return mainMenu_.get(); }
    Menu* mainMenu2() const { return mainMenu2_.get(); }
    Menu* mainMenu3() const { return mainMenu3_.get(); }
    Menu* toolMenu() const { return toolMenu_.get(); }
    Menu* ejectMenu() const { return ejectMenu_.get(); }
    Menu* cellEditMenu() const { return cellEditMenu_.get(); }
    Menu* blendLevelMenu() const { return blendLevelMenu_.get(); }
    // The menu bar shown now; null while hidden or before install.
    Menu* menuBar() const { return menuBarHidden_ ? nullptr : shownMenuBar_; }
    bool menuBarHidden() const { return menuBarHidden_; }
    const std::vector<MenuItem*>& defaultEditItems() const { return defaultEditItem_; }

private:
    std::string localized(const std::string& title) const;
    void prepareItemsToController(Menu* menu, const char* action);

    std::unique_ptr<Menu> mainMenu_, mainMenu2_, mainMenu3_, toolMenu_, ejectMenu_, cellEditMenu_,
        blendLevelMenu_;
    std::unique_ptr<Menu> menu156_, menu159_, menu172_, menu178_;
    // The menu bar remembered at the first layout switch; the one shown.
    Menu* mainMenuSave_ = nullptr;
    Menu* shownMenuBar_ = nullptr;
    bool menuBarHidden_ = false;
    // Items of the edit menu, kept for the life of the menus (their menus never change).
    std::vector<MenuItem*> defaultEditItem_;
    bool menuValidate_ = false;
    bool optionMenu_ = false;
    bool editMenuForQ7N_ = false;
    bool workerTitlesLocalised_ = false;
    // The preparation passes run once per installed set of menus (a second delegate's start-up
    // finds them done).
    enum : unsigned { kPassMain = 1, kPassSecond = 2, kPassTools = 4, kPassPopUps = 8 };
    unsigned passesRun_ = 0;
};

// The application's one instance.
MainMenus& mainMenus();

// Plain functions for callers outside the menus: 1 disables every menu but the application
// menu, 0 enables them; the eject menu's board-width item brought up to date (only while an
// in-line loader type is set); the variation submenu rebuilt after a load.
void CocoaDisableMenu(short flag);
void adjustEjectMenu();
void menu_validate_Variation_loadTime();

} // namespace q7n::app
