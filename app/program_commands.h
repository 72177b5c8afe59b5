// The commands that change which program is loaded and which board side is shown: new, open
// (from a dialog, a file, the Finder, a board barcode), the question whether to save first, the
// flush that puts the main window in order after every program change, side switching, the
// one-stamp view, loading and deleting stamps, the main window's update and drag, and the two
// keyboard short-cut tables of the main window.
//
// Loading and saving the file itself are the program files' (doLoad, doSave); these commands
// decide when, ask the operator and tidy the main window afterwards. Every call to a part of the
// system these commands do not own goes through ProgramCommandServices, each slot filled where it
// is defined with what the machine does when that part is not configured, or with the call the
// system makes today. Main thread only.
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
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::app {

struct ProgramCommandServices {
    static constexpr const char* kHookBag = "app.programCommands";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The window's title (UTF-8) and a new one.
    Slot<std::string(WindowRef window)> windowTitle{"windowTitle", defaultWindowTitle};
    Slot<void(WindowRef window, std::string_view title)> setWindowTitle{"setWindowTitle",
                                                                        defaultSetWindowTitle};
    // The window's proxy file (none: removed) with its creator and type; its modified mark.
    Slot<bool(WindowRef window, const FSSpec& file, OSType creator, OSType type)> setWindowProxy{
        "setWindowProxy", [](WindowRef, const FSSpec&, OSType, OSType) { return false; }};
    Slot<void(WindowRef window)> removeWindowProxy{"removeWindowProxy", [](WindowRef) {}};
    Slot<void(WindowRef window, bool modified)> setWindowModified{"setWindowModified",
                                                                  [](WindowRef, bool) {}};
    Slot<void(WindowRef window)> invalidateWindow{"invalidateWindow", [](WindowRef) {}};
    // The command row: a button's state, the stop button, the drawing tool.
    Slot<void(short number, short state)> hiliteButton{"hiliteButton", defaultHiliteButton};
    Slot<short()> findCommandJob{"findCommandJob", defaultFindCommandJob};
    Slot<void()> activeStopButton{"activeStopButton", defaultActiveStopButton};
    Slot<void(short tool)> selectTool{"selectTool", defaultSelectTool};
    // Redraws the side switch button; the side it shows (above 1: the one-stamp view).
    Slot<short()> sideButtonDraw{"sideButtonDraw", defaultSideButtonDraw};
    Slot<void()> redrawMainWindow{"redrawMainWindow", [] {}};
    // The overlay application, the stamp list and palette, the global view and its memories.
    Slot<void()> stopFlashing{"stopFlashingObjects", [] {}};
    Slot<void()> refreshStampPalette{"refreshStampPalette", [] {}};
    Slot<bool()> stampPaletteVisible{"stampPaletteVisible", [] { return false; }};
    Slot<void(bool show)> showStampPalette{"showStampPalette", [](bool) {}};
    Slot<void()> resetGlobalViewMemories{"resetGlobalViewMemories", [] {}};
    Slot<void()> redrawBoardMap{"redrawBoardMap", [] {}};
    // Program state around a change: the program state reset with all objects, the editors that
    // close, the object-type list, the find-symbol state, the review link's sent flags, the group
    // judgement serial, the customer display message, the cell-image positions, the block
    // barcodes, the virtual-memory flag, the inspection information window.
    Slot<void()> resetProgramState{"resetProgramState", [] {}};
    Slot<void()> closeProgramEditors{"closeProgramEditors", [] {}};
    Slot<void()> refreshObjectTypeList{"refreshObjectTypeList", [] {}};
    Slot<void()> refreshFindSymbol{"refreshFindSymbol", [] {}};
    Slot<void()> resetReviewSentFlags{"resetReviewSentFlags", [] {}};
    Slot<void()> resetGroupJudgeSerial{"resetGroupJudgeSerial", [] {}};
    Slot<void(WindowRef window)> customerDisplayMessage{"GetFerrodineDisplayMessage", defaultCustomerDisplay};
    Slot<void()> clearCellImagePositions{"clearCellImagePositions", [] {}};
    Slot<void()> resetBlockBarcodes{"resetBlockBarcodes", [] {}};
    Slot<void()> freeMultiBlockBarcode{"freeMultiBlockBarcode", [] {}};
    Slot<void()> clearVmemFlag{"clearVmemFlag", [] {}};
    // After a load: the board size against the controller, pending updates, the temporary gain
    // sets (true when any was in use), the run count, the in-line options window.
    Slot<void()> adaptBoardSize{"adaptBoardSize", [] {}};
    Slot<void()> processUpdateEvents{"processUpdateEvents", [] {}};
    Slot<bool()> clearTempGainSets{"clearTempGainSets", [] { return false; }};
    Slot<void()> clearRunCount{"clearRunCount", [] {}};
    Slot<void()> openInlineOptions{"openInlineOptions", [] {}};
    // The stamp database changed the program's stamps (its flag is then cleared).
    Slot<bool()> DB_IsUpdated{"DB_IsUpdated", defaultDBIsUpdated};
    Slot<void()> DB_ClearUpdatedFlag{"DB_ClearUpdatedFlag", defaultDBClearUpdatedFlag};
    // Sides and markers: the fiducial set of a side, the up-down camera at the side's height,
    // the hidden objects of the side, the marker edit panel.
    Slot<void(long side)> selectMarkerSet{"selectMarkerSet", [](long) {}};
    Slot<void(long side)> moveUpDownCamera{"moveUpDownCamera", [](long) {}};
    Slot<void()> disposeHiddenObjects{"disposeHiddenObjects", [] {}};
    Slot<void()> clearShowOnlyStampMarks{"clearShowOnlyStampMarks", [] {}};
    Slot<bool(OBJ** object)> showOnlyStamp{"showOnlyStamp", [](OBJ**) { return false; }};
    Slot<void()> closeMarkerEditPanel{"closeMarkerEditPanel", [] {}};
    // Stamps: automatic cell arrangement possible, the stamp-library load, the stamp deletion
    // (its result; 3 also cleared the selected object).
    Slot<bool()> autoArrangePossible{"autoArrangePossible", [] { return false; }};
    Slot<long(WindowRef window)> doLoadShape{"doLoadShape", defaultDoLoadShape};
    Slot<short(short a, short b)> deleteStamp{"deleteStamp", [](short, short) { return short(0); }};
    // Live view and captures.
    Slot<void()> redrawCaptureBuffer{"redrawCaptureBuffer", [] {}};
    Slot<void(short command)> refreshLiveView{"refreshLiveView", [](short) {}};
    Slot<void()> redrawMarkers{"redrawMarkers", [] {}};
    // The board image world the NC-import message is drawn into.
    Slot<void(std::string_view text)> drawIntoBoardImage{"drawIntoBoardImage", [](std::string_view) {}};
    // Pack editing: the keyboard barcode reader, the pack editor.
    Slot<bool(char c, UInt32 when)> SetBarCodeKeyCode{"SetBarCodeKeyCode", defaultSetBarCodeKeyCode};
    Slot<void(OBJ** member)> togglePackEditing{"togglePackEditing", [](OBJ**) {}};
    Slot<void(OBJ** member)> abandonPackEditing{"abandonPackEditing", [](OBJ**) {}};
    Slot<void()> frameChangeWithScroll{"frameChangeWithScroll", [] {}};
    Slot<bool()> shiftHeld{"shiftHeld", defaultShiftHeld};
    // Program change by barcode.
    Slot<bool()> barcodeSignalMode{"barcodeSignalMode", [] { return false; }};
    Slot<bool(bool on)> readySignal{"readySignal", defaultReadySignal};
    Slot<bool()> remoteClientConnected{"remoteClientConnected", [] { return false; }};
    Slot<bool(std::string_view barcode)> sendBarcodeToPartner{"sendBarcodeToPartner",
                                                              [](std::string_view) { return false; }};
    Slot<void(short state)> setRemoteFileOpen{"setRemoteFileOpen", [](short) {}};
    Slot<void()> waitRemoteFileOpen{"waitRemoteFileOpen", [] {}};
    Slot<short(WindowRef window, const char* barcode, short* count)> OpenFromBarcodeInput{
        "OpenFromBarcodeInput", defaultOpenFromBarcodeInput};
    Slot<void(short action)> boardFlow{"boardFlow", [](short) {}};
    Slot<bool(bool flag)> SetVelkoraInlineLoaderWidth{"SetVelkoraInlineLoaderWidth", defaultSetLoaderWidth};
    Slot<bool()> WVD_isAutomaticSetupMode{"WVD_isAutomaticSetupMode", [] { return false; }};
    Slot<std::string()> heldBarcode{"GetRollPrinterBarCodeNumber", defaultHeldBarcode};
    Slot<void(std::string_view text)> setHeldBarcode{"SetRollPrinterBarCodeNumber", defaultSetHeldBarcode};
    Slot<void(std::string_view text)> setWildMatchBarcode{"SetBarCodeNumber_wildMatch", defaultSetWildMatch};
    // The virtual screen opened from the Finder.
    Slot<void()> disposeVirtualScreen{"disposeVirtualScreen", [] {}};
    Slot<void(const FSSpec& file)> loadVirtualScreen{"loadVirtualScreen", [](const FSSpec&) {}};
    // Function keys.
    Slot<void()> toggleDigitalZoom{"toggleDigitalZoom", [] {}};
    Slot<void(OBJ** object)> newStampFromInstance{"newStampFromInstance", [](OBJ**) {}};
    Slot<void(OBJ** object)> newStampButtonAction{"newStampButtonAction", [](OBJ**) {}};
    Slot<void()> refindSelection{"refindSelection", [] {}};
    Slot<bool(short step)> movePointBuffer{"movePointBuffer", [](short) { return false; }};
    Slot<void(OBJ** object, short action)> extensionButtonAction{"extensionButtonAction",
                                                                 [](OBJ**, short) {}};
    Slot<void()> selectVisibleOnScreen{"selectVisibleOnScreen", [] {}};
    Slot<bool()> pitchRearrangement{"pitchRearrangement", [] { return false; }};
    Slot<short()> pitchX{"pitchX", [] { return short(100); }};
    Slot<short()> pitchY{"pitchY", [] { return short(100); }};
    Slot<bool(const Rect& inside)> objectsOutside{"objectsOutside", [](const Rect&) { return false; }};
    Slot<void()> fullAutoReposition{"fullAutoReposition", [] {}};
    Slot<void(std::string_view text)> errorMessage{"errorMessage", [](std::string_view) {}};
    Slot<void()> bringMainWindowFront{"bringMainWindowFront", [] {}};
    Slot<Rect()> structureBounds{"structureBounds", [] { return Rect{}; }};
    Slot<Rect()> clipBounds{"clipBounds", [] { return Rect{}; }};
    // Opening from the program lists.
    Slot<std::string(short mode)> getVariationName{"getVariationName", [](short) { return std::string(); }};
    Slot<bool(const ScratchMenu& menu, short item, const std::string& text)> OpenFromRecentList{
        "OpenFromRecentList", defaultOpenFromRecentList};
    Slot<bool(const ScratchMenu& menu, short item, const std::string& text)> DoMenuItemProg{
        "DoMenuItemProg", defaultDoMenuItemProg};
    Slot<void()> clearDontDeleteFlags{"clearDontDeleteFlags", [] {}};

    static std::string defaultWindowTitle(WindowRef window);
    static void defaultSetWindowTitle(WindowRef window, std::string_view title);
    static void defaultHiliteButton(short number, short state);
    static short defaultFindCommandJob();
    static short defaultSideButtonDraw();
    static void defaultActiveStopButton();
    static void defaultSelectTool(short tool);
    static bool defaultDBIsUpdated();
    static void defaultDBClearUpdatedFlag();
    static long defaultDoLoadShape(WindowRef window);
    static bool defaultShiftHeld();
    static bool defaultReadySignal(bool on);
    static short defaultOpenFromBarcodeInput(WindowRef window, const char* barcode, short* count);
    static void defaultCustomerDisplay(WindowRef window);
    static bool defaultSetBarCodeKeyCode(char c, UInt32 when);
    static bool defaultSetLoaderWidth(bool flag);
    static std::string defaultHeldBarcode();
    static void defaultSetHeldBarcode(std::string_view text);
    static void defaultSetWildMatch(std::string_view text);
    static bool defaultOpenFromRecentList(const ScratchMenu& menu, short item, const std::string& text);
    static bool defaultDoMenuItemProg(const ScratchMenu& menu, short item, const std::string& text);
};

ProgramCommandServices& programCommandServices();

// Main mode of the main window object: 0 normal, 1 NC-data teaching, 2 marker editing, 3 pack
// editing; without the object it reads 0 and cannot be set.
long GetMainMode();
void SetMainMode(long mode);
WindowRef GetMainWindow();

// 0 the save failed, 1 nothing to save or saved, 2 the operator declined.
short saveBefor(WindowRef window);
void doNew(WindowRef window);
// The load's result (1 loaded), or 0 when the save question failed.
short doOpen(WindowRef window, FSSpec* file);
void doFlush(WindowRef window);
// A file handed over by the Finder: programs open, the virtual screen loads, others are ignored.
void openFromFinder(WindowRef window, const FSSpec* file);
// Opens the program of a recent record (a moved file is searched for or dropped from the list
// as the operator chooses); true when a program was opened. The file record receives the
// program file now current.
bool OpenFromRecentList(FSSpec* file);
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
// The name of the current inspection: the variation's name for the main window, else the title.
std::string GetInspectionName(WindowRef window, short mode);
short CocoaOpenFromRecentList(const ScratchMenu& menu, short item, const std::string& text, WindowRef window);
void CocoaSwicth_RAM_File(const ScratchMenu& menu, short item, const std::string& text, WindowRef window);

// Fills the hooks through which the program files and the toolkit reach the main window, and the
// slots of the key handling and the idle step these commands answer.
void registerProgramCommands();

} // namespace q7n::app

extern template class q7n::hooks::Hooks<q7n::app::ProgramCommandServices>;
