// Bringing a pack up to date for drawing: re-centred children, instances made where missing,
// children that lost their stamp dropped, and the pack rectangle refitted to its children. With a
// port the board view draws each child's frame (through the pack hooks).
#pragma once

#include <array>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// Bit 0 of each: only the children with the NG bit are drawn, and with the size-up a frame under
// 6 pixels grows by 3 on each side (result and NG views).
extern UInt8 gDrawOnlyNG;
extern UInt8 gDrawOnlyNG_sizeUp;

// False for a null object or a non-pack, true otherwise. zoomMode 1 and 2 draw the frames at
// twice and four times the view scale.
bool DrawSymbolObj(CGrafPtr port, OBJ** pack, unsigned char zoomMode);

// Where a child's frame lies in the view: its rectangle converted to the view (with view mark bit 6
// the board view rectangle stands for the zoom rectangle and the frame follows the pack's view
// rectangle), then doubled about the view once per zoomMode step.
Rect SymbolChildFrameRect(OBJ** pack, OBJ** child, unsigned char zoomMode);
// The parent triangle of a frame: a right triangle in the frame's top-right corner (its centre for
// a pack with a polygon), sides `side` long, turned by the pack's angle about `centre`.
std::array<Point, 3> SymbolParentTriangle(OBJ** pack, Rect frame, short side, Point centre);
// Draws one child's frame: the child takes the frame as its view rectangle and the pack's move
// point and block; the NG-only mode skips or enlarges frames; the first child of a pack whose
// children follow their parent carries the triangle.
void DrawSymbolChildFrame(CGrafPtr port, OBJ** pack, OBJ** child, long entry, unsigned char zoomMode);

// Draws the pack as if its view rectangle were `view`, with both view marks and grey blended
// frames; style 0 at the view scale, 1 zoomed only while the zoomed view is on and asked for
// (asking switches it on), 3 four times, others twice. Port, flags, view rectangle, pen, colours
// and the digital zoom come back as they were.
void DrawSymbolObjWithRect(CGrafPtr port, OBJ** pack, Rect view, short dZoomRequest, unsigned char style);
// Draws only the NG children, the pack rectangle centred on the board view rectangle.
void DrawSymbolObjToCenter(CGrafPtr port, OBJ** pack, short mode);

// The NG frames recorded in the entries (ngFrameFlags bit 3) as rectangles of `view`: each frame
// centred on its entry offset from the pack centre, doubled when recorded unzoomed, mapped from
// the pack rectangle to `view` and, for a turned pack, moved with its centre turned about the
// centre of `view`.
std::vector<Rect> SymbolNGFrameRects(OBJ** pack, Rect view);
// Frames those rectangles with the current port's pen.
void DrawSymbolNGFramRect(OBJ** pack, Rect view);
