// The Qt face of the menus: a QMenuBar (and pop-up QMenus) rebuilt from the menu model each time
// a menu opens, so that what the operator sees is always what the model says after the menu
// delegate and the validation ran. A triggered action goes to the action its model item names:
// the dispatcher, the recent-file and variation actions, the operator's menu, the standard edit
// actions of the focused text field, the controller's pop-up actions, or the application.
//
// The model items behind the actions of a QMenu stay valid until that QMenu is rebuilt; the
// model changes its run-time submenus only inside the opening of their parent menu.
#pragma once

#include <optional>
#include <string_view>
#include <unordered_map>

#include <QObject>

#include "app/menu_dispatch.h"
#include "app/menu_model.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace q7n::app {

class MainMenuBar : public QObject {
public:
    // Fills the bar with the menu bar the model shows now.
    explicit MainMenuBar(QMenuBar* bar);
    // The top-level menus again (after a layout switch or enabling).
    void rebuild();
    // Fills one QMenu from a model menu (the pop-up menus use it too).
    void fill(QMenu* qmenu, Menu& menu);
    // The action of the model item with the represented title in the shown menus; null when none.
    QAction* actionFor(std::string_view represented) const;
    QMenuBar* bar() const { return bar_; }
    // The model item behind an action of the shown menus; null when none.
    MenuItem* itemOf(QAction* action) const;

    // The tool and eject pop-up menus of the command row, from their models.
    void makeCommandMenus();
    bool hasCommandMenus() const { return toolMenu_ != nullptr || ejectMenu_ != nullptr; }

    // What a triggered item does.
    static void perform(MenuItem& item);

private:
    QMenu* topMenu(MenuItem& item);
    // Drops the actions of the QMenu and its submenus from the map.
    void forget(QMenu* qmenu);
    QMenuBar* bar_;
    QMenu* toolMenu_ = nullptr;
    QMenu* ejectMenu_ = nullptr;
    std::unordered_map<QAction*, MenuItem*> items_;
};

// A menu bar inside the window (tests); menuBarChanged rebuilds it.
MainMenuBar* attachMainMenuBar(QWidget* window);
// The application's menu bar: a strip across the top of the screen, serving mainWindow with the
// window services below until it is detached.
MainMenuBar* showApplicationMenuBar(QWidget* mainWindow);
void detachMainMenuBar();

// The window services of the menus. The key window is the main window (so too while no main
// window is served); a window other than it holds an editable text field in its content.
bool keyWindowIsMain();
bool keyWindowHasEditableField();
// The served main window's frame (none while none is served) and the main screen's; a move of the
// window's frame top-left.
std::optional<ScreenFrame> mainWindowFrame();
ScreenFrame screenFrame();
void moveMainWindow(double x, double y);
// The menu popped up at the mouse (the chosen item's action runs from it); nothing without a menu
// bar.
void popUpContextMenu(Menu& menu);
// The menu bar shown changed (a layout, enabling): the Qt menu bar follows.
void menuBarChanged();

} // namespace q7n::app
