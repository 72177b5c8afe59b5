// What makes an object record a Doughnut object (kind 17): its defaults, the geometry of the
// ring's inner area and of a pad grown into a ring, and the outline on the board view.
//
// The ring is the band between the object rectangle and an inner rectangle inset on every side by
// `inset` percent of the rectangle's smaller side, never less than one pixel: a ring of width 0
// would judge nothing and still pass.
#pragma once

#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::stampkinds {

// Defaults of a new Doughnut object.
inline constexpr SInt16 kDoughnutStartAngle1 = 0;
inline constexpr SInt16 kDoughnutArcAngle1 = 0;
inline constexpr SInt16 kDoughnutStartAngle2 = 180;
inline constexpr SInt16 kDoughnutArcAngle2 = 0;
inline constexpr SInt8 kDoughnutInset = 8;
inline constexpr SInt8 kDoughnutSens = 16;
inline constexpr UInt8 kDoughnutArea = 1;
inline constexpr UInt8 kDoughnutRgbAuto = 3;
inline constexpr SInt16 kDoughnutRedEyeVolume = 50;
inline constexpr SInt16 kDoughnutRedEyeSense = 6500;
// The lighting image a Doughnut object is judged in.
inline constexpr UInt8 kDoughnutWorld = 4;
// Shapes (byte kShape).
inline constexpr UInt8 kDoughnutOval = 0;
inline constexpr UInt8 kDoughnutRectangle = 1;

// How far the ring's inner area lies inside `outer` on every side, in pixels (at least 1).
short doughnutInsetOf(const Rect& outer, int insetPercent);
// How far a pad must grow on every side so that it becomes the ring's inner area (at least 1).
int doughnutOutsetOf(const Rect& pad, int insetPercent);
// The start of an excluded sector as drawn and judged: start + the object's turn, less 360 when
// above 360, less half the arc (so the sector is centred on its start angle).
int doughnutSectorStart(int start, int arc, int turn);

// The Doughnut parameters of a record as bytes, in a fixed order: two records with the same
// parameters give the same bytes (the newer-format marker and the foil result are no parameters).
std::vector<UInt8> doughnutFieldsOf(OBJ** obj);
// Copies the Doughnut parameters, or only the four copper-foil ones, from one record to another.
void copyDoughnutFields(OBJ** from, OBJ** to);
void copyDoughnutFoilFields(OBJ** from, OBJ** to);

} // namespace q7n::stampkinds

// Makes the object a Doughnut object: kind 17, every Doughnut default, judged in lighting image 4.
// The switch byte and the newer-format byte are left as they are.
void initDoughnut(OBJ** obj);
// The object rectangle (outer) and the ring's inner rectangle (inner). Either may be null.
void RectDoughnut(OBJ** obj, Rect* outer, Rect* inner);
// Grows `r` (a pad) on every side so that it becomes the inner area of a ring with the object's
// inset; with an inset above 99 it grows by its own smaller side. Coordinates stop at the edges
// of the 16-bit range.
void OuterRectDoughnut(OBJ** obj, Rect* r);
// Draws the object's outline into the current port at `view` (its rectangle on the board view):
// the outer and inner shapes framed turned by `angle` degrees about the frame's centre moved by
// (offsetH, offsetV); unturned ovals also show their excluded sectors just inside the outline and
// a tick on the edge their top faces. Objects of other kinds are not drawn.
void DrawDoughnut(OBJ** obj, Rect view, short angle, short offsetH, short offsetV);
// A Doughnut object needs no capture of its own.
void CaptureDoughnut(OBJ** obj);

// Shared between the Doughnut setting panel and the Doughnut check, for the panel's trials; only
// the panel writes them.
// Set while the setting panel runs, so that the check's overlay window stays on screen.
extern bool isDoughnutEdtting;
// Set by the panel around a trial: the check does not pause after showing its picture.
extern bool mydelayTime;
// Set by the panel for one trial: the check draws its ruler over the ring.
extern bool viewRedEyeAreaScale;
