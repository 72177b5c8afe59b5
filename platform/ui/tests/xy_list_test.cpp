/*
 * Exercises a table grid that grows as cells are written, is selected by point or area, and is
 * sorted by rows. Cells are addressed by column, then row, with titles at row -1. The selection
 * tests first fill the grid and then lay it out, because hit testing reads the rectangles that the
 * layout stores in the cells and headers; new cells have no real place yet. The sort tests write
 * whole columns, sort and read them back, and one of them compares the result with an independent
 * stable sort over the same keys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/xy_list.h"

namespace {

// A missing cell comes back as an empty string, because GetData clears the buffer before it looks
// for text.
std::string textAt(CXYList& grid, short column, short row) {
    char buffer[256];
    grid.GetData(column, row, buffer, sizeof buffer);
    return buffer;
}

// Lays the grid out as the table window does: columns side by side from x 0, rows of rowHeight
// below a 16-pixel header, scrolled down by vOffset pixels, the visible part clipped to a view
// of the given height (cells out of view get an empty rectangle).
void layOut(CXYList& grid, short vOffset, short viewHeight) {
    const Rect view{0, 0, viewHeight, 2000};
    // Cells are clipped from y 16 rather than 0, so a row scrolled up under the header cannot be
    // hit there.
    const Rect cells{16, 0, viewHeight, 2000};
    short x = 0;
    for (CXNode* column : grid.Columns()) {
        const Rect header{0, x, 16, short(x + column->width)};
        // The frame holds the full position and the rect the visible part. Scrolling changes both,
        // but a column or cell out of view keeps its frame while its rect becomes empty.
        column->headerFrame = LongRect{header.left, header.top, header.right, header.bottom};
        if (!SectRect(&header, &view, &column->headerRect)) column->headerRect = Rect{};
        // With an offset of 80, row 0 starts at -64 and row 5 at 16, just below the header.
        short y = short(16 - vOffset);
        for (CYNode* cell : grid.Cells(column)) {
            const Rect frame{y, x, short(y + grid.rowHeight), short(x + column->width)};
            cell->cellFrame = LongRect{frame.left, frame.top, frame.right, frame.bottom};
            if (!SectRect(&frame, &cells, &cell->cellRect)) cell->cellRect = Rect{};
            y = short(y + grid.rowHeight);
        }
        x = short(x + column->width);
    }
}

// A filled grid of columns × rows, cell texts "c,r".
void fill(CXYList& grid, short columns, short rows, long attribute = 0) {
    for (short r = 0; r < rows; ++r)
        for (short c = 0; c < columns; ++c) {
            // The local string may go after the call, since the grid copies the text.
            std::string t = std::to_string(c) + "," + std::to_string(r);
            grid.SetData(c, r, t.data(), attribute);
        }
}

// The marks of one column from row 0 down, as ints so that a failed comparison prints numbers.
std::vector<int> selectionOf(CXYList& grid, short column) {
    std::vector<int> s;
    for (CYNode* cell : grid.Cells(grid.GetColumn(column))) s.push_back(cell->select);
    return s;
}

TEST(TableCells, WritingACellMakesColumnsAndOnlyThatColumnsCells) {
    CXYList grid;
    char text[] = "x";
    // Writing at (3, 5) creates columns 0 to 3, but cells 0 to 5 in column 3 alone. The other
    // columns stay without cells, so the grid's 6 rows come from its longest column.
    CYNode* cell = grid.SetData(3, 5, text);
    ASSERT_NE(cell, nullptr);
    const XYSize size = grid.GetXYSize();
    EXPECT_EQ(size.columns, 4);
    EXPECT_EQ(size.rows, 6);
    for (short c = 0; c < 4; ++c) EXPECT_EQ(grid.GetWidth(c), kXYNewColumnWidth);
    char buffer[256] = "stale";
    // The return value tells a missing cell (0) from an existing one (1); the buffer is cleared
    // either way, so stale text cannot pass for an answer.
    EXPECT_EQ(grid.GetData(2, 0, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(grid.GetData(3, 5, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "x");
    EXPECT_EQ(grid.GetCell(3, 5), cell);
    // A cell made to fill the gap above the written one has a null text, which readers must allow
    // for.
    EXPECT_EQ(grid.GetCell(3, 0)->text, nullptr);
    // A new cell's frame has the default size, 48 by 16, and not its place in the grid: column 3,
    // row 5 would lie far beyond that.
    EXPECT_EQ(cell->cellFrame.right, 48);
    EXPECT_EQ(cell->cellFrame.bottom, 16);
    // The text is the cell's own copy.
    text[0] = 'y';
    EXPECT_EQ(textAt(grid, 3, 5), "x");
    // Outside the grid nothing is addressed and nothing is made.
    EXPECT_EQ(grid.SetData(-1, 0, text), nullptr);
    EXPECT_EQ(grid.SetData(0, -2, text), nullptr);
    // A null buffer is accepted for a place outside the grid too.
    EXPECT_EQ(grid.GetData(9, 0, nullptr, 0), 0);
    EXPECT_EQ(grid.GetXYSize().columns, 4);
}

TEST(TableCells, TitlesLiveAtRowMinusOne) {
    CXYList grid;
    char title[] = "Name";
    // The title is stored even though null comes back: a title has no cell to return. It creates
    // columns 0 to 2 but no row.
    EXPECT_EQ(grid.SetData(2, -1, title), nullptr);
    char buffer[256] = "stale";
    // -1 stands for a title, so callers must not treat the result as a plain yes or no. It also
    // comes back for a column whose title is empty; 0 means that there is no such column.
    EXPECT_EQ(grid.GetData(2, -1, buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "Name");
    std::strcpy(buffer, "stale");
    EXPECT_EQ(grid.GetData(1, -1, buffer, sizeof buffer), -1) << "an existing column without a title";
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(grid.GetData(3, -1, buffer, sizeof buffer), 0) << "past the last column";
    EXPECT_EQ(grid.GetXYSize().rows, 0);
}

// Each read goes into a block of exactly the buffer's size, so a byte written past it is a fault.
TEST(TableCells, AReadStopsAtTheCallersBufferBetweenWholeCharacters) {
    const std::string a = "\xE3\x81\x82"; // three bytes
    const std::string e = "\xC3\xA9";     // two bytes
    // The texts are filled up to 300 bytes, longer than the largest buffer, so that each read has
    // to cut.
    auto padded = [](std::string s) {
        s.resize(300, 'z');
        return s;
    };
    // One hundred characters of three bytes make exactly 300, the length checked for each case
    // below.
    std::string wide;
    while (wide.size() < 300) wide += a;
    // One byte of the size goes to the closing zero, and a character that does not fit whole is
    // dropped. With 16 bytes, 13 letters and a three-byte character would need 16 of the 15
    // available, so 13 remain; after 12 letters it ends exactly at 15 and is kept. At 128, 42
    // three-byte characters fill 126 of 127.
    struct Case {
        const char* what;
        std::string text;
        long size;
        std::size_t kept;
    } cases[] = {
        {"plain", std::string(300, 'p'), 16, 15},
        {"plain", std::string(300, 'p'), 128, 127},
        {"plain", std::string(300, 'p'), 256, 255},
        {"a character across the 16th byte", padded(std::string(13, 'p') + a), 16, 13},
        {"a character ending at the 15th byte", padded(std::string(12, 'p') + a), 16, 15},
        {"a character across the 128th byte", padded(std::string(126, 'p') + e), 128, 126},
        {"a character across the 256th byte", padded(std::string(254, 'p') + a), 256, 254},
        {"three-byte characters only", wide, 16, 15},
        {"three-byte characters only", wide, 128, 126},
        {"three-byte characters only", wide, 256, 255},
        {"a buffer of one byte", std::string(300, 'p'), 1, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.text.size(), 300u) << c.what;
        CXYList grid;
        // The cast is needed because SetData takes a plain char pointer; the grid makes its own
        // copy of the text.
        grid.SetData(0, 0, const_cast<char*>(c.text.c_str()));
        grid.SetData(0, -1, const_cast<char*>(c.text.c_str()));
        // Cells and titles must obey the same limit, so both are read with the same text.
        for (short row : {short(0), short(-1)}) {
            auto buffer = std::make_unique<char[]>(std::size_t(c.size));
            // Filled with nonzero bytes, so strlen finds the zero that GetData wrote and not one
            // left in the memory.
            std::memset(buffer.get(), '#', std::size_t(c.size));
            EXPECT_EQ(grid.GetData(0, row, buffer.get(), c.size), row == 0 ? 1 : -1);
            EXPECT_EQ(std::strlen(buffer.get()), c.kept) << c.what << ", " << c.size << " bytes, row " << row;
            EXPECT_EQ(std::string(buffer.get()), c.text.substr(0, c.kept)) << c.what << ", row " << row;
        }
        // Without a buffer the read goes into the grid's own and stays inside it.
        EXPECT_EQ(grid.GetData(0, 0, nullptr, c.size), 1);
    }
    // A size of 0 writes nothing at all, not even the cleared text.
    CXYList grid;
    char text[] = "x";
    grid.SetData(0, 0, text);
    char untouched = '#';
    // The cell exists, so the answer is still 1 although nothing could be stored.
    EXPECT_EQ(grid.GetData(0, 0, &untouched, 0), 1);
    EXPECT_EQ(untouched, '#');
}

TEST(TableCells, NumbersAndAttributes) {
    CXYList grid;
    char text[] = "7";
    grid.SetData(1, 2, text, kXYCellEditable | kXYCellColour8);
    EXPECT_EQ(grid.GetCell(1, 2)->attribute, kXYCellEditable | kXYCellColour8);
    // The L suffix selects the overload that takes a number; it writes the digits as text, so
    // reading needs no special case.
    CYNode* cell = grid.SetData(1, 2, 42L);
    EXPECT_EQ(textAt(grid, 1, 2), "42");
    EXPECT_EQ(cell->attribute, kXYCellNumeric) << "the number replaces every other bit";
    grid.SetData(0, 0, -123456789L);
    EXPECT_EQ(textAt(grid, 0, 0), "-123456789");
}

TEST(TableCells, HeightWidthAndJustification) {
    CXYList grid;
    // 8 is the least height: lower values, zero and negative ones included, are raised to it. The
    // stored height is returned, so a caller sees the correction.
    const struct { short asked, stored; } heights[] = {{3, 8}, {8, 8}, {0, 8}, {-5, 8}, {20, 20}};
    for (const auto& h : heights) {
        EXPECT_EQ(grid.SetHeight(h.asked), h.stored) << h.asked;
        EXPECT_EQ(grid.rowHeight, h.stored);
    }
    // Writing to column 1 creates column 0 as well, so the grid has two columns here.
    grid.SetData(1, 0, 1L);
    grid.SetWidth(1, 100);
    EXPECT_EQ(grid.GetWidth(1), 100);
    grid.SetWidth(2, 100); // the column count: no such column
    // A width for a column that does not exist is dropped and creates nothing, unlike the setters
    // further down.
    grid.SetWidth(-1, 100);
    EXPECT_EQ(grid.GetXYSize().columns, 2);
    // A missing column has width 0, not the default width.
    EXPECT_EQ(grid.GetWidth(2), 0);
    EXPECT_EQ(grid.GetWidth(0), kXYNewColumnWidth);
    // These setters make their column.
    EXPECT_EQ(grid.GetTextJustification(4), 0);
    grid.SetTextJustification(5, 1);
    grid.SetCanBeSort(6, 1);
    EXPECT_EQ(grid.GetXYSize().columns, 7);
    EXPECT_EQ(grid.GetTextJustification(5), 1);
    EXPECT_EQ(grid.GetColumn(6)->canBeSort, 1);
    // Making a column sortable also gives it a direction, 1, so the first sort has one to start
    // from.
    EXPECT_EQ(grid.GetColumn(6)->sortDirection, 1);
}

TEST(TableCells, PicturesAreTheCellsOwnCopies) {
    CXYList grid;
    // A zeroed handle of the size of a Picture is enough here, since the test looks at the frame
    // and the handle alone.
    PicHandle picture = reinterpret_cast<PicHandle>(NewHandleClear(Size(sizeof(Picture))));
    (**picture).picFrame = Rect{0, 0, 10, 20};
    CYNode* cell = grid.SetPicData(0, 1, picture);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->picture, nullptr);
    EXPECT_NE(cell->picture, picture);
    EXPECT_EQ((**cell->picture).picFrame.right, 20);
    // The caller still owns the handle it passed and frees it; the cell has a handle of its own.
    DisposeHandle(reinterpret_cast<Handle>(picture));
    EXPECT_EQ(grid.GetXYSize().rows, 2);
}

TEST(TableCells, SearchesByTextAndByPoint) {
    CXYList grid;
    char same[] = "same", other[] = "other";
    // Row 3 is written before row 2, so the search result depends on the row and not on the order
    // of writing.
    grid.SetData(0, 1, same);
    grid.SetData(0, 3, same);
    grid.SetData(0, 2, other);
    CYNode* found = grid.GetYNode(0, "same");
    EXPECT_EQ(found, grid.GetCell(0, 3)) << "the highest row wins";
    EXPECT_EQ(grid.GetYNode(0, "none"), nullptr);
    // Column 1 does not exist yet: the search answers null and does not fail.
    EXPECT_EQ(grid.GetYNode(1, "same"), nullptr);

    // Overwrites the three texts and completes both columns to four rows, which the counts below
    // rely on.
    fill(grid, 2, 4);
    layOut(grid, 0, 200);
    // Cell (0, 2) sits at x 0..48, y 48..64; the search passes column 1 (4 cells) and row 3 first.
    CYNode* hit = grid.GetYNode(Point{50, 10});
    ASSERT_EQ(hit, grid.GetCell(0, 2));
    EXPECT_EQ(hit->column, 0);
    EXPECT_EQ(hit->row, 2);
    // hitCount counts the cells passed before the hit: four in column 1 and one in column 0.
    EXPECT_EQ(grid.hitCount, 5);
    EXPECT_EQ(grid.GetYNode(Point{-1, -1}), nullptr);
    EXPECT_EQ(grid.hitCount, 8) << "a miss counts every cell";
    EXPECT_EQ(grid.GetXNode(Point{5, 60}), grid.GetColumn(1));
    // h 60 is inside column 1 as before, but v 30 is below the 16 pixel header, so no column
    // answers.
    EXPECT_EQ(grid.GetXNode(Point{30, 60}), nullptr);
}

TEST(TableCells, PointSelectionOnACellAndOnAHeader) {
    CXYList grid;
    fill(grid, 3, 4);
    layOut(grid, 0, 200);
    grid.ClearSelect();
    Rect out{};
    // 40 down is row 1 (32 to 48) and 60 across is column 1 (48 to 96); the rectangle handed back
    // is that cell's.
    CYNode* hit = grid.Select(Point{40, 60}, &out);
    EXPECT_EQ(hit, grid.GetCell(1, 1));
    EXPECT_EQ(out.top, 32);
    EXPECT_EQ(out.left, 48);
    EXPECT_EQ(selectionOf(grid, 1), (std::vector<int>{0, 1, 0, 0}));

    grid.ClearSelect();
    // ClearSelect moves the marks to lastSelect before it clears them, which is what PopLastSelect
    // later restores.
    EXPECT_EQ(grid.GetCell(1, 1)->lastSelect, 1);
    // v 5 is in the header strip and h 110 in column 2 (96 to 144), so the whole column is
    // selected.
    hit = grid.Select(Point{5, 110}, &out);
    EXPECT_EQ(hit, grid.GetCell(2, 3)) << "a header click gives its column's last cell";
    EXPECT_EQ(grid.GetColumn(2)->select, 1);
    EXPECT_EQ(selectionOf(grid, 2), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(selectionOf(grid, 1), (std::vector<int>{0, 0, 0, 0}));

    // The previous selection comes back on top of the new one.
    grid.PopLastSelect();
    EXPECT_EQ(selectionOf(grid, 1), (std::vector<int>{0, 1, 0, 0}));
    // The old marks are dropped first; ClearSelect then saves the current ones, and popping brings
    // column 2 back.
    grid.ClearLastSelect();
    grid.ClearSelect();
    grid.PopLastSelect();
    EXPECT_EQ(selectionOf(grid, 2), (std::vector<int>{1, 1, 1, 1})) << "ClearSelect kept what was selected";
}

TEST(TableCells, AreaSelectionCompletesTheBlockAcrossScrolledRows) {
    CXYList grid;
    fill(grid, 4, 10);
    // Scrolled so that rows 0 .. 4 are above the view: the view shows rows 5 .. 9.
    layOut(grid, 80, 16 + 80);
    grid.ClearSelect();
    CYNode* anchor = grid.GetCell(0, 0);
    // Row 0 ends at -48 after scrolling, so its visible rectangle is empty and an area test alone
    // could not reach the anchor.
    ASSERT_TRUE(EmptyRect(&anchor->cellRect));
    // An area from the view's top left to cell (2, 9) only.
    const Rect toCorner{16, 0, 95, 100};
    grid.Select(anchor, toCorner, 0, 0);
    // The area touches columns 0 to 2, since h 100 lies in the third (96 to 144), and rows 5 to 9.
    // The anchor is at row 0, so rows 0 to 4 are filled in as well and the block is whole.
    for (short c = 0; c < 3; ++c) EXPECT_EQ(selectionOf(grid, c), std::vector<int>(10, 1)) << "column " << c;
    EXPECT_EQ(selectionOf(grid, 3), std::vector<int>(10, 0));

    // With the edit mark only editable cells are marked.
    CXYList edits;
    fill(edits, 2, 6, kXYCellEditable);
    // One cell in the middle loses its editable bit, to show how the block treats an exception.
    edits.GetCell(0, 3)->attribute = 0;
    layOut(edits, 0, 200);
    // One pixel wide, so it stays in column 0; from v 20 to 110 it runs from row 0 into row 5 (96
    // to 112).
    const Rect downColumn0{20, 10, 110, 11};
    edits.Select(edits.GetCell(0, 0), downColumn0, 0, 1);
    // Row 3 is not editable: it gets the plain 1 where its neighbours get the mark 2.
    EXPECT_EQ(selectionOf(edits, 0), (std::vector<int>{2, 2, 2, 1, 2, 2}));
    EXPECT_EQ(selectionOf(edits, 1), std::vector<int>(6, 0));
}

TEST(TableCells, HeaderModeSelectsWholeColumns) {
    CXYList grid;
    fill(grid, 4, 3);
    layOut(grid, 0, 200);
    // Selected beforehand to show that header mode also clears what lies outside the new columns.
    grid.GetCell(0, 0)->select = 1;
    // Across the headers of columns 1 and 2.
    const Rect area{2, 60, 3, 100};
    grid.Select(grid.GetCell(1, 0), area, 1, 0);
    const std::vector<int> expected[] = {{0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}};
    for (short c = 0; c < 4; ++c) EXPECT_EQ(selectionOf(grid, c), expected[c]) << "column " << c;
}

TEST(TableCells, SameTextFillAndUndoTexts) {
    CXYList grid;
    fill(grid, 1, 4, kXYCellEditable);
    CYNode* anchor = grid.GetCell(0, 0);
    anchor->select = kXYAnchor;
    grid.GetCell(0, 1)->select = kXYMarked;
    grid.GetCell(0, 3)->select = kXYMarked;
    // Selected but not marked: the fill must pass it by, so it keeps its own text "0,2".
    grid.GetCell(0, 2)->select = kXYSelected;
    grid.DoSameStr(anchor);
    EXPECT_EQ(textAt(grid, 0, 1), "0,0");
    EXPECT_EQ(textAt(grid, 0, 2), "0,2");
    EXPECT_EQ(textAt(grid, 0, 3), "0,0");
    // The undo text is a memory block that belongs to the cell, so it is made with NewPtrClear and
    // handed over.
    grid.GetCell(0, 1)->undoText = NewPtrClear(4);
    grid.ClearUndo();
    EXPECT_EQ(grid.GetCell(0, 1)->undoText, nullptr);
    // Takes away the cells but leaves the columns; DisposeXYNode then takes the columns too.
    grid.DisposeYNodes();
    EXPECT_EQ(grid.GetXYSize().columns, 1);
    EXPECT_EQ(grid.GetXYSize().rows, 0);
    grid.DisposeXYNode();
    EXPECT_EQ(grid.GetXYSize().columns, 0);
}

// ---- sorting ----

std::vector<std::string> column(CXYList& grid, short c) {
    std::vector<std::string> texts;
    // A cell without text appears as an empty string, since building a string from a null pointer
    // is not allowed.
    for (CYNode* cell : grid.Cells(grid.GetColumn(c))) texts.push_back(cell->text ? cell->text : "");
    return texts;
}

void setColumn(CXYList& grid, short c, const std::vector<std::string>& texts, long attribute = 0) {
    for (std::size_t r = 0; r < texts.size(); ++r) {
        std::string t = texts[r];
        grid.SetData(c, short(r), t.data(), attribute);
    }
}

TEST(TableSort, OrdersByTheColumnThenByColumnZero) {
    // Numbers are read from the start of the text: "12mm" is 12 and "x" is 0, so -3, 0, 12 gives
    // b, c, a. As texts, "10" < "100" < "9". Bytes compare unsigned, or 0xE3 would come before
    // "A". A descending sort turns the tie break round too: the equal "s" rows come out as q, then
    // p.
    const struct Case {
        const char* name;
        short column;
        bool numeric, descending;
        std::vector<std::string> names, values, sortedNames;
    } cases[] = {
        {"numbers ascending", 1, true, false, {"a", "b", "c"}, {"10", "9", "100"}, {"b", "a", "c"}},
        {"numbers descending", 1, true, true, {"a", "b", "c"}, {"10", "9", "100"}, {"c", "a", "b"}},
        {"leading integers", 1, true, false, {"a", "b", "c"}, {"12mm", "-3", "x"}, {"b", "c", "a"}},
        {"equal numbers by column 0", 1, true, false, {"z", "m", "a"}, {"5", "5", "1"}, {"a", "m", "z"}},
        {"texts as bytes", 1, false, false, {"a", "b", "c"}, {"10", "9", "100"}, {"a", "c", "b"}},
        {"prefix first", 1, false, false, {"a", "b", "c"}, {"abc", "ab", "abd"}, {"b", "a", "c"}},
        {"bytes unsigned", 1, false, false, {"a", "b", "c"}, {"\xE3\x81\x82", "z", "A"}, {"c", "b", "a"}},
        {"equal texts by column 0", 1, false, true, {"q", "p", "r"}, {"s", "s", "t"}, {"r", "q", "p"}},
        {"column 0 itself, ties stay", 0, false, false, {"b", "a", "b"}, {"1", "2", "3"}, {"a", "b", "b"}},
    };
    for (const Case& c : cases) {
        CXYList grid;
        setColumn(grid, 0, c.names);
        // The cells are marked numeric to agree with the flag given to the sort.
        setColumn(grid, 1, c.values, c.numeric ? kXYCellNumeric : 0);
        XYSortRows(grid, c.column, c.numeric, c.descending);
        EXPECT_EQ(column(grid, 0), c.sortedNames) << c.name;
    }
    // Ties in column 0 keep their order: the rows moved whole.
    CXYList grid;
    setColumn(grid, 0, {"b", "a", "b"});
    setColumn(grid, 1, {"1", "2", "3"});
    XYSortRows(grid, 0, false, false);
    // The rows were b1, a2, b3. Column 1 shows what the repeated names hide: a2 moves up, and b1
    // stays before b3.
    EXPECT_EQ(column(grid, 1), (std::vector<std::string>{"2", "1", "3"}));
}

TEST(TableSort, WholeCellsMoveWithEveryAttributeAndPicture) {
    CXYList grid;
    setColumn(grid, 0, {"c", "a", "b", "d"});
    // 16, 36 and 32 need two digits: they must come through whole.
    const SInt32 attributes[] = {kXYCellColour16, kXYCellGrey | kXYCellColour4, kXYCellGrey, kXYCellEditable};
    for (short r = 0; r < 4; ++r) {
        std::string t = "v" + std::to_string(r);
        CYNode* cell = grid.SetData(1, r, t.data(), attributes[r]);
        // select is set to the old row number, which makes it a tag to follow each cell by.
        cell->select = UInt8(r);
    }
    PicHandle picture = reinterpret_cast<PicHandle>(NewHandleClear(Size(sizeof(Picture))));
    CYNode* pictureCell = grid.SetPicData(2, 0, picture);
    pictureCell->userData1 = 11;
    pictureCell->userData2 = 22;
    // Null texts bring the picture column to the full four rows, so that it takes part in the
    // sort. The cast selects the text overload rather than the number one.
    for (short r = 1; r < 4; ++r) grid.SetData(2, r, static_cast<char*>(nullptr));
    // The handle is remembered so that the test can tell a moved picture from a fresh copy.
    const Handle copy = reinterpret_cast<Handle>(pictureCell->picture);
    DisposeHandle(reinterpret_cast<Handle>(picture));

    XYSortRows(grid, 0, false, false);
    EXPECT_EQ(column(grid, 0), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Old rows 1, 2, 0, 3 are now in places 0 to 3, and column 1 followed without being the sort
    // key.
    EXPECT_EQ(column(grid, 1), (std::vector<std::string>{"v1", "v2", "v0", "v3"}));
    const SInt32 moved[] = {36, 32, 16, kXYCellEditable};
    const UInt8 selects[] = {1, 2, 0, 3};
    for (short r = 0; r < 4; ++r) {
        EXPECT_EQ(grid.GetCell(1, r)->attribute, moved[r]) << r;
        EXPECT_EQ(grid.GetCell(1, r)->select, selects[r]) << r;
    }
    // Old row 0 is now row 2, and its picture and both user values came with it.
    CYNode* now = grid.GetCell(2, 2);
    EXPECT_EQ(reinterpret_cast<Handle>(now->picture), copy);
    EXPECT_EQ(now->userData1, 11);
    EXPECT_EQ(now->userData2, 22);
    EXPECT_EQ(grid.GetCell(2, 0)->picture, nullptr);
}

TEST(TableSort, ColumnsOfDifferentLengthsAgainstAPlainReorder) {
    // Column lengths, and the sort column; texts repeat so that ties reach column 0 and the
    // original order. Expected: the order of the plain comparison over the keys; the full columns
    // follow it whole; shorter columns stay; the drawn rectangles stay with the places.
    struct Case {
        const char* name;
        std::vector<short> lengths;
        short column;
        bool numeric, descending;
    } cases[] = {
        {"one row", {1, 1}, 1, false, false},
        {"all full", {6, 6, 6}, 2, true, false},
        {"sort column shorter", {6, 4, 6}, 1, false, true},
        {"column 0 shorter", {3, 6, 6}, 2, false, false},
        {"only the sort column full", {2, 6, 1}, 1, true, true},
        {"column 0 alone", {5}, 0, false, false},
    };
    for (const Case& k : cases) {
        CXYList grid;
        for (short c = 0; c < short(k.lengths.size()); ++c)
            for (short r = 0; r < k.lengths[std::size_t(c)]; ++r) {
                // The multipliers scatter and repeat the values. Column 0 runs 0, 3, 2, 1, 0, 3
                // over six rows, while the sort column's text is replaced by (r * 5) % 3: 0, 2, 1,
                // 0, 2, 1. Equal keys therefore occur in both.
                std::string t = std::to_string((r * 7 + c * 3) % 4) + (c == 0 ? "" : "x" + std::to_string(r));
                if (c == k.column) t = std::to_string((r * 5) % 3);
                CYNode* cell = grid.SetData(c, r, t.data(), k.numeric ? kXYCellNumeric : 0);
                // Records where a cell came from: 203 is column 2, row 3. Texts repeat, so they
                // could not prove that the right cell moved.
                cell->userData1 = c * 100 + r;
                // The top edge is set to the row number, so a rectangle that travelled with its
                // cell would show.
                cell->cellFrame = LongRect{c, r, SInt32(c + 1), SInt32(r + 1)};
            }
        const XYSortKeys keys = XYSortKeysOf(grid, k.column, k.numeric, k.descending);
        std::vector<long> order(keys.keys.size());
        for (std::size_t r = 0; r < order.size(); ++r) order[r] = long(r);
        // A stable sort keeps equal rows in their first order, which is the result expected from
        // XYSortRows.
        std::stable_sort(order.begin(), order.end(),
                         [&keys](long a, long b) { return XYRowBefore(keys, a, b); });
        const long rows = long(order.size());
        // The expected texts must be read before the grid is sorted below, as they come from the
        // same cells.
        std::vector<std::vector<std::string>> expected;
        for (short c = 0; c < short(k.lengths.size()); ++c) {
            std::vector<std::string> texts;
            for (short r = 0; r < k.lengths[std::size_t(c)]; ++r)
                texts.push_back(
                    textAt(grid, c, k.lengths[std::size_t(c)] == rows ? short(order[std::size_t(r)]) : r));
            expected.push_back(texts);
        }
        XYSortRows(grid, k.column, k.numeric, k.descending);
        for (short c = 0; c < short(k.lengths.size()); ++c) {
            const bool full = k.lengths[std::size_t(c)] == rows;
            for (short r = 0; r < k.lengths[std::size_t(c)]; ++r) {
                const CYNode* cell = grid.GetCell(c, r);
                EXPECT_EQ(textAt(grid, c, r), expected[std::size_t(c)][std::size_t(r)])
                    << k.name << " " << c << "," << r;
                // In a full column the tag at place r names the row it came from, order[r]; in a
                // shorter column it is still r.
                EXPECT_EQ(cell->userData1, c * 100 + (full ? order[std::size_t(r)] : r)) << k.name;
                EXPECT_EQ(cell->cellFrame.top, r) << k.name << " " << c << "," << r;
            }
        }
    }
}

TEST(TableSort, TableOfEntriesCarriesSelectAndAttribute) {
    CXYList grid;
    char a[] = "abc";
    // SetData returns the cell, so its select can be set in the same statement.
    grid.SetData(0, 0, a, kXYCellColour16 | kXYCellEditable)->select = 2;
    grid.SetData(1, 1, 7L);
    PicHandle picture = reinterpret_cast<PicHandle>(NewHandleClear(Size(sizeof(Picture))));
    CYNode* p = grid.SetPicData(1, 0, picture);
    p->userData1 = 5;
    p->userData2 = -6;
    DisposeHandle(reinterpret_cast<Handle>(picture));
    const auto table = XYCopy2StrList(grid);
    // The table is indexed by row first, then column, the reverse of the grid's own calls.
    ASSERT_EQ(table.size(), 2u);
    ASSERT_EQ(table[0].size(), 2u);
    // The text is followed by select and then the attribute in decimal: "abc", 2, and 18 for the
    // two bits together.
    EXPECT_EQ(table[0][0], "abc218");
    // A picture cell gives its handle's id and both user values between "/@" and "@/", then select
    // 0 and attribute 0 in the same way as a text.
    const std::string token =
        "/@" + std::to_string(q7n::HandleToId(reinterpret_cast<Handle>(p->picture))) + ":5:-6@/00";
    EXPECT_EQ(table[0][1], token);
    EXPECT_EQ(table[1][0], "") << "a cell that does not exist";
    // The number 7, select 0 and the numeric attribute 1, written without padding.
    EXPECT_EQ(table[1][1], "701");
}

} // namespace
