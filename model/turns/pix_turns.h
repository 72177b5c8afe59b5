// Turning pixel maps and the pixels of a rectangle: quarter turns, the turn of a whole world, the
// half turn in place, the turn of a rectangle's pixels about its centre and the angled copy into an
// upright rectangle. Pixels are copied whole (never blended); maps of 8, 16 and 32 bits.
//
// Directions: turnCCW90Pix a quarter counter-clockwise on the screen, turnCW90Pix clockwise;
// doRollWorld counter-clockwise for a positive angle; rollPicture and CopyBitsAngleA bring what
// lies under the rectangle turned clockwise by the angle upright into the rectangle.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

// The pixels of sr turned a quarter into dr (sr with width and height exchanged); both maps must
// have one depth of 8, 16 or 32, else nothing is copied. Counter-clockwise: the top row of sr
// becomes the left column of dr, read from bottom to top. Clockwise: it becomes the right column,
// read from top to bottom.
void turnCCW90Pix(PixMapHandle source, PixMapHandle target, const Rect* sr, const Rect* dr);
void turnCW90Pix(PixMapHandle source, PixMapHandle target, const Rect* sr, const Rect* dr);

// A new world holding w's image turned by the angle as given (90; 270 or -90; 180 or -180); any
// other angle copies without turning into bounds turned about the exact centre. On success w is
// disposed; when the new world cannot be made the result is null and w stays with the caller.
GWorldPtr doRollWorld(GWorldPtr w, short degrees);

// Exchanges pixel (x, y) of r with (r.right - 1 - (x - r.left), r.bottom - 1 - (y - r.top)) at
// depths 16 and 32; other depths are left alone. r must lie inside the world.
void Turn180gWorld16(GWorldPtr w, Rect r);

// The pixels of r turned in place about r's integer centre: what lies under r turned clockwise by
// the angle comes upright. Destination pixels whose source falls outside the map keep their own
// value. Nothing changes when the work world cannot be made.
void rollPicture(GWorldPtr w, const Rect* r, double degrees);

// The target's r filled with the source's content turned as rollPicture does, in 16.16 fixed
// point; exactly 180 reverses r in both directions. Source positions outside the source map leave
// the target pixel as it was. Maps of different depths go through a conversion world; when it
// cannot be made nothing is drawn. r must lie inside both maps.
void CopyBitsAngleA(PixMapHandle source, PixMapHandle target, const Rect* r, long degrees, short dh,
                    short dv);

struct OBJ;
// A rotated-rectangle object's area laid upright in the world with rollPicture; the backup of the
// square around the area (the caller restores and disposes it), or null when the object is no
// rotated rectangle or the backup cannot be made.
GWorldPtr rollRectPicture(GWorldPtr w, OBJ** obj);

// The source rectangle's content laid clockwise by the angle onto the turned outline of tr, in the
// main window's pixel map only (any other target receives nothing). Depths 16 and 32. With a
// non-zero mode the pixels that mode selects in the turned content shape the mask as well.
void CopyBitsAngleB(PixMapHandle source, PixMapHandle target, const Rect* sr, const Rect* tr, long degrees,
                    short mode);
