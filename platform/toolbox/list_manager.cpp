// The cell list. Invariant: cells and selected hold exactly rows × columns entries of the data
// bounds, row by row, so that a cell inside the bounds always has its entry.
#include "platform/toolbox/list_manager.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// Keeps a grid of text cells with a selection and draws it into a port. Calls that take a cell
// turn it into an index through cellIndex, whose -1 covers a null list as well as a cell out of
// bounds, so they test it before they touch the record. Changes go through LSetCell and
// LSetSelect, which store first and then let LDraw paint from the stored state if drawIt is set.
// LClick builds on LSetSelect, and LDraw takes its rectangle from LRect.
constexpr short kListTextIndent = 5;

long listColumns(const ListRec& l) {
    return long(l.dataBounds.right) - l.dataBounds.left;
}
long listRows(const ListRec& l) {
    return long(l.dataBounds.bottom) - l.dataBounds.top;
}

// The entry of a cell, or -1 outside the data bounds.
long cellIndex(ListHandle list, Cell c) {
    if (!list || !*list) return -1;
    const ListRec& l = **list;
    if (c.h < l.dataBounds.left || c.h >= l.dataBounds.right || c.v < l.dataBounds.top ||
        c.v >= l.dataBounds.bottom)
        return -1;
    // With 3 columns, the cell in row 2, column 1 has entry 2 * 3 + 1 = 7.
    return long(c.v - l.dataBounds.top) * listColumns(l) + (c.h - l.dataBounds.left);
}

} // namespace

ListHandle LNew(const Rect* rView, const Rect* dataBounds, Point cSize, Boolean drawIt) {
    // LClick divides by the cell size, so sizes of 0 are refused here. Bounds with no rows or no
    // columns pass and give a list without cells.
    if (!rView || !dataBounds || cSize.h <= 0 || cSize.v <= 0 || dataBounds->top != 0 ||
        dataBounds->left != 0 || dataBounds->bottom < 0 || dataBounds->right < 0)
        return nullptr;
    auto rec = std::make_unique<ListRec>();
    rec->rView = *rView;
    GetPort(&rec->port);
    rec->cellSize = cSize;
    rec->dataBounds = *dataBounds;
    rec->drawIt = drawIt;
    const auto n = std::size_t(listRows(*rec) * listColumns(*rec));
    rec->cells.assign(n, std::string());
    rec->selected.assign(n, 0);
    auto master = std::make_unique<ListRec*>(rec.release());
    return master.release();
}

void LDispose(ListHandle list) {
    if (!list) return;
    // The record's address has to be read from the master pointer before that is freed. The two
    // objects undo the two allocations of LNew.
    std::unique_ptr<ListRec> rec(*list);
    std::unique_ptr<ListRec*> master(list);
}

void LRect(Rect* cellRect, Cell theCell, ListHandle list) {
    if (!cellRect) return;
    *cellRect = Rect{};
    if (cellIndex(list, theCell) < 0) return;
    const ListRec& l = **list;
    // With rView.left 10, cells 50 wide and column 2 the first one shown, column 4 starts at 10 +
    // 2 * 50 = 110. Cells before the first one shown land outside rView, where LDraw skips them.
    const long left = l.rView.left + long(theCell.h - l.visible.left) * l.cellSize.h;
    const long top = l.rView.top + long(theCell.v - l.visible.top) * l.cellSize.v;
    *cellRect = Rect{short(top), short(left), short(top + l.cellSize.v), short(left + l.cellSize.h)};
}

void LDraw(Cell theCell, ListHandle list) {
    const long i = cellIndex(list, theCell);
    if (i < 0 || !(*list)->port) return;
    const ListRec& l = **list;
    Rect r{};
    LRect(&r, theCell, list);
    Rect shown{};
    if (!SectRect(&r, &l.rView, &shown)) return;
    // The drawing calls below name no port, so this has to come before them and last until the
    // function ends.
    q7n::qd::SavedPort port(l.port);
    EraseRect(&shown);
    FontInfo font{};
    GetFontInfo(&font);
    const std::string& text = l.cells[std::size_t(i)];
    const short lineHeight = short(font.ascent + font.descent);
    // The baseline centres the line in the cell: for height 20, ascent 9 and descent 3 it lies (20
    // - 12) / 2 + 9 = 13 below the top.
    MoveTo(short(r.left + kListTextIndent), short(r.top + (l.cellSize.v - lineHeight) / 2 + font.ascent));
    DrawText(text.data(), 0, short(std::min<std::size_t>(text.size(), 0x7FFF)));
    // Inverting comes last so that it covers the text too; the erase above keeps a redraw from
    // inverting twice.
    if (l.selected[std::size_t(i)]) InvertRect(&shown);
}

void LSetCell(const void* dataPtr, short dataLen, Cell theCell, ListHandle list) {
    const long i = cellIndex(list, theCell);
    if (i < 0) return;
    const auto* bytes = static_cast<const char*>(dataPtr);
    // Null data empties the cell whatever length is given.
    const std::size_t n = bytes ? std::size_t(std::max<short>(dataLen, 0)) : 0;
    (*list)->cells[std::size_t(i)].assign(bytes ? bytes : "", n);
    if ((*list)->drawIt) LDraw(theCell, list);
}

void LGetCell(void* dataPtr, short* dataLen, Cell theCell, ListHandle list) {
    if (!dataLen) return;
    const long i = cellIndex(list, theCell);
    if (i < 0 || !dataPtr) {
        *dataLen = 0;
        return;
    }
    const std::string& data = (*list)->cells[std::size_t(i)];
    // On entry *dataLen is the room in dataPtr: a 12-byte cell read with 8 gives 8 bytes, and no
    // terminator is added.
    const std::size_t n = std::min<std::size_t>(data.size(), std::size_t(std::max<short>(*dataLen, 0)));
    if (n > 0) std::memcpy(dataPtr, data.data(), n);
    *dataLen = short(n);
}

Boolean LGetSelect(Boolean next, Cell* theCell, ListHandle list) {
    if (!theCell) return 0;
    if (!next) {
        const long i = cellIndex(list, *theCell);
        return i >= 0 && (*list)->selected[std::size_t(i)] ? 1 : 0;
    }
    if (!list || !*list) return 0;
    const ListRec& l = **list;
    for (long v = std::max<long>(theCell->v, l.dataBounds.top); v < l.dataBounds.bottom; ++v) {
        // Just the starting row begins at the given column. From row 1, column 2 of 3 columns, the
        // search tests that cell, then row 2 from column 0. A column past the right edge moves on
        // to the next row, so a caller can continue after a hit by adding 1 to h.
        const long firstColumn =
            v == theCell->v ? std::max<long>(theCell->h, l.dataBounds.left) : l.dataBounds.left;
        for (long h = firstColumn; h < l.dataBounds.right; ++h) {
            const Cell c{short(v), short(h)};
            if (l.selected[std::size_t(cellIndex(list, c))]) {
                *theCell = c;
                return 1;
            }
        }
    }
    return 0;
}

void LSetSelect(Boolean setIt, Cell theCell, ListHandle list) {
    const long i = cellIndex(list, theCell);
    if (i < 0) return;
    UInt8& flag = (*list)->selected[std::size_t(i)];
    // Any nonzero setIt becomes 1, so that the comparison below finds unchanged cells.
    const UInt8 wanted = setIt ? 1 : 0;
    if (flag == wanted) return;
    flag = wanted;
    if ((*list)->drawIt) LDraw(theCell, list);
}

Boolean LClick(Point pt, EventModifiers, ListHandle list) {
    if (!list || !*list) return 0;
    const ListRec& l = **list;
    if (!PtInRect(pt, &l.rView)) return 0;
    // PtInRect has passed, so the offsets are not negative. With rView.top 40 and cells 16 high, a
    // click at 75 is 35 / 16 = 2 rows below the first one shown.
    const Cell hit{short(l.visible.top + (pt.v - l.rView.top) / l.cellSize.v),
                   short(l.visible.left + (pt.h - l.rView.left) / l.cellSize.h)};
    // A click in rView beyond the last cell leaves the selection as it was.
    if (cellIndex(list, hit) < 0) return 0;
    for (short v = l.dataBounds.top; v < l.dataBounds.bottom; ++v)
        for (short h = l.dataBounds.left; h < l.dataBounds.right; ++h) {
            const Cell c{v, h};
            // LSetSelect redraws a cell only if its flag changes, so clicking the sole selected
            // cell again draws nothing.
            LSetSelect(c.v == hit.v && c.h == hit.h, c, list);
        }
    return 0;
}
