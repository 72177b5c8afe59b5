// The stamp dock: a translucent strip that slides in while the mouse pointer rests at the edge of
// the main screen that the system's dock leaves free, offering the five drawing tools and the
// three stamps placed most recently. The main window's idle step drives it every tick
// (OpenCloseMyDock); the board view adds each stamp it places (addMyDock). Main thread only.
//
// Linux has no system dock: its orientation reads 3 (bottom), so the stamp dock uses the right
// edge.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"

class QImage;
class QWidget;

// One cell of the dock.
struct DockContent {
    PicHandle cellPicture = nullptr; // shown in the cell; null for an empty cell
    short pictureId = 0;             // the tool picture's resource (0 for stamp cells)
    char cellName[256] = {};         // the tool or stamp name
    UInt8 cellActive = 0;            // 1 drawn at opacity 0.8 and framed when hovered, 0 at 0.4
    QImage* cellImage = nullptr;     // made from cellPicture for drawing, released with the cell
};

// Cells 0 to 4 the tools, 5 to 7 the stamps (most recent first); null until first use.
constexpr int kDockCellCount = 8;
constexpr int kDockFirstStampCell = 5;
extern DockContent* gDockContent;
// Set by a click in the dock window.
extern UInt8 gMyDockClick;
// The cell size in pixels; the system dock's orientation (1 left, 2 right, 3 bottom).
extern short gMyDockDice;
extern short dockOrientation;

// Opens, draws and closes the dock; the number (1 to 8) of the cell clicked, else 0. With
// active 0 the dock closes.
short OpenCloseMyDock(unsigned char active);
// Acts on stamp cell index (5 to 7): makes its stamp current with the stamp tool, or removes
// the cells of a stamp that no longer exists.
void switchStampMyDock(short index);
// Puts the named stamp at the front of the stamp cells.
void addMyDock(const char* name);
// Empties the three stamp cells.
void clearStampMyDock();
// The dock window, null while closed.
QWidget* GetMyDockWindow();
// The height of the application's main menu bar, 0 without a main menu.
short GetMBarHeight_();
// Releases the dock window; nothing without one.
void removeDockWin();
// A number asked for under the title (a Pascal string); 2147483647 when cancelled.
long InputNum(long value, Point where, const unsigned char* title);

namespace q7n::model {

// Calls from the dock up to the shell and the calibration panels.
struct StampDockHooks {
    static constexpr const char* kHookBag = "model.stampDock";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Shell: the stamp tool chosen as its keyboard shortcut would.
    Slot<void()> selectStampTool{"selectStampTool", [] {}};
    // Calibration: the number-entry panel under a title; true with the number entered, false
    // when cancelled. Without the window toolkit no panel can be shown: as if cancelled.
    Slot<bool(long* value, const char* title)> inputNumVuzoWithTitle{
        "inputNumVuzoWithTitle", [](long*, const char*) { return false; }};
};

} // namespace q7n::model

extern template class q7n::hooks::Hooks<q7n::model::StampDockHooks>;
