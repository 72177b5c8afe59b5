// The cell map: every camera field (cell) of the current side as one mark in the main window's
// small map, coloured by block and state, with the cell under the camera filled.
//
// A cell is the stage position (moveX, moveY) the stage goes to for its objects; objects with one
// position share the cell. The map shows the board with both stage axes reversed, scaled so that
// every cell and a margin of most of a camera field fit. Each drawing stores the cell's mark in
// its objects (kindRect), which the block editing reads back.
//
// Drawn for sides A and B only. Main thread only.
#pragma once

#include <string_view>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// The normal map shows the selection of cells instead of the cell under the camera.
extern Boolean gkSelectCellDraw;
// The near-miss note stays silent.
extern Boolean gStopNearMissMsg;
// The message line shows the selection count of the map.
extern Boolean gDrawCellMsg;
// The map's zoom rectangle in map coordinates (empty: not zoomed) and the map width divided by
// its width (1 when not zoomed).
extern Rect gMapScaleRect;
extern double gMapScalePar;

namespace q7n::boardview {

// What the cell map asks of the shell. Until the shell registers, the message line stays as it is.
// The map's notes are the platform's numbered note alerts.
struct CellMapHooks {
    static constexpr const char* kHookBag = "editor.cellMap";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The message line: a text of the map is asked of ObjectEditHooks (model/objects/edit_hooks.h);
    // its return to the normal text.
    Slot<void()> drawNormalMsg{"drawNormalMsg", [] {}};
    // Inspection run: a cell with at least one judged object is drawn as judged.
    Slot<bool()> finishedCellsJudged{"finishedCellsJudged", [] { return false; }};

    // The main window's cell buttons (numbers as the main window counts them: 9 cell edit, 10 the
    // normal map, 11 the map tool, 12 the blend level). Without a main window there are no
    // buttons: every one reads as inactive, none is active in the group, and setting one does
    // nothing. A button is highlighted through the preview buttons' port (preview_port.h).
    Slot<bool(short number)> getButtonInactive{"getButtonInactive", [](short) { return true; }};
    Slot<void(short number, bool inactive)> setButtonInactive{"setButtonInactive", [](short, bool) {}};
    Slot<short()> getCellEditGroupHiliteItem{"getCellEditGroupHiliteItem", [] { return short(0); }};
    // The map-side buttons take a click in window coordinates (true when one was there).
    Slot<bool(Point where)> MapEditButton{"MapEditButton", [](Point) { return false; }};
    // The main window's tool group: button n highlighted (the selection tool is 1).
    Slot<void(short number)> hiliteGroupButton{"hiliteGroupButton", [](short) {}};
    // The cell-edit menu popped up at a window point with item 9 (automatic arrangement) enabled
    // or not: the chosen item 1 to 9, 0 when none was chosen (no menu: none).
    Slot<short(Point where, bool arrangeEnabled)> popUpCellEditMenu{"popUpCellEditMenu",
                                                                    [](Point, bool) { return short(0); }};
    // The global view's picture of the current side turned by 180 degrees (item 3), mirrored left
    // to right (4) or top to bottom (5) like the cell; without global views nothing to turn.
    Slot<void(short item)> editGlobalView{"editGlobalView", [](short) {}};
    // The arrangement by cell optimisation after an automatic arrangement (not configured:
    // the arrangement stays as it is).
    Slot<void()> autoDealByCellOptimize{"autoDealByCellOptimize", [] {}};
};

inline CellMapHooks& cellMapHooks() {
    return hooks::Hooks<CellMapHooks>::get();
}

// Messages of list 129: merged near misses, hidden duplicate code readers, the turn of the global
// view with every cell, the deletion of a cell.
constexpr short kCellMapMessages = 129;
constexpr short kNearMissMessage = 21;
constexpr short kDuplicateReaderMessage = 76;
constexpr short kTurnGlobalViewMessage = 29;
constexpr short kDeleteCellMessage = 83;
// Notes of list 151: nothing to arrange.
constexpr short kCellSelectionMessages = 151;
constexpr short kNothingToArrangeNote = 3;

// The drawing and hit-test modes of drawFindCellPoint.
enum : short { kCellMapNormal = 0, kCellMapHitTest = 1, kCellMapSelection = 2, kCellMapPlain = 3 };
// The cell buttons of the main window the map looks after.
constexpr short kCellEditButton = 9;
constexpr short kMapNormalButton = 10;
constexpr short kMapToolButton = 11;
constexpr short kBlendButton = 12;
// findCellPoint's answer after a rubber band that left active cells.
inline OBJ** const kCellsChosen = reinterpret_cast<OBJ**>(-1);
// A press held longer than this (ticks) opens the block menu of the cell; the map tool waits as
// long for the mouse to move before it zooms.
constexpr UInt32 kCellLongPressTicks = 30;
// The map never zooms further than this.
constexpr double kMaxMapScale = 15.0;
// The cursor of the map tool's zoom.
constexpr short kMapZoomCursor = 171;

// One object's entry of the cell sort: the object and its cell position.
struct CellSortEntry {
    OBJ** obj;
    SInt32 x;
    SInt32 y;
};
// The cell position read as one 64-bit number (x the signed high half, y the unsigned low half);
// at one position an object without the zoom flag first. Negative, 0 or positive.
int compareObjxy(const CellSortEntry& a, const CellSortEntry& b);
// Two cells closer than this in both axes (stage units) are one cell.
constexpr SInt32 kNearMissDistance = 19;

// Widens zoom about its centre to the aspect of map; the map width divided by the result's width.
double fitMapRect(const Rect* map, Rect* zoom);
// Maps map through the zoom rectangle, so that drawing into it, clipped to the map, shows the
// zoom rectangle across the whole map; unchanged without zoom.
void expMapScale(Rect* map);
// Empties the zoom rectangle.
void resetMapScale();
// Copies the zoom rectangle; true when it is not empty.
Boolean getMapScale(Rect* out);
// Zooms to a rectangle drawn in the map (map coordinates of what is shown): the first zoom takes
// it as it is; inside a zoomed map it is mapped back into the zoom, widened to the map's aspect
// and never made smaller than a fifteenth of the map (which beeps).
void setMapScale(Rect* selection);
// The new zoom rectangle of setMapScale for a selection in a map with the current zoom rectangle
// and scale; *limited tells whether the fifteen-times limit cut it back.
Rect nextMapZoom(const Rect& map, const Rect& zoom, double scale, const Rect& selection, bool* limited);
// The cell-map rectangle of the main window (empty without a main window), and the same mapped
// through the zoom when zoomed.
Rect getViewMapRect();
void getViewMapRect(Rect* out, Boolean zoomed);
// The rubber band of the map from a press to the mouse, clipped to the map.
Rect cellMapBand(Point from, Point to, const Rect& map);

// Draws (modes 0 normal, 2 selection, 3 plain: the normal colours without taking the stage's cell
// as the active cell) or hit-tests (mode 1 at click) the cells of the current side in map with the
// stage at where. The hit: an NG cell under the click at once, else the last cell under it in sort
// order, else null; null in the drawing modes.
OBJ** drawFindCellPoint(Rect* map, LongPoint where, short mode, Point click);
// A press in the map (drawn in map, a mapping of the cell-map rectangle through the zoom): the
// first object of the cell under it (the other cells stop being active), kCellsChosen after a
// rubber band that left active cells, else null (a zoom, a pan, an emptied selection).
OBJ** findCellPoint(Point click, Rect* map);
// The main window's press in the map area: true when the press was taken. A cell moves the stage
// there; a press held on over half a second then opens the block menu of the cell.
Boolean jumpToCell(WindowRef window, Point click);
// The map of the current side drawn without changing the active cell, the stage at (x, y).
void drawMyCellPoint(Rect* map, long x, long y);

// One button of the main window made inactive or active.
struct CellButtonStep {
    short number;
    bool inactive;
};
// The cell buttons for an object (null: the map-side buttons): the buttons 9 to 12 made inactive
// or active, in this order, by the main window, which then shows the picture buttons for the
// object (app/cell_buttons.cpp, as its drop frame is refreshed). An object leaves 9 to 12 alone.
std::vector<CellButtonStep> cellEditButtonSteps(OBJ** obj);
// Whether the cell-edit button (9) is inactive; making it active.
Boolean GetCellEditButtonActive();
void SetCellEditButtonActive();
// The cell-edit menu at a window point; true when an item was chosen. Without an active cell it
// beeps.
Boolean doEditCell(Point click);
// Carries out item 1 to 9 of the cell-edit menu on the active cells (the menu bar's menu comes
// here too); true for an item of the menu.
Boolean doCellEditItem(short item);
// Whether the global view's picture turns with the cells: it exists, every visible object is an
// active cell and the operator agrees.
Boolean checkAllCell();
// Nothing to clear: the menu is made each time it pops up.
void clearEditCellPopUpMenu();

// Draws every cell of the current side into map (current port) with the stage at where (board
// units): the selection when gkSelectCellDraw is set, else the normal map.
void drawCellPoint(Rect* map, LongPoint where);
// Draws the mark of one cell (obj represents it), filled or outlined, in the current colour.
void drawOneCell(OBJ** obj, Rect* mark, short filled);

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::CellMapHooks>;
