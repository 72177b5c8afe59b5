// The Matrix object (kind 20): one element of a regular array of like objects of one stamp. It
// judges nothing; its outline is a dashed rounded frame, and its setting panel shows the array as
// a map of each element's nearest neighbours with the measured pitches. The neighbour search and
// the map's geometry are pure functions here; the panel is checks/stampkinds/panels/matrix_panel.h.
#pragma once

#include <array>
#include <vector>

#include "model/objects/matrix_fields.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::stampkinds {

// Directions of the neighbours: 0 at 180° (left on the map), 1 at 90°, 2 at 0° (right), 3 at 270°.
inline constexpr int kMatrixDirections = 4;
// Half the width of a direction's sector, degrees.
inline constexpr double kMatrixSectorHalf = 15.0;
// The distance every candidate must beat.
inline constexpr float kMatrixFarAway = 1.2314568e9f;

// One element of the array: its object, board position and the mirrored position the map uses
// (the preference's board width word minus x, and y).
struct MatrixEntry {
    OBJ** obj = nullptr;
    SInt32 x = 0, y = 0;
    SInt32 mx = 0, my = 0;
    std::array<SInt32, kMatrixDirections> neighbour{-1, -1, -1, -1};
    std::array<float, kMatrixDirections> distance{-1.0f, -1.0f, -1.0f, -1.0f};
};

struct MatrixTable {
    std::vector<MatrixEntry> entries;
    // The bounding rectangle of the mirrored positions: minimum, and maximum + 1.
    SInt32 left = 0, top = 0, right = 0, bottom = 0;
};

// The direction (0..3) the offset (dx, dy) of mirrored positions lies in, or -1 outside every
// sector.
int matrixDirectionOf(double dx, double dy);
// Links every entry with its nearest later entry in each direction still free, both ways; the
// table's bounds are set from the entries.
void linkMatrixNeighbours(MatrixTable& table);
// The table of the Matrix objects of the current side carrying the edited object's stamp number,
// in list order, linked. Empty when there is none.
MatrixTable matrixTableFor(OBJ** edited);
// Whether a link of the given coordinate difference lies outside the pitch by more than the limit
// (all in board units): such a link is drawn red.
bool matrixLinkOutside(double delta, double pitch, double limit);

// Where the map draws the table: the table's bounds fitted proportionally and centred into area.
struct MatrixMapFit {
    double scale = 1;
    double left = 0, top = 0;     // the grey area's top-left in view points
    double width = 0, height = 0; // its size
};
MatrixMapFit matrixMapFit(const MatrixTable& table, double areaLeft, double areaTop, double areaWidth,
                          double areaHeight);
// A mirrored position mapped into the grey area.
struct MatrixMapPoint {
    double x = 0, y = 0;
};
MatrixMapPoint matrixMapPoint(const MatrixTable& table, const MatrixMapFit& fit, SInt32 mx, SInt32 my);

} // namespace q7n::stampkinds

// The check entry of a Matrix object: 1, without reading or changing anything.
Boolean CheckMatrix(WindowRef window, GWorldPtr world, OBJ** obj, int analysis);
// For kind 20 and a zero flag: frames view with corners cut by 12 × 12 ovals, turned by angle
// about its centre moved by (dx, dy), in the dash style of the preference's word at +650, then
// resets the dash style to 0.
void DrawMatrix(OBJ** obj, Rect view, short angle, short dx, short dy, short flag);
