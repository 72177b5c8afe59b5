// The address grid of the global view.
#include "editor/boardview/address_grid.h"

#include <cstdio>
#include <cstring>

#include "editor/boardview/board_coords.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/marks.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::boardview {

// Index 25 is "Z", 26 is "A'" and 51 is "Z'". From 52 on the names repeat, (52 - 26) % 26 being 0
// again, so a name is unique only among the first 52 columns. A negative index gives "?".
std::string addressColumnName(long i) {
    if (i < 0) return "?";
    if (i < 26) return std::string(1, char('A' + i));
    return std::string(1, char('A' + (i - 26) % 26)) + "'";
}

// The step checks also guard getAddressGridStr, which divides by stepX and stepY.
bool globalViewHasGrid(const GlobalView& v) {
    return v.scale != 0 && v.columns > 0 && v.rows > 0 && v.stepX != 0 && v.stepY != 0;
}

} // namespace q7n::boardview

namespace {

// Bits 16 and 17 of the view's label word: rows reversed (flipped top to bottom), columns
// reversed (flipped left to right).
long addressGridMirror(const GlobalView& v) {
    // 1 means rows reversed, 2 columns reversed and 3 both.
    return long((v.labelFlags >> 16) & 3);
}

// The cast keeps bytes above 127 from reaching the drawing call as negative numbers.
void drawAddressLabel(Point at, const std::string& text) {
    MoveTo(at.h, at.v);
    for (char c : text) drawWhiteBackChar(static_cast<unsigned char>(c));
}

} // namespace

void drawGlobalViewGrid(GlobalView* view, short shift) {
    if (!view || !q7n::boardview::globalViewHasGrid(*view)) return;
    const GlobalView& v = *view;
    const long mirror = addressGridMirror(v);
    const bool columnsDown = mirror == 2 || mirror == 3;
    const bool rowsDown = mirror == 1 || mirror == 3;
    long top = v.viewRect.top;
    // With rows reversed the whole grid moves down, row lines included, so shift is cleared to
    // keep the labels from being moved twice.
    if (rowsDown && shift != 0) {
        top += 12;
        shift = 0;
    }
    const long left = v.viewRect.left, bottom = v.viewRect.bottom, right = v.viewRect.right;
    const UInt32 word = q7n::prefs::read<UInt32>(kPrefGlobalViewGridColour);
    // Multiplying by 257 spreads an 8-bit part over 16 bits: 0xFF becomes 0xFFFF and 0x80 becomes
    // 0x8080.
    const RGBColor grid{UInt16(((word >> 16) & 0xFF) * 257), UInt16(((word >> 8) & 0xFF) * 257),
                        UInt16((word & 0xFF) * 257)};
    const double cw = v.stepX, ch = v.stepY;
    RGBForeColor(&grid);
    // Columns count from index 0 but rows from number 1, so the reversed starts are columns - 1
    // here and rows below.
    long column = columnsDown ? v.columns - 1 : 0;
    for (long i = 1; i <= v.columns; ++i) {
        const long x = left + long(double(i) * cw * v.scale);
        // Line i is the right edge of column i and its label starts half a cell before it. With
        // stepX 40 and scale 0.5 the first line is at left + 20 and its label at left + 10.
        MoveTo(short(x), short(top + shift));
        LineTo(short(x), short(bottom - 1));
        const long lx = left + long((double(i) * cw - cw / 2) * v.scale);
        drawAddressLabel(Point{short(top + shift + 12), short(lx)},
                         q7n::boardview::addressColumnName(column));
        // The colour is set again after each label, so the next line gets the grid colour whatever
        // the label drawing left behind.
        RGBForeColor(&grid);
        column += columnsDown ? -1 : 1;
    }
    long row = rowsDown ? v.rows : 1;
    for (long i = 1; i <= v.rows; ++i) {
        const long y = top + long(double(i) * ch * v.scale);
        MoveTo(short(left), short(y));
        LineTo(short(right - 1), short(y));
        long ly = top + long((double(i) * ch - ch / 2) * v.scale);
        // Only the first row's label moves with shift; the row lines stay where they are.
        if (i == 1) ly += shift;
        char text[16];
        std::snprintf(text, sizeof text, "%ld", row);
        drawAddressLabel(Point{short(ly), short(left + 5)}, text);
        RGBForeColor(&grid);
        row += rowsDown ? -1 : 1;
    }
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
}

// A null out gives false with nothing written. The current side picks the view, and a side outside
// the view table is answered like a view without a grid.
bool getAddressGridStr(OBJ** obj, char* out) {
    if (!out) return false;
    const long side = gSide;
    if (!obj || !*obj || side < 0 || side >= kGlobalViewCount ||
        !q7n::boardview::globalViewHasGrid(gGView[side])) {
        std::strcpy(out, "?.?");
        return false;
    }
    const GlobalView& v = gGView[side];
    const Rect tv = ::tvRect;
    const Rect& f = (**obj).rect;
    const long ch = (f.left + f.right) / 2, cv = (f.top + f.bottom) / 2;
    // The object's real position is its move point plus the distance, in board units, from its
    // centre to the right and bottom edges of the view rectangle.
    const long x = (**obj).moveX + q7n::boardview::pixelToReal(long(tv.right) - ch);
    const long y = (**obj).moveY + q7n::boardview::pixelToReal(long(tv.bottom) - cv);
    // Cells are counted back from the far end of the grid. With 10 columns, startX 0, stepX 100
    // and x 200 the index is 10 - 2 - 1 = 7, column "H"; 8 rows with the same numbers in y give 8
    // - 2 = row 6.
    const long column = v.columns - (x - v.startX) / v.stepX - 1;
    const long row = v.rows - (y - v.startY) / v.stepY;
    const std::string name = q7n::boardview::addressColumnName(column);
    // The name is cut or padded to exactly two characters, which keeps the row digits in a fixed
    // place, and the size 8 bounds the write to the buffer length callers must provide.
    std::snprintf(out, 8, "%-2.2s%02ld", name.c_str(), row);
    return true;
}
