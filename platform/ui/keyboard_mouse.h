// Keyboard, mouse, cursors and pop-up menus of the older code, on the input-state service
// (platform/toolbox/input_state.h).
//
// Key tests read the key map; mouse positions are local to the toolbox's current port unless a
// name says global. The waiting calls poll the service once a tick and sleep a tick on the clock
// between polls, so they run on a fake clock in tests. Pop-up menus are shown by the window
// toolkit through UiInputHooks; without a registration they choose nothing, and the picture
// column is tracked without being drawn.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/system/hooks.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

// Cursor state of the process.
extern short gCursorType;
extern short gReplacementOfArrow;
// Set while a control of the area settings panel shows its own cursor (its up/down value buttons
// hold it from mouse down to mouse up); the cursor calls leave the cursor alone meanwhile.
extern UInt8 gReviewMouseCursorAssigned;
// 0 lets the main window's idle step reset the cursor to the arrow; other values: a window set its
// own (setCursorUse) and the idle step leaves it alone until that window hands it back with 0.
extern SInt16 gCursorUse;

struct OpaqueMenuRef;
using MenuRef = OpaqueMenuRef*;

namespace q7n::ui {

// One cell of the picture pop-up column as the toolkit draws it.
struct PicMenuCell {
    PicHandle picture = nullptr; // null for a picture number that has no picture
    Rect square{};               // the 24 × 24 square, window coordinates
    bool ngMarked = false;       // framed in red with the grey pattern 4 pixels outside
};

// The picture pop-up window while it is open.
class PicMenuWindow {
public:
    virtual ~PicMenuWindow() = default;
    // Shows the column at the global rectangle with its cells; the current cell framed (1 pixel
    // inside) or, in the fuller form, marked by a small triangle.
    virtual void show(const Rect& global, const std::vector<PicMenuCell>& cells, int current,
                      bool triangle) = 0;
    virtual void moveTo(const Rect& global) = 0;
    // The marked cell (-1 none), a frame 3 pixels inside the cell drawn in exclusive-or mode.
    virtual void markCell(int index) = 0;
    virtual void close() = 0;
};

// The main device's rectangle (global), or 1920 x 1080 without one.
Rect plainMainScreenRect();
// The height of the menu bar. The bar lives in each window's own frame here: the screen keeps no
// bar of its own, but the older code reserves the usual height, 24, above its windows.
short menuBarHeight();

// What the window toolkit gives this layer; without it no menu pops up (nothing is chosen), no
// picture column window opens and update events draw nothing.
struct UiInputHooks {
    static constexpr const char* kHookBag = "platform.uiInput";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Pops up a text menu at a global point; returns the chosen item (1-based, 0 none).
    Slot<short(const std::vector<std::string>& items, Point global, short current, bool checkCurrent)>
        popUpTextMenu{"popUpTextMenu",
                      [](const std::vector<std::string>&, Point, short, bool) { return short(0); }};
    Slot<short(MenuRef menu, Point global, short current)> popUpMenu{
        "popUpMenu", [](MenuRef, Point, short) { return short(0); }};
    // Opens the picture column window (null when it cannot be made).
    Slot<PicMenuWindow*()> openPicMenuWindow{"openPicMenuWindow", []() -> PicMenuWindow* { return nullptr; }};
    // Draws the window of an update event (the window object's update method).
    Slot<void(const EventRecord& event)> handleUpdate{"handleUpdate", [](const EventRecord&) {}};
    // The main screen's rectangle (global).
    Slot<Rect()> mainScreenRect{"mainScreenRect", plainMainScreenRect};
};

// The key groups 0-31, 32-63, 64-95, 96-127 as the big-endian words the masks are written for.
UInt32 keyGroupWord(int group);

} // namespace q7n::ui

// Key-map masks of the group of keys 32-63 and 96-127.
enum : UInt32 {
    kKeyMaskShift = 0x0001,
    kKeyMaskCapsLock = 0x0002,
    kKeyMaskOption = 0x0004,
    kKeyMaskControl = 0x0008,
    kKeyMaskSpace = 0x0200,
    kKeyMaskCommand = 0x8000,
    kKeyMaskLeftArrow = 0x0008,
    kKeyMaskRightArrow = 0x0010,
    kKeyMaskDownArrow = 0x0020,
    kKeyMaskUpArrow = 0x0040,
};

// Keyboard.
UInt32 checkNumKey(UInt32 mask);
UInt32 checkKey(UInt32 mask);
// The held bits of the mask in keys 64-95; when none, 0x80 while the fn key (63) is held.
UInt32 checkHelpKey(UInt32 mask);
UInt32 checkArrowKey(UInt32 mask);
Boolean checkKey_ok();
Boolean checkKey_ng();
Boolean getSpaceKey(Boolean wait);
Boolean getSpaceKeyStillDown(long ticks);
short IsClearKey();
Boolean getCommandPeriod();
short GetKeyboardScript();
short Switch2Roman();
// The keyboard switched to its Roman script from inside a key handler: unlike Switch2Roman it
// runs no event pump, so no later key is handled before this one. On Linux a program cannot
// choose the input source: the window toolkit's hook would (none is registered, so the keys keep
// coming as typed), and the script is taken as Roman.
void selectRomanScript();
long code2TenKeyCode(long keyCode, char ch);

// Mouse.
// Whether the button is down as the main window reports it: a release waiting among the button
// events is taken and makes the answer false. The idle step is held off during the check.
Boolean ButtonX_Cocoa();
Boolean ButtonX();
Boolean Button85();
Point waitClick();
short waitMouseEvent();
Boolean hitRect(Point point, const Rect* rect);
short getMouseEvent(short flag);
Boolean doubleClickCheck();
void rePositionCursor(Point global);

// Cursors.
void QDCursor2NSCursorSet(short number);
short setCursor(short number);
short getCursorType();
// A window that sets its own cursor says so (non-zero) for the idle step; 0 hands it back.
void setCursorUse(short use);
short ReplacementOfArrow(short number);
void timerCursorSetUp();
void timerCursor();
void LANCursor();
void systemTask();
void WakeUpUpDateEvent();

// Pop-up menus (0 when nothing is chosen).
short doPopUpMenu(Point local, ConstStr255Param items, short current);
short doPopUpMenuCheck(Point local, ConstStr255Param items, short current);
short doPopUpMenu(Point local, MenuRef menu, short current);
short myPopUpPicMenu(Point local, const char* pictureNumbers, short current);
short myPopUpPicMenu(Point local, PicHandle* pictures, short count, short current, const short* mode);

extern template class q7n::hooks::Hooks<q7n::ui::UiInputHooks>;
