/*
 * Mirrors the menu model in Qt widgets and sends triggered actions back to it. The one MainMenuBar
 * held in gMenuBar maps each filled QAction to its model item: fill writes the map, forget drops
 * entries before their actions die, and the triggered handler looks the item up there. Opening a
 * top-level menu lets the dispatcher update a delegated model menu first and then fills the QMenu
 * from it; menuBarChanged rebuilds the whole bar. The free functions also hold the one served main
 * window, which showApplicationMenuBar registers and detachMainMenuBar clears.
 */
#include "app/menu_bar.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QWidget>

#include <memory>

#include "app/app_delegate.h"
#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/menu_dispatch.h"

namespace q7n::app {

namespace {

std::unique_ptr<MainMenuBar> gMenuBar;
// A bar inside a window is that window's child and may be destroyed with it. The QPointer then
// reads null and the delete in detachMainMenuBar does nothing.
QPointer<QMenuBar> gMenuBarWidget;

// An edit item switched to a standard action such as "undo:" also has target Nil, so the action
// name is tested as well; such an item is enabled by the model's flags alone.
bool asksTheDispatcher(const MenuItem& item) {
    return item.target == MenuTarget::Delegate ||
           (item.target == MenuTarget::Nil && item.action == "mainMenuAction:");
}

// The slot is found by name at run time, so a focused widget without such a slot is left as it
// was.
void sendToFocusedField(const char* slot) {
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr) QMetaObject::invokeMethod(focus, slot);
}

QString represented(const MenuItem& item) {
    return QString::fromStdString(item.represented.value_or(std::string()));
}

} // namespace

MainMenuBar::MainMenuBar(QMenuBar* bar) : bar_(bar) {
    rebuild();
}

// Makes the empty QMenu and its connections; the caller fills it. The handlers capture the model
// submenu by address, so that submenu must outlive the connections.
QMenu* MainMenuBar::topMenu(MenuItem& item) {
    auto* qmenu = bar_->addMenu(QString::fromStdString(item.title));
    Menu* menu = item.submenu.get();
    qmenu->setEnabled(menu->enabled);
    connect(qmenu, &QMenu::aboutToShow, this, [this, qmenu, menu] {
        // The delegate comes before the fill: it may refill the recent-file submenus or hide
        // items, and the QMenu must show the result.
        if (menu->delegated) mainMenus().menuNeedsUpdate(*menu);
        fill(qmenu, *menu);
    });
    connect(qmenu, &QMenu::aboutToHide, this, [menu] {
        if (menu->delegated) mainMenus().menuDidClose(*menu);
    });
    return qmenu;
}

// Runs while the actions still exist. Otherwise the map would keep dead keys, and a new QAction at
// the same address would meet an old entry.
void MainMenuBar::forget(QMenu* qmenu) {
    for (QAction* a : qmenu->actions()) items_.erase(a);
    for (QMenu* sub : qmenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) forget(sub);
}

// Both menus are children of the bar and are deleted with it; the command row only gets pointers,
// which detachMainMenuBar takes back first.
void MainMenuBar::makeCommandMenus() {
    auto& menus = mainMenus();
    if (menus.toolMenu() != nullptr) {
        toolMenu_ = new QMenu(bar_);
        fill(toolMenu_, *menus.toolMenu());
    }
    if (menus.ejectMenu() != nullptr) {
        ejectMenu_ = new QMenu(bar_);
        fill(ejectMenu_, *menus.ejectMenu());
    }
    setCommandMenus(toolMenu_, ejectMenu_);
}

void MainMenuBar::rebuild() {
    // The eject menu follows its model (the board-width item comes and goes); the tool menu is
    // the command row's once made.
    if (ejectMenu_ != nullptr && mainMenus().ejectMenu() != nullptr)
        fill(ejectMenu_, *mainMenus().ejectMenu());
    // An action of these menus may be the one being triggered now: they go when control returns.
    for (QMenu* m : bar_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        if (m == toolMenu_ || m == ejectMenu_) continue;
        forget(m);
        // After this, hiding the discarded menu no longer reaches the model through the handlers
        // made in topMenu.
        m->disconnect(this);
        // Without a parent the menu is not found again by a second rebuild that runs before the
        // deferred delete.
        m->setParent(nullptr);
        m->deleteLater();
    }
    bar_->clear();
    Menu* shown = mainMenus().menuBar();
    bar_->setVisible(shown != nullptr);
    if (shown == nullptr) return;
    for (MenuItem& item : shown->items) {
        if (!item.submenu) continue;
        QMenu* qmenu = topMenu(item);
        fill(qmenu, *item.submenu);
    }
}

void MainMenuBar::fill(QMenu* qmenu, Menu& menu) {
    // Order matters: the map entries go first, then the submenus, which own their menu actions,
    // and then the remaining actions with clear().
    forget(qmenu);
    for (QMenu* sub : qmenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete sub;
    qmenu->clear();
    // By index: validating an item may rebuild the items after it (the variation submenu's first
    // item does), which leaves no iterator of the deque valid but keeps the item itself in place.
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        MenuItem& item = menu.items[i];
        if (item.separator) {
            QAction* separator = qmenu->addSeparator();
            separator->setVisible(!item.hidden);
            continue;
        }
        QAction* action = nullptr;
        if (item.submenu) {
            QMenu* sub = qmenu->addMenu(QString::fromStdString(item.title));
            Menu* subModel = item.submenu.get();
            connect(sub, &QMenu::aboutToShow, this, [this, sub, subModel] { fill(sub, *subModel); });
            // Filled at once as well as on opening, so that actionFor finds the submenu's items
            // before it was ever opened.
            fill(sub, *subModel);
            action = sub->menuAction();
            action->setEnabled(item.enabled && menu.enabled);
        } else {
            action = qmenu->addAction(QString::fromStdString(item.title));
            // An item without an action is always grey, such as "NO ITEM" in an empty recent list;
            // the dispatcher is not asked about it.
            bool enabled = item.enabled && menu.enabled && !item.action.empty();
            if (enabled && asksTheDispatcher(item)) enabled = mainMenus().validateMenuItem(item);
            action->setEnabled(enabled);
            connect(action, &QAction::triggered, this, [this, action] {
                // Looked up at the moment of the click, because the item's address may be out of
                // date after a rebuild. A forgotten action finds no entry and does nothing.
                auto found = items_.find(action);
                if (found != items_.end()) perform(*found->second);
            });
        }
        action->setData(represented(item));
        action->setProperty("tag", qlonglong(item.tag));
        action->setVisible(!item.hidden);
        // Qt toggles a checkable action when it is clicked; the next fill takes the mark from the
        // model again.
        if (item.state != 0) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        // The key "y" becomes Ctrl+Y, which Qt shows as Command-Y on the Mac. The item's
        // keyModifiers are not read here.
        if (!item.keyEquivalent.empty())
            action->setShortcut(
                QKeySequence(QStringLiteral("Ctrl+") + QString::fromStdString(item.keyEquivalent)));
        if (item.italic) {
            QFont font = action->font();
            font.setItalic(true);
            font.setPointSize(14);
            action->setFont(font);
        }
        items_[action] = &item;
    }
}

// Compares the English represented title, not the localised text. The map has no order, so with
// two items of the same title either may be returned.
QAction* MainMenuBar::actionFor(std::string_view title) const {
    for (const auto& [action, item] : items_)
        if (item->representedIs(title)) return action;
    return nullptr;
}

MenuItem* MainMenuBar::itemOf(QAction* action) const {
    auto found = items_.find(action);
    return found == items_.end() ? nullptr : found->second;
}

// Action names are compared whole, colon included; a name not listed here does nothing.
void MainMenuBar::perform(MenuItem& item) {
    const std::string& a = item.action;
    if (a == "mainMenuAction:") {
        mainMenus().mainMenuAction(item);
    } else if (a == "recentMenuAction:") {
        mainMenus().recentMenuAction(&item);
    } else if (a == "variationMenuAction:") {
        mainMenus().variationMenuAction(item);
    } else if (a == "workerModeAction:") {
        mainMenus().workerModeAction(item);
    } else if (a == "undo:") {
        sendToFocusedField("undo");
    } else if (a == "cut:") {
        sendToFocusedField("cut");
    } else if (a == "copy:") {
        sendToFocusedField("copy");
    } else if (a == "paste:") {
        sendToFocusedField("paste");
    } else if (a == "selectAll:") {
        sendToFocusedField("selectAll");
    } else if (a == "ToolChoiceAction:") {
        ToolChoiceAction(represented(item));
    } else if (a == "EjectChoiceAction:") {
        EjectChoiceAction(represented(item));
    } else if (a == "BlendLevelAction:") {
        if (Menu* blend = mainMenus().blendLevelMenu()) BlendLevelAction(*blend, item);
    } else if (a == "CellMenuAction:") {
        CellMenuAction(represented(item));
    } else if (a == "terminate:") {
        terminateApplication();
    }
}

// Registers no main window, so keyWindowIsMain answers true and mainWindowFrame answers nothing
// with this bar.
MainMenuBar* attachMainMenuBar(QWidget* window) {
    detachMainMenuBar();
    if (window == nullptr) return nullptr;
    auto* bar = new QMenuBar(window);
    if (QLayout* layout = window->layout()) layout->setMenuBar(bar);
    gMenuBarWidget = bar;
    gMenuBar = std::make_unique<MainMenuBar>(bar);
    return gMenuBar.get();
}

namespace {

// The main window the application's menu bar serves; while none is registered the main window
// counts as the key window and has no frame to keep below the bar.
QPointer<QWidget> gMenuMainWindow;
// Kept apart from the pointer, which also turns null when a registered window is destroyed.
bool gMenuMainWindowRegistered = false;

// An editable text field in the window (the edit items then act on it).
bool hasEditableField(QWidget* window) {
    if (window == nullptr) return false;
    for (QLineEdit* field : window->findChildren<QLineEdit*>())
        if (field->isVisible() && !field->isReadOnly()) return true;
    for (QTextEdit* field : window->findChildren<QTextEdit*>())
        if (field->isVisible() && !field->isReadOnly()) return true;
    for (QPlainTextEdit* field : window->findChildren<QPlainTextEdit*>())
        if (field->isVisible() && !field->isReadOnly()) return true;
    return false;
}

void registerWindowServices(QWidget* mainWindow) {
    gMenuMainWindow = mainWindow;
    gMenuMainWindowRegistered = true;
}

} // namespace

bool keyWindowIsMain() {
    // activeWindow is null while another application is in front, so a living registered window
    // then does not count as the key window.
    return !gMenuMainWindowRegistered || QApplication::activeWindow() == gMenuMainWindow.data();
}

bool keyWindowHasEditableField() {
    return gMenuMainWindowRegistered && hasEditableField(QApplication::activeWindow());
}

std::optional<ScreenFrame> mainWindowFrame() {
    if (gMenuMainWindow.isNull()) return std::nullopt;
    // The frame includes the title bar, and QWidget::move places that same frame corner, so y can
    // be passed back to moveMainWindow unchanged.
    const QRect f = gMenuMainWindow->frameGeometry();
    return ScreenFrame{double(f.x()), double(f.y()), double(f.width()), double(f.height())};
}

ScreenFrame screenFrame() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect g = screen != nullptr ? screen->geometry() : QRect();
    return ScreenFrame{double(g.x()), double(g.y()), double(g.width()), double(g.height())};
}

void moveMainWindow(double x, double y) {
    if (!gMenuMainWindow.isNull()) gMenuMainWindow->move(int(x), int(y));
}

void popUpContextMenu(Menu& menu) {
    if (!gMenuBar) return;
    QMenu popup;
    // exec returns only when the pop-up has closed, so the QMenu can live on the stack and is
    // filled just before it.
    gMenuBar->fill(&popup, menu);
    popup.exec(QCursor::pos());
}

void menuBarChanged() {
    if (gMenuBar) gMenuBar->rebuild();
}

MainMenuBar* showApplicationMenuBar(QWidget* mainWindow) {
    detachMainMenuBar();
    // The menu bar is a strip of its own across the top of the screen, 22 points high; the main
    // window keeps below it (SetMenuBar_Vuzo).
    auto* bar = new QMenuBar(nullptr);
    bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect g = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
    bar->setGeometry(g.x(), g.y(), g.width(), 22);
    gMenuBarWidget = bar;
    gMenuBar = std::make_unique<MainMenuBar>(bar);
    // Must follow detachMainMenuBar, which clears the registration.
    registerWindowServices(mainWindow);
    gMenuBar->makeCommandMenus();
    // A headless run has no screen to show it on.
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) bar->show();
    return gMenuBar.get();
}

void detachMainMenuBar() {
    // The command row lets go of its menus first, then the MainMenuBar goes, and last the widget
    // that owns those menus.
    if (gMenuBar && gMenuBar->hasCommandMenus()) setCommandMenus(nullptr, nullptr);
    gMenuBar.reset();
    delete gMenuBarWidget.data();
    gMenuMainWindow = nullptr;
    gMenuMainWindowRegistered = false;
}

} // namespace q7n::app
