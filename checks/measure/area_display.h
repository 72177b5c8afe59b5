// What shows and uses the result of the solder-paste area check outside the check itself: the
// three-line result box at an area object, the move of area objects onto their measured paste,
// the fit of a found paste block to a regular pad shape, the area object under a drawn region,
// the editor's two colour-debug paints, the red-light conversion entry and the thin open, close
// and query functions of the area editor window (answered by the editor, closed until it
// registers: checks/measure/area_editor_bag.h).
#pragma once

#include <array>
#include <string>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::measure {

// NG codes of the area check that the display tells apart: the low byte 15 is "no paste found",
// bit 0x100 marks a paste found by the recovery search.
constexpr SInt16 kAreaCodeNotFound = 15;
constexpr SInt16 kAreaCodeRecovered = 0x100;
// The cursor under which the hover display shows the box.
constexpr short kAreaResultCursor = 146;

// Flag bits of the object record read by CheckSectRgn: bit 21, set by the board view's drawing
// for an object shown in the current view, and bit 6, an object always taken in view coordinates.
constexpr UInt32 kAreaFlagShownInView = 0x200000;
constexpr UInt32 kAreaFlagInViewCoordinates = 0x40;

// The three texts of an area object's result box and whether each is out of its limits (drawn
// red). The recovery mark " R" ends the third text.
struct AreaResultLines {
    std::array<std::string, 3> text;
    std::array<bool, 3> red{};
};
// The lines of the object's box; false, lines untouched, without an area record.
bool areaResultLines(OBJ** obj, AreaResultLines* lines);
// The line height of the box in the current port: 14 without a port.
short areaResultLineHeight();
// The box for lines `width` wide: centred on at.h with its top at at.v, three lines high, grown
// by 2 on each side and moved inside bounds.
Rect areaResultBox(Point at, short width, short lineHeight, Rect bounds);

// The shape-fit threshold for a block of `a` pixels: min(98, 90 + 0.004 a); a fit counts only
// above it.
double likeShapeThreshold(long a);

} // namespace q7n::measure

// The result box of an area object drawn into the current port at `at`, kept inside bounds.
// Nothing for an object without area record.
void DispRgnResult(Point at, OBJ** obj, Rect bounds);
// The hover display: the box of the judged area object under the mouse (gHitObj, result cursor)
// drawn into world at the mouse, inside the live-view rectangle; the current port is kept.
void DispRgnResult(GrafPtr world);

// Moves the judged area objects of the current side (the selected ones, or all when none is
// selected) by their measured shifts, as far as the image allows, and clears the shifts.
void SolPastePositionAid();
// Fits the paste (yellow, RGB555 0x7FE0) found in rect of the board image to a regular shape; when
// the fit is better than likeShapeThreshold(a) the object's mask becomes that shape's frame and its
// rectangle rect. True when the mask was replaced.
Boolean ToLikeShape(OBJ** obj, Rect* rect, long a);
// The first object of the current side whose mask, as shown in the current view, meets rgn.
OBJ** CheckSectRgn(RgnHandle rgn);

// Debug paints of the area editor: posterising rect (only without a vector unit), and turning
// the pixels of a 16-bit world near colour (each channel closer than |tolerance| + 4) pure blue.
void DebugSolderPoster(GrafPtr world, Rect rect, short lo, short hi);
void DebugSolderPaint(GrafPtr world, Rect rect, short color, short tolerance);
// The red-light conversion is not used: the area measurement always works on the lighting world.
// Changes nothing and answers false, so callers take their normal path.
Boolean ConvertRedToGray(OBJ** obj, GrafPtr world, Rect rect, short a, short b);

// Opens the area editor window, which needs the IIDC camera path (without it nothing opens); the
// window's other questions are asked of areaEditorHooks() itself.
void OpenAreaMeasureClass();
