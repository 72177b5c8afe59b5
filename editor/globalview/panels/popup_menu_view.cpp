/*
 * Turns a prepared menu state into a QMenu, shows it at the mouse and gives back the number of the
 * chosen item. Each number is stored on its action while the menu is built and read back after the
 * choice, so titles can be translated without affecting the answer. The doPopUpMenu functions
 * differ only in the state they prepare, and all of them end in showPopUpMenu.
 */
#include "editor/globalview/panels/popup_menu_view.h"

#include <QCursor>
#include <QPointer>

#include <memory>

#include "editor/globalview/panels/global_view_flow.h"
#include "platform/resources/resources.h"

namespace q7n::globalview {

namespace {

QString localisedTitle(const std::string& title) {
    // A title without an entry in the table is shown as it stands.
    return QString::fromStdString(res::localizedString(title, "MainWinQ7N").value_or(title));
}

void addItems(QMenu* menu, const PopUpMenu& state, const PopUpMenu& top, std::size_t topIndex, bool isSub) {
    for (std::size_t i = 0; i < state.size(); ++i) {
        const PopUpItem& it = state[i];
        if (it.separator()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (!it.submenu.empty()) {
            QMenu* sub = menu->addMenu(localisedTitle(it.title));
            // The index i is passed on because an item in a submenu is numbered from the top menu,
            // its parent's place there and its own place.
            addItems(sub, it.submenu, top, i, true);
            action = sub->menuAction();
        } else {
            action = menu->addAction(localisedTitle(it.title));
        }
        action->setEnabled(it.enabled);
        // Only ticked items are made checkable; the others stay plain commands.
        if (it.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        const short number = isSub ? popUpItemNumber(top, topIndex, int(i)) : popUpItemNumber(top, i);
        // Submenu parents and items numbered 0 get no property, so showPopUpMenu answers 0 for
        // them.
        if (number != 0 && it.submenu.empty()) action->setProperty("number", int(number));
    }
}

} // namespace

QMenu* buildPopUpMenu(const PopUpMenu& state, QWidget* parent) {
    auto* menu = new QMenu(parent);
    addItems(menu, state, state, 0, false);
    return menu;
}

short showPopUpMenu(const PopUpMenu& state) {
    std::unique_ptr<QMenu> menu(buildPopUpMenu(state));
    // The menu tells of a choice in it or in its submenus however the item was triggered.
    QPointer<QAction> chosen;
    QObject::connect(menu.get(), &QMenu::triggered, menu.get(), [&chosen](QAction* a) { chosen = a; });
    if (QAction* a = menu->exec(QCursor::pos())) chosen = a;
    if (!chosen || !chosen->isEnabled()) return 0;
    const QVariant number = chosen->property("number");
    return number.isValid() ? short(number.toInt()) : short(0);
}

short doPopUpMenu_MENU156(OBJ** obj, PicHandle picture) {
    return showPopUpMenu(menu156State(obj, picture));
}

short doPopUpMenu_MENU159(OBJ** obj, short block, short state) {
    if (!obj || !*obj) return 0;
    return showPopUpMenu(menu159State(block, state));
}

short showBlockMenu(const char* blockTitle, const char* firstItem) {
    // The titles are changed in a local copy of the menu, and a null argument keeps the title
    // already there. They still pass through localisedTitle when the menu is built.
    PopUpMenu m = baseMenu159();
    if (firstItem) m[0].title = firstItem;
    if (blockTitle) m[2].title = blockTitle;
    return showPopUpMenu(m);
}

short doPopUpMenu_MENU178() {
    return showPopUpMenu(menu178State());
}

} // namespace q7n::globalview

// The view-mode menu of the global view's display flow, with the current mode ticked.
short doPopUpMenu_MENU172(short current) {
    return q7n::globalview::showPopUpMenu(q7n::globalview::menu172State(current));
}
