// The analysis drawing of the difference-cell grid.
#include "inspection/diff_cell_drawing.h"

#include <cmath>

#include "imaging/quartz/quartz_drawing.h"
#include "inspection/board_view_port.h"
#include "inspection/view_zoom.h"
#include "model/objects/group_hooks.h"
#include "model/settings/prefers.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::inspection {

// Converts grid units to view units: a plain object's cells are doubled in a zoomed view (state
// 1), a zoomed object's cells are halved in a plain one (state 0). Other states draw unscaled.
double analysisCellScale(short zoomState, bool zoomedObject) {
    if (zoomState == 1) return zoomedObject ? 1.0 : 2.0;
    if (zoomState == 0) return zoomedObject ? 0.5 : 1.0;
    return 1.0;
}

// Cells are numbered row by row, and the last column and row also take the pixels left over from
// the division. Edges are rounded from unrounded positions, so neighbours share them: width 5 at
// scale 0.5 from left 0 gives 0 to 3, then 3 to 5. The column and row counts must be above 0.
Rect cellViewRect(const DiffCell& c, SInt32 i, const Rect& viewRect, double scale) {
    const SInt32 col = i % c.columns, row = i / c.columns;
    const SInt32 w = c.cellWidth + (col == c.columns - 1 ? c.widthRest : 0);
    const SInt32 h = c.cellHeight + (row == c.rows - 1 ? c.heightRest : 0);
    const double left = viewRect.left + col * c.cellWidth * scale;
    const double top = viewRect.top + row * c.cellHeight * scale;
    return Rect{short(std::lround(top)), short(std::lround(left)), short(std::lround(top + h * scale)),
                short(std::lround(left + w * scale))};
}

// Both bounds are inclusive: with threshold 80 and margin 10, a score of 80 passes, 70 is within
// the margin and 69 fails.
CellFrame cellFrameOf(SInt32 score, long threshold, long margin) {
    if (score >= threshold) return CellFrame::pass;
    if (score >= threshold - margin) return CellFrame::withinMargin;
    return CellFrame::fail;
}

} // namespace q7n::inspection

namespace {

using namespace q7n::inspection;

// The NG-cell margin of the preference record, percent below the pass mark.
constexpr std::size_t kPrefNGCellMargin = 28;

// Port, pen and colour of the window for the length of one drawing.
class WindowDrawing {
public:
    // The port is switched before pen and colour are read, so the saved values belong to the
    // window's port. A null window leaves the current port in use.
    explicit WindowDrawing(WindowRef window) {
        if (window) SetPort(GetWindowPort(window));
        GetPenState(&pen_);
        GetForeColor(&colour_);
    }
    // This body runs before the members are destroyed, so pen and colour go back while the
    // window's port is still current.
    ~WindowDrawing() {
        SetPenState(&pen_);
        RGBForeColor(&colour_);
    }
    WindowDrawing(const WindowDrawing&) = delete;
    WindowDrawing& operator=(const WindowDrawing&) = delete;

private:
    const q7n::qd::SavedPort saved_; // the caller's port comes back after the pen and colour
    PenState pen_{};
    RGBColor colour_{};
};

double scaleFor(OBJ** obj) {
    const bool zoomed = obj && *obj && ((**obj).flags & kObjFlagZoomed);
    return analysisCellScale(viewZoomState().zoomState, zoomed);
}

// The object's turn in whole degrees, the other way round for a rotated shape.
short turnOf(OBJ** obj) {
    if (!obj || !*obj) return 0;
    const OBJ& o = **obj;
    return o.rollRectFlag != 0 ? short(-o.rollAngle) : o.rollAngle;
}

// Positive column and row counts keep cellViewRect from dividing by zero.
bool drawable(const Rect* rect, const DiffCell* cell) {
    return rect && cell && cell->reject && cell->diff && cell->columns > 0 && cell->rows > 0;
}

// The offset that turns a cell about the view rectangle's centre instead of its own.
Point turnOffset(const Rect& view, const Rect& cellRect) {
    // With a view from 0 to 100 and a cell from 0 to 20, the centres are 50 and 10, so the offset
    // is 40. Point takes the vertical part first.
    const int vh = view.left + (view.right - view.left) / 2, vv = view.top + (view.bottom - view.top) / 2;
    const int ch = cellRect.left + (cellRect.right - cellRect.left) / 2;
    const int cv = cellRect.top + (cellRect.bottom - cellRect.top) / 2;
    return Point{short(vv - cv), short(vh - ch)};
}

} // namespace

Rect debugNGDiffCell(WindowRef window, const Rect* rect, DiffCell* cell, long threshold, OBJ** obj) {
    if (!drawable(rect, cell)) return rect ? *rect : Rect{};
    WindowDrawing drawing(window);
    const double scale = scaleFor(obj);
    const short angle = turnOf(obj);
    const long margin = q7n::prefs::read<SInt32>(kPrefNGCellMargin);
    for (SInt32 i = 0; i < cell->count; ++i) {
        // Rejected cells took no part in the judgement, so they get no frame.
        if (cell->reject[i]) continue;
        const Rect r = cellViewRect(*cell, i, *rect, scale);
        const CellFrame look = cellFrameOf(cell->diff[i], threshold, margin);
        q7n::model::groupHooks().frameColor(look == CellFrame::fail ? 1 : 0);
        if (look == CellFrame::withinMargin) PenPat(&kQDGray);
        // A double-width pen marks a colour NG independently of the score, so a cell that passes
        // by score can still stand out.
        if (cell->colorNG && cell->colorNG[i]) PenSize(2, 2);
        const Point off = turnOffset(*rect, r);
        frameRect(&r, angle, off.h, off.v);
        // Resets pattern and size, or the gray or thick pen of this cell would carry over to the
        // next.
        PenNormal();
    }
    return *rect;
}

// Fills each cell that is not rejected with its captured colour instead of framing it by score,
// which is why the threshold goes unused and captureRGB is required.
Rect debugNGOnly(WindowRef window, const Rect* rect, DiffCell* cell, long, OBJ** obj) {
    if (!drawable(rect, cell) || !cell->captureRGB) return rect ? *rect : Rect{};
    WindowDrawing drawing(window);
    const double scale = scaleFor(obj);
    const short angle = turnOf(obj);
    GrafPtr port = nullptr;
    // Read after WindowDrawing has switched ports, so the fills go to the window.
    GetPort(&port);
    for (SInt32 i = 0; i < cell->count; ++i) {
        if (cell->reject[i]) continue;
        const Rect r = cellViewRect(*cell, i, *rect, scale);
        const SInt32* rgb = cell->captureRGB + 3 * i;
        // Keeps the low 16 bits and maps 0 to 65535 onto 0.0 to 1.0.
        auto part = [](SInt32 v) { return float(v & 0xFFFF) / 65535.0f; };
        CGPaintRect_Angle2(port, &r, part(rgb[0]), part(rgb[1]), part(rgb[2]), 0.8f, float(angle),
                           turnOffset(*rect, r));
    }
    q7n::model::groupHooks().frameColor(0);
    return *rect;
}

void debugNGHSLCell(WindowRef window, const Rect* rect) {
    if (!rect) return;
    {
        WindowDrawing drawing(window);
        q7n::model::groupHooks().frameColor(1);
        PenPat(&kQDLtGray);
        PenMode(patOr);
        PaintRect(rect);
    }
    q7n::time::sleepTicks(4);
}
