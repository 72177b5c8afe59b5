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
    Slot<bool()> finishedCellsJudged{"gDrawCellByBlueAtLeastOneFinsh", [] { return false; }};
};

inline CellMapHooks& cellMapHooks() {
    return hooks::Hooks<CellMapHooks>::get();
}

// Messages of list 129: merged near misses, hidden duplicate code readers.
constexpr short kCellMapMessages = 129;
constexpr short kNearMissMessage = 21;
constexpr short kDuplicateReaderMessage = 76;
// Two cells closer than this in both axes (stage units) are one cell.
constexpr SInt32 kNearMissDistance = 19;

// Widens zoom about its centre to the aspect of map; the map width divided by the result's width.
double fitMapRect(const Rect* map, Rect* zoom);
// Maps map through the zoom rectangle, so that drawing into it, clipped to the map, shows the
// zoom rectangle across the whole map; unchanged without zoom.
void expMapScale(Rect* map);
// Empties the zoom rectangle.
void resetMapScale();

// Draws every cell of the current side into map (current port) with the stage at where (board
// units): the selection when gkSelectCellDraw is set, else the normal map.
void drawCellPoint(Rect* map, LongPoint where);
// Draws the mark of one cell (obj represents it), filled or outlined, in the current colour.
void drawOneCell(OBJ** obj, Rect* mark, short filled);

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::CellMapHooks>;
