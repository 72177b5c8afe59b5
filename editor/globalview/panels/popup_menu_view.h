// The main window's context menus shown as menus: the prepared states of popup_menus.h become a
// QMenu whose items carry their localised titles and answer with their numbers.
#pragma once

#include <QMenu>

#include "editor/globalview/popup_menus.h"

namespace q7n::globalview {

// The menu of the state, each choosable item with its number in the property "number".
QMenu* buildPopUpMenu(const PopUpMenu& state, QWidget* parent = nullptr);
// Shows the state's menu at the mouse; the chosen number, 0 when nothing is chosen.
short showPopUpMenu(const PopUpMenu& state);

// The picture menu of the selected object and its current picture (which may be null).
short doPopUpMenu_MENU156(OBJ** obj, PicHandle picture);
// The block menu (state 17: the block is enabled); 0 without showing anything for a null object.
short doPopUpMenu_MENU159(OBJ** obj, short block, short state);
// The block menu with the titles the board view gives: the block's title (item 3) and the
// enable or disable item (item 1).
short showBlockMenu(const char* blockTitle, const char* firstItem);
// The reconnection menu of the LAN link.
short doPopUpMenu_MENU178();

} // namespace q7n::globalview
