// The digital zoom of the camera and what follows from it for the board:
//
// - The front end over the camera object: the level the front camera reports (kept in gNowDZoom2
//   too, where the frame-to-board copy reads it) and setting it. Only level 1 is zoomed; -1 means
//   no open camera object.
// - The conversions between board units and pixels at the zoom the camera shows now: the forms
//   with an explicit flag (model/settings/board_units.h) after one camera query; -1 (no camera,
//   not open, no digital zoom) behaves like 0.
// - The pair of buffer pictures of one field (the zoomed and the unzoomed grab) and the world an
//   object is judged in, also with a red-filtered copy in use. subBufferMode says which buffer
//   picture the board image world holds: -1 none (no pair belongs to the current field), 0 the
//   unzoomed grab, 1 the zoomed grab. The camera is the one writer of the buffers and of
//   subBufferMode and gLastZoom (the zoom last switched to for an object).
#pragma once

#include <cstddef>

#include "model/objects/obj_record.h"
#include "model/settings/board_units.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

extern SInt16 subBufferMode;
extern SInt16 gLastZoom;
extern GWorldPtr gWorldNoZoomBuffer;
extern GWorldPtr gWorldZoomedBuffer;
extern GWorldPtr gWorldZoomUnzoomBuffer;

namespace q7n::camera {

short getNowDZoom2();
short DZoom2(unsigned char level);

using model::distResolution;
using model::pixelToReal;
using model::pixelToRealForDist;
using model::pixelToRealForDistZoom;
using model::pixelToRealZoom;
using model::realToPixel;
using model::realToPixelDouble;
using model::realToPixelZoom;
using model::realToPixelZoomDouble;
using model::resolution;

long realToPixelZoom(long a);
double realToPixelZoomDouble(double x);
long pixelToRealZoom(long a);
double pixelToRealZoom(double x);

// A frame of the unzoomed picture into the zoomed one about the centre c (twice the size, its
// distance from c doubled), and back.
void zoomRectUp(Rect* r, Point c);
void zoomRectDown(Rect* r, Point c);
// An object's frame r taken into the zoom toZoomed (1 zoomed, 0 not) about the TV picture's
// centre: 0 when it was zoomed up, 1 when down, -1 when the object already has that zoom.
short GetInTvObjeFrame(OBJ** obj, Rect* r, short toZoomed);

// Makes the three buffer worlds that are missing; false when one cannot be made.
bool makeZoomUnzoomWorld();
// Grabs the other picture of a field whose objects need both (the port keeps the one the camera
// was at); the buffer picture the port holds, -1 without a camera or a pair.
short CaptreZoomUnZoom(LongPoint field, CGrafPtr port);
// Copies the buffer picture that matches the object's zoom into port; false when the port holds it
// already or no pair belongs to the field.
bool SwitchZoomUnZoom(OBJ** obj, CGrafPtr port);
// The world an object is judged in.
GWorldPtr SwitchZoomUnZoomV3(OBJ** obj);
// The red (fillet) world that fits the object's zoom, or the zoom flag.
GWorldPtr GetRedWorldPtr(OBJ** obj);
GWorldPtr GetRedWorldPtr(long zoomed);
// The world without the red filter (the DOAL lighting picture's while its check is on).
GWorldPtr GetNoRedWorldPtr(long zoomed);

} // namespace q7n::camera
