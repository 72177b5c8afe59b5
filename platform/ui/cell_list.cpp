// The owner-drawn cell list. Scroll bars are controls of the window model; the list keeps them
// itself (horizontal = reference value 1, vertical = 2) and tracks presses in them by polling the
// input-state service once a tick.
#include "platform/ui/cell_list.h"

#include <algorithm>
#include <cstdint>

#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/click_counting.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"

// Lays out a grid of cells, draws and scrolls it, and handles presses on cells and scroll bars.
// newList stores cell rectangles in content coordinates, and listCellRect shifts them into the
// window. A press enters at clickList, which sends bar hits through scrollList to a tracking loop;
// the loop changes the bar's value and calls updateList to redraw. lastH and lastV hold the
// offsets last drawn, which updateList compares with the bars and clickList uses for hit tests.
// Column 0 ignores horizontal scrolling, and its cells supply the OBJ for their whole row.
Q7N_HOOK_BAG(q7n::ui::CellListHooks)

namespace q7n::ui {
namespace {

constexpr short kListBarWidth = 16;
constexpr short kListArrowLength = 16;
// The thumb maps the bar less this much at each end.
constexpr short kListThumbMargin = 22;
// A press released before this many ticks is a plain click.
constexpr std::uint32_t kListHoldTicks = 15;
constexpr std::int64_t kListFirstRepeatTicks = 15;

CellListHooks& cellHooks() {
    return hooks::Hooks<CellListHooks>::get();
}

// std::clamp needs ordered bounds, so an hi below lo is raised to lo and the result is then lo.
short clampListValue(long v, long lo, long hi) {
    return short(std::clamp(v, lo, std::max(lo, hi)));
}

// A missing bar counts as 0, so a list without one is drawn unscrolled in that direction.
short listBarValue(ControlRef bar) {
    return bar == nullptr ? short(0) : short(bar->value);
}

// Unlike listBarValue this needs a real bar; scrollList turns null away before the tracking loops
// get here.
void setListBarValue(ControlRef bar, long value) {
    bar->value = clampListValue(value, bar->minimum, bar->maximum);
}

bool cellMeets(const Rect& a, const Rect& b) {
    Rect s{};
    return SectRect(&a, &b, &s) != 0;
}

// Copies what is on screen by the scroll change and leaves the clip on the strip that came into
// view.
void scrollPixels(const listRec& list, short h, short v, RgnHandle clip) {
    GrafPtr port = nullptr;
    GetPort(&port);
    if (port == nullptr) return;
    Rect moved = list.view;
    InsetRect(&moved, 1, 1);
    // Column 0 stays put in a horizontal scroll, so its pixels are left out of the copy.
    if (h != list.lastH) moved.left = short(moved.left + kFrozenColumnWidth);
    if (moved.left >= moved.right || moved.top >= moved.bottom) return;
    // Content moves against the value: going from 0 to 10 gives -10, a shift to the left.
    const short dh = short(list.lastH - h);
    const short dv = short(list.lastV - v);
    Rect dst = moved;
    OffsetRect(&dst, dh, dv);
    Rect dstClipped{};
    // After a jump larger than the view no old pixel is usable. The clip is left whole, so
    // everything gets redrawn.
    if (!SectRect(&dst, &moved, &dstClipped)) return;
    // The source is the clipped target moved back, so both have the same size and the copy does
    // not stretch.
    Rect src = dstClipped;
    OffsetRect(&src, short(-dh), short(-dv));
    const BitMap* bits = reinterpret_cast<const BitMap*>(*GetPortPixMap(port));
    CopyBits(bits, bits, &src, &dstClipped, srcCopy, nullptr);
    RgnHandle copied = NewRgn();
    RectRgn(copied, &dstClipped);
    // The copied area is shrunk by a pixel on each side before it leaves the clip, so its border
    // is drawn afresh.
    InsetRgn(copied, 1, 1);
    DiffRgn(clip, copied, clip);
    DisposeRgn(copied);
}

// Whether r shares a pixel with the region (the toolbox's RectInRgn may answer by the bounding
// box alone); probe is a work region.
bool rectMeetsRgn(const Rect& r, RgnHandle rgn, RgnHandle probe) {
    RectRgn(probe, &r);
    SectRgn(probe, rgn, probe);
    return !EmptyRgn(probe);
}

void drawListCell(const listRec& list, const ListCell& cell, OBJ** obj, short column, const Rect& r) {
    static const RGBColor kRed{0xFFFF, 0, 0};
    static const RGBColor kBlack{0, 0, 0};
    Rect frame = r;
    InsetRect(&frame, 1, 1);
    RGBForeColor(cell.selected ? &kRed : &kBlack);
    FrameRect(&frame);
    RGBForeColor(&kBlack);
    (void)list;
    if (obj == nullptr) return;
    auto& h = cellHooks();
    const short count = h.pictureCount(obj);
    // Columns count from 0 and the test is strict: with a count of 2, columns 0, 1 and 2 draw a
    // picture and column 3 keeps only its frame.
    if (count == 0 || count < column) return;
    Rect inner = r;
    InsetRect(&inner, 2, 2);
    // The first picture's bounds set the fit for every column, so equal cells get equal picture
    // rectangles.
    h.drawPicture(obj, column, fitCellPicture(inner, h.firstPictureBounds(obj)));
}

// Tracks an arrow or page part: steps while the button is held, the wait halving after each.
void trackListSteps(listRec* list, ControlRef bar, short part, short step) {
    auto& input = input::inputState();
    std::int64_t wait = kListFirstRepeatTicks;
    const bool towardZero = part == kListPartUpArrow || part == kListPartPageUp;
    for (;;) {
        Point mouse{};
        GetMouse(&mouse);
        // Checked anew on each pass, so stepping pauses while the mouse is off the part. Paging
        // also halts once the thumb has moved under the mouse, because the part there is then
        // another one.
        const bool onPart = listBarPart(bar, mouse) == part;
        const bool arrow = part == kListPartUpArrow || part == kListPartDownArrow;
        if (arrow) bar->hilite = onPart ? part : 0;
        if (onPart) {
            const short before = short(bar->value);
            setListBarValue(bar, long(bar->value) + (towardZero ? -step : step));
            if (bar->value != before) updateList(list);
        }
        const std::uint32_t start = time::ticks();
        // The unsigned difference stays right when the tick counter wraps. A release ends the wait
        // early.
        while (input.button() && time::ticks() - start < std::uint32_t(wait)) {
            time::sleepTicks(1);
            input.poll();
        }
        // Tested only after a step, so even a very short press on the part moves the list once.
        if (!Button()) break;
        // The waits run 15, 7, 3, 1 and then stay at 1; without the lower bound the division would
        // reach 0.
        wait = std::max<std::int64_t>(wait / 2, 1);
    }
    bar->hilite = 0;
}

void trackListThumb(listRec* list, ControlRef bar, Point where) {
    const bool vertical = bar == list->vBar;
    const Rect& b = bar->bounds;
    const long lo = (vertical ? b.top : b.left) + kListThumbMargin;
    const long hi = (vertical ? b.bottom : b.right) - kListThumbMargin;
    const long span = std::max(hi - lo, 1L);
    // Maps a position linearly onto 0 to maximum. For a vertical bar from 0 to 144, lo is 22 and
    // span 100; with a maximum of 200, position 72 gives 100.
    auto valueAt = [&](Point p) {
        const long pos = vertical ? p.v : p.h;
        return (pos - lo) * long(bar->maximum) / span;
    };
    const long first = valueAt(where);
    // Keeps the list from jumping when the thumb is grabbed off its mapped point: a value of 90
    // pressed where the map says 100 gives -10, which is added to each later reading.
    const long offset = first > 32766 ? 0 : long(bar->value) - first;
    while (Button()) {
        Point mouse{};
        GetMouse(&mouse);
        const long raw = valueAt(mouse);
        if (raw <= 32766) {
            const short value = clampListValue(raw + offset, 0, bar->maximum);
            if (value != bar->value) {
                bar->value = value;
                updateList(list);
            }
        }
        time::sleepTicks(1);
    }
}

} // namespace

listRec::~listRec() {
    // Only the handles in owned belong to the list. The obj handles are left to their holder.
    for (auto& column : columns)
        for (auto& cell : column)
            if (cell.owned != nullptr) DisposeHandle(cell.owned);
    // The window's control list owns the bars, and erasing the entry destroys the control. The
    // window must therefore still exist when a list with bars is destroyed.
    for (ControlRef bar : {hBar, vBar}) {
        if (bar == nullptr || bar->window == nullptr) continue;
        auto& controls = bar->window->controls;
        std::erase_if(controls, [bar](const auto& c) { return c.get() == bar; });
    }
}

ListPtr newList(WindowRef window, const Rect& view, Point* dims, Point cellSize, Boolean hBar, Boolean vBar) {
    if (dims == nullptr || dims->v <= 0 || dims->h <= 0 || cellSize.v <= 0 || cellSize.h <= 0) return nullptr;
    auto list = std::make_unique<listRec>();
    list->window = window;
    list->view = view;
    // dims is also an output: surplus rows are cut, the reduced count is written back to the
    // caller and capped records it.
    if (long(dims->v) * cellSize.v > kMaxListPixels) {
        dims->v = short(kMaxListPixels / cellSize.v);
        list->capped = 1;
    }
    const long rows = dims->v;
    const long cols = dims->h;
    // Asks for room before any cell is allocated. On refusal the caller gets null, though dims may
    // already have been reduced.
    if (!cellHooks().memOverCheck((rows * kListCellBytes + 8) * cols)) return nullptr;
    list->dims = *dims;
    const long width = cols * cellSize.h;
    const long height = rows * cellSize.v;
    // Rect coordinates are 16-bit, so a wider grid is recorded as 32767 here, while the scroll
    // range below uses the full width.
    list->dataBounds = Rect{0, 0, short(height), short(std::min<long>(width, 32767))};
    list->columns.resize(std::size_t(cols));
    for (long c = 0; c < cols; ++c) {
        auto& column = list->columns[std::size_t(c)];
        column.resize(std::size_t(rows));
        for (long r = 0; r < rows; ++r)
            column[std::size_t(r)].r = Rect{short(r * cellSize.v), short(c * cellSize.h),
                                            short((r + 1) * cellSize.v), short((c + 1) * cellSize.h)};
    }
    const short viewWidth = short(view.right - view.left);
    const short viewHeight = short(view.bottom - view.top);
    if (window != nullptr && vBar) {
        Rect r{view.top, short(view.right - kListBarWidth), short(view.bottom - kListBarWidth), view.right};
        list->vBar = newControl(window, kControlKindScrollBar, r);
        list->vBar->minimum = 0;
        // The largest offset is the content height less the visible part: 500 high in a view of
        // 116 gives 500 - 100 = 400. Content that fits gives 0.
        list->vBar->maximum = std::max<long>(height - (viewHeight - kListBarWidth), 0);
        list->vBar->value = 0;
        // 255 marks a bar with nothing to scroll; scrollList ignores presses on it.
        if (height - (viewHeight - kListBarWidth) <= 0) list->vBar->hilite = 255;
    }
    if (window != nullptr && hBar) {
        Rect r{short(view.bottom - kListBarWidth), view.left, view.bottom, view.right};
        list->hBar = newControl(window, kControlKindScrollBar, r);
        list->hBar->minimum = 0;
        list->hBar->maximum = std::max<long>(width - (viewWidth - kListBarWidth), 0);
        list->hBar->value = 0;
        if (width - (viewWidth - kListBarWidth) <= 0) list->hBar->hilite = 255;
    }
    if (vBar) list->view.bottom = short(list->view.bottom - kListBarWidth);
    if (hBar) list->view.right = short(list->view.right - kListBarWidth);
    return list;
}

void disposeList(ListPtr list) {
    list.reset();
}

// Column and row must be in range, as nothing checks them here. With view.left 10 and h 30, a
// column 2 cell at content x 100 lands at 80, while column 0 stays at 10.
Rect listCellRect(const listRec& list, int column, int row, short h, short v) {
    Rect r = list.columns[std::size_t(column)][std::size_t(row)].r;
    OffsetRect(&r, list.view.left, short(list.view.top - v));
    if (column > 0) OffsetRect(&r, short(-h), 0);
    return r;
}

Rect fitCellPicture(const Rect& cell, const Rect& pic) {
    const long cw = cell.right - cell.left;
    const long ch = cell.bottom - cell.top;
    const long pw = pic.right - pic.left;
    const long ph = pic.bottom - pic.top;
    Rect out = cell;
    // An empty picture or cell has no usable ratio, so scaling is skipped and the whole cell is
    // taken.
    if (pw > 0 && ph > 0 && cw > 0 && ch > 0) {
        // Compares the two shapes without dividing. A 100 x 50 picture in a 60 x 60 cell gives
        // 6000 against 3000, so the width decides; the scale 39321 truncates the height to 29, and
        // the top moves down by 15.
        if (pw * ch >= ph * cw) {
            // Fills the width; the height follows in 16.16.
            const std::int64_t scale = (std::int64_t(cw) << 16) / pw;
            const long h = long((std::int64_t(ph) * scale) >> 16);
            out.top = short(cell.top + (ch - h) / 2);
            out.bottom = short(out.top + h);
        } else {
            const std::int64_t scale = (std::int64_t(ch) << 16) / ph;
            const long w = long((std::int64_t(pw) * scale) >> 16);
            out.left = short(cell.left + (cw - w) / 2);
            out.right = short(out.left + w);
        }
    }
    // By hand: the toolbox's inset empties a rectangle that gets too thin.
    out = Rect{short(out.top + 1), short(out.left + 1), short(out.bottom - 1), short(out.right - 1)};
    // Keeps at least one pixel in each direction after the inset, so the result is not an empty
    // rectangle.
    if (out.right <= out.left) out.right = short(out.left + 1);
    if (out.bottom <= out.top) out.bottom = short(out.top + 1);
    return out;
}

void updateList(listRec* list) {
    if (list == nullptr) return;
    q7n::qd::SavedPort port(list->window ? list->window->port : nullptr);
    const short h = listBarValue(list->hBar);
    const short v = listBarValue(list->vBar);
    // Drawn before the clip is narrowed, because the clip set below leaves out the frame line.
    FrameRect(&list->view);
    RgnHandle savedClip = NewRgn();
    GetClip(savedClip);
    Rect inner = list->view;
    InsetRect(&inner, 1, 1);
    RgnHandle clip = NewRgn();
    RectRgn(clip, &inner);
    const bool vChanged = v != list->lastV;
    // Has to come before the erase: it takes the copied pixels out of the clip, so that EraseRect
    // clears only what must be redrawn.
    if (h != list->lastH || vChanged) scrollPixels(*list, h, v, clip);
    SetClip(clip);
    EraseRect(&list->view);
    RgnHandle cellClip = NewRgn();
    RgnHandle probe = NewRgn();
    for (std::size_t c = 0; c < list->columns.size(); ++c) {
        Rect scrolledArea = inner;
        if (c > 0 && vChanged) scrolledArea.left = short(list->view.left + kFrozenColumnWidth + 1);
        RectRgn(cellClip, &scrolledArea);
        SectRgn(cellClip, clip, cellClip);
        SetClip(cellClip);
        for (std::size_t r = 0; r < list->columns[c].size(); ++r) {
            const Rect cellRect = listCellRect(*list, int(c), int(r), h, v);
            // Cells wholly inside the copied pixels are already on screen.
            if (!cellMeets(cellRect, list->view) || !rectMeetsRgn(cellRect, cellClip, probe)) continue;
            drawListCell(*list, list->columns[c][r], list->columns[0][r].obj, short(c), cellRect);
        }
    }
    DisposeRgn(probe);
    DisposeRgn(cellClip);
    SetClip(savedClip);
    DisposeRgn(savedClip);
    DisposeRgn(clip);
    // Stored last, since scrollPixels needs the old offsets to work out how far to move the
    // pixels.
    list->lastH = h;
    list->lastV = v;
}

short listBarPart(ControlRef bar, Point where) {
    if (bar == nullptr || !PtInRect(where, &bar->bounds)) return 0;
    const Rect& b = bar->bounds;
    // The direction comes from the bar's shape, so the function needs no list. In a horizontal bar
    // the up and down codes stand for left and right.
    const bool vertical = (b.bottom - b.top) > (b.right - b.left);
    const long pos = vertical ? where.v : where.h;
    const long lo = vertical ? b.top : b.left;
    const long hi = vertical ? b.bottom : b.right;
    if (pos < lo + kListArrowLength) return kListPartUpArrow;
    if (pos >= hi - kListArrowLength) return kListPartDownArrow;
    // The way the thumb can travel is the bar less both arrows and the thumb itself. A bar 148
    // long gives 100; value 50 of 200 puts the thumb at 41 to 56, with paging on either side.
    const long track = hi - lo - 2 * kListArrowLength - kListBarWidth;
    const long thumb = lo + kListArrowLength +
                       (bar->maximum > 0 ? long(bar->value) * std::max(track, 0L) / bar->maximum : 0);
    if (pos < thumb) return kListPartPageUp;
    if (pos >= thumb + kListBarWidth) return kListPartPageDown;
    return kListPartThumb;
}

OBJ** clickList(listRec* list, Point where) {
    if (list == nullptr) return nullptr;
    // Bars are tested before cells, and a press in one returns null whether or not it scrolled.
    for (ControlRef bar : {list->hBar, list->vBar}) {
        if (bar == nullptr || !PtInRect(where, &bar->bounds)) continue;
        scrollList(list, bar, where, listBarPart(bar, where));
        return nullptr;
    }
    auto& h = cellHooks();
    const bool doubleClick = getDoubleClick();
    // A single press counts only if held for the full time; an earlier release does nothing. A
    // double click skips the wait.
    if (!doubleClick) {
        const std::uint32_t start = time::ticks();
        bool released = false;
        while (time::ticks() - start < kListHoldTicks) {
            if (!Button()) {
                released = true;
                break;
            }
            time::sleepTicks(1);
        }
        if (released) return nullptr;
    }
    resetClicks();
    const std::size_t rows = list->columns.empty() ? 0 : list->columns[0].size();
    for (std::size_t r = 0; r < rows; ++r) {
        // Column 0 is tried first, so where another column has scrolled beneath it the visible
        // cell wins.
        for (std::size_t c = 0; c < list->columns.size(); ++c) {
            Rect cell = listCellRect(*list, int(c), int(r), list->lastH, list->lastV);
            // Leaves out the cell's frame line, so a press between two cells hits neither.
            InsetRect(&cell, 1, 1);
            if (!PtInRect(where, &cell) || !cellMeets(cell, list->view)) continue;
            OBJ** obj = list->columns[0][r].obj;
            // Only a double click hands an OBJ to the caller, and it may be null for an empty row.
            // A held press opens the pop-up and returns null.
            if (doubleClick) return obj;
            if (obj != nullptr) h.popUpListNGMap(obj, where);
            return nullptr;
        }
    }
    return nullptr;
}

void scrollList(listRec* list, ControlRef bar, Point where, short part) {
    if (list == nullptr || bar == nullptr || bar->hilite == 255) return;
    const bool vertical = bar == list->vBar;
    switch (part) {
    case kListPartIndicator:
    case kListPartThumb:
        trackListThumb(list, bar, where);
        break;
    case kListPartUpArrow:
    case kListPartDownArrow:
        trackListSteps(list, bar, part, kListArrowStep);
        break;
    case kListPartPageUp:
    case kListPartPageDown: {
        const short page =
            vertical ? short(list->view.bottom - list->view.top) : short(list->view.right - list->view.left);
        // A page is the visible extent of the view, but at least 1, so that a degenerate view
        // still moves.
        trackListSteps(list, bar, part, std::max<short>(page, 1));
        break;
    }
    default:
        break;
    }
}

} // namespace q7n::ui
