#include "app/menu_bar.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "app/app_delegate.h"
#include "app/command_row.h"
#include "app/menu_dispatch.h"
#include "platform/base/not_yet.h"

namespace q7n::app {

namespace {

std::unique_ptr<MainMenuBar> gMenuBar;
QPointer<QMenuBar> gMenuBarWidget;

bool asksTheDispatcher(const MenuItem& item) {
    return item.target == MenuTarget::Delegate ||
           (item.target == MenuTarget::Nil && item.action == "mainMenuAction:");
}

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

QMenu* MainMenuBar::topMenu(MenuItem& item) {
    auto* qmenu = bar_->addMenu(QString::fromStdString(item.title));
    Menu* menu = item.submenu.get();
    qmenu->setEnabled(menu->enabled);
    connect(qmenu, &QMenu::aboutToShow, this, [this, qmenu, menu] {
        if (menu->delegated) mainMenus().menuNeedsUpdate(*menu);
        fill(qmenu, *menu);
    });
    connect(qmenu, &QMenu::aboutToHide, this, [menu] {
        if (menu->delegated) mainMenus().menuDidClose(*menu);
    });
    return qmenu;
}

void MainMenuBar::forget(QMenu* qmenu) {
    for (QAction* a : qmenu->actions()) items_.erase(a);
    for (QMenu* sub : qmenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) forget(sub);
}

void MainMenuBar::rebuild() {
    // An action of these menus may be the one being triggered now: they go when control returns.
    for (QMenu* m : bar_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        forget(m);
        m->disconnect(this);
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
    forget(qmenu);
    for (QMenu* sub : qmenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete sub;
    qmenu->clear();
    for (MenuItem& item : menu.items) {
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
            fill(sub, *subModel);
            action = sub->menuAction();
            action->setEnabled(item.enabled && menu.enabled);
        } else {
            action = qmenu->addAction(QString::fromStdString(item.title));
            bool enabled = item.enabled && menu.enabled && !item.action.empty();
            if (enabled && asksTheDispatcher(item)) enabled = mainMenus().validateMenuItem(item);
            action->setEnabled(enabled);
            connect(action, &QAction::triggered, this, [this, action] {
                auto found = items_.find(action);
                if (found != items_.end()) perform(*found->second);
            });
        }
        action->setData(represented(item));
        action->setProperty("tag", qlonglong(item.tag));
        action->setVisible(!item.hidden);
        if (item.state != 0) {
            action->setCheckable(true);
            action->setChecked(true);
        }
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

QAction* MainMenuBar::actionFor(std::string_view title) const {
    for (const auto& [action, item] : items_)
        if (item->representedIs(title)) return action;
    return nullptr;
}

MenuItem* MainMenuBar::itemOf(QAction* action) const {
    auto found = items_.find(action);
    return found == items_.end() ? nullptr : found->second;
}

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
        Q7N_NOT_YET("BlendLevelAction");
    } else if (a == "CellMenuAction:") {
        Q7N_NOT_YET("CellMenuAction");
    } else if (a == "terminate:") {
        terminateApplication();
    }
}

MainMenuBar* attachMainMenuBar(QWidget* window) {
    detachMainMenuBar();
    if (window == nullptr) return nullptr;
    auto* bar = new QMenuBar(window);
    if (QLayout* layout = window->layout()) layout->setMenuBar(bar);
    gMenuBarWidget = bar;
    gMenuBar = std::make_unique<MainMenuBar>(bar);
    mainMenuServices().menuBarChanged = [] {
        if (gMenuBar) gMenuBar->rebuild();
    };
    return gMenuBar.get();
}

void detachMainMenuBar() {
    gMenuBar.reset();
    delete gMenuBarWidget.data();
    mainMenuServices().menuBarChanged = [] {};
}

} // namespace q7n::app
