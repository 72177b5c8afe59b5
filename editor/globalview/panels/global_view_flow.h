// What opens, holds and closes the result views: the global view window (gCGlobalView) and the NG
// list view of the review side. After each board the run asks doGlobalView with the result title;
// the tool-bar button and the posted reopening ask it again (doGlobalView()). A view still shown
// from the previous board is held (dialogWaitNextSignal) until the controller's stop line, a key,
// a click, a barcode, the LAN key or its time, and then replaced.
//
// The hold's wait is result_hold.h's; the loader frames around it go through the machine's one
// sender, which keeps them 28 ms apart. The rules are display_flow.h's; this file acts on them.
#pragma once

#include "editor/globalview/global_view_window.h"
#include "editor/globalview/result_hold.h"
#include "files/program_records.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The title a held view shows.
inline constexpr short kHoldTitleList = 131;
inline constexpr short kHoldTitleIndex = 4;

// Shows the result after a board (again 0) or on the button (again 1) as the display mode asks:
// the global view (made first when the side has none), the NG list or the overlay world list.
// 1 when a view opened; 255 when the picture was refused; the answer of the view otherwise.
short doGlobalView(WindowRef w, const unsigned char* title, unsigned char again);
// doGlobalView over the main window with no title, as the button does.
short doGlobalView();
// Opens the global view window unless one is open, or during a run with both bits of the hold
// option word set; 1.
long viewGlobal(WindowRef w, const unsigned char* title, long mode);
// Holds the result on screen until the next signal, then closes it; 0.
short dialogWaitNextSignal();
// The held title (list 131, item 4) on the open views.
void writeHoldViewTitle();
// Closes the global view window unless it is busy, and the NG list view; whether one was open.
Boolean eraseGlobalDp();
// Closes the global view window whatever it does, and the NG list view.
void closeGlobalDp();
// With a window open: remakes the picture through it and closes it; 1. 0 with none open.
short NewGlobalPicture();
// The window of the open global view, else of the NG list view, else none.
WindowRef getClassWindow();
// The zoom memory back to the whole picture of the current side.
void clearGVsubScale();
// clearGVsubScale and the NG list's scroll memory; on flush, side switch and a stamp shown alone.
void resetGlobalViewMems();
// The display pop-up menu opened at an item; the item chosen (0 none).
short doPopUpMenu_MENU172(short item);

// Exports of a board: kind 1 the information output, 2 the position data, 3 the past-results file,
// 4 the stamp information; other kinds nothing.
void ExportDatas(WindowRef window, GlobalView* view, long pastIndex, short kind);
// The same for the main window, the current side and the newest board (the main menu's entries).
void ExportDatas(short kind);
