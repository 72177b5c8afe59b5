// The data side of the table windows: a grid of text and picture cells kept as a list of columns
// (CXNode), each holding its own list of cells (CYNode), one per row. Headless: the table window
// (ui/xy_list_win.h) derives from CXYList, lays the grid out, draws it and writes each cell's
// on-screen rectangles back; the hit tests and selections here work on those rectangles.
//
// Order: a CChain adds at its head, so column c (0 = leftmost) is node (column count - 1 - c) of
// the grid, and row r is node (cell count - 1 - r) of its column. Walking from node 0 visits the
// last column (or row) first. Indices outside 0 .. count - 1 address nothing; only the setters
// that create (SetData, SetPicData, SetCanBeSort, SetTextJustification, GetTextJustification)
// make the missing columns and cells up to the index. Columns may hold different numbers of cells.
//
// Ownership: the grid owns its columns, a column its cell list and title, a cell its text, undo
// text and picture. Texts handed in are copied (a zero-filled block of length + 1); a picture
// handed in is duplicated and the caller keeps its own. A copy that cannot be allocated leaves
// the field empty (the cell keeps no text rather than a stale one).
//
// The order of the virtual operations is fixed: the table windows continue it after the last.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/lists/chain.h"
#include "platform/toolbox/quickdraw_types.h"

// Cell attribute bits.
enum : SInt32 {
    kXYCellNumeric = 1,  // sorted by integer value
    kXYCellEditable = 2, // can be edited in place and filled by an edit drag
    kXYCellColour4 = 4,  // background colour classes
    kXYCellColour8 = 8,
    kXYCellColour16 = 16,
    kXYCellGrey = 32, // grey background, only together with 4, 8 or 16
};

// Cell selection states.
enum : UInt8 {
    kXYUnselected = 0,
    kXYSelected = 1,
    kXYMarked = 2, // selected and marked to receive the anchor's text
    kXYAnchor = 3, // the start cell of an edit drag
};

inline constexpr short kXYNewColumnWidth = 48;
inline constexpr short kXYDefaultRowHeight = 16;
inline constexpr short kXYMinRowHeight = 8;

class CYNode : public CNode {
public:
    CYNode() = default;
    ~CYNode() override;

    Ptr text = nullptr;          // zero-terminated, or none
    Ptr undoText = nullptr;      // the text before the last edit, or none
    PicHandle picture = nullptr; // the cell's own copy, or none
    UInt8 select = kXYUnselected;
    UInt8 lastSelect = kXYUnselected; // select before the last ClearSelect
    UInt8 clicked = 0;
    SInt32 attribute = 0; // kXYCell... bits
    SInt32 userData1 = 0; // the owner's; a sort carries them with the cell
    SInt32 userData2 = 0;
    Rect cellRect{}; // visible part in the window; empty out of view
    LongRect cellFrame{0, 0, kXYNewColumnWidth, kXYDefaultRowHeight}; // full rectangle after drawing
    SInt32 column = 0;                                                // renumbered by the searches
    SInt32 row = 0;
};

class CYList : public CChain {};

class CXNode : public CNode {
public:
    CXNode();
    ~CXNode() override;

    CYList* rows = nullptr; // made and deleted with the column
    SInt16 width = kXYNewColumnWidth;
    Ptr title = nullptr; // zero-terminated, or none
    UInt8 select = 0;
    UInt8 lastSelect = 0;
    UInt8 clicked = 0;
    UInt8 sortDirection = 1; // for subclasses
    UInt8 sortMark = 0;      // for subclasses
    UInt8 canBeSort = 0;     // for subclasses
    SInt16 justification = 0;
    Rect headerRect{};      // visible part of the header in the window; empty out of view
    LongRect headerFrame{}; // full header rectangle in the window
    SInt32 index = 0;       // the column's number, written while drawing
};

class CXList : public CChain {};

// The grid's extent: columns, and the largest cell count of any column.
struct XYSize {
    long columns = 0;
    long rows = 0;
};

class CXYList : public CXList {
public:
    CXYList() = default;
    ~CXYList() override;

    // Row -1 sets the column title (returns none); any other row makes the cell exist, sets its
    // frame to (0, 0, column width, rowHeight) and, with a text, replaces its text. The cell.
    virtual CYNode* SetData(short column, short row, char* text);
    // "%ld" of the value through the three-argument form; the attribute becomes 1 alone.
    virtual CYNode* SetData(short column, short row, long value);
    // The three-argument form, then the whole attribute.
    virtual CYNode* SetData(short column, short row, char* text, long attribute);
    // Clears text (an internal buffer when null, size then unused) and copies into it at most
    // size - 1 bytes, cut before a character that would not fit whole, and a zero; a size below
    // 1 writes nothing. 0: no such column or cell; -1: the title row (the title copied when there
    // is one); 1: a cell (GetCell gives it).
    virtual long GetData(short column, short row, char* text, long size);
    virtual CYNode* SetPicData(short column, short row, PicHandle picture);
    virtual void SetCanBeSort(short column, unsigned char flag);
    virtual void SetTextJustification(short column, short justification);
    virtual short GetTextJustification(short column);
    // Existing columns only.
    virtual void SetWidth(short column, short width);
    virtual short GetWidth(short column);
    // rowHeight = max(height, 8); returns it.
    virtual short SetHeight(short height);
    // Renumbers the cells it passes (last column and row first) and counts them in hitCount;
    // the first cell whose cellRect holds the point, or none.
    virtual CYNode* GetYNode(Point p);
    virtual CXNode* GetXNode(Point p);
    // The cell of the column whose text equals text byte for byte, the highest row first.
    virtual CYNode* GetYNode(long column, const char* text);
    virtual void DisposeXYNode();
    virtual void DisposeYNodes();
    virtual XYSize GetXYSize();
    // Every cell but the anchor that is marked (select 2) gets a copy of the anchor's text.
    virtual void DoSameStr(CYNode* anchor);
    virtual void ClearUndo();
    // A click in a column header ends here; 0.
    virtual long TabClicked(CXNode* column);
    virtual void PopLastSelect();
    virtual void SetCanShiftSelect(long flag);

    void ClearSelect();
    void ClearLastSelect();
    // The point selection, right after ClearSelect: the cell under the point (a header click
    // selects its whole column and gives its last cell); out receives the selected frames.
    CYNode* Select(Point p, Rect* out);
    // The area selection; completes the bounding block of what it selected, so that cells
    // scrolled out of view join a selection dragged across them.
    void Select(CYNode* anchor, Rect area, unsigned char headerMode, long editMark);

    // Plain access for the window and the sort (no creation): null outside the grid.
    CXNode* GetColumn(long column) const;
    CYNode* GetCell(long column, long row) const;
    // The cells of a column in row order (row 0 first).
    std::vector<CYNode*> Cells(CXNode* column) const;
    // The columns in order (column 0 first).
    std::vector<CXNode*> Columns() const;

    SInt16 rowHeight = kXYDefaultRowHeight;
    SInt32 hitCount = 0;
    SInt32 canShiftSelect = 0;

private:
    CXNode* makeColumns(short column);
    char buffer_[256] = {};
};

// Sorting the rows of a grid by one column. The order compares the sort column's texts: numeric
// sorts the leading integers, else bytes as unsigned values with a prefix first; equal keys in a
// sort column other than 0 are ordered by column 0's texts; descending reverses the result. Equal
// rows keep their order. A picture cell without text sorts by its picture token.
//
// The rows are ordered as indices and then whole cell records move (text, undo text, picture,
// selection, attribute and both user values), so that every attribute and picture survives; the
// rectangles and numbers stay with the places.
struct XYSortKeys {
    std::vector<const char*> keys;   // the sort column's text per row
    std::vector<const char*> firsts; // column 0's text per row
    std::vector<long> numbers;       // leading integers of keys (numeric sorts)
    std::vector<std::string> tokens; // storage of picture tokens
    bool numeric = false;
    bool descending = false;
    bool byFirst = false; // the sort column is not column 0
};

// Reads the keys of a grid's rows for a sort by column.
XYSortKeys XYSortKeysOf(const CXYList& grid, long column, bool numeric, bool descending);
// a before b in the sort.
bool XYRowBefore(const XYSortKeys& keys, long a, long b);
// Sorts the rows; nothing when there are no columns or rows. The rows of a column shorter than
// the longest are left in place.
void XYSortRows(CXYList& grid, long column, bool numeric, bool descending);

// The token of a picture cell without text: "/@%ld:%ld:%ld@/" of the picture's handle id and the
// two user values.
std::string XYPictureToken(const CYNode& cell);
// The grid as rows × columns of entries (rows from 0): the cell text, a picture cell's token or
// empty, each followed by "%d%ld" of select and attribute.
std::vector<std::vector<std::string>> XYCopy2StrList(const CXYList& grid);
