// The commands that change which program is loaded and which board side is shown: new, open
// (from a dialog, a file, the Finder, a board barcode), the question whether to save first, the
// flush that puts the main window in order after every program change, side switching, the
// one-stamp view, loading and deleting stamps, the main window's update and drag, and the two
// keyboard short-cut tables of the main window.
//
// Loading and saving the file itself are the program files' (doLoad, doSave); these commands
// decide when, ask the operator and tidy the main window afterwards. Every call to a part of the
// system not built yet goes through the application's bags of unbuilt subsystems
// (unbuilt_port.h), each answering as the machine does while that part is absent. Main thread
// only.
//
// Guarantees: a refused or failed save before new or open changes nothing (open answers 0); a
// failed load that left the program untitled, or that never started to read the chosen file,
// gets the previous file record back, so that gFs always names the program in memory;
// every program change ends in doFlush, which zeroes both change counters and selects tool 0.
#pragma once

#include <string>
#include <string_view>

#include "app/menu_dispatch.h"
#include "model/objects/obj_record.h"
#include "model/stamps/main_mode.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::app {

// Sets the main window object's mode (read with GetMainMode, model/shell_state.h); without the
// object it cannot be set.
void SetMainMode(long mode);
WindowRef GetMainWindow();

// 0 the save failed, 1 nothing to save or saved, 2 the operator declined.
short saveBefor(WindowRef window);
void doNew(WindowRef window);
// The load's result (1 loaded), or 0 when the save question failed.
short doOpen(WindowRef window, FSSpec* file);
void doFlush(WindowRef window);
// After a program was opened with the board counter shown: the count starts again at 0 and the
// in-line options window opens.
void openInlineOptionsAfterOpen();
// A file handed over by the Finder: programs open, the virtual screen loads, others are ignored.
void openFromFinder(WindowRef window, const FSSpec* file);
// Opens the program of a recent record (a moved file is searched for or dropped from the list
// as the operator chooses); true when a program was opened. The file record receives the
// program file now current.
bool OpenFromRecentList(FSSpec* file);
// The program of a board barcode opened: 1 opened (a program in memory or a recent record with
// that barcode, else the one the operator chose after the line was told), 3 it is the program
// shown already, 2 the operator declined to choose, 0 nothing opened. count receives the
// wildcards the barcode matched with.
short OpenFromBarcodeInput(WindowRef window, const char* barcode, short* count);
// The program change by the board barcode: 0 not changed, 1 changed, 2 stop.
short doOpenFileFromBarcode(short* command);
short doOpenFileFromBarcodeWithPcbWidth(short* command, long width);

// Side switching (SwitchSideMain and SwitchSide2 are declared in main_window_shell_steps.h).
void SwitchSide(short side);
void SwitchSide();
void SetMainWindowProxy(WindowRef window, const FSSpec* file);
bool can_openStampFile();
long openStampFile();
void doDelStamp(short a, short b);
bool ShowOneStamp(OBJ** object);
// The stamp list panel in the stamp palette's place, at the palette's frame (global): the palette
// hidden (whether it was visible kept for its return), the marker edit closed, the buttons redrawn.
void OpenStampListPanel(Rect frame);
void doUpdate(WindowRef window);
// The move of the main window's frame top-left while it is dragged by hand with the overlay
// open: the new top-left for a mouse at `mouse` that started at `start` on a window whose frame
// was at `frameStart`; the top never rises above the menu bar (menuBarBottom).
Point dragFrameTopLeft(Point frameStart, Point start, Point mouse, short menuBarBottom);
void DisableMenu(short flag);
void resetAutoDeal();
void messageAutoDeal_InTV();
void runShortcutMenuKey(char c);
void shortCutKeys(char c, UInt32 when);

// The function keys of the main window (the key's virtual code in the high byte).
void functionKeyJob(short code);
// Tests: the operator's consent to the guarded keys forgotten.
void resetFunctionKeyConsent();
// The program of an entry of the recent-file menu opened (not the one shown already, whose
// name is text); true when one was opened.
bool OpenFromRecentList(const ScratchMenu& menu, short item, const std::string& text);
// The program kept in memory of an entry of that menu made the current one; true when switched.
bool DoMenuItemProg(const ScratchMenu& menu, short item);
short CocoaOpenFromRecentList(const ScratchMenu& menu, short item, const std::string& text, WindowRef window);
void CocoaSwicth_RAM_File(const ScratchMenu& menu, short item, const std::string& text, WindowRef window);

// Fills the hooks through which the program files and the toolkit reach the main window, and the
// slots of the key handling and the idle step these commands answer.
void registerProgramCommands();

} // namespace q7n::app
