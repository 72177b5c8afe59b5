// The four context menus of the main window as states: which items are enabled and ticked and
// which titles they carry, prepared for the situation before the menu is shown. The windows show
// the states as menus and answer the chosen number: top-level items 1, 2, 3 ... in order,
// separators included; the enabled items of the first submenu 101, 102 ..., of the second 201 ...;
// 0 when nothing is chosen.
//
// The titles set here are the English keys of the main window's string table "MainWinQ7N"; the
// window shows their localised texts.
#pragma once

#include <string>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::globalview {

struct PopUpItem {
    std::string title; // empty for a separator
    bool enabled = true;
    bool checked = false;
    std::vector<PopUpItem> submenu;
    bool separator() const { return title.empty(); }
};
using PopUpMenu = std::vector<PopUpItem>;

// The menus with their base titles and every item enabled, nothing ticked.
PopUpMenu baseMenu156(); // the picture menu of the selected object
PopUpMenu baseMenu159(); // the block menu
PopUpMenu baseMenu172(); // the global view's view-mode menu
PopUpMenu baseMenu178(); // the LAN reconnection menu

// Picture marks of a stamp picture in the version-2 form with its header (byte 39): the NG
// picture mark and the can-delete mark. Any other picture has neither.
bool pictureIsNG(PicHandle picture);
bool pictureCanDelete(PicHandle picture);

// The picture menu for the object and its current picture (which may be null).
PopUpMenu menu156State(OBJ** obj, PicHandle picture);
// The block menu: state 17 the block is enabled, 18 disabled.
PopUpMenu menu159State(short block, short state);
// The view-mode menu with the current mode's item ticked.
PopUpMenu menu172State(short current);
// The reconnection menu, unchanged.
PopUpMenu menu178State();

// The number an item of the menu answers with, by the numbering above; 0 for a separator, a
// disabled item or an index outside the menu. sub < 0: the top-level item itself.
short popUpItemNumber(const PopUpMenu& menu, std::size_t item, int sub = -1);

} // namespace q7n::globalview
