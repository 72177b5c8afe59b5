// The table cell model: creation on demand, reads, hit tests, selections and the row sort.
//
// Every walk that visits "from the last to the first" starts at node 0 of its list; the index of
// the node at step i is count - 1 - i. Cells are renumbered (column, row) by the walks that the
// window relies on for numbering: the point search, ClearSelect, PopLastSelect and the area
// selection.
#include "platform/ui/xy_list.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "platform/base/pascal_strings.h"
#include "platform/geometry/long_rect.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// A zero-filled block of the text's length plus one holding the text; none for no text or when
// the block cannot be had.
Ptr copyOfText(const char* text) {
    // Null text yields null, which the cells and titles use to mean no text. An empty string still
    // gets a one-byte block, so the two cases stay distinct.
    if (!text) return nullptr;
    const std::size_t n = std::strlen(text);
    // The block comes back zero-filled, so copying n bytes leaves the terminating zero in place.
    Ptr p = NewPtrClear(Size(n + 1));
    if (p) std::memcpy(p, text, n);
    return p;
}

// The copy is made before the old block is disposed, so text may point into the very block being
// replaced. Null text, or a block that cannot be had, leaves the field null.
void replaceText(Ptr* field, const char* text) {
    Ptr copy = copyOfText(text);
    if (*field) DisposePtr(*field);
    *field = copy;
}

// Gives the caller a picture of its own to dispose; null when there is none to copy or when the
// copy fails.
PicHandle copyOfPicture(PicHandle picture) {
    if (!picture) return nullptr;
    Handle h = reinterpret_cast<Handle>(picture);
    // HandToHand overwrites h with the handle of the duplicate and leaves the source picture
    // alone.
    if (HandToHand(&h) != noErr) return nullptr;
    return reinterpret_cast<PicHandle>(h);
}

CYList* cellsOf(CNode* column) {
    return static_cast<CXNode*>(column)->rows;
}

} // namespace

// A cell owns its two text blocks and its picture. Code that moves these pointers between cells,
// as the row sort does, must leave each block in exactly one cell or it would be freed twice here.
CYNode::~CYNode() {
    if (text) DisposePtr(text);
    if (undoText) DisposePtr(undoText);
    if (picture) KillPicture(picture);
}

// The row list exists from construction on, which is why the walks below use rows without testing
// it for null.
CXNode::CXNode() : rows(new CYList) {}

CXNode::~CXNode() {
    delete rows;
    if (title) DisposePtr(title);
}

CXYList::~CXYList() = default;

// Column 0 sits at the far end of the list, so the index is mirrored: with three columns, column 0
// is node 2 and column 2 is node 0. Indexes out of range give null.
CXNode* CXYList::GetColumn(long column) const {
    const long n = GetNumOfNode();
    if (column < 0 || column >= n) return nullptr;
    return static_cast<CXNode*>(GetNode(n - 1 - column));
}

// Columns may differ in length, so a row that exists in one column can give null in another.
CYNode* CXYList::GetCell(long column, long row) const {
    CXNode* x = GetColumn(column);
    if (!x || row < 0) return nullptr;
    const long n = x->rows->GetNumOfNode();
    if (row >= n) return nullptr;
    return static_cast<CYNode*>(x->rows->GetNode(n - 1 - row));
}

// Returns the cells in row order, so that element 0 is row 0. One walk fills the vector from its
// back, which avoids a separate list lookup for each row.
std::vector<CYNode*> CXYList::Cells(CXNode* column) const {
    std::vector<CYNode*> cells;
    if (!column) return cells;
    cells.resize(std::size_t(column->rows->GetNumOfNode()));
    std::size_t i = cells.size();
    // The test on i keeps the write inside the vector should the list yield more nodes than it
    // counted.
    for (CNode* n = column->rows->GetNode(0); n && i > 0; n = n->next) cells[--i] = static_cast<CYNode*>(n);
    return cells;
}

std::vector<CXNode*> CXYList::Columns() const {
    std::vector<CXNode*> columns(static_cast<std::size_t>(GetNumOfNode()));
    std::size_t i = columns.size();
    for (CNode* n = GetNode(0); n && i > 0; n = n->next) columns[--i] = static_cast<CXNode*>(n);
    return columns;
}

// Creates whatever columns are missing up to the one asked for: with two columns present, asking
// for column 4 adds three. A negative column adds nothing and gives null.
CXNode* CXYList::makeColumns(short column) {
    if (column < 0) return nullptr;
    while (GetNumOfNode() <= column) AddNode(new CXNode);
    return GetColumn(column);
}

// Row -1 addresses the column title and returns null even when the title was set, so null does not
// by itself mean failure. For other rows the missing columns and cells are created first. Null
// text keeps the text already there, which lets SetPicData use this call just to obtain the cell.
CYNode* CXYList::SetData(short column, short row, char* text) {
    // Tested before makeColumns so that a bad row does not leave new columns behind.
    if (row < -1) return nullptr;
    CXNode* x = makeColumns(column);
    if (!x) return nullptr;
    if (row == -1) {
        if (text) replaceText(&x->title, text);
        return nullptr;
    }
    while (x->rows->GetNumOfNode() <= row) x->rows->AddNode(new CYNode);
    CYNode* cell = GetCell(column, row);
    // The frame takes the column width and row height in force now. SetWidth and SetHeight do not
    // revisit existing cells, so a later change reaches this frame only through another SetData.
    cell->cellFrame = LongRect{0, 0, x->width, rowHeight};
    if (text) replaceText(&cell->text, text);
    return cell;
}

CYNode* CXYList::SetData(short column, short row, long value) {
    // The longest 64-bit value takes 20 characters with its sign, so 32 bytes leave room for the
    // terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    CYNode* cell = SetData(column, row, text);
    // The attribute is assigned, not combined, so other bits such as kXYCellEditable are dropped.
    // For row -1 the digits become the title and there is no cell to mark.
    if (cell) cell->attribute = kXYCellNumeric;
    return cell;
}

CYNode* CXYList::SetData(short column, short row, char* text, long attribute) {
    CYNode* cell = SetData(column, row, text);
    if (cell) cell->attribute = SInt32(attribute);
    return cell;
}

// Returns 1 for a cell, -1 for a title and 0 when the column or cell does not exist. A cell
// without text also returns 1, with an empty string. Unlike SetData, reading creates nothing.
long CXYList::GetData(short column, short row, char* text, long size) {
    // Without a destination the text goes to the grid's own buffer and the size passed in is
    // ignored. The next such call overwrites it.
    if (!text) {
        text = buffer_;
        size = long(sizeof buffer_);
    }
    // Texts are UTF-8, as the window draws them: a cut never leaves half a character behind.
    auto copy = [&](const char* from) {
        if (!from || size < 1) return;
        // One byte is held back for the terminator: a size of 10 copies at most 9 bytes, fewer if
        // the ninth would split a character.
        const std::size_t n = q7n::utf8CutLength(from, std::size_t(size - 1));
        std::memcpy(text, from, n);
        text[n] = 0;
    };
    // Emptied up front, so each early return below leaves a valid string whenever there is room
    // for one.
    if (size >= 1) text[0] = 0;
    CXNode* x = GetColumn(column);
    if (!x) return 0;
    if (row == -1) {
        copy(x->title);
        return -1;
    }
    CYNode* cell = GetCell(column, row);
    if (!cell) return 0;
    copy(cell->text);
    return 1;
}

// The cell keeps a copy and the caller's picture stays the caller's. A null picture leaves the
// present one in place. Any text in the cell is kept too, and it takes precedence over the picture
// when sorting.
CYNode* CXYList::SetPicData(short column, short row, PicHandle picture) {
    CYNode* cell = SetData(column, row, static_cast<char*>(nullptr));
    if (cell && picture) {
        if (cell->picture) KillPicture(cell->picture);
        cell->picture = copyOfPicture(picture);
    }
    return cell;
}

// Creates the column if needed, so column properties can be set before any data arrives. SetWidth,
// by contrast, ignores a missing column.
void CXYList::SetCanBeSort(short column, unsigned char flag) {
    if (CXNode* x = makeColumns(column)) x->canBeSort = flag;
}

void CXYList::SetTextJustification(short column, short justification) {
    if (CXNode* x = makeColumns(column)) x->justification = justification;
}

// This read also creates missing columns: asking for column 5 of an empty grid leaves six columns
// behind.
short CXYList::GetTextJustification(short column) {
    CXNode* x = makeColumns(column);
    return x ? x->justification : 0;
}

void CXYList::SetWidth(short column, short width) {
    if (CXNode* x = GetColumn(column)) x->width = width;
}

short CXYList::GetWidth(short column) {
    CXNode* x = GetColumn(column);
    return x ? x->width : 0;
}

// Returns the height actually in force, which is kXYMinRowHeight when the request was smaller.
short CXYList::SetHeight(short height) {
    rowHeight = std::max<short>(height, kXYMinRowHeight);
    return rowHeight;
}

// Searches from the last column and last row backwards, so of overlapping cells the later one
// wins. hitCount ends as the number of cells passed before the hit, or the total number of cells
// on a miss.
CYNode* CXYList::GetYNode(Point p) {
    hitCount = 0;
    long c = GetNumOfNode();
    for (CNode* x = GetNode(0); x; x = x->next) {
        --c;
        long r = cellsOf(x)->GetNumOfNode();
        for (CNode* y = cellsOf(x)->GetNode(0); y; y = y->next) {
            auto* cell = static_cast<CYNode*>(y);
            // Numbers are written only up to the hit; cells the walk does not reach keep the
            // numbers they had.
            cell->column = SInt32(c);
            cell->row = SInt32(--r);
            if (PtInRect(p, &cell->cellRect)) return cell;
            ++hitCount;
        }
    }
    return nullptr;
}

CXNode* CXYList::GetXNode(Point p) {
    for (CNode* x = GetNode(0); x; x = x->next)
        if (PtInRect(p, &static_cast<CXNode*>(x)->headerRect)) return static_cast<CXNode*>(x);
    return nullptr;
}

// Looks for an exact byte match from the bottom row up, so among duplicates the lowest one on the
// list is returned. A cell without text does not match, not even an empty search string.
CYNode* CXYList::GetYNode(long column, const char* text) {
    CXNode* x = GetColumn(column);
    if (!x || !text) return nullptr;
    for (CNode* y = x->rows->GetNode(0); y; y = y->next) {
        auto* cell = static_cast<CYNode*>(y);
        if (cell->text && std::strcmp(cell->text, text) == 0) return cell;
    }
    return nullptr;
}

// Empties the columns but keeps them, along with their titles, widths and other settings.
void CXYList::DisposeYNodes() {
    for (CNode* x = GetNode(0); x; x = x->next) cellsOf(x)->ClearNode();
}

void CXYList::DisposeXYNode() {
    DisposeYNodes();
    ClearNode();
}

// The row count is that of the longest column, since columns can differ in length.
XYSize CXYList::GetXYSize() {
    XYSize size;
    size.columns = GetNumOfNode();
    for (CNode* x = GetNode(0); x; x = x->next) size.rows = std::max(size.rows, cellsOf(x)->GetNumOfNode());
    return size;
}

// Spreads the anchor's text to the cells in state kXYMarked, which the area selection sets on
// editable cells. Each gets its own copy; an anchor without text clears theirs.
void CXYList::DoSameStr(CYNode* anchor) {
    if (!anchor) return;
    for (CNode* x = GetNode(0); x; x = x->next)
        for (CNode* y = cellsOf(x)->GetNode(0); y; y = y->next) {
            auto* cell = static_cast<CYNode*>(y);
            if (cell != anchor && cell->select == kXYMarked) replaceText(&cell->text, anchor->text);
        }
}

void CXYList::ClearUndo() {
    for (CNode* x = GetNode(0); x; x = x->next)
        for (CNode* y = cellsOf(x)->GetNode(0); y; y = y->next) {
            auto* cell = static_cast<CYNode*>(y);
            if (cell->undoText) DisposePtr(cell->undoText);
            // Without this reset the destructor of the cell would free the same block again.
            cell->undoText = nullptr;
        }
}

long CXYList::TabClicked(CXNode*) {
    return 0;
}

void CXYList::SetCanShiftSelect(long flag) {
    canShiftSelect = SInt32(flag);
}

// Saves the current selection in lastSelect before clearing it, for PopLastSelect to bring back. A
// second call in a row saves the cleared state and so loses the earlier selection.
void CXYList::ClearSelect() {
    long c = GetNumOfNode();
    for (CNode* xn = GetNode(0); xn; xn = xn->next) {
        auto* x = static_cast<CXNode*>(xn);
        --c;
        x->lastSelect = x->select;
        x->select = 0;
        x->clicked = 0;
        long r = x->rows->GetNumOfNode();
        for (CNode* y = x->rows->GetNode(0); y; y = y->next) {
            auto* cell = static_cast<CYNode*>(y);
            cell->lastSelect = cell->select;
            cell->select = kXYUnselected;
            cell->clicked = 0;
            cell->column = SInt32(c);
            cell->row = SInt32(--r);
        }
    }
}

void CXYList::PopLastSelect() {
    long c = GetNumOfNode();
    for (CNode* x = GetNode(0); x; x = x->next) {
        --c;
        long r = cellsOf(x)->GetNumOfNode();
        for (CNode* y = cellsOf(x)->GetNode(0); y; y = y->next) {
            auto* cell = static_cast<CYNode*>(y);
            cell->column = SInt32(c);
            cell->row = SInt32(--r);
            // Only non-zero saved states are written, so cells selected since the clear stay
            // selected and the result is the union of both. Column flags are not restored, and the
            // saved states remain until ClearLastSelect or the next ClearSelect.
            if (cell->lastSelect) cell->select = cell->lastSelect;
        }
    }
}

// Forgets the saved selection and the click marks while leaving the current selection as it is.
void CXYList::ClearLastSelect() {
    for (CNode* xn = GetNode(0); xn; xn = xn->next) {
        auto* x = static_cast<CXNode*>(xn);
        x->lastSelect = 0;
        x->clicked = 0;
        for (CNode* y = x->rows->GetNode(0); y; y = y->next) {
            auto* cell = static_cast<CYNode*>(y);
            cell->lastSelect = 0;
            cell->clicked = 0;
        }
    }
}

// Adds to the selection and clears nothing; callers wanting a fresh one run ClearSelect first. The
// returned cell is the first selected one met, in the highest column, whereas out is overwritten
// at each step and ends with the last one met, in the lowest column.
CYNode* CXYList::Select(Point p, Rect* out) {
    CYNode* result = nullptr;
    for (CNode* xn = GetNode(0); xn; xn = xn->next) {
        auto* x = static_cast<CXNode*>(xn);
        if (PtInRect(p, &x->headerRect)) x->select = 1;
        if (x->select && out) *out = LongRect2Rect(x->headerFrame);
        for (CNode* y = x->rows->GetNode(0); y; y = y->next) {
            auto* cell = static_cast<CYNode*>(y);
            // A column flag set by an earlier call counts as well, so that column's cells are all
            // selected again. std::max keeps a higher state that a cell already has.
            if (x->select || PtInRect(p, &cell->cellRect))
                cell->select = std::max<UInt8>(cell->select, kXYSelected);
            if (!cell->select) continue;
            if (out) *out = LongRect2Rect(cell->cellFrame);
            if (!result) result = cell;
        }
    }
    return result;
}

// Replaces the selection with what the dragged area touches: whole columns by their headers in
// header mode, otherwise single cells plus the anchor. It also gathers the bounds and count of the
// selected cells, which the second pass needs to fill gaps.
void CXYList::Select(CYNode* anchor, Rect area, unsigned char headerMode, long editMark) {
    long minC = LONG_MAX, minR = LONG_MAX, maxC = 0, maxR = 0, count = 0;
    Rect scratch;
    if (anchor && !headerMode) anchor->select = kXYSelected;
    long c = GetNumOfNode();
    for (CNode* xn = GetNode(0); xn; xn = xn->next) {
        auto* x = static_cast<CXNode*>(xn);
        --c;
        // A column whose header rectangle is empty keeps its earlier flag, and in header mode its
        // cells follow that flag.
        if (!EmptyRect(&x->headerRect)) x->select = 0;
        if (headerMode && SectRect(&x->headerRect, &area, &scratch)) x->select = 1;
        long r = x->rows->GetNumOfNode();
        for (CNode* y = x->rows->GetNode(0); y; y = y->next) {
            auto* cell = static_cast<CYNode*>(y);
            cell->column = SInt32(c);
            cell->row = SInt32(--r);
            bool selected;
            if (headerMode) {
                cell->select = x->select ? kXYSelected : kXYUnselected;
                selected = x->select != 0;
            } else {
                // The anchor was selected above and stays so even when the area does not touch it.
                if (cell != anchor) cell->select = kXYUnselected;
                selected = cell == anchor || SectRect(&cell->cellRect, &area, &scratch);
                if (selected) cell->select = kXYSelected;
            }
            if (!selected) continue;
            minC = std::min(minC, c);
            maxC = std::max(maxC, c);
            minR = std::min(minR, r);
            maxR = std::max(maxR, r);
            ++count;
            // Editable cells are raised to kXYMarked, the state DoSameStr looks for.
            if (editMark && (cell->attribute & kXYCellEditable)) cell->select = kXYMarked;
        }
    }
    // A count below the area of the bounding block means there are gaps. With rows 2 and 5 of one
    // column selected, the count is 2 and the block holds 1 * 4, so rows 3 and 4 are added below.
    // The zero test must come first, because the minima are then still LONG_MAX and the product
    // would overflow.
    if (count == 0 || count >= (maxC - minC + 1) * (maxR - minR + 1)) return;
    // Cells between the ones dragged across (scrolled out of view) join the block.
    c = GetNumOfNode();
    for (CNode* xn = GetNode(0); xn; xn = xn->next) {
        --c;
        if (c < minC || c > maxC) continue;
        long r = cellsOf(xn)->GetNumOfNode();
        for (CNode* y = cellsOf(xn)->GetNode(0); y; y = y->next) {
            auto* cell = static_cast<CYNode*>(y);
            // The decrement sits in the first operand so that r steps for every cell, including
            // skipped ones.
            if (--r < minR || r > maxR) continue;
            cell->select = editMark && (cell->attribute & kXYCellEditable) ? kXYMarked : kXYSelected;
        }
    }
}

// ---- the row sort ----

std::string XYPictureToken(const CYNode& cell) {
    // Stands in for text where a picture cell must be compared or listed. A picture with id 12 and
    // user data 3 and 4 gives /@12:3:4@/.
    char token[96];
    std::snprintf(token, sizeof token, "/@%ld:%ld:%ld@/",
                  long(q7n::HandleToId(reinterpret_cast<Handle>(cell.picture))), long(cell.userData1),
                  long(cell.userData2));
    return token;
}

namespace {

// The text a cell sorts by; picture tokens are kept in storage.
const char* sortTextOf(const CYNode* cell, std::vector<std::string>& storage) {
    if (!cell) return "";
    if (cell->text) return cell->text;
    if (cell->picture) {
        // The caller reserved room for every token, so earlier ones do not move.
        storage.push_back(XYPictureToken(*cell));
        // The pointer may lead into the string object itself, as short strings are commonly stored
        // inline, so it lasts only while the vector does not reallocate.
        return storage.back().c_str();
    }
    return "";
}

// Unsigned bytes; a prefix first.
int compareBytes(const char* a, const char* b) {
    // With signed characters, bytes from 0x80 up, as in UTF-8 sequences, would sort before plain
    // ASCII.
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (; *x && *x == *y; ++x, ++y) {
    }
    // Where one text is a prefix, its terminator decides: "ab" against "abc" gives 0 - 99, which
    // is negative.
    return int(*x) - int(*y);
}

} // namespace

namespace {

// The keys of rows 0 .. rows - 1 from the cells of the sort column and of column 0 in row order
// (either may be shorter; a missing cell sorts as empty). Room is reserved for every picture token
// first, so that no pointer into the storage moves.
void fillSortKeys(XYSortKeys& k, const std::vector<CYNode*>& sortCells,
                  const std::vector<CYNode*>& firstCells, long rows) {
    std::size_t pictures = 0;
    for (const std::vector<CYNode*>* cells : {&sortCells, &firstCells})
        for (CYNode* cell : *cells)
            if (!cell->text && cell->picture) ++pictures;
    k.tokens.reserve(pictures);
    auto read = [rows, &k](const std::vector<CYNode*>& cells, std::vector<const char*>& out) {
        // Each row starts out as an empty string, so rows past the end of a short column already
        // have a key. The column must not have more cells than rows.
        out.assign(std::size_t(rows), "");
        for (std::size_t r = 0; r < cells.size(); ++r) out[r] = sortTextOf(cells[r], k.tokens);
    };
    read(sortCells, k.keys);
    if (k.byFirst) read(firstCells, k.firsts);
    if (k.numeric) {
        k.numbers.resize(k.keys.size());
        // Reads leading digits only: "12 kB" counts as 12, while empty text, words and picture
        // tokens count as 0 and tie with each other.
        for (std::size_t r = 0; r < k.keys.size(); ++r) k.numbers[r] = std::strtol(k.keys[r], nullptr, 10);
    }
}

} // namespace

// The keys point into the cells' own texts, so they hold only until those texts are replaced or
// disposed.
XYSortKeys XYSortKeysOf(const CXYList& grid, long column, bool numeric, bool descending) {
    XYSortKeys k;
    k.numeric = numeric;
    k.descending = descending;
    k.byFirst = column != 0;
    const std::vector<CXNode*> columns = grid.Columns();
    // A column out of range returns the flags with no keys; XYRowBefore indexes without checks and
    // must not be used on such a result.
    if (column < 0 || column >= long(columns.size())) return k;
    long rows = 0;
    for (CXNode* x : columns) rows = std::max(rows, x->rows->GetNumOfNode());
    const std::vector<CYNode*> sortCells = grid.Cells(columns[std::size_t(column)]);
    const std::vector<CYNode*> firstCells = k.byFirst ? grid.Cells(columns[0]) : std::vector<CYNode*>();
    fillSortKeys(k, sortCells, firstCells, rows);
    return k;
}

bool XYRowBefore(const XYSortKeys& k, long a, long b) {
    int order;
    if (k.numeric) {
        const long x = k.numbers[std::size_t(a)], y = k.numbers[std::size_t(b)];
        // Compared rather than subtracted, since a difference of two longs can overflow.
        order = x < y ? -1 : x > y ? 1 : 0;
    } else {
        order = compareBytes(k.keys[std::size_t(a)], k.keys[std::size_t(b)]);
    }
    // Column 0 breaks ties when another column is the sort column, and it is compared as text even
    // in a numeric sort.
    if (order == 0 && k.byFirst) order = compareBytes(k.firsts[std::size_t(a)], k.firsts[std::size_t(b)]);
    // Descending reverses the tie-break too. Equal rows give false in both directions, which the
    // standard sort requires of its comparison.
    return k.descending ? order > 0 : order < 0;
}

namespace {

// What moves with a cell when rows are reordered.
struct CellRecord {
    // The pointers are borrowed from the cell, not copied. Number, rectangle and frame are left
    // out because they belong to the position, not to the content.
    Ptr text;
    Ptr undoText;
    PicHandle picture;
    UInt8 select;
    UInt8 lastSelect;
    UInt8 clicked;
    SInt32 attribute;
    SInt32 userData1;
    SInt32 userData2;
};

CellRecord recordOf(const CYNode& c) {
    return {c.text,    c.undoText,  c.picture,   c.select,   c.lastSelect,
            c.clicked, c.attribute, c.userData1, c.userData2};
}

// Overwrites without freeing; the blocks the cell held before live on in the records and are
// placed into other cells.
void putRecord(CYNode& c, const CellRecord& r) {
    c.text = r.text;
    c.undoText = r.undoText;
    c.picture = r.picture;
    c.select = r.select;
    c.lastSelect = r.lastSelect;
    c.clicked = r.clicked;
    c.attribute = r.attribute;
    c.userData1 = r.userData1;
    c.userData2 = r.userData2;
}

} // namespace

// Moves contents between cells and leaves the nodes where they are, so a CYNode pointer held
// across the sort still names the same row but shows other data. Only columns as long as the
// longest are reordered.
void XYSortRows(CXYList& grid, long column, bool numeric, bool descending) {
    const std::vector<CXNode*> columns = grid.Columns();
    if (columns.empty() || column < 0 || column >= long(columns.size())) return;
    long rows = 0;
    for (CXNode* x : columns) rows = std::max(rows, x->rows->GetNumOfNode());
    if (rows == 0) return;

    // The full columns are walked side by side, one row per step: their cells lie far apart in
    // memory, and independent walks let the loads overlap instead of waiting one after another.
    // Each record is read while its node is at hand: [row * n + column].
    std::vector<CNode*> cursors;
    std::vector<long> full; // the grid column of each walked one
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c]->rows->GetNumOfNode() == rows) {
            cursors.push_back(columns[c]->rows->GetNode(0));
            full.push_back(long(c));
        }
    const std::size_t n = cursors.size();
    std::vector<CYNode*> cells(n * static_cast<std::size_t>(rows));
    std::vector<CellRecord> records(cells.size());
    // Counts down because node 0 of each list is the last row.
    for (long r = rows - 1; r >= 0; --r)
        for (std::size_t c = 0; c < n; ++c) {
            auto* cell = static_cast<CYNode*>(cursors[c]);
            cells[std::size_t(r) * n + c] = cell;
            records[std::size_t(r) * n + c] = recordOf(*cell);
            cursors[c] = cell->next;
        }

    // The keys come from the cells just gathered; a shorter column is walked on its own.
    auto cellsOfColumn = [&](long wanted) {
        const auto at = std::find(full.begin(), full.end(), wanted);
        // A column shorter than the others was not gathered above, so its cells are fetched
        // separately and its missing rows sort as empty.
        if (at == full.end()) return grid.Cells(columns[std::size_t(wanted)]);
        const std::size_t c = std::size_t(at - full.begin());
        std::vector<CYNode*> out(static_cast<std::size_t>(rows));
        for (std::size_t r = 0; r < out.size(); ++r) out[r] = cells[r * n + c];
        return out;
    };
    XYSortKeys keys;
    keys.numeric = numeric;
    keys.descending = descending;
    keys.byFirst = column != 0;
    fillSortKeys(keys, cellsOfColumn(column), keys.byFirst ? cellsOfColumn(0) : std::vector<CYNode*>(), rows);
    std::vector<long> order(static_cast<std::size_t>(rows));
    std::iota(order.begin(), order.end(), 0L);
    // Afterwards order[r] is the old row that belongs at r: keys b, c, a give 2, 0, 1. Rows that
    // compare equal keep their present order.
    std::stable_sort(order.begin(), order.end(), [&keys](long a, long b) { return XYRowBefore(keys, a, b); });

    for (long r = 0; r < rows; ++r) {
        const std::size_t from = std::size_t(order[std::size_t(r)]) * n, to = std::size_t(r) * n;
        // Reads from the records, not the cells, because an earlier step may already have
        // overwritten the source row.
        for (std::size_t c = 0; c < n; ++c) putRecord(*cells[to + c], records[from + c]);
    }
}

// Builds a table indexed by row, then column. Entries without a cell stay empty, while an existing
// blank cell still carries its suffix.
std::vector<std::vector<std::string>> XYCopy2StrList(const CXYList& grid) {
    const std::vector<CXNode*> columns = grid.Columns();
    long rows = 0;
    for (CXNode* x : columns) rows = std::max(rows, x->rows->GetNumOfNode());
    std::vector<std::vector<std::string>> table(static_cast<std::size_t>(rows),
                                                std::vector<std::string>(columns.size()));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        std::vector<CYNode*> cells = grid.Cells(columns[c]);
        for (std::size_t r = 0; r < cells.size(); ++r) {
            const CYNode& cell = *cells[r];
            std::string entry = cell.text      ? std::string(cell.text)
                                : cell.picture ? XYPictureToken(cell)
                                               : std::string();
            char suffix[32];
            // State and attribute follow the text with no separator: text abc with select 1 and
            // attribute 4 becomes abc14. Two tables therefore differ when only the selection or an
            // attribute has changed.
            std::snprintf(suffix, sizeof suffix, "%d%ld", int(cell.select), long(cell.attribute));
            table[r][c] = entry + suffix;
        }
    }
    return table;
}
