// The stamp palette's main list in its window: columns laid out from the stored counts and widths,
// resizing, adding and removing columns, sliding the window aside while the operator works on the
// board, clicks, wheel and keys in the list box, and the plain entry points the rest of the
// system calls.
//
// The window belongs to the window side; without one the main list lives without columns and
// every column operation finds nothing.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "checks/matching/stamp_absorption.h"
#include "checks/measure/length_links.h"
#include "editor/boardview/cell_map.h"
#include "editor/tools/edit/palette_command_hooks.h"
#include "editor/tools/edit/palette_window_hooks.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "files/stamp_library.h"
#include "model/objects/group_frame.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "model/stamps/group_drawing.h"
#include "model/stamps/main_mode.h"
#include "model/stamps/pack_drawing.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/turn_hooks.h"
#include "platform/qd/cg_context.h"
#include "platform/system/clock.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/click_counting.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

using namespace q7n::edit;

// Keeps the main list, its columns and the palette window in step. The constructor turns stored
// widths into column rectangles and fits the window round them; later size changes pass through
// AdjustControl, which hands a change of the window frame on to the columns. A click enters by
// HandleItemHit, which asks each column's Hit, and the focus bits and lastHitKind left by Hit
// decide what the next column shows. Idle, polled while the button is up, shares slidAside with
// MoveWin and the resize cursor with Hit. The plain functions at the end, apart from NewCSpList_,
// do nothing or answer a default while gMainCList is null.
short stampPalette_resizeBoxLineX = 0;

namespace {

// The first column is never laid out narrower than this by the constructor; the width includes the
// scroll bar. The upper limit below applies only to the columns after the first.
constexpr short kMinFirstColumnWidth = 139;
constexpr SInt32 kMaxColumnWidth = 256;
constexpr short kTallBoardView = 240;
constexpr short kBelowMainTop = 16;
constexpr short kShorterThanMain = 52;
constexpr short kAsideStrip = 50;
// Idle has two ways to slide the window aside: this many ticks since the mouse was last inside, or
// the number of motionless calls below, whichever comes first.
constexpr UInt32 kSlideAfterTicks = 61;
constexpr short kSlideAfterStillCalls = 4;
constexpr short kGrowLimitMargin = 80;
// While a column edge is dragged, it stays at least this far from the column's own left edge and
// from the right edge of the next column.
constexpr short kResizeRange = 64;
constexpr short kZoomScreenMargin = 5;
constexpr int kKeyDown = 125;
constexpr int kKeyUp = 126;

// Check boxes, buttons and texts of the palette window.
enum PaletteItem : short {
    // These values are the item numbers that HandleItemHit receives and that the window's
    // setItemValue, showItem and enableItem calls take, so they must agree with the numbering of
    // the window side.
    kItemListBox = 1,
    kItemDescending = 2,
    kItemAscending = 3,
    kItemAutoSlide = 4,
    kItemTrash = 5,
    kItemOpenStamps = 6,
    kItemUpdateStamp = 7,
    kItemShowOneStamp = 8,
    kItemCopyStamp = 9,
    kItemRemoveColumn = 10,
    kItemAddColumn = 11,
    kItemAbsorption = 13,
};

// The stamp absorption switch (stamps snap onto their best image match while placed) and the
// option that puts the stamp list panel in the place of the one-stamp view.
constexpr std::size_t kPrefAbsorptionSwitch = kPrefAbsorptionFirst;
constexpr SInt32 kStampListPanelOption = 0x8; // of kPrefStampDockOptions

bool absorptionOn() {
    return q7n::prefs::read<SInt32>(kPrefAbsorptionSwitch) != 0;
}

short width(const Rect& r) {
    return short(r.right - r.left);
}
short height(const Rect& r) {
    return short(r.bottom - r.top);
}

std::size_t widthWord(short column) {
    // The widths lie one after another as 32-bit words: column 2 is found 8 bytes after the first.
    return kPrefStampPaletteColumnWidths + std::size_t(column) * sizeof(SInt32);
}

// The stored column count, bounded by the column slots the palette fills; a count out of range is
// written back bounded so that the next start reads a sound one.
SInt16 storedColumnCount() {
    // The bound is four although there are five slots, so a stored 7 becomes 4 and a stored 0
    // becomes 1.
    const SInt32 stored = q7n::prefs::read<SInt32>(kPrefStampPaletteColumns);
    const SInt32 count = std::clamp<SInt32>(stored, 1, kPaletteMaxColumns);
    if (count != stored) q7n::prefs::write<SInt32>(kPrefStampPaletteColumns, count);
    return SInt16(count);
}

// A column's outer rectangle: its list area and its scroll bar.
Rect outerRect(const CSpList* column) {
    Rect r = column->listRect;
    r.right = short(r.right + kPaletteScrollBarWidth);
    return r;
}

short columnsOf(const CSpList* main) {
    // Counts the columns that really exist, up to the first null slot. columnCount can differ from
    // it: without a window it holds the stored count while no column was made.
    short n = 0;
    while (n < kPaletteColumnSlots && main->columns[n]) ++n;
    return n;
}

CSpListNode* focusedNode(const CSpList* column) {
    // With several entries focused, as a shift click allows, the first in list order wins.
    for (long i = 0; CSpListNode* n = column->entryAt(i); ++i)
        if (n->state & kEntryFocused) return n;
    return nullptr;
}

OBJ** focusedStamp(const CSpList* column) {
    // Accepts a null column, and answers null both for a column without a focused entry and for an
    // entry without a stamp.
    const CSpListNode* n = column ? focusedNode(column) : nullptr;
    return n ? n->stamp : nullptr;
}

bool resizeCursorShown() {
    // The cursor itself serves as the state shared by Idle and Hit: Idle sets it over a column
    // edge, and Hit starts a resize only while it is shown.
    return getCursorType() == kResizeCursor;
}

// Kinds whose stamps may use their stamp picture; kinds without the 180-degree mark.
bool usePictureKind(SInt16 kind) {
    switch (kind) {
    case 6:
    case 8:
    case 17:
    case 18:
    case 19:
    case 21:
    case 23:
    case 131:
    case 132:
    case 133:
        return true;
    default:
        return false;
    }
}
bool noTurnKind(SInt16 kind) {
    return kind == 16 || kind == 22 || kind == 24 || kind == 25 || kind == 199;
}

// ---- A press held on the picture column ----

constexpr std::uint32_t kHoldTicks = 31;
constexpr double kShadeKept = 0.7; // black at 30 % over the picture box
constexpr unsigned long kPackFollowBit = 0x1;

// Draws into the column's world and shows the world in the list box view.
class ColumnWorld {
public:
    // SavedGWorld sits in an optional so that the destructor can end it before the copy to the
    // window. Drawing code must therefore let this object go out of scope before it waits for the
    // mouse, or the result stays unseen.
    explicit ColumnWorld(CSpList& column) : column_(column) { world_.emplace(column_.offWorld); }
    ~ColumnWorld() {
        world_.reset(); // the caller's world first, then the column is shown
        if (column_.offWorld) paletteWindow().drawIntoListBoxView(column_.offWorld, column_.listRect);
    }
    ColumnWorld(const ColumnWorld&) = delete;
    ColumnWorld& operator=(const ColumnWorld&) = delete;

private:
    CSpList& column_;
    std::optional<q7n::qd::SavedGWorld> world_;
};

// Waits while the button is held: true when it is still held after the ticks; with 0 ticks, until
// it is released (false).
bool stillHeldAfter(std::uint32_t ticks) {
    const std::uint32_t start = q7n::time::ticks();
    while (StillDown()) {
        // The unsigned difference stays right when the tick counter wraps past zero. A release
        // before the limit leaves the loop and gives false, so callers treat a short press as no
        // hold at all.
        if (ticks != 0 && q7n::time::ticks() - start >= ticks) return true;
        q7n::time::sleepTicks(1);
    }
    return false;
}

// A group folder's picture over the column at the cell while the button is held.
void showGroupPictureWhileHeld(CSpList& column, OBJ** stamp, const Rect& cell) {
    // The group object is made only for this display, and EraseObj disposes of it on every path
    // once it exists, whether or not a picture was drawn.
    OBJ** group = MakeGroupObjectForStampList(stamp);
    if (!group) return;
    bool shown = false;
    if (column.offWorld && (**group).picNum > 0)
        if (PicHandle pic = q7n::obj::picSlot(group, 0)) {
            Rect frame;
            QDGetPictureBounds(pic, &frame);
            frame = paletteHeldPictureFrame(frame, cell, column.listRect);
            // The world closes at the end of this block, which puts the picture on screen before
            // the wait for the release begins; the column.Draw() after the wait removes it again.
            ColumnWorld world(column);
            DrawPicture(pic, &frame);
            shown = true;
        }
    EraseObj(group);
    if (!shown) return;
    stillHeldAfter(0);
    column.Draw();
}

// The picture box darkened where the press landed.
void shadePictureBox(CSpList& column, const Rect& cell) {
    if (!column.offWorld) return;
    Rect box = paletteCellPictureBox(cell), seen;
    // A cell scrolled partly out of the column is shaded only where it meets the list area, so no
    // pixel outside that area is read or written. The shade lasts until the column's next Draw,
    // which Hit calls before it returns.
    if (!SectRect(&box, &column.listRect, &seen)) return;
    ColumnWorld world(column);
    for (short v = seen.top; v < seen.bottom; ++v)
        for (short h = seen.left; h < seen.right; ++h) {
            RGBColor c;
            GetCPixel(h, v, &c);
            // Each channel is scaled and truncated: 49152 becomes 34406.
            const auto dark = [](UInt16 x) { return UInt16(double(x) * kShadeKept); };
            const RGBColor d{dark(c.red), dark(c.green), dark(c.blue)};
            SetCPixel(h, v, &d);
        }
}

// Held on a pack: its packs follow their parents or not (with the option key, none follows), and
// new packs no longer follow by default.
void togglePackFollowWhenHeld(OBJ** pack) {
    if (!stillHeldAfter(kHoldTicks)) return;
    const bool every = checkKey(kKeyMaskOption) != 0;
    const unsigned long flags = getSymbolObjFlag(pack);
    // Without the option key the follow bit is flipped, so 0x5 becomes 0x4 and 0x4 becomes 0x5.
    // With it the bit is cleared whatever it was, and the last argument is 1. The default
    // preference below loses the bit in both cases.
    setSymbolObjFlag(pack, every ? (flags & ~kPackFollowBit) : (flags ^ kPackFollowBit), every ? 1 : 0);
    q7n::prefs::write<SInt32>(
        kPrefPackFollowDefault,
        SInt32(q7n::prefs::read<SInt32>(kPrefPackFollowDefault) & ~SInt32(kPackFollowBit)));
    sysbeep();
}

// Held on a stamp of several pictures: the one chosen from their menu becomes the first.
void choosePictureWhenHeld(OBJ** stamp) {
    if (!stillHeldAfter(kHoldTicks)) return;
    // The handles are gathered in picture order, so the menu's item n stands for picture n - 1:
    // choosing item 3 puts picture 2 first. A result below 1 changes nothing.
    std::vector<PicHandle> pictures;
    for (short i = 0; i < (**stamp).picNum; ++i) pictures.push_back(q7n::obj::picSlot(stamp, i));
    // The menu opens at the mouse, whichever port is current.
    Point at = q7n::input::inputState().mouse();
    QDGlobalToLocal(&at);
    const short chosen = myPopUpPicMenu(at, pictures.data(), short(pictures.size()), 1, nullptr);
    if (chosen < 1) return;
    firstPriorityPic(stamp, short(chosen - 1));
    // The stamp's first picture has changed, so the stamp cursor and the objects using this stamp
    // must be brought along.
    updateStampUsers(stamp);
    CloseAbsorptionStamp();
}

// A single press on the picture column of an entry.
void holdOnPictureColumn(CSpList& column, CSpListNode* node, const Rect& cell) {
    OBJ** s = node->stamp;
    if (!s) return;
    // The group bit is tested first, because a group folder also carries the folder bit and the
    // next test would turn it away. Plain folders and entries without a stamp picture get no
    // reaction to a hold.
    if (node->folderKind & 0x2) {
        showGroupPictureWhileHeld(column, s, cell);
        return;
    }
    if (node->folderKind != kEntryStamp || node->noPicture) return;
    shadePictureBox(column, cell);
    // Only a pack whose code is 0 toggles its follow flag. A pack with another code falls through
    // to the picture menu, like other stamps, when it has two or more pictures.
    if ((**s).kind == kKindPACK && q7n::obj::get<SInt16>(s, kObjPackCode) == 0)
        togglePackFollowWhenHeld(s);
    else if ((**s).picNum >= 2)
        choosePictureWhenHeld(s);
}

} // namespace

Rect q7n::edit::paletteHeldPictureFrame(Rect frame, const Rect& cell, const Rect& area) {
    double w = frame.right - frame.left, h = frame.bottom - frame.top;
    const double W = area.right - area.left, H = area.bottom - area.top;
    // One scale serves both sides, so the proportions stay. A 400 by 300 frame in an area 200 wide
    // and 300 high gets min(0.5, 1.0) and becomes 200 by 150.
    if (w > W || h > H) {
        const double scale = std::min(W / w, H / h);
        w *= scale;
        h *= scale;
    }
    Rect r{cell.top, cell.left, short(cell.top + std::lround(h)), short(cell.left + std::lround(w))};
    // The size already fits the area, so moving back from the right or bottom edge cannot push a
    // frame that starts in the area out on the other side. A 150-high frame from a cell at 200 in
    // an area ending at 300 moves up by 50.
    if (r.right > area.right) OffsetRect(&r, short(area.right - r.right), 0);
    if (r.bottom > area.bottom) OffsetRect(&r, 0, short(area.bottom - r.bottom));
    return r;
}

void q7n::edit::usePaletteCursor(short number) {
    setCursor(number);
    setCursorUse(number);
}

// ---- Building the main list ------------------------------------------------------------------------

CSpList::CSpList() : minWidth(150), separator(stampFolderSeparator()) {
    sortMode = 1;
    columnCount = storedColumnCount();
    autoSlide = q7n::prefs::read<SInt32>(kPrefStampPaletteAutoSlide) != 0 ? 1 : 0;
    copyStamp = getCopyStampState() ? 1 : 0;
    lastInsideTick = slideOutTick = q7n::time::ticks();
    copyButtonShown = 0;
    // Set before the window is opened: the early return below still leaves a main list, only
    // without columns, and whatever runs later in this constructor already finds it.
    gMainCList = this;

    auto& window = paletteWindow();
    if (!window.Open_StampPalette()) return;

    // With a board view taller than 240 the palette is placed against the main window's right
    // edge. For a main window from 44 to 844 the frame runs from 60 to 808, which is 16 below its
    // top and 36 above its bottom.
    if (window.gTVHight() > kTallBoardView) {
        const Rect main = window.mainWindowStructure();
        Rect frame = window.windowFrame();
        const short w = width(frame);
        frame.left = main.right;
        frame.right = short(main.right + w);
        frame.top = short(main.top + kBelowMainTop);
        frame.bottom = short(frame.top + height(main) - kShorterThanMain);
        window.setWindowFrame(frame);
    }
    window.bringPaletteToFront();
    restoreHeight = height(window.windowFrame());
    // baseRect keeps the list box as it was before any column was laid out; DelLayer stretches the
    // last remaining column back to it. listRect goes on to follow the window.
    listRect = baseRect = window.GetListBoxView();

    const short boxHeight = height(listRect);
    Rect previous{};
    short sum = 0;
    for (short i = 0; i < columnCount; ++i) {
        SInt32 stored = q7n::prefs::read<SInt32>(widthWord(i));
        Rect r{0, 0, boxHeight, 0};
        if (i == 0) {
            r.left = listRect.left;
            r.right = short(listRect.left + std::max<SInt32>(stored, kMinFirstColumnWidth));
        } else {
            // A negative width or one above 256 is replaced by 256 and written back, so the
            // preference is sound at the next start. A stored 0 passes this test and means that no
            // width was kept.
            if (stored > kMaxColumnWidth || stored < 0) {
                stored = kMaxColumnWidth;
                q7n::prefs::write<SInt32>(widthWord(i), stored);
            }
            if (stored == 0) {
                r = previous;
                OffsetRect(&r, width(listRect), 0);
            } else {
                r.left = previous.right;
                r.right = short(previous.right + stored);
            }
        }
        // The slots hold raw pointers that own their columns; release() hands the column over, and
        // DelLayer takes it back into a unique_ptr to destroy it.
        columns[i] = std::make_unique<CSpList>(itemWindow, r).release();
        columns[i]->itemWindow = itemWindow;
        sum = short(sum + width(r));
        previous = r;
    }

    Rect frame = window.windowFrame();
    // Taken before the columns widen the window, so it is the width of the bare window and the
    // lower bound that NewGrowLimit and DelLayer keep.
    baseWidth = width(frame);
    if (columns[0]) {
        const Rect old = frame;
        // Everything in the frame beside the list box keeps its width. With a 300-wide frame, a
        // 280-wide list box and columns of 155 and 256, the new width is 300 - 280 + 411 = 431.
        frame.right = short(frame.left + baseWidth - width(listRect) + sum);
        window.hideInformationView();
        window.setWindowFrame(frame);
        // The columns were built at their final rectangles, so the flag is 0 and only the main
        // list's own rectangle follows the window.
        AdjustControl(old, 0);
        listRect = window.GetListBoxView();
    }

    NewGrowLimit();
    window.setItemValue(kItemAscending, 1);
    window.setItemValue(kItemDescending, 0);
    window.enableItem(kItemUpdateStamp, false);
    window.setItemValue(kItemAutoSlide, autoSlide);
    const bool copyShown = GetMainMode() == 1;
    window.showItem(kItemCopyStamp, copyShown);
    if (copyShown) window.setItemValue(kItemCopyStamp, copyStamp);
    window.setItemValue(kItemAbsorption, absorptionOn() ? 1 : 0);

    LoadStamp();
    // Without auto slide the flag starts at 1 although the window has not moved, so MoveWin(1)
    // returns at once and Idle leaves the window where it is. With auto slide it starts at 0, and
    // MoveWin(1) slides the window if it overlaps the main window.
    slidAside = autoSlide ? 0 : 1;
    MoveWin(1);
}

// ---- Sizes -----------------------------------------------------------------------------------------

void CSpList::AdjustControl(Rect oldFrame, unsigned char adjustColumns) {
    const Rect frame = paletteWindow().windowFrame();
    if (EqualRect(&frame, &oldFrame)) return;
    // Only the right and bottom edges are compared, so both frames must share their top-left
    // corner; a window that had merely moved would count as resized. Callers change the frame's
    // right or bottom edge alone.
    const short dW = short(frame.right - oldFrame.right);
    const short dH = short(frame.bottom - oldFrame.bottom);
    if (adjustColumns) {
        const short n = columnsOf(this);
        // A change of width goes entirely to the last column, and the others keep theirs; a change
        // of height goes to each column.
        for (short i = 0; i < n; ++i) columns[i]->AdjustControl(short(i == n - 1 ? dW : 0), dH);
    }
    listRect.right = short(listRect.right + dW);
    listRect.bottom = short(listRect.bottom + dH);
}

void CSpList::NewGrowLimit() {
    const short n = columnsOf(this);
    if (n == 0) return;
    const short frameWidth = width(paletteWindow().windowFrame());
    // The window may not shrink below the last column's left edge plus 80 and the frame's part
    // beyond the list box. With that edge at 411, a 700-wide frame and a list box ending at 680,
    // the limit is 411 + 80 + 20 = 511, or baseWidth if that is larger.
    minWidth = std::max<short>(
        baseWidth, short(columns[n - 1]->listRect.left + kGrowLimitMargin + (frameWidth - listRect.right)));
}

void CSpList::AddLayer() {
    const short n = columnsOf(this);
    if (n == 0 || n >= kPaletteMaxColumns) return;
    auto& window = paletteWindow();
    // The new column takes the full width of the last one, scroll bar included, and starts where
    // that one ends: 155 to 411 gives 411 to 667, and the window grows by the same 256. The column
    // is still empty, so HandleItemHit calls LoadStamp afterwards.
    Rect r = outerRect(columns[n - 1]);
    const short w = width(r);
    OffsetRect(&r, w, 0);
    columns[n] = std::make_unique<CSpList>(itemWindow, r).release();
    columns[n]->itemWindow = itemWindow;
    const Rect old = window.windowFrame();
    Rect frame = old;
    frame.right = short(frame.right + w);
    window.setWindowFrame(frame);
    window.hideInformationView();
    AdjustControl(old, 0);
    listRect = window.GetListBoxView();
    columnCount = short(n + 1);
    NewGrowLimit();
}

void CSpList::DelLayer() {
    const short n = columnsOf(this);
    if (n < 2) return;
    auto& window = paletteWindow();
    // Read before the column is destroyed, since the new window width depends on it.
    const short lastWidth = width(columns[n - 1]->listRect);
    std::unique_ptr<CSpList> last(columns[n - 1]);
    // The slot is emptied before the destructor runs, so code that walks the slots meanwhile does
    // not meet a dying column. As the last slot goes first, no gap can arise.
    columns[n - 1] = nullptr;
    last.reset();
    const Rect old = window.windowFrame();
    Rect frame = old;
    const short w = std::max<short>(short(width(old) - (lastWidth + kPaletteScrollBarWidth)), baseWidth);
    frame.right = short(frame.left + w);
    window.setWindowFrame(frame);
    window.hideInformationView();
    // When the window is back at its base width with one column left, that column is stretched to
    // the original list box. If its outer edge stands at 155 and the box ended at 290, it grows by
    // 135.
    if (w == baseWidth && n - 1 == 1)
        columns[0]->AdjustControl(short(baseRect.right - outerRect(columns[0]).right), 0);
    AdjustControl(old, 0);
    listRect = window.GetListBoxView();
    columnCount = short(n - 1);
    NewGrowLimit();
}

void CSpList::HandleResize(EventRecord& event) {
    auto& window = paletteWindow();
    // The event record is used as a notice here: when tells the kind and where carries a size
    // difference. Adding it to the present frame gives the old one: a window widened by 30 sends h
    // = -30, and AdjustControl then finds a change of +30.
    if (event.when == 1) {
        // The notice holds the old minus the new size.
        Rect old = window.windowFrame();
        old.bottom = short(old.bottom + event.where.v);
        old.right = short(old.right + event.where.h);
        AdjustControl(old, 1);
    } else if (event.when == 2) {
        AdjustControl_zoom(0);
    }
    restoreHeight = height(window.windowFrame());
    window.removeInformationView();
    window.hideInformationView();
    const short n = columnsOf(this);
    for (short i = 0; i < n; ++i) {
        // The information view lies over the column whose infoState is set, but shows the stamp
        // focused in the column to its left. It is hidden first and placed anew, because the
        // column's rectangle may have changed.
        if (!columns[i]->infoState) continue;
        const Rect& r = columns[i]->listRect;
        window.showInformationView(Rect{0, r.left, height(r), r.right},
                                   i > 0 ? focusedStamp(columns[i - 1]) : nullptr);
    }
}

void CSpList::AdjustControl_zoom(short) {
    const short boxHeight = height(paletteWindow().GetListBoxView());
    const short n = columnsOf(this);
    for (short i = 0; i < n; ++i)
        columns[i]->AdjustControl(0, short(boxHeight - columns[i]->listRect.bottom));
    listRect.bottom = boxHeight;
}

void CSpList::HandleZoom(short) {
    auto& window = paletteWindow();
    const Rect old = window.windowFrame();
    Rect frame = old;
    // The height alone tells which way to zoom. From top 60 and height 500 on a screen ending at
    // 900, the bottom goes to 895; the next call finds another height and puts it back at 560.
    // HandleResize makes a new size the height to return to.
    if (height(old) == restoreHeight) {
        const Rect screen = q7n::hooks::Hooks<q7n::ui::UiInputHooks>::get().mainScreenRect();
        frame.bottom = short(screen.bottom - kZoomScreenMargin);
        restoreHeight = height(old);
    } else {
        frame.bottom = short(frame.top + restoreHeight);
    }
    window.setWindowFrame(frame);
    AdjustControl(old, 1);
}

// ---- Sliding aside ---------------------------------------------------------------------------------

void CSpList::MoveWin(unsigned char aside) {
    auto& window = paletteWindow();
    Rect frame = window.windowFrame();
    // A repeated call for the same state does nothing, so Idle may call this freely. An empty
    // frame leaves the flag unchanged too.
    if (aside == slidAside || EmptyRect(&frame)) return;
    const Rect screen = q7n::hooks::Hooks<q7n::ui::UiInputHooks>::get().mainScreenRect();
    short left = 0;
    if (aside) {
        const Rect main = window.mainWindowStructure();
        Rect overlap;
        // A window that does not cover the main window needs no move. Only the flag is set, which
        // keeps Idle from trying again at every call.
        if (!SectRect(&frame, &main, &overlap)) {
            slidAside = 1;
            return;
        }
        const Rect content = window.mainWindowContent();
        // With at least 50 free to the right of the main window, the palette goes just beyond it,
        // further off by the width of that window's right border. Otherwise a strip of 50 stays on
        // screen: a screen 1440 wide puts the left edge at 1390.
        if (screen.right - main.right > kAsideStrip - 1)
            left = short(main.right + (main.right - content.right));
        else
            left = short(screen.right - kAsideStrip);
    } else {
        if (frame.right < screen.right) {
            slidAside = 0;
            return;
        }
        // The right edge is brought to the screen's edge, so a 300-wide palette on a 1440-wide
        // screen starts at 1140. A palette wider than the screen starts at 0 instead.
        left = std::max<short>(0, short(screen.right - width(frame)));
    }
    OffsetRect(&frame, short(left - frame.left), 0);
    window.setWindowFrame(frame);
    slidAside = aside;
}

void CSpList::Idle() {
    if (!isVisible()) return;
    const Point mouse = q7n::input::inputState().mouse();
    const Rect frame = paletteWindow().windowFrame();
    const UInt32 now = q7n::time::ticks();
    if (!PtInRect(mouse, &frame)) {
        if (slidAside == 1) return;
        if (now - lastInsideTick >= kSlideAfterTicks) MoveWin(1);
        // The count goes up only when the mouse stands where the previous call saw it, and it is
        // cleared when the mouse comes inside.
        if (mouse.h == lastMouse.h && mouse.v == lastMouse.v && ++stillCount >= kSlideAfterStillCalls)
            MoveWin(1);
        lastMouse = mouse;
        return;
    }
    // slideOutTick holds the window back until the tick given through inWinTick_, so the mouse can
    // cross the visible strip without calling the palette out before then.
    if (slidAside && autoSlide && now >= slideOutTick) MoveWin(0);
    lastInsideTick = now;
    stillCount = 0;
    const short n = columnsOf(this);
    if (n < 2) return;
    const Point local = GetMouse_ListBox();
    bool overEdge = false;
    for (short i = 0; i < n - 1; ++i) {
        const Rect& r = columns[i]->listRect;
        // The resize cursor appears over a strip one pixel wide and one cell high at the top of a
        // column's right edge. The last column has no such strip, because a resize trades width
        // with the next column.
        const Rect strip{r.top, short(r.right - 1), short(r.top + kPaletteCellHeight), r.right};
        overEdge = overEdge || PtInRect(local, &strip);
    }
    if (overEdge)
        usePaletteCursor(kResizeCursor);
    else if (resizeCursorShown())
        usePaletteCursor(0);
}

Point CSpList::GetMouse_ListBox() {
    return GetMouse_ListBox2(q7n::input::inputState().mouse());
}

Point CSpList::GetMouse_ListBox2(Point global) {
    const Rect frame = paletteWindow().windowFrame();
    const Rect box = paletteWindow().GetListBoxView();
    // The list box lies in window coordinates, so both origins are subtracted: a mouse at v = 300
    // with the window at 100 and the box at 20 gives 180.
    return Point{short(global.v - frame.top - box.top), short(global.h - frame.left - box.left)};
}

// ---- Clicks ----------------------------------------------------------------------------------------

void CSpList::HandleItemHit(short item) {
    auto& window = paletteWindow();
    if (item != kItemListBox && item != kItemAddColumn) window.removeInformationView();
    switch (item) {
    case kItemListBox: {
        const Point where = GetMouse_ListBox();
        // Notes the columns whose infoState was set during this very click. The loop reaches such
        // a column one step later and would otherwise clear the mark again.
        bool setThisClick[kPaletteColumnSlots] = {};
        for (short i = 0; i < kPaletteColumnSlots && columns[i]; ++i) {
            CSpList* column = columns[i];
            if (!setThisClick[i]) column->infoState = 0;
            // Exactly 1 means a plain hit on an entry. A miss (0), a finished column resize (2)
            // and a rename (3) leave the information view to the other paths.
            if (column->Hit(where) != 1) continue;
            window.hideInformationView();
            CSpList* next = i < kPaletteMaxColumns && i + 1 < kPaletteColumnSlots ? columns[i + 1] : nullptr;
            if (!next) continue;
            // After a folder or group folder the view is taken away, so it does not cover the next
            // column. Only a plain stamp leaves that column free for its information.
            if (column->lastHitKind != 0) {
                window.removeInformationView();
                continue;
            }
            next->infoState = 1;
            setThisClick[i + 1] = true;
            ZeroScroll(next->scroller);
            const Rect& r = next->listRect;
            if (OBJ** stamp = focusedStamp(column))
                window.showInformationView(Rect{0, r.left, height(r), r.right}, stamp);
            else
                window.hideInformationView();
        }
        break;
    }
    case kItemDescending:
    case kItemAscending: {
        sortMode = item == kItemDescending ? 3 : 1;
        window.setItemValue(kItemDescending, item == kItemDescending);
        window.setItemValue(kItemAscending, item == kItemAscending);
        for (short i = 0; i < kPaletteColumnSlots && columns[i]; ++i) {
            // Each column sorts by its own copy of the mode, so the main list's choice has to be
            // written into it before SortNode.
            columns[i]->sortMode = sortMode;
            columns[i]->SortNode();
            columns[i]->Draw();
        }
        break;
    }
    case kItemAutoSlide:
        autoSlide = autoSlide ? 0 : 1;
        window.setItemValue(kItemAutoSlide, autoSlide);
        // Marks the window as already aside without moving it. Idle then neither slides it away,
        // because the flag is 1, nor brings it back, because autoSlide is 0.
        if (!autoSlide) slidAside = 1;
        break;
    case kItemCopyStamp:
        copyStamp = copyStamp ? 0 : 1;
        window.setItemValue(kItemCopyStamp, copyStamp);
        setCopyStampState(copyStamp);
        break;
    case kItemRemoveColumn:
        DelLayer();
        LoadStamp();
        break;
    case kItemAddColumn:
        AddLayer();
        LoadStamp();
        break;
    case kItemTrash:
        DelStamp();
        break;
    case kItemOpenStamps:
        if (checkKey(kKeyMaskCommand))
            window.openStampInformation();
        else
            OpenStamp();
        break;
    case kItemUpdateStamp:
        UpdateStamp();
        break;
    case kItemShowOneStamp:
        if (q7n::prefs::read<SInt32>(kPrefStampDockOptions) & kStampListPanelOption) {
            q7n::boardview::resetMapScale();
            paletteCommands().openStampListPanel(window.windowFrame());
        } else {
            ShowOneStamp();
        }
        break;
    case kItemAbsorption: {
        const bool on = !absorptionOn();
        q7n::prefs::write<SInt32>(kPrefAbsorptionSwitch, on ? 1 : 0);
        window.setItemValue(kItemAbsorption, on ? 1 : 0);
        // Asked after the toggle, so the click that opens the parameters has also changed the
        // switch.
        if (getDoubleClick()) SetNewtonParameter();
        break;
    }
    default:
        break;
    }
}

unsigned char CSpList::Hit(Point where) {
    if (!PtInRect(where, &listRect)) return 0;
    // The edge is tested over the full column height, but the resize cursor must be showing, and
    // Idle sets that only over the short strip at the top. Elsewhere a click on this last pixel
    // column selects an entry as usual.
    const Rect edge{listRect.top, short(listRect.right - 1), listRect.bottom, listRect.right};
    if (PtInRect(where, &edge) && resizeCursorShown()) {
        ResizeListBox(where);
        usePaletteCursor(0);
        return 2;
    }
    const bool shift = q7n::model::plainShiftKeyDown();
    const bool twice = getDoubleClick();
    // Cell rectangles are not kept current between calls, so they are computed anew before the
    // point is compared with them.
    ReCalcVR();
    unsigned char hit = 0, rename = 0;
    bool usePicture = false, turn = false;
    CSpListNode* candidate = nullptr;
    for (long i = 0; CSpListNode* node = entryAt(i); ++i) {
        // Without shift each entry loses its focus on the way, so the loop must run through the
        // whole list and not stop at the hit. With shift the earlier selection stays and the new
        // entry joins it.
        if (!shift) node->state = UInt16(node->state & ~kEntryFocused);
        const LongRect& c = node->cellRect;
        if (where.v < c.top || where.v >= c.bottom || where.h < c.left || where.h >= c.right) continue;
        node->state |= kEntryFocused;
        hit = 1;
        if (twice) {
            const long x = where.h - c.left;
            const SInt16 kind = node->stamp ? (**node->stamp).kind : 0;
            // A double click is split by its distance from the cell's left edge: below 16 the
            // stamp picture, from 16 to 31 the 180-degree turn, beyond that the name. At x = 20 it
            // asks for a turn, unless the kind or noPicture forbids it.
            if (x < kPaletteCellHeight)
                usePicture = node->stamp && usePictureKind(kind);
            else if (x < 2 * kPaletteCellHeight)
                turn = !node->stamp || !noTurnKind(kind);
            else
                rename = 1;
            if (node->noPicture) usePicture = turn = false;
        } else if (where.h - c.left < kPaletteCellHeight) {
            holdOnPictureColumn(*this, node,
                                Rect{short(c.top), short(c.left), short(c.bottom), short(c.right)});
        }
        candidate = node;
    }
    lastHitKind = 0;
    if (hit) {
        // SelectStamp looks for the first focused entry, so the focus bits must be settled by the
        // loop above before it is called. Its answer decides which of the requested commands
        // apply: a plain folder can only be renamed.
        const short kind = SelectStamp();
        if (kind == 2) {
            lastHitKind = 2;
            if (turn)
                SelectGroup180();
            else if (rename)
                FolderReName();
        } else if (kind == 1) {
            if (rename) FolderReName();
            lastHitKind = 1;
        } else {
            if (usePicture) SelectStampUsePic();
            if (turn) SelectStamp180();
            if (rename) GroupStampReName();
        }
    }
    Draw();
    // The drag takes the press where the screen has it: its moves come as screen points.
    if (candidate && !usePicture && !turn && !rename) DandD(q7n::input::inputState().mouse(), candidate);
    // A rename implies a hit, so this gives 0, 1 or 3; the value 2 comes only from the resize
    // above.
    return static_cast<unsigned char>(rename * 2 + hit);
}

void CSpList::ResizeListBox(Point where) {
    auto& window = paletteWindow();
    if (gMainCList) gMainCList->resetInfoStage();
    const short index = columnIndex();
    CSpList* next = gMainCList && index + 1 < kPaletteColumnSlots ? gMainCList->columns[index + 1] : nullptr;
    // For a column from 0 to 139 beside one that ends at 395, the edge may move between 64 and
    // 331. Without a next column the upper bound is 64 beyond the present edge.
    const short low = short(listRect.left + kResizeRange);
    const short high = short(next ? next->listRect.right - kResizeRange : listRect.right + kResizeRange);
    short edge = listRect.right;
    short lastH = where.h;
    bool moved = false;
    Point global{};
    while (window.trackMouseDrag(&global)) {
        const Point local = GetMouse_ListBox2(global);
        if (local.h == lastH) continue;
        lastH = local.h;
        moved = true;
        // The edge is clamped, while the guide line is redrawn only for a mouse inside the range.
        // A release at 350 with an upper bound of 331 therefore resizes to 331, where the line
        // could last have stood.
        edge = std::clamp(local.h, low, high);
        if (local.h >= low && local.h <= high) {
            stampPalette_resizeBoxLineX = local.h;
            window.stampPalletDisplay();
        }
    }
    stampPalette_resizeBoxLineX = 0;
    if (moved) {
        AdjustControl(short(edge - listRect.right), 0);
        if (next) {
            // The next column keeps its right edge and gives or takes the width, so the window
            // need not change. The gap of 16 is this column's scroll bar.
            next->listRect.left = short(edge + kPaletteScrollBarWidth);
            next->AdjustControl(0, 0);
        }
        if (gMainCList) gMainCList->NewGrowLimit();
    }
    window.stampPalletDisplay();
}

// ---- Wheel, keys, scrolling ------------------------------------------------------------------------

namespace {

CSpList* columnUnderMouse(CSpList* main) {
    const Point local = main->GetMouse_ListBox();
    for (short i = 0; i < kPaletteColumnSlots && main->columns[i]; ++i) {
        // The scroll bar counts as part of the column, so the wheel and keys work over it as well.
        const Rect area = outerRect(main->columns[i]);
        if (PtInRect(local, &area)) return main->columns[i];
    }
    return nullptr;
}

} // namespace

void CSpList::WheelAction(float delta) {
    CSpList* column = columnUnderMouse(this);
    if (!column || !column->scroller) return;
    // A positive delta moves towards the top, a tenth of the range per unit: from 0.5 a delta of 2
    // leads to 0.3. ScrollAction then turns the position into a whole value.
    column->scroller->position = std::clamp(column->scroller->position - 0.1 * double(delta), 0.0, 1.0);
    ScrollAction(column->scroller);
}

void CSpList::KeyAction(int keyCode) {
    if (keyCode != kKeyDown && keyCode != kKeyUp) return;
    CSpList* column = columnUnderMouse(this);
    if (!column || !column->scroller) return;
    if (q7n::model::plainShiftKeyDown()) {
        // Down walks from the first entry, up from the last; the first entry with a stamp after
        // the focused one becomes the selection.
        std::vector<CSpListNode*> order;
        for (long i = 0; CSpListNode* n = column->entryAt(i); ++i) order.push_back(n);
        if (keyCode == kKeyUp) std::reverse(order.begin(), order.end());
        bool passed = false;
        for (CSpListNode* n : order) {
            // Tested before the focus bit, so the focused entry itself is never chosen again. With
            // no focused entry, or none with a stamp after it, the selection stays.
            if (passed && n->stamp) {
                SelectObj(reinterpret_cast<void**>(n->stamp), 1);
                break;
            }
            if (n->state & kEntryFocused) passed = true;
        }
        return;
    }
    PaletteScroller& s = *column->scroller;
    // Nothing to scroll when the whole list fits a page; the return also keeps the division below
    // from a zero divisor.
    if (s.maximum <= s.page) return;
    const double step = keyCode == kKeyDown ? 1.0 : -1.0;
    // The step is taken on the whole value and turned back into a position, because ScrollAction
    // reads only the position. With maximum 40, page 10 and value 9, a key down gives 10/30, and
    // from that value 10.
    s.position = std::max(0.0, (double(s.value) + step) / double(s.maximum - s.page));
    ScrollAction(&s);
}

void CSpList::ScrollAction(PaletteScroller* s) {
    CSpList* column = s ? s->owner : nullptr;
    if (!column || s->page >= s->maximum) return;
    // The proportional position covers the range from 0 to maximum less page: 0.3 with 40 and 10
    // gives the value 9.
    s->value = SInt32(std::lround(double(s->maximum - s->page) * s->position));
    column->Draw();
}

// ---- Show, hide, the copy-stamp box ----------------------------------------------------------------

bool CSpList::isVisible() {
    return paletteWindow().paletteVisible();
}

void CSpList::Show() {
    if (isVisible()) return;
    auto& window = paletteWindow();
    // The copy box belongs to main mode 1 alone, so its presence is settled anew each time the
    // palette is brought up.
    copyButtonShown = GetMainMode() == 1 ? 1 : 0;
    window.showItem(kItemCopyStamp, copyButtonShown != 0);
    if (copyButtonShown) window.enableItem(kItemCopyStamp, true);
    window.bringPaletteToFront();
    window.stampPalletDisplay();
}

void CSpList::Hide() {
    if (isVisible()) paletteWindow().orderPaletteOut();
    // Runs even when the palette was not visible.
    CloseDBQ7NClient();
}

UInt8 CSpList::GetCopyStampButtonStat() {
    // While the box is not shown the answer is 0, whatever copyStamp holds; the kept value counts
    // again once the box returns.
    return copyButtonShown ? copyStamp : 0;
}

void CSpList::SetCopyStampButtonStat(unsigned char state) {
    copyStamp = state;
    if (!copyButtonShown) return;
    paletteWindow().setItemValue(kItemCopyStamp, state);
    paletteWindow().showItem(kItemCopyStamp, true);
}

void CSpList::resetInfoStage() {
    paletteWindow().removeInformationView();
    // Clears the marks too, since HandleResize would otherwise bring the removed view back.
    for (short i = 0; i < kPaletteColumnSlots && columns[i]; ++i) columns[i]->infoState = 0;
}

void CSpList::HandleGoAway(EventRecord&) {}
void CSpList::HandleClick(EventRecord&) {}
void CSpList::HandleDragWindow(EventRecord&) {}
void CSpList::SetHelp() {}
void CSpList::HandleOffsetHelp() {}

// ---- Entry points ----------------------------------------------------------------------------------

CSpList* NewCSpList_() {
    // A second call returns the existing list, so at most one main list is made here.
    if (!gMainCList) std::make_unique<CSpList>().release(); // the list becomes gMainCList
    return gMainCList;
}

void ShowStampPalette_() {
    if (gMainCList) gMainCList->Show();
}

void HideStampPalette_() {
    if (gMainCList) gMainCList->Hide();
}

bool isVisibletampPalette_() {
    return gMainCList && gMainCList->isVisible();
}

short Stamp_palette_event(int flag) {
    // Not run while the mouse button is down, so the window neither slides nor changes its cursor
    // during a press or drag.
    if (flag == 0 && gMainCList && gMainCList->isVisible() && !Button()) gMainCList->Idle();
    return 0;
}

short LoadStamp_() {
    return gMainCList ? short(gMainCList->LoadStamp()) : short(0);
}

void StampDrawAll_() {
    if (gMainCList) gMainCList->DrawAll();
}

void SelectObj_StampPalette_(void** obj) {
    if (gMainCList) gMainCList->SelectObj(obj, 1);
}

long UpdateStamp_() {
    if (!gMainCList) return 0;
    OBJ** stamp = gMainCList->UpdateStamp();
    // renamedStampResult() is a marker and not a stamp to work with, so it is compared before the
    // null test, which would count it as a success.
    if (stamp == renamedStampResult()) return -1;
    return stamp ? 1 : 0;
}

char GetSeparateChar_() {
    return gMainCList ? gMainCList->separator : ':';
}

UInt8 GetCopyStampButtonStat_() {
    return gMainCList ? gMainCList->GetCopyStampButtonStat() : 0;
}

UInt8 showCopyButtonState_() {
    return gMainCList ? gMainCList->copyButtonShown : 0;
}

void SetShowCopyButtonState_(unsigned char shown) {
    if (gMainCList) gMainCList->copyButtonShown = shown;
}

void inWinTick_(long tick) {
    if (gMainCList) gMainCList->slideOutTick = UInt32(tick);
}

void disposeStampPallet_() {
    if (!gMainCList) return;
    // Hide also calls CloseDBQ7NClient, which disposeStampPallet below does not do.
    gMainCList->Hide();
    DeleteStampPalette();
}

void disposeStampPallet() {
    DeleteStampPalette();
}

void DeleteStampPalette() {
    std::unique_ptr<CSpList> owned(gMainCList); // its destructor clears gMainCList
    // Cleared before owned goes out of scope, so the entry points already find no list while the
    // destructor runs. A null list passes through harmlessly.
    gMainCList = nullptr;
}

CSpListNode* FindSameNameNode_(char* name) {
    return gMainCList ? gMainCList->FindSameNameNode(name) : nullptr;
}

void SelectGroup180_() {
    if (gMainCList) gMainCList->SelectGroup180();
}

void SelectStamp180_() {
    if (gMainCList) gMainCList->SelectStamp180();
}

void StampDraw_() {
    if (gMainCList) gMainCList->Draw();
}
