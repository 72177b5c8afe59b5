// The difference-cell grid and the result-message table.
#include "inspection/diff_cell_grid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/tasks/mp_tasks.h"
#include "model/objects/obj_memory.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

DiffCell* gDCellPtr = nullptr;

namespace {

constexpr int kMessageSlots = 100;
constexpr int kMessageBytes = 256;
// One zero-filled block, slot n starting at byte n * kMessageBytes, so a slot never written reads
// as an empty string.
char* gResultMessages = nullptr;

// Needs columns and rows already set to at least 1 and their product within kDiffCellMax, the
// length of the arrays written here. Only pixelCount and reject are refilled; the other arrays
// keep their old contents. Since reject is cleared, setDCellReject must come after the layout.
void finishLayout(DiffCell* c, int width, int height, long percent) {
    c->cellWidth = width / c->columns;
    c->cellHeight = height / c->rows;
    c->widthRest = width - c->columns * c->cellWidth;
    c->heightRest = height - c->rows * c->cellHeight;
    c->count = c->columns * c->rows;
    c->lastRowStart = c->count - c->columns;
    for (SInt32 i = 0; i < c->count; ++i) {
        const bool lastColumn = i % c->columns == c->columns - 1;
        const bool lastRow = i / c->columns == c->rows - 1;
        // The last column and row take the remainders, so the counts add up to the whole
        // rectangle: 103 pixels in 10 columns gives nine of 10 and a last one of 13.
        c->pixelCount[i] = (c->cellWidth + (lastColumn ? c->widthRest : 0)) *
                           (c->cellHeight + (lastRow ? c->heightRest : 0));
        c->reject[i] = 0;
    }
    c->ngCellLimit = q7n::inspection::ngCellLimit(c->count, percent);
    c->strongNGCells = 0;
}

// Columns and rows at least 1. The arrays hold kDiffCellMax cells; a layout that would need more
// keeps every pixel in some cell by growing the cell edge until the count fits, rather than leaving
// part of the rectangle outside the grid.
long fittingEdge(int w, int h, long edge) {
    // A side shorter than the edge still counts as one cell, so the product drops to 1 as the edge
    // grows and the loop ends. The edge must be above 0, as it divides.
    auto cells = [&](long e) { return std::max(1L, w / e) * std::max(1L, h / e); };
    while (cells(edge) > kDiffCellMax) ++edge;
    return edge;
}

// A side shorter than the edge divides to 0; raising it to 1 keeps the divisions in finishLayout
// valid.
void fitCells(DiffCell* c, long columns, long rows) {
    c->columns = SInt32(std::max(columns, 1L));
    c->rows = SInt32(std::max(rows, 1L));
}

} // namespace

DiffCell* newDiffCell() {
    auto* c = static_cast<DiffCell*>(std::calloc(1, sizeof(DiffCell)));
    if (!c) {
        memLessMsg();
        return nullptr;
    }
    const std::size_t n = kDiffCellMax;
    c->diff = static_cast<SInt32*>(std::calloc(n, sizeof(SInt32)));
    c->pixelCount = static_cast<SInt32*>(std::calloc(n, sizeof(SInt32)));
    c->pictureRGB = static_cast<SInt32*>(std::calloc(n * 3, sizeof(SInt32)));
    c->captureRGB = static_cast<SInt32*>(std::calloc(n * 3, sizeof(SInt32)));
    c->colorNG = static_cast<UInt8*>(std::calloc(n, 1));
    c->reject = static_cast<UInt8*>(std::calloc(n, 1));
    // The record came zeroed, so an array that failed is null and disposeDCell can release a
    // half-built grid.
    if (!c->diff || !c->pixelCount || !c->pictureRGB || !c->captureRGB || !c->colorNG || !c->reject) {
        memLessMsg();
        disposeDCell(c);
        return nullptr;
    }
    return c;
}

void disposeDCell(DiffCell* cell) {
    if (!cell) return;
    std::free(cell->diff);
    std::free(cell->pixelCount);
    std::free(cell->pictureRGB);
    std::free(cell->captureRGB);
    std::free(cell->colorNG);
    std::free(cell->reject);
    std::free(cell);
}

// Can be called again: what exists is kept and only what is missing is tried anew.
DiffCell* iniDiffCell() {
    if (!gResultMessages) gResultMessages = static_cast<char*>(std::calloc(kMessageSlots, kMessageBytes));
    if (!gDCellPtr) gDCellPtr = newDiffCell();
    return gDCellPtr;
}

// Both pointers return to null, so a second call does nothing and iniDiffCell can build them
// again.
void disposeDCell() {
    disposeDCell(gDCellPtr);
    gDCellPtr = nullptr;
    std::free(gResultMessages);
    gResultMessages = nullptr;
}

// A deep copy that stays valid when the source is laid out again. Without a source cell2 comes
// back untouched; null also comes back when a new grid could not be made. Passing the previous
// copy back in, as scoreTrial does, reuses its arrays.
DiffCell* copyDCell(const DiffCell* cell, DiffCell* cell2) {
    if (!cell) return cell2;
    if (!cell2) cell2 = newDiffCell();
    if (!cell2) return nullptr;
    const std::size_t n = kDiffCellMax;
    auto copy = [](void* to, const void* from, std::size_t bytes) {
        if (to && from) std::memcpy(to, from, bytes);
    };
    // Whole arrays are copied, not just the first count cells: 4 bytes per SInt32, 12 for three
    // sums per cell.
    copy(cell2->diff, cell->diff, n * 4);
    copy(cell2->pixelCount, cell->pixelCount, n * 4);
    copy(cell2->pictureRGB, cell->pictureRGB, n * 12);
    copy(cell2->captureRGB, cell->captureRGB, n * 12);
    copy(cell2->colorNG, cell->colorNG, n);
    copy(cell2->reject, cell->reject, n);
    cell2->cellWidth = cell->cellWidth;
    cell2->cellHeight = cell->cellHeight;
    cell2->columns = cell->columns;
    cell2->rows = cell->rows;
    cell2->widthRest = cell->widthRest;
    cell2->heightRest = cell->heightRest;
    cell2->lastRowStart = cell->lastRowStart;
    cell2->count = cell->count;
    cell2->ngCellLimit = cell->ngCellLimit;
    cell2->strongNGCells = cell->strongNGCells;
    cell2->stripMode = cell->stripMode;
    return cell2;
}

namespace q7n::inspection {

SInt32 ngCellLimit(SInt32 count, long percent) {
    const long t = long(count) * percent;
    // Works in half percents, then halves with an odd one rounded up: 30 cells at 5 percent give
    // 150, q 3, limit 2. A product under 50, even 0, becomes q 1 and so limit 1.
    const long q = (t > -50 && t < 50) ? 1 : t / 50;
    if (q > 0) return SInt32(q / 2 + (q & 1));
    return SInt32(q / 2);
}

void layoutSquare(DiffCell* c, const Rect& rect, long size, long percent) {
    if (!c || !c->pixelCount || !c->reject) return;
    const int w = std::max(0, rect.right - rect.left), h = std::max(0, rect.bottom - rect.top);
    c->stripMode = 0;
    // Size 0 makes one cell of the whole rectangle; 1 to 3 and negative sizes fall back to 8. The
    // edge only sets the counts, so cells can come out larger: 103 pixels at edge 40 give 2
    // columns of 51 and a rest of 1.
    long edge = size >= 4 ? size : size == 0 ? std::max({w, h, 1}) : 8;
    edge = fittingEdge(w, h, edge);
    fitCells(c, w / edge, h / edge);
    finishLayout(c, w, h, percent);
}

void layoutStrip(DiffCell* c, const Rect& rect, long size, long percent) {
    if (!c || !c->pixelCount || !c->reject) return;
    const int w = std::max(0, rect.right - rect.left), h = std::max(0, rect.bottom - rect.top);
    c->stripMode = 1;
    // The low 15 bits are the strip width and bit 15 the direction. Masking also reads a
    // sign-extended SInt16 correctly.
    long strip = size & 0x7FFF;
    strip = strip == 0 ? std::max({w, h, 1}) : std::max(strip, 3L);
    // One row or one column of strips: a rectangle side holds at most 65,535 / 3 strips, far
    // below the arrays' size, so strips never need a wider edge.
    const bool across = (size & 0x8000) == 0; // strips across the longer side
    // For 200 x 50 and strip 10, a clear bit 15 gives 20 columns and a set one 5 rows. Equal sides
    // are cut into rows either way.
    const bool columnsCut = across ? w > h : h > w;
    if (columnsCut)
        fitCells(c, w / strip, 1);
    else
        fitCells(c, 1, h / strip);
    finishLayout(c, w, h, percent);
}

} // namespace q7n::inspection

void calcDCellSize(const Rect* rect, long size, long strip) {
    calcDCellSize(gDCellPtr, rect, size, strip);
}

void calcDCellSize(DiffCell* cell, const Rect* rect, long size, long strip) {
    if (!cell || !rect) return;
    // Read at each layout, so a changed percentage counts from the next one.
    const long percent = q7n::prefs::read<SInt32>(kPrefNgCellPercent);
    if (strip == 1)
        q7n::inspection::layoutStrip(cell, *rect, size, percent);
    else
        q7n::inspection::layoutSquare(cell, *rect, size, percent);
}

namespace q7n::inspection {

DiffCell* threadDiffCell() {
    if (!tasks::insideTask()) return gDCellPtr ? gDCellPtr : iniDiffCell();
    struct TaskGrid {
        DiffCell* cell = newDiffCell();
        ~TaskGrid() { disposeDCell(cell); }
    };
    // Built at a worker thread's first call and freed by the destructor when that thread ends.
    thread_local TaskGrid grid;
    // A grid that could not be had is asked for again at the next judgement.
    if (!grid.cell) grid.cell = newDiffCell();
    return grid.cell;
}

} // namespace q7n::inspection

void calcDCellSizeSquare(const Rect* rect, long size) {
    calcDCellSize(gDCellPtr, rect, size, 0);
}

void calcDCellSizeStrip(const Rect* rect, long size) {
    calcDCellSize(gDCellPtr, rect, size, 1);
}

// The rectangle must be the one the grid was laid out over, since cell places are rebuilt from it.
// Marks from several calls add up until the next layout; a null region changes nothing.
void setDCellReject(DiffCell* cell, const Rect* rect, RgnHandle region, unsigned char flag) {
    if (!cell || !rect || !region || !cell->reject || cell->columns < 1) return;
    for (SInt32 i = 0; i < cell->count; ++i) {
        const int col = i % cell->columns, row = i / cell->columns;
        Rect r{short(rect->top + row * cell->cellHeight), short(rect->left + col * cell->cellWidth), 0, 0};
        r.bottom = short(r.top + cell->cellHeight + (row == cell->rows - 1 ? cell->heightRest : 0));
        r.right = short(r.left + cell->cellWidth + (col == cell->columns - 1 ? cell->widthRest : 0));
        bool reject;
        if (flag == 1) {
            Point centre{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
            reject = PtInRgn(centre, region);
        } else {
            reject = !RectInRgn(&r, region);
        }
        if (reject) cell->reject[i] = 1;
    }
}

// The pointer leads into the table itself: a later set on the slot changes the text, and
// disposeDCell() ends its life.
const char* getUniInspectionResultMessage(int slot) {
    if (!gResultMessages || slot < 0 || slot >= kMessageSlots) return "";
    return gResultMessages + slot * kMessageBytes;
}

void setUniInspectionResultMessage(int slot, const char* text) {
    if (!gResultMessages || !text || slot < 0 || slot >= kMessageSlots) return;
    char* to = gResultMessages + slot * kMessageBytes;
    std::strncpy(to, text, kMessageBytes - 1);
    // strncpy writes no terminator when the text fills all 255 bytes.
    to[kMessageBytes - 1] = 0;
}
