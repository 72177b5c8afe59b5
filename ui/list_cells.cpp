// The cell functions over the toolbox's cell list.
#include "ui/list_cells.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/base/pascal_strings.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace q7n::ui {
namespace {

// The longest data a cell can hold.
constexpr short kListCellMaxData = 0x7FFF;

// Exchanges the selected entry with the one in the row at step (-1 up, +1 down).
short moveSelectedCell(ListHandle list, short step) {
    if (list == nullptr || *list == nullptr) return -1;
    Cell selected{0, 0};
    if (!doSearchSelectCell(list, &selected)) return -1;
    const short lastRow = short((*list)->dataBounds.bottom - 1);
    // The first row cannot go up nor the last down: with five rows, a step of +1 from row 4 is
    // refused before anything is read.
    if ((step < 0 && selected.v <= 0) || (step > 0 && selected.v >= lastRow)) return -1;
    const Cell other{short(selected.v + step), selected.h};
    char moved[kListCellBuffer];
    char stays[kListCellBuffer];
    short movedLength = kListCellBuffer;
    short staysLength = kListCellBuffer;
    // Both entries are read before either is written, because the first write overwrites the
    // neighbour's data.
    myLGetCell(moved, &movedLength, selected, list);
    myLGetCell(stays, &staysLength, other, list);
    myLSetCell(moved, movedLength, other, list);
    // The selection travels with the moved entry, so repeated calls keep moving the same one.
    LSetSelect(1, other, list);
    myLSetCell(stays, staysLength, selected, list);
    LSetSelect(0, selected, list);
    return other.v;
}

} // namespace

void myLSetCell(const char* text, short length, Cell cell, ListHandle list) {
    if (list == nullptr || *list == nullptr) return;
    const q7n::qd::SavedPort saved;
    // The clip belongs to a port, so the list's port must be current before GetClip reads it, and
    // still is when SetClip puts it back.
    if ((*list)->port != nullptr) SetPort((*list)->port);
    RgnHandle previousClip = NewRgn();
    if (previousClip != nullptr) GetClip(previousClip);
    Rect r{};
    LRect(&r, cell, list);
    InsetRect(&r, 3, 2);
    ClipRect(&r);
    LSetCell(text, length, cell, list);
    if (previousClip != nullptr) {
        SetClip(previousClip);
        DisposeRgn(previousClip);
    }
}

void myLGetCell(char* buffer, short* length, Cell cell, ListHandle list) {
    if (length == nullptr) return;
    // The size is taken before *length is zeroed, so the early return below reports 0 bytes.
    const short size = *length;
    *length = 0;
    if (buffer == nullptr || size < 1) return;
    // The cell is read in full and cut afterwards, so that the cut can respect characters. With
    // size 4 and the UTF-8 text "abé" (4 bytes), only 3 bytes may stay, so é is dropped whole and
    // "ab" remains.
    std::string data(std::size_t(kListCellMaxData), '\0');
    short n = kListCellMaxData;
    LGetCell(data.data(), &n, cell, list);
    const std::size_t kept =
        utf8CutLength(std::string_view(data.data(), std::size_t(n)), std::size_t(size - 1));
    std::memcpy(buffer, data.data(), kept);
    buffer[kept] = 0;
    *length = short(kept);
}

Boolean doSearchSelectCell(ListHandle list, Cell* cell) {
    if (list == nullptr || *list == nullptr || cell == nullptr) return 0;
    const Rect bounds = (*list)->dataBounds;
    // Only the row of *cell is used as the start, and a negative one counts as 0. When nothing is
    // found *cell keeps its value.
    for (short v = std::max<short>(cell->v, 0); v < bounds.bottom; ++v)
        for (short h = 0; h < bounds.right; ++h) {
            Cell c{v, h};
            if (LGetSelect(0, &c, list)) {
                *cell = c;
                return 1;
            }
        }
    return 0;
}

// Inside r this only finds the row; LClick is not called, so the selection is left to the caller.
short myLClick(Point where, const Rect* r, ListHandle list) {
    if (r == nullptr || list == nullptr || *list == nullptr) return -1;
    if (!PtInRect(where, r)) {
        LClick(where, 0, list);
        return -1;
    }
    for (short v = 0; v < (*list)->dataBounds.bottom; ++v) {
        Rect cellRect{};
        LRect(&cellRect, Cell{v, 0}, list);
        if (PtInRect(where, &cellRect)) return v;
    }
    // Reached when the point lies in r but in no cell, such as below the last row.
    return -1;
}

short mySelectCellUp(ListHandle list) {
    return moveSelectedCell(list, -1);
}

short mySelectCellDown(ListHandle list) {
    return moveSelectedCell(list, 1);
}

} // namespace q7n::ui
