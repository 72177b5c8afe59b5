// The table window: layout, scroll ranges, drawing, mouse tracking, editing and sorting.
//
// Invariants: viewRect is the table area (the window's bounds less the 15-pixel scroll bar strips
// at the bottom and right); a bar's value stays within 0 .. its maximum; after every Draw each
// visible cell's cellRect is its visible part in window coordinates and an invisible cell's is
// empty, which is what the hit tests of the cell model read.
#include "ui/xy_list_win.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/objects/undo.h"
#include "platform/base/pascal_strings.h"
#include "platform/geometry/long_rect.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/marks.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/click_counting.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/resource_files.h"
#include "ui/window_host_impl.h"

Q7N_HOOK_BAG(q7n::ui::TableWindowPort);

// The last table window's place and size, written by the destructor and read by the constructor. A
// position of 0, 0 stands for nothing remembered, and the default size is used.
Point gCalcSheetWindowPos{0, 0};
Point gCalcSheetWindowSize{0, 0};
Boolean gCanBeEdit = 0;
// SortItem fills these three with the column, whether it compares as numbers, and the direction;
// Sort then reads them. They are shared by all table windows, so they must be set right before
// Sort is called.
SInt32 gXYListSortItem = 0;
SInt32 gXYListSortKind = 0;
SInt32 gXYListSortUpDw = 0;
CXYListWin* gCalcSheetWindow2 = nullptr;
CXYListWin* gEuroStampList = nullptr;

void SetCalcSheetRect(Rect r) {
    // Kept as origin and size: top 40, left 20, bottom 240, right 320 is stored as position v 40,
    // h 20 and size v 200, h 300. GetCalcSheetRect adds them up again.
    gCalcSheetWindowPos = Point{r.top, r.left};
    gCalcSheetWindowSize = Point{short(r.bottom - r.top), short(r.right - r.left)};
}

Rect GetCalcSheetRect() {
    return Rect{gCalcSheetWindowPos.v, gCalcSheetWindowPos.h,
                short(gCalcSheetWindowPos.v + gCalcSheetWindowSize.v),
                short(gCalcSheetWindowPos.h + gCalcSheetWindowSize.h)};
}

namespace q7n::ui {

short CMegaPane::HandleItemHit(short) {
    return 0;
}
void CMegaPane::Update(EventRecord&) {}
Boolean CMegaPane::HandleKeyDown(EventRecord&) {
    return false;
}

} // namespace q7n::ui

namespace {

using q7n::ui::tableWindowPort;

const RGBColor kTableBackground{0xE000, 0xE000, 0xE000};
const RGBColor kTableGrid{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kTableAttr4{0xC000, 0xC000, 0xFFFF};
const RGBColor kTableAttr8{0x8000, 0x8000, 0xFFFF};
const RGBColor kTableAttr16{0xBDC0, 0x6000, 0xFFFF};
const RGBColor kTableAttr32{0xE000, 0xE000, 0xE000};
// The three selection colours reach the screen through blendHalf, mixed with the cell's own
// colour. For example 0x4000 over the 0xE000 background shows as 0x9000.
const RGBColor kTableSelected{0x4000, 0x4000, 0x4000};
const RGBColor kTableSelectedEditable{0, 0, 0xFFFF};
const RGBColor kTableMarked{0xFFFF, 0, 0};
const RGBColor kTableBlack{0, 0, 0};
const RGBColor kTableWhite{0xFFFF, 0xFFFF, 0xFFFF};
// The theme header buttons, placards and window headers.
const RGBColor kTableBevelFace{0xEEEE, 0xEEEE, 0xEEEE};
const RGBColor kTableBevelPressed{0xBBBB, 0xBBBB, 0xBBBB};
const RGBColor kTableBevelShadow{0x9999, 0x9999, 0x9999};

constexpr short kBarWidth = 15;
// Doubles as the length of the thumb in barPart and thumbValue, so the two functions have to keep
// using the same value.
constexpr short kArrowLength = 15;
// Ticks a held arrow or page part waits before its steps repeat.
constexpr UInt32 kRepeatDelayTicks = 12;

// Keyboard state of the older windows.
bool shiftHeld() {
    return checkKey(kKeyMaskShift) != 0;
}
bool optionHeld() {
    return checkKey(kKeyMaskOption) != 0;
}
bool controlHeld() {
    return checkKey(kKeyMaskControl) != 0;
}

// One pass of a tracking loop: a tick of sleep, then the input that came meanwhile.
void trackingPause() {
    q7n::time::sleepTicks(1);
    q7n::input::inputState().poll();
}

// The mouse in the current port's coordinates.
Point localMouse() {
    Point m{};
    GetMouse(&m);
    return m;
}

// Half the selection colour over what lies under it: the blend of the older drawing.
RGBColor blendHalf(const RGBColor& over, const RGBColor& under) {
    // The sum is formed in 32 bits because two 16-bit channels can exceed 16: 0xFFFF + 0xE000 is
    // 0x1DFFF, half of which fits again.
    return RGBColor{UInt16((UInt32(over.red) + under.red) / 2),
                    UInt16((UInt32(over.green) + under.green) / 2),
                    UInt16((UInt32(over.blue) + under.blue) / 2)};
}

// A raised bevel (a theme button or placard): face, light top and left, shadow bottom and right.
void drawBevel(const Rect& r, bool pressed) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    RGBForeColor(pressed ? &kTableBevelPressed : &kTableBevelFace);
    PaintRect(&r);
    RGBForeColor(pressed ? &kTableBevelShadow : &kTableWhite);
    // QuickDraw's pen hangs below and to the right of its point, so the lines run to right - 1 and
    // bottom - 1 to stay inside the rectangle.
    MoveTo(r.left, short(r.bottom - 1));
    LineTo(r.left, r.top);
    LineTo(short(r.right - 1), r.top);
    RGBForeColor(&kTableBevelShadow);
    LineTo(short(r.right - 1), short(r.bottom - 1));
    LineTo(r.left, short(r.bottom - 1));
    // Callers go on drawing in black afterwards; DrawTabButton writes its title without setting a
    // colour.
    RGBForeColor(&kTableBlack);
}

void setBar(ControlRef bar, SInt32 minimum, SInt32 maximum, SInt32 value, SInt32 viewSize) {
    // A null bar is accepted, so the table can run before its bars exist and after Dispose has
    // dropped them. The value is stored unclamped here; setBarValue is the clamping way in.
    if (!bar) return;
    bar->minimum = minimum;
    bar->maximum = maximum;
    bar->value = value;
    setControlViewSize(bar, viewSize); // also tells the widgets
}

void setBarValue(ControlRef bar, SInt32 value) {
    if (!bar) return;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    setBar(bar, bar->minimum, bar->maximum,
           std::clamp(value, bar->minimum, std::max(bar->minimum, bar->maximum)), bar->viewSize);
}

// The part of a scroll bar under a local point; 0 outside it.
short barPart(ControlRef bar, Point p) {
    // A hidden bar has no parts, so a click there falls through to the other trackers.
    if (!bar || !bar->visible || !PtInRect(p, &bar->bounds)) return 0;
    const Rect& b = bar->bounds;
    const bool vertical = b.bottom - b.top > b.right - b.left;
    const short pos = vertical ? p.v : p.h;
    const short lo = vertical ? b.top : b.left, hi = vertical ? b.bottom : b.right;
    if (pos < lo + kArrowLength) return q7n::ui::kTablePartUp;
    if (pos >= hi - kArrowLength) return q7n::ui::kTablePartDown;
    // Three lengths come off: the two arrows and the thumb itself. Example: a vertical bar from 0
    // to 145 with range 0 to 200 and value 50 has a track of 100 and its thumb at 15 + 50 * 100 /
    // 200 = 40. Positions 15 to 39 page up, 40 to 54 are the thumb, 55 to 129 page down, and from
    // 130 on is the lower arrow.
    const long track = std::max(1, hi - lo - 3 * kArrowLength);
    const long range = std::max<long>(1, bar->maximum - bar->minimum);
    const long thumb = lo + kArrowLength + (long(bar->value) - bar->minimum) * track / range;
    if (pos < thumb) return q7n::ui::kTablePartPageUp;
    if (pos >= thumb + kArrowLength) return q7n::ui::kTablePartPageDown;
    return q7n::ui::kTablePartThumb;
}

// The value a thumb dragged to a local point stands for.
SInt32 thumbValue(ControlRef bar, Point p, short grab) {
    const Rect& b = bar->bounds;
    const bool vertical = b.bottom - b.top > b.right - b.left;
    const long lo = (vertical ? b.top : b.left) + kArrowLength;
    // The same track as in barPart, held to at least 1 because it is divided by below.
    const long track = std::max<long>(1, (vertical ? b.bottom - b.top : b.right - b.left) - 3 * kArrowLength);
    const long pos = (vertical ? p.v : p.h) - grab - lo;
    // The inverse of the thumb placement in barPart: on its example bar, position 40 gives (40 -
    // 15) * 200 / 100 = 50. The result may lie outside the bar's range, so the caller clamps it.
    return SInt32(long(bar->minimum) + pos * (long(bar->maximum) - bar->minimum) / track);
}

void removeControl(WindowRef window, ControlRef control) {
    if (!window || !control) return;
    auto& list = window->controls;
    // The window's list holds the controls in smart pointers, so a raw pointer to the control must
    // not be used after this; Dispose clears its two members for that reason.
    list.erase(
        std::remove_if(list.begin(), list.end(), [control](const auto& c) { return c.get() == control; }),
        list.end());
}

// The sort direction menu's items.
std::vector<std::string> sortMenuItems() {
    // The order of the entries matters, as SortItem goes by the number of the chosen item. Entries
    // that are not strings are skipped, which moves the later ones up; a missing resource gives an
    // empty menu.
    std::vector<std::string> items;
    const auto json = q7n::ui::readResource("MENU", q7n::ui::kTableSortMenu);
    if (json && json->is_array())
        for (const auto& item : *json)
            if (item.is_string()) items.push_back(item.get<std::string>());
    return items;
}

CXYListWin* tableOf(ControlRef bar) {
    if (!bar || !bar->window) return nullptr;
    // The cast gives null for a window whose object is not a table, and ScrollFeedbackProc then
    // does nothing.
    return dynamic_cast<CXYListWin*>(q7n::ui::windowObject(bar->window));
}

short textWidthOf(const char* text) {
    // Measures at most 255 characters, the same cut DrawStringCell makes, so the width fits what
    // is drawn.
    return text ? TextWidth(text, 0, short(std::min<std::size_t>(std::strlen(text), 255))) : 0;
}

} // namespace

namespace q7n::ui {

void ScrollFeedbackProc(ControlRef bar, short part) {
    CXYListWin* table = tableOf(bar);
    if (!table) return;
    // Read before the value changes, because the horizontal step depends on which columns the last
    // Draw left visible.
    const ScrollPitch step = table->GetScrollPich(bar);
    switch (part) {
    case kTablePartUp:
        // setBarValue clamps, so a step longer than the remaining distance ends exactly at the
        // limit.
        if (bar->value > 0) setBarValue(bar, bar->value - step.backward);
        break;
    case kTablePartDown:
        if (bar->value < bar->maximum) setBarValue(bar, bar->value + step.forward);
        break;
    case kTablePartPageUp:
        // A page is the view size in pixels: from 50 with a view of 200 the bar goes to 0, not to
        // -150.
        if (bar->value > 0) setBarValue(bar, std::max<SInt32>(bar->value - bar->viewSize, 0));
        break;
    case kTablePartPageDown:
        if (bar->value < bar->maximum) setBarValue(bar, std::min(bar->value + bar->viewSize, bar->maximum));
        break;
    case kTablePartThumb:
        // TrackScrollBar has already set the value for a thumb drag, so what remains is to redraw
        // and show the row number beside the mouse.
        table->Draw();
        table->DrawBarNum(bar);
        return;
    default:
        return;
    }
    table->Draw();
}

} // namespace q7n::ui

// ---- construction and teardown

CXYListWin::CXYListWin() : CXYList(), CFWindow(q7n::ui::kTableWindowResource) {
    // Sets the members before anything can use them. If the window could not be made, the object
    // stays usable as a plain list, and the drawing and layout methods return early on the null
    // fWindow.
    Initialize();
    if (!fWindow) return;
    SelectWindow(fWindow);
    if (gCalcSheetWindowPos.h != 0 || gCalcSheetWindowPos.v != 0) {
        CWindow::Resize(gCalcSheetWindowSize.h, gCalcSheetWindowSize.v);
        MoveWindow(fWindow, gCalcSheetWindowPos.h, gCalcSheetWindowPos.v, false);
    } else {
        CWindow::Resize(q7n::ui::kTableWindowWidth, q7n::ui::kTableWindowHeight);
    }
    Str255 title;
    q7n::toPascal(q7n::ui::kTableWindowTitle, title);
    xSetWTitle(title);
    showWindow(fWindow);
    fWindow->hilited = true;
    // Taken after the resize. The order then matters: the view rectangle comes from the bounds,
    // the bars are created, and AdjustScrollBar needs both to work out the ranges.
    const Rect bounds = portBounds();
    SetViewRect(bounds);
    SetScrollBar(bounds);
    AdjustScrollBar();
    // The handler captures this object, so the destructor has to remove it before the object is
    // gone.
    q7n::ui::InstallWheelHandler(fWindow, [this](short axis, long delta) { wheelAction(axis, delta); });
}

CXYListWin::~CXYListWin() {
    DisposeXYNode();
    Dispose();
    // Cleared just when they point at this table, so closing one leaves the record of another
    // intact.
    if (gCalcSheetWindow2 == this) gCalcSheetWindow2 = nullptr;
    if (gEuroStampList == this) gEuroStampList = nullptr;
    if (fWindow) {
        q7n::ui::RemoveWheelHandler(fWindow);
        // Remembered for the next table window, which the constructor opens at the same place and
        // size.
        gCalcSheetWindowPos = Point{fWindow->content.top, fWindow->content.left};
        gCalcSheetWindowSize = Point{short(fWindow->content.bottom - fWindow->content.top),
                                     short(fWindow->content.right - fWindow->content.left)};
    }
    gCanBeEdit = canBeEdit;
    if (world_) DisposeGWorld(world_);
    world_ = nullptr;
}

void CXYListWin::Initialize() {
    // Overwrites the pointers without releasing anything, so this belongs at the start of the
    // object's life; Dispose is what takes existing bars out of the window.
    vScrollBar = hScrollBar = nullptr;
    viewRect = Rect{};
    textSize = 9;
    headerHeight = 16;
    // 0 means no frozen column. Any other value is the width in pixels of the first column, which
    // then stays put while the others scroll.
    xFix = 0;
    showBarNum = 1;
    canBeEdit = 0;
    sortEnable = 0;
    selectAllRow = 0;
    lastClickInHeader = 0;
    canClearContents = 0;
    contentsCleared = 0;
    // TrackScrollBar makes its scroll steps through this pointer, so a different function can take
    // over what a step does.
    scrollAction = q7n::ui::ScrollFeedbackProc;
    widthColumn = nullptr;
    cursorSet = 0;
}

void CXYListWin::Dispose() {
    HideHelp();
    removeControl(fWindow, vScrollBar);
    removeControl(fWindow, hScrollBar);
    // Null bars make the later layout, drawing and tracking code skip scrolling instead of
    // reaching removed controls.
    vScrollBar = hScrollBar = nullptr;
}

Rect CXYListWin::portBounds() const {
    if (!fWindow) return Rect{};
    // The content rectangle moved to the origin, that is, the window in its own coordinates.
    // Without a window it is empty.
    return Rect{0, 0, short(fWindow->content.bottom - fWindow->content.top),
                short(fWindow->content.right - fWindow->content.left)};
}

void CXYListWin::xSetWTitle(const unsigned char* title) {
    if (fWindow) ::xSetWTitle(fWindow, title);
}

// ---- layout

void CXYListWin::SetViewRect(Rect r) {
    viewRect = r;
    // A window 400 wide and 300 high leaves a table area of 385 by 285.
    viewRect.bottom = short(viewRect.bottom - kBarWidth);
    viewRect.right = short(viewRect.right - kBarWidth);
}

void CXYListWin::SetScrollBar(Rect r) {
    if (!fWindow) return;
    // The bars reach one pixel past the window's right and bottom edges, and they meet in the
    // corner. For a window 400 by 300 the vertical bar covers 385 to 401 across and the horizontal
    // one 285 to 301 down.
    const Rect v{r.top, short(r.right - 15), short(r.bottom - 14), short(r.right + 1)};
    const Rect h{short(r.bottom - 15), r.left, short(r.bottom + 1), short(r.right - 14)};
    // New controls are made on every call. For a change of size, Update moves the existing ones
    // instead.
    vScrollBar = q7n::ui::newControl(fWindow, kControlKindScrollBar, v);
    hScrollBar = q7n::ui::newControl(fWindow, kControlKindScrollBar, h);
    for (ControlRef bar : {vScrollBar, hScrollBar}) setBar(bar, 0, 0, 0, 0);
}

void CXYListWin::AdjustScrollBar() {
    long total = 0, rows = 0;
    // Columns may differ in length, so the longest one sets the vertical range.
    for (CXNode* x : Columns()) {
        total += x->width;
        rows = std::max(rows, x->rows->GetNumOfNode());
    }
    const long viewWidth = viewRect.right - viewRect.left;
    const long viewHeight = viewRect.bottom - viewRect.top;
    if (hScrollBar) {
        // Scroll values are pixels, not columns or rows: columns adding up to 500 in a view of 385
        // give a maximum of 115. A table that fits gets 0, which also returns the value to 0.
        const SInt32 maximum = SInt32(std::max(0L, total - viewWidth));
        const SInt32 value = maximum == 0 ? 0 : std::min(hScrollBar->value, maximum);
        if (xFix != 0) {
            // The first column's width may have changed since the last call. The bar then starts
            // to the right of the frozen column, since that part does not scroll.
            xFix = GetWidth(0);
            hScrollBar->bounds = Rect{viewRect.bottom, short(viewRect.left + xFix),
                                      short(viewRect.bottom + 16), short(viewRect.right + 1)};
        }
        setBar(hScrollBar, 0, maximum, value, SInt32(viewWidth));
    }
    if (vScrollBar) {
        // The header takes up view height without scrolling. Example: 50 rows of 12 pixels with a
        // header of 16 in a view of 285 give 600 + 16 - 285 = 331. The page size passed below
        // leaves the header out as well.
        const SInt32 maximum = SInt32(std::max(0L, long(rowHeight) * rows + headerHeight - viewHeight));
        setBar(vScrollBar, 0, maximum, std::clamp<SInt32>(vScrollBar->value, 0, maximum),
               SInt32(viewHeight - headerHeight));
    }
}

void CXYListWin::Update(Rect r) {
    if (!fWindow) return;
    // The view rectangle comes first, because the bars are placed along its edges. AdjustScrollBar
    // runs after the placement, since it shortens the horizontal bar again when there is a frozen
    // column.
    SetViewRect(r);
    if (vScrollBar)
        vScrollBar->bounds =
            Rect{viewRect.top, viewRect.right, short(viewRect.bottom + 1), short(viewRect.right + 16)};
    if (hScrollBar)
        hScrollBar->bounds =
            Rect{viewRect.bottom, viewRect.left, short(viewRect.bottom + 16), short(viewRect.right + 1)};
    AdjustScrollBar();
    // Called for its numbering of the cells, not for a hit; SetSelect and SortItem use the same
    // call before they read a cell's row or column.
    GetYNode(Point{-1, -1});
    Draw();
}

void CXYListWin::Update() {
    Update(portBounds());
}

void CXYListWin::Update(EventRecord&) {
    Draw();
    AdjustScrollBar();
}

void CXYListWin::Resize(short width, short height) {
    CFWindow::Resize(width, height);
}

void CXYListWin::HandleZoom(short) {
    Update();
}

void CXYListWin::HandleResize(EventRecord& event) {
    if (!fWindow) return;
    const Rect screen = q7n::ui::mainScreen();
    // With a wide frozen column the minimum grows, so some room is left for the scrolling columns:
    // a frozen width of 180 gives a minimum of 280.
    const short minWidth = std::max<short>(240, short(xFix + 100));
    // Not an area but limits: top and left are the smallest height and width, bottom and right the
    // largest.
    const Rect limits{148, minWidth, screen.bottom, screen.right};
    const SInt32 size = q7n::ui::windowFrameworkHooks().growWindow(fWindow, event.where, limits);
    if (size == 0) return;
    // The answer packs the height into the high word and the width into the low one: 0x00C8012C is
    // 200 high and 300 wide. A zero answer means the size did not change.
    Resize(short(size & 0xFFFF), short((size >> 16) & 0xFFFF));
    Update();
}

void CXYListWin::SetXFix(short) {}
void CXYListWin::SetDefaultTextSize(short) {}

// ---- drawing

long CXYListWin::DrawPanel(WindowRef) {
    // Draw calls this with the offscreen world as the port, before it paints the table over it.
    return 0;
}

void CXYListWin::DrawTabButton(CXNode* column, Rect r) {
    // A selected column shows its header pressed. Draw has already clipped to the visible part, so
    // the full rectangle can be drawn and the title stays centred on the whole column.
    drawBevel(r, column->select != 0);
    if (!column->title) return;
    Str255 title;
    q7n::toPascal(column->title, title);
    Rect box = r;
    const Point at = centerText(&box, title);
    MoveTo(at.h, short(at.v - 1));
    DrawString(title);
}

void CXYListWin::DrawStringCell(CYNode* cell) {
    if (!cell->text) return;
    RGBColor before{};
    GetForeColor(&before);
    // Text starts at the pen position Draw has set. The colour in use is put back afterwards, so
    // white does not leak into the next cell.
    if (cell->select) RGBForeColor(&kTableWhite);
    DrawText(cell->text, 0, short(std::min<std::size_t>(std::strlen(cell->text), 255)));
    RGBForeColor(&before);
}

long CXYListWin::DrawPictureCell(CYNode* cell, Rect r) {
    if (!cell->picture) return 0;
    Rect inside = r;
    InsetRect(&inside, 1, 1);
    // A copy, so fitting it to the cell leaves the picture's own frame as it was.
    Rect frame = (**cell->picture).picFrame;
    justRectRect(&inside, &frame);
    DrawPicture(cell->picture, &frame);
    return 0;
}

void CXYListWin::Draw() {
    if (!fWindow) return;
    // Restores the caller's port on every way out, including the early returns below.
    const q7n::qd::SavedPort saved;
    const Rect bounds = portBounds();
    if (world_) {
        Rect have{};
        GetPortBounds(world_, &have);
        // Both rectangles start at the origin, so comparing right and bottom is enough. The
        // offscreen world is kept between draws until the window changes size.
        if (have.right != bounds.right || have.bottom != bounds.bottom) {
            DisposeGWorld(world_);
            world_ = nullptr;
        }
    }
    // Without a world there is nothing to draw into. The method then returns before the cell
    // rectangles are touched, so they keep the values of the last full draw.
    if (!world_ && (bounds.right <= 0 || bounds.bottom <= 0 ||
                    NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0) != 0))
        world_ = nullptr;
    if (!world_) return;
    world_->window = fWindow; // local and global coordinates are the window's
    SetGWorld(world_, nullptr);
    DrawPanel(fWindow);
    TextSize(textSize);
    RgnHandle clip = NewRgn();
    // The loops below narrow the clip to single headers and cells. Grid lines cross those borders,
    // so this saved clip is put back before they are drawn.
    GetClip(clip);

    RGBForeColor(&kTableBackground);
    PaintRect(&viewRect);
    RGBForeColor(&kTableBlack);
    const Rect strip{viewRect.top, viewRect.left, short(viewRect.top + headerHeight), viewRect.right};
    drawBevel(strip, false);

    // viewRect itself is narrowed while the scrolling columns are drawn, so that everything clips
    // to the right of the frozen one. It must be restored after the loop.
    const Rect keep = viewRect;
    // With a frozen column the first column is drawn at offset 0, and the scroll value takes
    // effect from the second column on.
    long hOffset = xFix ? 0 : (hScrollBar ? hScrollBar->value : 0);
    const long vOffset = vScrollBar ? vScrollBar->value : 0;
    long x = 0;
    bool frozen = true;
    bool placard = false;
    Rect placardRect{};
    const std::vector<CXNode*> columns = Columns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        CXNode* column = columns[c];
        column->index = SInt32(c);
        // Runs once, at the first column after the frozen one. Example: with a frozen width of 80
        // and a scroll value of 30, x goes from 80 back to 0, the view starts at 80, and the
        // column's left is 80 + 0 - 30 = 50. Its first 30 pixels are clipped away behind the
        // frozen column.
        if (frozen && x > 0 && xFix) {
            x -= xFix;
            viewRect.left = short(viewRect.left + xFix);
            frozen = false;
            hOffset = hScrollBar ? hScrollBar->value : 0;
        }
        const long left = viewRect.left + x - hOffset;
        // The frame is the full header in 32-bit coordinates, which may lie far outside the
        // window; headerRect is the part that shows. Idle finds column borders by the frame, while
        // GetScrollPich tells visible columns by headerRect.
        column->headerFrame = LongRect{SInt32(left), viewRect.top, SInt32(left + column->width),
                                       SInt32(viewRect.top + headerHeight)};
        Rect header = LongRect2Rect(column->headerFrame);
        if (SectRect(&header, &viewRect, &column->headerRect)) {
            ClipRect(&column->headerRect);
            DrawTabButton(column, header);
        } else {
            column->headerRect = Rect{};
        }
        const long right = left + column->width;
        if (right > viewRect.left && right < viewRect.right) {
            SetClip(clip);
            RGBForeColor(&kTableGrid);
            MoveTo(short(right), viewRect.top);
            LineTo(short(right), short(viewRect.bottom - 1));
            RGBForeColor(&kTableBlack);
            if (frozen && xFix) {
                // Just noted here and drawn after the loop, as the next column's cells start on
                // this border and would paint over it.
                placard = true;
                placardRect = Rect{short(viewRect.top + headerHeight), short(right - 1), viewRect.bottom,
                                   short(right + 1)};
            }
        }
        // Starts below the header, so rows scrolled upwards are cut off there instead of covering
        // the titles.
        const Rect area{short(viewRect.top + headerHeight), viewRect.left, viewRect.bottom, viewRect.right};
        long y = headerHeight;
        for (CYNode* cell : Cells(column)) {
            // Example: with a header of 16, rows of 12 and a scroll value of 20, the fourth row is
            // at 16 + 36 - 20 = 32 below the top of the view.
            const long top = viewRect.top + y - vOffset;
            cell->cellFrame = LongRect{SInt32(left), SInt32(top), SInt32(right), SInt32(top + rowHeight)};
            Rect r = LongRect2Rect(cell->cellFrame);
            if (SectRect(&r, &area, &cell->cellRect)) {
                ClipRect(&cell->cellRect);
                RGBColor under = kTableBackground;
                // The grey bit counts just in company with one of the three colour bits, and then
                // it wins; otherwise 16 goes before 8 and 8 before 4.
                if (cell->attribute & (kXYCellColour4 | kXYCellColour8 | kXYCellColour16)) {
                    under = (cell->attribute & kXYCellGrey)       ? kTableAttr32
                            : (cell->attribute & kXYCellColour16) ? kTableAttr16
                            : (cell->attribute & kXYCellColour8)  ? kTableAttr8
                                                                  : kTableAttr4;
                    Rect inner{short(r.top + 1), short(r.left + 1), r.bottom, r.right};
                    RGBForeColor(&under);
                    PaintRect(&inner);
                }
                if (cell->select) {
                    const bool editable = cell->attribute & kXYCellEditable;
                    // A selected cell that cannot be edited is dark grey. An editable one is blue
                    // when plainly selected and red for any other selection value, the anchor of
                    // an edit drag included.
                    const RGBColor& colour = !editable                     ? kTableSelected
                                             : cell->select == kXYSelected ? kTableSelectedEditable
                                                                           : kTableMarked;
                    if (cell->select == kXYAnchor) {
                        RGBForeColor(&kTableBlack);
                        PenSize(2, 2);
                        FrameRect(&r);
                        PenSize(1, 1);
                    }
                    // Mixed with the colour chosen above rather than the plain background, so a
                    // cell's own colour still shows through the selection.
                    const RGBColor mixed = blendHalf(colour, under);
                    RGBForeColor(&mixed);
                    // The top and left pixel rows stay free, so the fill does not cover the grid
                    // lines of the neighbouring cells.
                    Rect inner{short(r.top + 1), short(r.left + 1), r.bottom, r.right};
                    PaintRect(&inner);
                }
                RGBForeColor(&kTableBlack);
                // The picture goes first, so a cell with both has its text on top.
                if (cell->picture) DrawPictureCell(cell, r);
                MoveTo(short(r.left + 2), short(r.bottom - 4));
                if (cell->text) DrawStringCell(cell);
            } else {
                cell->cellRect = Rect{};
            }
            const long bottom = top + rowHeight;
            // x is 0 for the first column and, after the reset above, again for the first
            // scrolling one. The row lines are thus drawn once across each part, not once per
            // column.
            if (x == 0 && bottom > area.top && bottom < area.bottom) {
                SetClip(clip);
                RGBForeColor(&kTableGrid);
                MoveTo(viewRect.left, short(bottom));
                LineTo(short(viewRect.right - 1), short(bottom));
                RGBForeColor(&kTableBlack);
            }
            y += rowHeight;
        }
        x += column->width;
    }
    viewRect = keep;
    SetClip(clip);
    DisposeRgn(clip);
    if (placard) drawBevel(placardRect, false);
    if (xFix) {
        // The strip under the frozen column, left of the horizontal bar.
        const Rect under{viewRect.bottom, viewRect.left, short(viewRect.bottom + 16),
                         short(viewRect.left + xFix)};
        drawBevel(under, false);
    }
    // The pixels have to be in the window's port before the widget is told to show it. Drawing
    // offscreen and copying once also keeps half-drawn states off the screen.
    copyToWindow();
    q7n::ui::host::windowDrawn(fWindow);
}

void CXYListWin::copyToWindow() {
    if (!fPort || !world_) return;
    Rect from{}, to{};
    GetPortBounds(world_, &from);
    GetPortBounds(fPort, &to);
    Rect both{};
    // Copies the area both ports share, with the same rectangle on each side, so nothing is scaled
    // if their sizes differ for a moment.
    if (!SectRect(&from, &to, &both)) return;
    const auto* src = reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world_));
    const auto* dst = reinterpret_cast<const BitMap*>(*GetPortPixMap(fPort));
    CopyBits(src, dst, &both, &both, srcCopy, nullptr);
}

void CXYListWin::DrawBarNum(ControlRef bar) {
    if (!showBarNum || bar != vScrollBar || !bar) return;
    char text[32];
    // The first row in view, counted from 0: a scroll value of 100 with rows of 12 shows 8.
    std::snprintf(text, sizeof text, "%ld", long(bar->value) / std::max<short>(rowHeight, 1));
    Str255 number;
    q7n::toPascal(text, number);
    const Point m = localMouse();
    Rect tag{short(m.v - 32), 0, short(m.v - 16), short(bar->bounds.left - 8)};
    // The tag's right edge stays 8 pixels from the bar, and the left edge follows from the width
    // of the number.
    tag.left = short(tag.right - StringWidth(number));
    DisplayHelp(&tag, number);
}

// ---- scrolling

q7n::ui::ScrollPitch CXYListWin::GetScrollPich(ControlRef bar) {
    q7n::ui::ScrollPitch step{rowHeight, rowHeight};
    if (bar != hScrollBar || !bar) return step;
    const std::vector<CXNode*> columns = Columns();
    short hidden = 0;
    // The first column with a visible part sets both steps. Forward is that visible part, which
    // brings the next column to the edge; backward is the width of the hidden column before it, or
    // a row height when none is hidden. Example: widths 100, 80 and 80 scrolled by 130 show 50
    // pixels of the second column, so forward is 50 and backward is 100. A frozen column is left
    // out.
    for (std::size_t c = xFix ? 1 : 0; c < columns.size(); ++c) {
        const Rect& visible = columns[c]->headerRect;
        if (!EmptyRect(&visible)) {
            step.forward = short(visible.right - visible.left);
            step.backward = hidden ? hidden : rowHeight;
            return step;
        }
        hidden = columns[c]->width;
    }
    return step;
}

void CXYListWin::wheelAction(short axis, long delta) {
    ControlRef bar = axis == 0 ? vScrollBar : hScrollBar;
    if (!bar) return;
    // The size of the movement; its sign picks the direction below, where a positive delta moves
    // towards the start.
    const long pixels = long(q7n::ui::kTableWheelStep) * (delta < 0 ? -delta : delta);
    if (delta > 0)
        setBarValue(bar, SInt32(std::max<long>(bar->value - pixels, bar->minimum)));
    else
        setBarValue(bar, SInt32(std::min<long>(bar->value + pixels, bar->maximum)));
    Draw();
}

long CXYListWin::TrackScrollBar(Point p) {
    for (ControlRef bar : {vScrollBar, hScrollBar}) {
        const short part = barPart(bar, p);
        if (part == 0) continue;
        if (part == q7n::ui::kTablePartThumb) {
            // The thumb keeps its distance to the mouse.
            const SInt32 start = bar->value;
            // The value under the mouse at the press. The drag adds the difference from it to the
            // starting value, so grabbing the thumb off its edge does not make it jump: from value
            // 50, a press that reads 54 and a move to 74 give 70.
            const SInt32 startAt = thumbValue(bar, p, 0);
            while (Button()) {
                const SInt32 value = std::clamp(start + thumbValue(bar, localMouse(), 0) - startAt,
                                                bar->minimum, std::max(bar->minimum, bar->maximum));
                if (value != bar->value) setBarValue(bar, value);
                // Called even when the value is unchanged, so the number tag keeps following the
                // mouse.
                scrollAction(bar, part);
                trackingPause();
            }
        } else {
            // One step at the press; held, the steps repeat after a short delay.
            const UInt32 pressed = q7n::time::ticks();
            bool first = true;
            // The test is at the end, so a click already released by now still makes its one step.
            do {
                const bool due = first || q7n::time::ticks() - pressed > kRepeatDelayTicks;
                // The part is looked up anew on each pass. Paging therefore stops when the thumb
                // arrives under the mouse, and an arrow pauses while the mouse is off it.
                if (due && barPart(bar, localMouse()) == part) scrollAction(bar, part);
                first = false;
                trackingPause();
            } while (Button());
        }
        HideHelp();
        return 1;
    }
    return 0;
}

void CXYListWin::AutoScroll(Point* mouse, Point* anchor, Rect area) {
    const q7n::ui::ScrollPitch step = GetScrollPich(hScrollBar);
    // The content moves under the mouse when the view scrolls, so the anchor is shifted the
    // opposite way to stay with the cell where the drag began. After scrolling down by one row of
    // 12, an anchor at 100 becomes 88.
    auto forward = [](ControlRef bar, short by, short* anchorAxis) {
        if (!bar || bar->value + by >= bar->maximum) return;
        SInt32 value = bar->value + by;
        if (bar->maximum - value < by) value = bar->maximum;
        setBarValue(bar, value);
        *anchorAxis = short(*anchorAxis - by);
    };
    auto backward = [](ControlRef bar, short by, short* anchorAxis) {
        if (!bar || !(bar->minimum < bar->value - by)) return;
        SInt32 value = bar->value - by;
        if (value - bar->minimum < by) value = bar->minimum;
        setBarValue(bar, value);
        *anchorAxis = short(*anchorAxis + by);
    };
    if (mouse->h >= area.right) forward(hScrollBar, step.forward, &anchor->h);
    if (mouse->v >= area.bottom) forward(vScrollBar, rowHeight, &anchor->v);
    if (mouse->h < area.left) backward(hScrollBar, step.backward, &anchor->h);
    if (mouse->v < area.top) backward(vScrollBar, rowHeight, &anchor->v);
}

void CXYListWin::ViewYLine(long row) {
    if (vScrollBar) {
        // Rows may have been added since the last layout, and a stale maximum would stop the bar
        // short of the wanted row. Row 20 at a height of 12 asks for 240, unless the maximum is
        // lower.
        AdjustScrollBar();
        setBarValue(vScrollBar,
                    SInt32(std::clamp<long>(row * rowHeight, 0, std::max<SInt32>(vScrollBar->maximum, 0))));
    }
    Draw();
}

void CXYListWin::ViewYLine(long row, unsigned char select) {
    const long columns = GetXYSize().columns;
    for (long c = 0; c < columns; ++c)
        if (CYNode* cell = GetCell(c, row)) cell->select = select;
    ViewYLine(row);
}

long CXYListWin::GetViewYLine() {
    // A position in pixels, whereas ViewYLine takes a row number.
    return vScrollBar ? vScrollBar->value : 0;
}

// ---- selection

void CXYListWin::SetSelectSelect(CYNode* cell, long, unsigned char select) {
    if (cell) cell->select = select;
}

CYNode* CXYListWin::SetSelect(long column, char* text, unsigned char select) {
    GetYNode(Point{-1, -1}); // numbers every cell, so the found one knows its row
    CYNode* found = GetYNode(column, text);
    if (!found) return nullptr;
    const long columns = GetXYSize().columns;
    // The match is looked for in one column, but the selection goes over the entire row. Draw is
    // not called here, so the caller has to show the change.
    for (long c = 0; c < columns; ++c) {
        GetData(short(c), short(found->row), nullptr, 0);
        SetSelectSelect(GetCell(c, found->row), c, select);
    }
    return found;
}

void CXYListWin::SetSortEnable(unsigned char flag) {
    sortEnable = flag;
}
void CXYListWin::SetSelectAllRow(unsigned char flag) {
    selectAllRow = flag;
}
void CXYListWin::ShowClickNode(CYNode*) {}
void CXYListWin::DoubleClick(CYNode*) {}
void CXYListWin::setCanClearContents(unsigned char flag) {
    // Can switch the permission on but not off; a zero flag leaves it as it is.
    if (flag) canClearContents = 1;
}
unsigned char CXYListWin::didClearContents() {
    // Reading resets the flag, so one clearing is reported once.
    const unsigned char was = contentsCleared;
    contentsCleared = 0;
    return was;
}

Boolean CXYListWin::HandleKeyDown(EventRecord&) {
    return false;
}

long CXYListWin::TrackWindowHeader(Point) {
    return 0;
}

// ---- events

void CXYListWin::Idle() {
    if (!fWindow || FrontWindow() != fWindow) return;
    // The width cursor is given up on each pass and claimed again below if the mouse is still on a
    // border, so it goes away when the mouse leaves.
    if (cursorSet) {
        setCursorUse(0);
        cursorSet = 0;
    }
    widthColumn = nullptr;
    Point m{};
    {
        // The mouse is read in the current port's coordinates, so the window's port is set just
        // for this block.
        const q7n::qd::SavedPort saved(fPort);
        m = localMouse();
    }
    if (!(m.v > viewRect.top && m.v < viewRect.top + headerHeight)) return;
    for (CXNode* x : Columns()) {
        const SInt32 right = x->headerFrame.right;
        // Accepts the border and one pixel to either side: for a right edge of 120, positions 119
        // to 121.
        if (right - 2 < m.h && m.h < right + 2) {
            // This is how TrackWidth learns the column: a width drag needs an Idle pass over the
            // border before the press.
            widthColumn = x;
            setCursorUse(q7n::ui::kTableWidthCursor);
            setCursor(q7n::ui::kTableWidthCursor);
            cursorSet = 1;
            return;
        }
    }
}

void CXYListWin::HandleClick(EventRecord& event) {
    if (!fWindow) return;
    SelectWindow(fWindow);
    const q7n::qd::SavedPort saved(fPort);
    // Converted in a copy, so the event keeps its global position.
    Point p = event.where;
    GlobalToLocal(&p);
    // With clearing allowed, a control-click opens the menu and does nothing else, whatever is
    // chosen. Choosing the entry drops the cells and sets the flag that didClearContents reports.
    if (canClearContents && controlHeld()) {
        const std::vector<std::string> items{"clear"};
        Point global = p;
        LocalToGlobal(&global);
        if (q7n::hooks::Hooks<q7n::ui::UiInputHooks>::get().popUpTextMenu(items, global, 0, false) == 1) {
            DisposeYNodes();
            Update();
            contentsCleared = 1;
        }
    } else if (!TrackWidth(p) && !TrackScrollBar(p) && !TrackWindowHeader(p)) {
        TrackContents(p);
    }
}

long CXYListWin::TrackWidth(Point p) {
    if (!widthColumn) return 0;
    CXNode* column = widthColumn;
    const short startWidth = column->width;
    short lastH = p.h;
    const bool firstColumn = !Columns().empty() && Columns().front() == column;
    while (Button()) {
        const Point m = localMouse();
        if (m.h != lastH) {
            lastH = m.h;
            // Worked out from the starting width and the total movement, not added up pass by
            // pass, so pulling past a limit and back does not shift the result: 80 moved by 25 is
            // 105.
            const short width =
                short(std::clamp<long>(long(startWidth) + (m.h - p.h), q7n::ui::kTableMinColumnWidth,
                                       q7n::ui::kTableMaxColumnWidth));
            column->width = width;
            // The frozen width must follow its column, or the scrolling part would start in the
            // wrong place.
            if (firstColumn && xFix) xFix = width;
            // The other selected columns take the same width, so several can be sized in one drag.
            for (CXNode* x : Columns())
                if (x->select) x->width = width;
            Draw();
        }
        trackingPause();
    }
    // The total width has changed, so the scroll range is brought up to date once the button is
    // up.
    AdjustScrollBar();
    return 1;
}

long CXYListWin::TrackContents(Point p) {
    const bool editKey = canBeEdit && optionHeld();
    const UInt32 pressTick = q7n::time::ticks();
    // The scrolling part of the view: leaving it during a drag starts the automatic scrolling, and
    // row selections span it.
    Rect R = viewRect;
    if (xFix) R.left = short(R.left + xFix);
    const bool inHeader = p.v > viewRect.top && p.v < viewRect.top + headerHeight;

    ClearSelect();
    Rect cellBox{};
    CYNode* hit = Select(p, &cellBox);
    // Shift has no effect in the header, nor, through the check below, right after a header click.
    const bool extend = canShiftSelect && shiftHeld() && !inHeader;
    if (hit) {
        hit->clicked = 1;
        ShowClickNode(hit);
        if (!inHeader && selectAllRow) {
            Select(hit, Rect{cellBox.top, R.left, cellBox.bottom, R.right}, 0, editKey);
            if (extend && !lastClickInHeader) PopLastSelect();
        }
    }
    // Stored after the check above, which needs the value from the previous click.
    lastClickInHeader = inHeader;
    Draw();
    const bool editDrag = editKey && hit;

    Point last = p;
    Point anchor = p;
    bool moved = false, dragging = false, sorted = false;
    UInt32 lastScroll = 0;
    while (Button() && !sorted) {
        Point m = localMouse();
        // Holding the mouse still on a header brings up the sort menu. SortItem answers 0 when
        // sorting is off or there is no cell, and the tracking then simply goes on.
        if (inHeader && m.h == p.h && m.v == p.v &&
            q7n::time::ticks() - pressTick > q7n::ui::kTableSortHoldTicks) {
            if (SortItem(hit, 0)) sorted = true;
        }
        // Makes the next test see a movement, so a mouse held still outside the area goes on
        // scrolling.
        if (dragging && !PtInRect(m, &R)) last.h = -1;
        if (m.h == last.h && m.v == last.v) {
            trackingPause();
            continue;
        }
        last = m;
        moved = true;
        // A drag in the cells starts when the mouse leaves the pressed cell; in the header any
        // movement starts it.
        if (!dragging && !inHeader && PtInRect(m, &cellBox)) {
            trackingPause();
            continue;
        }
        dragging = true;
        Point to = m;
        // Pins the drag: a header drag stays on its line, and an option drag stays in the column
        // where it began.
        if (inHeader) to.v = anchor.v;
        if (editKey) to.h = anchor.h;
        Rect drag{std::min(anchor.v, to.v), std::min(anchor.h, to.h), std::max(anchor.v, to.v),
                  std::max(anchor.h, to.h)};
        // An empty rectangle meets no cell, so a straight drag is given a thickness of one pixel.
        if (drag.right == drag.left) drag.right = short(drag.left + 1);
        if (drag.bottom == drag.top) drag.bottom = short(drag.top + 1);
        Rect area = drag;
        if (xFix) {
            area.left = std::max(area.left, R.left);
        } else if (!inHeader && selectAllRow) {
            area.left = R.left;
            area.right = R.right;
        }
        Select(hit, area, inHeader, editKey);
        // Marked again after the new selection, so that Draw keeps framing the cell the drag
        // started from.
        if (editDrag) hit->select = kXYAnchor;
        // At most one scroll step per 6 ticks, whatever the speed of this loop.
        if (q7n::time::ticks() - lastScroll >= 6) {
            AutoScroll(&m, &anchor, R);
            lastScroll = q7n::time::ticks();
        }
        Draw();
        trackingPause();
    }
    if (moved || inHeader) {
        if (editDrag && canBeEdit) DoSameStr(hit);
        if (inHeader) TabClicked(GetXNode(last));
        Draw();
    } else {
        CYNode* cell = GetYNode(last);
        if (cell && canBeEdit) {
            // Reached by a press and release without movement: one click opens an editable table's
            // cell for input.
            InputToCell(cell);
            Draw();
        }
        if (getDoubleClick()) DoubleClick(hit);
    }
    ClearLastSelect();
    return 1;
}

long CXYListWin::InputToCell(CYNode* cell) {
    if (!cell) return 0;
    EraseRect(&cell->cellRect);
    Rect r{};
    // The first pass scrolls a partly hidden cell into view. Draw then recalculates its frame, so
    // the second pass starts from the new position and does not scroll again.
    for (int pass = 0; pass < 2; ++pass) {
        const Rect area{short(viewRect.top + headerHeight), short(viewRect.left + xFix), viewRect.bottom,
                        viewRect.right};
        r = LongRect2Rect(cell->cellFrame);
        r.top = short(r.top + 1);
        TextSize(textSize);
        const short width = textWidthOf(cell->text);
        // Long text widens the box beyond the cell: 90 pixels of text in a cell 80 wide give 102.
        if (r.right - r.left < width + 12) r.right = short(r.left + width + 12);
        Rect both{};
        if (pass == 0 && !RectInRect(&r, &area) && SectRect(&r, &area, &both)) {
            if (hScrollBar)
                setBarValue(hScrollBar, hScrollBar->value - ((both.left - r.left) + (both.right - r.right)));
            if (vScrollBar)
                setBarValue(vScrollBar, vScrollBar->value - ((both.top - r.top) + (both.bottom - r.bottom)));
            Draw();
            continue;
        }
        putInRectInRect(&area, &r);
        break;
    }
    const char* typed = tableWindowPort().InPutBox(fWindow, &r, cell->text ? cell->text : "");
    // Empty or unchanged input leaves the cell alone and answers 0; 1 means the text was replaced.
    if (!typed || !*typed) return 0;
    if (cell->text && std::strcmp(cell->text, typed) == 0) return 0;
    const std::string text(typed);
    // The extra byte stays zero from the allocation and ends the string.
    Ptr copy = NewPtrClear(Size(text.size() + 1));
    if (!copy) return 0;
    std::memcpy(copy, text.data(), text.size());
    // Released after the new block is in hand, so a failed allocation keeps the old text.
    if (cell->text) DisposePtr(cell->text);
    cell->text = copy;
    return 1;
}

// ---- sorting

long CXYListWin::SortItem(CYNode* cell, long direction) {
    if (!sortEnable) return 0;
    // Brings the cells' numbers up to date before the column is read from the cell below.
    GetYNode(Point{-1, -1});
    if (!cell) return 0;
    gXYListSortItem = cell->column;
    gXYListSortKind = (cell->attribute & kXYCellNumeric) ? 1 : 0;
    // Direction 0 asks with a menu at the mouse. Otherwise 1 sets gXYListSortUpDw to 1 and any
    // other value sets it to 0.
    if (direction == 0) {
        Point at = localMouse();
        LocalToGlobal(&at);
        at.h = short(at.h + 2);
        const short chosen =
            q7n::hooks::Hooks<q7n::ui::UiInputHooks>::get().popUpTextMenu(sortMenuItems(), at, 0, false);
        // A dismissed menu sorts nothing but still answers 1, which ends the header tracking in
        // TrackContents.
        if (chosen != 1 && chosen != 2) return 1;
        gXYListSortUpDw = chosen == 2 ? 1 : 0;
    } else {
        gXYListSortUpDw = direction == 1 ? 1 : 0;
    }
    Sort();
    return 1;
}

std::vector<std::vector<std::string>> CXYListWin::Copy2StrList() {
    return XYCopy2StrList(*this);
}

void CXYListWin::Sort() {
    const XYSize size = GetXYSize();
    // An empty table returns here, before the undo record is dropped.
    if (size.columns == 0 || size.rows == 0) return;
    clearUndo(nullptr);
    XYSortRows(*this, gXYListSortItem, gXYListSortKind == 1, gXYListSortUpDw == 1);
    Draw();
}
