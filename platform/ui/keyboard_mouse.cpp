// Keyboard, mouse, cursors and pop-up menus on the input-state service.
#include "platform/ui/keyboard_mouse.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/system/clock.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/qd_wrappers.h"

// Last cursor number that went through setCursor. It holds the replacement, not 0, when the arrow
// is replaced.
short gCursorType = 0;
// Cursor shown whenever setCursor is asked for 0; 0 here means the arrow is not replaced.
short gReplacementOfArrow = 0;
// While nonzero, setCursor changes nothing and returns the number already in gCursorType.
UInt8 gReviewMouseCursorAssigned = 0;
SInt16 gCursorUse = 0;

namespace {

// Virtual key codes the calls test.
enum : int {
    kKeyG = 5,
    kKeyO = 31,
    kKeyK = 40,
    kKeyN = 45,
    kKeyPeriod = 47,
    kKeySpace = 49,
    kKeyCommand = 55,
    kKeyFn = 63,
    kKeyPadDecimal = 65,
    kKeyPadClear = 71,
};

constexpr EventKind kUpdateEvent = 6;
constexpr short kCellSize = 36;
constexpr short kPictureInset = 6;
constexpr short kPictureSize = 24;

q7n::input::InputState& service() {
    return q7n::input::inputState();
}

// Polls before each reading, so that loops waiting on a key see its release.
bool held(int key) {
    service().poll();
    return service().keyDown(key);
}

UInt32 nowTicks() {
    return q7n::time::ticks();
}

void sleepTick() {
    q7n::time::sleepTicks(1);
}

Point globalMouse() {
    service().poll();
    return service().mouse();
}

Point localMouse() {
    Point p{};
    GetMouse(&p);
    return p;
}

// Both axes allow a difference of 2 inclusive, so a hand tremor still counts as the same place.
bool nearPoint(Point a, Point b) {
    return std::abs(a.h - b.h) <= 2 && std::abs(a.v - b.v) <= 2;
}

Point toGlobal(Point local) {
    QDLocalToGlobal(&local);
    return local;
}

q7n::ui::UiInputHooks& hooks() {
    return q7n::hooks::Hooks<q7n::ui::UiInputHooks>::get();
}

// The busy cursors' shared frame counter and tick of the last change.
struct BusyCursor {
    int frame = 0;
    UInt32 lastChange = 0;
};
BusyCursor& busy() {
    static BusyCursor b;
    return b;
}

// The signed difference keeps the test right across a tick wrap and for a tick in the future:
// timerCursorSetUp stores now + 120, which gives -120 here, not a huge unsigned number.
bool moreThan30TicksSince(UInt32 tick) {
    return SInt32(nowTicks() - tick) > 30;
}

// Splits a Pascal string (length in byte 0) at semicolons. Empty pieces stay, so that item numbers
// match positions: "A;;B" gives three items and an empty string gives one empty item. Null gives
// none.
std::vector<std::string> menuItems(ConstStr255Param items) {
    std::vector<std::string> out;
    if (!items) return out;
    std::string_view text(reinterpret_cast<const char*>(items + 1), items[0]);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The NG mark of an extended version-2 picture header: bit 0 of byte 39.
bool headerNGMarked(PicHandle picture) {
    auto bytes = q7n::qd::handleBytes(reinterpret_cast<Handle>(picture));
    // The size test must come first, since the last test reads byte 39.
    return bytes.size() >= 40 && bytes[10] == 0x00 && bytes[11] == 0x11 && bytes[12] == 0x02 &&
           bytes[13] == 0xFF && bytes[14] == 0x0C && bytes[15] == 0x00 && bytes[16] == 0xFF &&
           bytes[17] == 0xFE && (bytes[39] & 1);
}

Rect mainScreen() {
    return hooks().mainScreenRect();
}

short menuBar() {
    return q7n::ui::menuBarHeight();
}

// The cell of the column under a global point; -1 outside.
int cellAt(const Rect& column, Point p, int count) {
    // Left and top belong to the column, right and bottom do not, so neighbouring cells never
    // share a point.
    if (p.h < column.left || p.h >= column.right || p.v < column.top || p.v >= column.bottom) return -1;
    // With the top at 100, v = 171 gives 71 / 36 = cell 1 and v = 172 gives cell 2.
    const int i = (p.v - column.top) / kCellSize;
    return i < count ? i : -1;
}

std::vector<q7n::ui::PicMenuCell> cellsOf(const std::vector<PicHandle>& pictures) {
    std::vector<q7n::ui::PicMenuCell> cells;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // Cell rectangles are relative to the column's top-left, so scrolling needs only a new
        // column position. Cell 2 starts at 36 * 2 + 6 = 78 and ends at 102, leaving 6 pixels on
        // each side of the picture.
        const short top = short(kCellSize * short(i) + kPictureInset);
        cells.push_back({pictures[i],
                         Rect{top, kPictureInset, short(top + kPictureSize), kPictureInset + kPictureSize},
                         headerNGMarked(pictures[i])});
    }
    return cells;
}

void offsetColumn(Rect& r, short dv) {
    r.top = short(r.top + dv);
    r.bottom = short(r.bottom + dv);
}

} // namespace

namespace q7n::ui {

// Falls back to a 1920 by 1080 screen when there is no main device; Rect takes top, left, bottom,
// right.
Rect plainMainScreenRect() {
    if (GDHandle gd = QDGetMainDevice(); gd && *gd) return (**gd).gdRect;
    return Rect{0, 0, 1080, 1920};
}

short menuBarHeight() {
    return 24;
}

UInt32 keyGroupWord(int group) {
    service().poll();
    return service().keyGroup(group);
}

} // namespace q7n::ui

// Returns the masked bits themselves, not 0 or 1, so one call can test several keys at once.
UInt32 checkNumKey(UInt32 mask) {
    return q7n::ui::keyGroupWord(0) & mask;
}

UInt32 checkKey(UInt32 mask) {
    return q7n::ui::keyGroupWord(1) & mask;
}

UInt32 checkHelpKey(UInt32 mask) {
    const UInt32 bits = q7n::ui::keyGroupWord(2) & mask;
    if (bits) return bits;
    // The fn key is tried only when no masked bit is set, and it reports 0x80 whatever the mask
    // asks for.
    return held(kKeyFn) ? 0x80 : 0;
}

UInt32 checkArrowKey(UInt32 mask) {
    return q7n::ui::keyGroupWord(3) & mask;
}

Boolean checkKey_ok() {
    return held(kKeyO) && held(kKeyK);
}

Boolean checkKey_ng() {
    return held(kKeyN) && held(kKeyG);
}

// With wait set, returns only after the key is released, so that one press is not taken twice.
Boolean getSpaceKey(Boolean wait) {
    if (!held(kKeySpace)) return false;
    if (wait)
        while (held(kKeySpace)) sleepTick();
    return true;
}

// True only when the key stays down for the given ticks; an earlier release gives false at once.
// On success it also waits for the release, so the call can last longer than ticks.
Boolean getSpaceKeyStillDown(long ticks) {
    if (!held(kKeySpace)) return false;
    const UInt32 start = nowTicks();
    while (long(nowTicks() - start) < ticks) {
        sleepTick();
        if (!held(kKeySpace)) return false;
    }
    while (held(kKeySpace)) sleepTick();
    return true;
}

short IsClearKey() {
    return held(kKeyPadClear) ? 1 : 0;
}

Boolean getCommandPeriod() {
    return held(kKeyCommand) && (held(kKeyPeriod) || held(kKeyPadDecimal));
}

short GetKeyboardScript() {
    service().poll();
    return service().keyboardScript();
}

// Returns the script that was active before, so that the caller can tell whether a switch took
// place; 0 is Roman.
short Switch2Roman() {
    const short previous = GetKeyboardScript();
    if (previous != 0) service().selectRoman();
    return previous;
}

void selectRomanScript() {
    if (service().keyboardScript() != 0) service().selectRoman();
}

// A nonzero key code passes through unchanged. Otherwise the character is mapped to a keypad key
// code in bits 8 to 15: '.' gives 0x4100, which is kKeyPadDecimal (65) shifted left by 8.
long code2TenKeyCode(long keyCode, char ch) {
    if (keyCode != 0) return keyCode;
    if (!(gOSVersion > 0x109F || GetKeyboardScript() != 0)) return 0;
    switch (ch) {
    case ',':
        return 0x5F00;
    case '.':
        return 0x4100;
    case '0':
        return 0x5200;
    case '1':
        return 0x5300;
    case '2':
        return 0x5400;
    case '3':
        return 0x5500;
    case '4':
        return 0x5600;
    case '5':
        return 0x5700;
    case '6':
        return 0x5800;
    case '7':
        return 0x5900;
    // The codes skip 0x5A between '7' and '8', so they cannot be computed from the digit.
    case '8':
        return 0x5B00;
    case '9':
        return 0x5C00;
    default:
        return 0;
    }
}

Boolean ButtonX_Cocoa() {
    // The old value is restored at the end rather than set to 0, so a caller that already blocks
    // the idle timer keeps it blocked.
    const SInt32 saved = block_timer_idle;
    block_timer_idle = 1;
    service().poll();
    bool down = service().button();
    // A release waiting to be taken ends the press, whatever the state says.
    if (service().takeFirstButtonEvent(mouseUp)) down = false;
    block_timer_idle = saved;
    return down;
}

Boolean ButtonX() {
    return ButtonX_Cocoa();
}

Boolean Button85() {
    GrafPtr port = nullptr;
    QDGetPort(&port);
    // Pushes pending drawing to the screen first, so that a loop polling this function shows what
    // it draws.
    if (port) QDQDFlushPortBuffer(port, nullptr);
    return Button();
}

Point waitClick() {
    while (!Button()) sleepTick();
    while (Button()) sleepTick();
    // Removes the queued press and release, otherwise the same click would be handled again later.
    FlushEvents(mDownMask | mUpMask, 0);
    return localMouse();
}

// Returns the type of the next button event, or 250 once the mouse is more than 2 pixels from
// where it started. A waiting event is taken before movement is looked at.
short waitMouseEvent() {
    const Point start = localMouse();
    for (;;) {
        q7n::input::ButtonEvent e;
        if (service().takeButtonEvent(&e)) return short(e.what);
        if (!nearPoint(localMouse(), start)) return 250;
        sleepTick();
    }
}

// Tracks a press like a button: the rectangle is inverted while the mouse is inside, and the
// release place decides. If the button is already up on entry, the rectangle just flashes and the
// result is true.
Boolean hitRect(Point point, const Rect* rect) {
    if (!rect || !QDPtInRect(point, rect)) return false;
    QDInvertRect(rect);
    if (!Button()) {
        QDInvertRect(rect);
        return true;
    }
    // Mirrors what is on screen. Inverting twice restores the pixels, so each change must invert
    // exactly once and the end must undo an inversion still showing.
    bool inverted = true;
    while (Button()) {
        const bool inside = QDPtInRect(localMouse(), rect);
        if (inside != inverted) {
            QDInvertRect(rect);
            inverted = inside;
        }
        sleepTick();
    }
    if (inverted) QDInvertRect(rect);
    return QDPtInRect(localMouse(), rect);
}

// Call with flag 0 first: it stores the button state and mouse place that later calls compare
// against. A release within 2 pixels of that place gives 2, one farther away gives 1, and no
// release gives 0.
short getMouseEvent(short flag) {
    static bool rememberedDown = false;
    static Point remembered{};
    if (flag == 0) {
        rememberedDown = Button85();
        remembered = localMouse();
        return 0;
    }
    const bool down = ButtonX();
    if (down == rememberedDown) return 0;
    if (down || !rememberedDown) {
        rememberedDown = down;
        return 0;
    }
    const Point now = localMouse();
    if (nearPoint(now, remembered)) return 2;
    // A release elsewhere becomes the new reference place.
    remembered = now;
    rememberedDown = down;
    return 1;
}

// Call once per click. The first click only records its time and place; a second one less than 30
// ticks later gives true if it is within 2 pixels.
Boolean doubleClickCheck() {
    static bool clicked = false;
    static UInt32 lastTick = 0;
    static Point last{};
    const UInt32 now = nowTicks();
    const Point mouse = localMouse();
    if (!clicked || now - lastTick >= 30) {
        clicked = true;
        lastTick = now;
        last = mouse;
        return false;
    }
    const bool dbl = nearPoint(last, mouse);
    lastTick = now;
    // Forgets the place so that a third quick click does not pair with the second; after 30 ticks
    // without a click a new pair starts.
    last = Point{0, 0};
    return dbl;
}

void rePositionCursor(Point global) {
    service().moveMouse(global);
}

void QDCursor2NSCursorSet(short number) {
    service().showCursor(number);
}

short setCursor(short number) {
    if (gReviewMouseCursorAssigned) return gCursorType;
    if (number == 0 && gReplacementOfArrow != 0) number = gReplacementOfArrow;
    QDCursor2NSCursorSet(number);
    gCursorType = number;
    return number;
}

short getCursorType() {
    return gCursorType;
}

void setCursorUse(short use) {
    gCursorUse = use;
}

// A new replacement shows only at the next setCursor(0). Ending one puts the arrow back at once,
// bypassing setCursor and its gReviewMouseCursorAssigned check, and returns 0 instead of the
// previous number.
short ReplacementOfArrow(short number) {
    const short previous = gReplacementOfArrow;
    gReplacementOfArrow = number;
    if (number == 0 && previous != 0) {
        QDCursor2NSCursorSet(0);
        gCursorType = 0;
        return 0;
    }
    return previous;
}

void timerCursorSetUp() {
    busy().frame = 0;
    busy().lastChange = nowTicks() + 120; // the first change after a further 150 ticks
}

void timerCursor() {
    BusyCursor& b = busy();
    if (!moreThan30TicksSince(b.lastChange)) return;
    // Frame 0 shows cursor 4 and frames 1 to 7 show 201 to 207.
    setCursor(b.frame == 0 ? 4 : short(200 + b.frame));
    b.frame = (b.frame + 1) % 8;
    b.lastChange = nowTicks();
    systemTask();
}

void LANCursor() {
    BusyCursor& b = busy();
    if (!moreThan30TicksSince(b.lastChange)) return;
    // The counter is shared with timerCursor and may be left at up to 7, so only its low bit is
    // used: 5 gives cursor 311.
    setCursor(short(310 + (b.frame & 1)));
    b.frame = (b.frame + 1) & 1;
    b.lastChange = nowTicks();
}

void systemTask() {
    service().poll();
}

// Empties the event queue. Updates go to the hook; events of other kinds are taken off and
// dropped.
void WakeUpUpDateEvent() {
    EventRecord e{};
    while (GetNextEvent(everyEvent, &e)) {
        if (e.what == kUpdateEvent) hooks().handleUpdate(e);
    }
}

short doPopUpMenu(Point local, ConstStr255Param items, short current) {
    return hooks().popUpTextMenu(menuItems(items), toGlobal(local), current, false);
}

short doPopUpMenuCheck(Point local, ConstStr255Param items, short current) {
    // An item is check-marked only when current is nonzero.
    return hooks().popUpTextMenu(menuItems(items), toGlobal(local), current, current != 0);
}

short doPopUpMenu(Point local, MenuRef menu, short current) {
    if (!menu) return 0;
    return hooks().popUpMenu(menu, toGlobal(local), current);
}

// Each picture number must end with a carriage return: "128\r129\r" gives two cells, and text
// after the last return is ignored. Returns the chosen cell counted from 1, or 0 when the button
// is released outside.
short myPopUpPicMenu(Point local, const char* pictureNumbers, short current) {
    if (!pictureNumbers) return 0;
    std::vector<PicHandle> pictures;
    std::string_view list(pictureNumbers);
    for (std::size_t start = 0, end; (end = list.find('\r', start)) != std::string_view::npos;
         start = end + 1)
        pictures.push_back(
            QDGetPicture(short(std::atoi(std::string(list.substr(start, end - start)).c_str()))));
    const int n = int(pictures.size());
    if (n == 0) return 0;
    const short cur = std::max<short>(current, 1);
    const Point g = toGlobal(local);
    // Puts the current cell's top-left at the given point: with cur 3 and g.v 200 the column
    // starts at 128, and cell index 2 at 200.
    Rect column{short(g.v - kCellSize * (cur - 1)), g.h, 0, short(g.h + kCellSize)};
    column.bottom = short(column.top + kCellSize * n);
    q7n::ui::PicMenuWindow* window = hooks().openPicMenuWindow();
    if (window) window->show(column, cellsOf(pictures), cur - 1, false);
    int marked = -1;
    while (Button()) {
        const int at = cellAt(column, globalMouse(), n);
        if (at != marked && window) window->markCell(at);
        marked = at;
        sleepTick();
    }
    // Measured again after the release, since the mouse may have moved since the last pass.
    const int at = cellAt(column, globalMouse(), n);
    if (window) window->close();
    return short(at + 1);
}

short myPopUpPicMenu(Point local, PicHandle* pictures, short count, short current, const short* mode) {
    if (count < 1 || !pictures) return 0;
    const std::vector<PicHandle> list(pictures, pictures + count);
    const short cur = std::max<short>(current, 1);
    const Rect screen = mainScreen();
    const short barBottom = short(screen.top + menuBar());
    const Point g = toGlobal(local);
    const short height = short(kCellSize * count);
    Rect column{short(g.v - kCellSize * (cur - 1)), g.h, 0, short(g.h + kCellSize)};
    column.bottom = short(column.top + height);
    // With a screen of 1080 lines from 0 and a 24-line menu bar, 1056 remain: 29 cells (1044) fit,
    // 30 (1080) do not and must scroll.
    const bool fits = height <= screen.bottom - barBottom;
    // A column that fits can be raised to the screen's bottom without its top going under the menu
    // bar, so one shift is enough.
    if (column.bottom > screen.bottom && fits) {
        offsetColumn(column, short(screen.bottom - column.bottom));
    } else if (fits && column.top < barBottom) {
        offsetColumn(column, short(barBottom - column.top));
    }
    q7n::ui::PicMenuWindow* window = hooks().openPicMenuWindow();
    if (window) window->show(column, cellsOf(list), cur - 1, true);

    // Chooses the way of working: opened with the button down, the release picks a cell; opened
    // with it up, the next press does.
    const bool startedDown = Button();
    int marked = -1;
    short shownCursor = gCursorType;
    Point lastMouse = globalMouse();
    UInt32 lastMove = nowTicks();
    UInt32 scrollSince = 0, nextScroll = 0;
    bool scrolling = false;
    // Calls setCursor only when the number changes, not on every tick.
    auto showCursorOnce = [&](short c) {
        if (c != shownCursor) setCursor(c);
        shownCursor = c;
    };
    for (;;) {
        const bool down = Button();
        if (startedDown ? !down : down) break;
        const Point m = globalMouse();
        if (m.h != lastMouse.h || m.v != lastMouse.v) {
            lastMouse = m;
            // Without a held button, 600 ticks with no movement close the menu with result 0.
            lastMove = nowTicks();
        } else if (!startedDown && nowTicks() - lastMove > 600) {
            marked = -1;
            break;
        }
        const int at = cellAt(column, m, count);
        if (at != marked && window) window->markCell(at);
        marked = at;
        // The column taller than the screen scrolls while the mouse is above or below it.
        int direction = 0;
        // Near the menu bar the column moves down to bring earlier cells into view; at the
        // screen's bottom it moves up.
        if (!fits && m.v <= barBottom + 4) direction = 1;
        if (!fits && m.v >= screen.bottom) direction = -1;
        if (direction != 0) {
            showCursorOnce(direction > 0 ? 132 : 133);
            const UInt32 now = nowTicks();
            // The first step waits 30 ticks, later ones come every 3. Leaving the zone clears
            // scrolling, so the next entry waits again.
            if (!scrolling) {
                scrolling = true;
                scrollSince = now;
                nextScroll = scrollSince + 30;
            }
            if (SInt32(now - nextScroll) >= 0) {
                offsetColumn(column, short(direction * kCellSize));
                if (window) window->moveTo(column);
                nextScroll = now + 3;
            }
        } else {
            scrolling = false;
            const short m0 = mode ? *mode : 0;
            // Cell 0 and the outside (-1) keep the ordinary cursor. Mode 2 shows the tool cursor
            // across the other cells, mode 1 only in their leftmost five pixels; a null mode
            // counts as 0.
            const bool toolCursor = at > 0 && (m0 == 2 || (m0 == 1 && m.h - column.left < 5));
            showCursorOnce(toolCursor ? 189 : 0);
        }
        sleepTick();
    }
    if (window) window->close();
    // The press that picked the cell is still down here; waiting it out and flushing keeps it from
    // reaching whatever lies under the menu.
    if (!startedDown) {
        while (Button()) sleepTick();
        FlushEvents(mDownMask | mUpMask, 0);
    }
    return short(marked + 1);
}

Q7N_HOOK_BAG(q7n::ui::UiInputHooks)
