// The owner-drawn cell list of the NG list view: a grid of cells, one row per inspection object,
// with a frozen first column (the object's NG picture) and two scroll bars.
//
// The list draws through the toolbox into its window's port (the port current when the window
// has none) and reads the mouse from the input-state service, so that it runs headless and on a
// fake clock; whether a click was a double click it reads from the click counting
// (platform/ui/click_counting.h). What it needs of the layers above (the free-memory check, the
// object's pictures, the NG map pop-up) reaches it through CellListHooks; until they are
// registered memory is never short, objects have no pictures and no pop-up opens (the board
// view's windows show it).
//
// Invariants: the grid never exceeds kMaxListPixels of rows (rows are cut and `capped` set), every
// column holds exactly dims.v cells, and the scroll values of the last drawing are what the
// screen shows, so that the next drawing copies the pixels already there and draws only the strip
// that came into view.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

struct OBJ;

namespace q7n::ui {

// The grid stays within this many pixels of rows.
inline constexpr long kMaxListPixels = 32000;
// Width of the frozen first column.
inline constexpr short kFrozenColumnWidth = 80;
// Arrow steps of the scroll bars.
inline constexpr short kListArrowStep = 80;
// Bytes the old layout needed per cell; the memory check counts them.
inline constexpr long kListCellBytes = 20;

// Scroll bar parts as the list tells them apart.
enum : short {
    kListPartUpArrow = 20,
    kListPartDownArrow = 21,
    kListPartPageUp = 22,
    kListPartPageDown = 23,
    kListPartThumb = 129,
    kListPartIndicator = 6,
};

struct CellListHooks {
    static constexpr const char* kHookBag = "platform.cellList";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // True when size bytes can be had without eating into the memory reserve.
    Slot<bool(long size)> memOverCheck{"memOverCheck", [](long) { return true; }};
    // The object's NG map pop-up at a local point, open while the button is held.
    Slot<void(OBJ** obj, Point where)> popUpListNGMap{"popUpListNGMap", [](OBJ**, Point) {}};
    // How many pictures the object keeps, and the frame of its first one.
    Slot<short(OBJ** obj)> pictureCount{"pictureCount", [](OBJ**) { return short(0); }};
    Slot<Rect(OBJ** obj)> firstPictureBounds{"firstPictureBounds", [](OBJ**) { return Rect{}; }};
    // Draws the object's NG picture (column 0) or its picture number column into r of the
    // current port.
    Slot<void(OBJ** obj, short column, const Rect& r)> drawPicture{"drawPicture",
                                                                   [](OBJ**, short, const Rect&) {}};
};

struct ListCell {
    Rect r{};               // grid coordinates
    UInt8 selected = 0;     // framed in red when set
    OBJ** obj = nullptr;    // the row's object (first column)
    Handle owned = nullptr; // freed with the list
};

struct listRec {
    WindowRef window = nullptr;
    Point dims{};      // v rows, h columns
    Rect dataBounds{}; // the whole grid
    Rect view{};       // the cell area in the window
    SInt32 capped = 0;
    ControlRef hBar = nullptr; // reference value 1
    ControlRef vBar = nullptr; // reference value 2
    short lastV = 0;
    short lastH = 0;
    std::vector<std::vector<ListCell>> columns; // columns[c][row]
    ~listRec();
};

using ListPtr = std::unique_ptr<listRec>;

// A new list; dims may be cut (rows) when the grid would exceed kMaxListPixels. Null when memory
// is short or a size is not positive.
ListPtr newList(WindowRef window, const Rect& view, Point* dims, Point cellSize, Boolean hBar, Boolean vBar);
// Frees the cells' handles, the bars and the list; null is ignored. A list goes before its window
// (the bars are controls of the window).
void disposeList(ListPtr list);
void updateList(listRec* list);
// Returns the row's object on a double click; none otherwise.
OBJ** clickList(listRec* list, Point where);
void scrollList(listRec* list, ControlRef bar, Point where, short part);

// Geometry, exposed for the tests and the window toolkit.
// The cell's rectangle in the window for the scroll values h and v (the first column does not
// move sideways).
Rect listCellRect(const listRec& list, int column, int row, short h, short v);
// The part of a scroll bar under a local point (0 none).
short listBarPart(ControlRef bar, Point where);
// Where a picture of frame pic sits in the cell's inner rectangle: the aspect of pic decides which
// side fills; never thinner than 1 pixel.
Rect fitCellPicture(const Rect& cell, const Rect& pic);

} // namespace q7n::ui

extern template class q7n::hooks::Hooks<q7n::ui::CellListHooks>;
