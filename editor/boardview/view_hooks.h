// Calls from the board view to the parts of the system that are built above it or not yet at all:
// the run's zoomed object frame, the millimetre-to-dot panel, the block menu
// (menu 159), the block information and height panels of the up-down camera, the block order
// window, the cell map's redraw, the pack records that follow a moved object, the mask painting
// editor and the page printer.
//
// Until an owner registers, each slot answers as a cancelled panel or menu (no choice, nothing
// changed) and logs its debt once; the redraws, record updates and printouts do nothing.
#pragma once

#include <string>
#include <vector>

#include "files/file_hooks.h"
#include "files/program_records.h"
#include "inspection/view_placing.h"
#include "model/objects/obj_record.h"
#include "platform/base/not_yet.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

struct BoardViewHooks {
    static constexpr const char* kHookBag = "editor.boardView";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Global views: the millimetre-to-dot panel (0: cancelled) and the block menu (0: no choice).
    Slot<short(char* text)> Open_MM2DotConvert{"Open_MM2DotConvert", [](char*) { return short(0); }};
    Slot<short(const char* title, const char* firstItem)> doPopUpMenu_MENU159{
        "doPopUpMenu_MENU159", [](const char*, const char*) { return short(0); }};
    // Cameras: the block information panel over the block menu's text, which names the block
    // (1 closed, 2 optimise, 3 applied, 4 optimise after the operator's own optimisation; 0
    // without the panel), and the block height choice (false: cancelled).
    Slot<short(const char* text)> Open_UpDownCam_Win{"Open_UpDownCam_Win",
                                                     [](const char*) { return short(0); }};
    Slot<bool(const std::vector<long>& heights, long* chosen)> selectMovePointZ{
        "selectMovePointZ", [](const std::vector<long>&, long*) { return false; }};
    // Program editing tools: the block order window (0: nothing changed; without the window
    // nothing changes).
    Slot<long(long maxBlock)> Open_OptimizeBlock_Win{"Open_OptimizeBlock_Win", [](long) { return 0L; }};
    // Redrawing the cell map is asked of the variation shell's bag (files/variation_menu.h).
    // Cell map: shades a block's rectangle (relative to the cell map) on its drawing layer.
    Slot<void(Rect r)> shadeCellMapBlock{"shadeCellMapBlock", [](Rect) {}};
    // The marker's record follows its object's frame by a plain call (inspection/markers) and its
    // move point through DupHooks (model/objects/dup_hooks.h).
    // Application shell, for the manual marker adjustment (the live view goes on screen and back
    // by the camera path's reLocateSGScreen; a main-window button is highlighted and the window
    // redrawn through the machine's bag, machine::RoboMKEditHooks): give buttons 6 and 7 their red mask or
    // take it away; the main-window button under a global point (0 none). The stage follows the mouse near
    // the edge of the live view through the marking's bag (marking::MarkingHooks::walkRoundForNCEdit).
    Slot<void(bool on)> buttonRedMask{"buttonRedMask", [](bool) {}};
    Slot<short(Point global)> findButton{"findButton", [](Point) { return short(0); }};
    // Global views: the bytes of a side's global view; a side's record reset with its picture
    // dropped (iniGlobalView; without the global view, the program file's picture bytes dropped).
    Slot<long(long side)> getGlobalViewSize{"getGlobalViewSize", [](long) { return 0L; }};
    Slot<void(short side)> iniGlobalView{"iniGlobalView", [](short side) {
                                             hooks::Hooks<files::WholeBoardFileHooks>::get().clearWorld(side);
                                         }};
    // Global views: a side's record and picture copied into another side (copyGView; without the
    // global view, the record alone). The current side's picture world is read of getGVGWorldPtr
    // (files/program_records.h).
    Slot<void(short dst, short src)> copyGView{"copyGView",
                                               [](short dst, short src) { gGView[dst] = gGView[src]; }};
    // Application shell, for the A/B alternating sequence (the side button's highlight is read
    // and set through the machine's bag, machine::RoboMKEditHooks): the side button redrawn; the
    // display switched to the side the side button shows (flag: the camera is not a USB3 one); the
    // sequence mark drawn in a rectangle of the side button. Without a main window nothing shows.
    // Stamp dock: its pictures freed when the program is cleared; without the dock nothing is kept.
    Slot<void()> clearStampMyDock{"clearStampMyDock", [] {}};
    // Global views: after an object was cut, its copy on the global side goes with it (and an NG
    // list that may name it closes); without the global view nothing holds a copy.
    Slot<void(OBJ** source)> cutGlobalOneObj{"cutGlobalOneObj", [](OBJ**) {}};
    Slot<void()> sideButtonDraw{"sideButtonDraw", [] {}};
    Slot<void(short flag)> SwitchSideMain{"SwitchSideMain", [](short) {}};
    Slot<void(Rect r)> drawSideSequenceMark{"drawSideSequenceMark", [](Rect) {}};
    // Printout store: the board barcode the result is reported under; without the store no
    // barcode was kept, so the text is empty.
    Slot<std::string()> GetBarcodeForInspectionResult{"GetBarcodeForInspectionResult",
                                                      [] { return std::string(); }};
    // Special stamp kinds: the mask painting editor on an object (1 OK, 2 cancelled, 0 not
    // started).
    Slot<short(OBJ** obj)> Open_MaskEdit_Win{"Open_MaskEdit_Win", [](OBJ**) { return short(0); }};
    // Printing: a window through the page printer with one of the page printouts (the NG shapes
    // of the board, or the global view), flag handed to the printout; and every object's current
    // and pushed result flags swapped (around a printout while the overlay application is open).
    // Without printing nothing is printed or swapped.
    Slot<void(WindowRef window, short page, unsigned char flag)> doPrintMain{
        "doPrintMain", [](WindowRef, short, unsigned char) { Q7N_NOT_YET("doPrintMain"); }};
    Slot<void()> swapFlags{"swapFlags", [] {}};
    // Teaching: a new object and stamp from a rectangle dragged on the board, and from an NC part
    // placed in NC teaching (its name, the stamp number for the new stamp, its angle); the
    // rectangle of the last selection (read once). Without the teaching code nothing is made
    // (0) and no rectangle was selected.
    Slot<long(Rect& r)> CandidancySelection{"CandidancySelection", [](Rect&) { return 0L; }};
    Slot<long(Rect& r, int nc, const char* name, SInt32 zData, int angle)> CandidancySelectionSub{
        "CandidancySelectionSub", [](Rect&, int, const char*, SInt32, int) { return 0L; }};
    Slot<Rect()> getLastSelectionRect{"getLastSelectionRect", [] { return Rect{}; }};
};

// The page printouts of doPrintMain.
enum : short { kPrintNGShapes = 0, kPrintGlovalView = 1 };

inline BoardViewHooks& viewHooks() {
    return hooks::Hooks<BoardViewHooks>::get();
}

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::BoardViewHooks>;
