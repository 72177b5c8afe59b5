// The length-measurement links over the camera picture of the board view.
//
// Links are drawn from the fiducial's side only: for every setting entry of a fiducial whose
// target is a visible object of the current side, an arrow from fiducial to target while the
// target has not been measured since the last clearing, and a plain line between two marks of
// the found positions once it has. In link-edit mode each link also gets its X and Y dimension
// lines with the measured distances and their deviations from the taught ones; an axis that is
// not judged is drawn between centres, dashed and without text.
//
// Every position comes from the objects' result rectangles (where the last run found them),
// brought to the view by the digital-zoom state read when the drawing starts: 0 not zoomed, 1
// zoomed, anything else uses the unzoomed sizes and converts nothing. Nothing is written to the
// objects: an object's rectangle is swapped for its result rectangle only while its board
// position is computed, and put back at once. The foreground colour is saved and restored around
// every link, and the caller has its own colour again afterwards. Main thread only.
#pragma once

#include <array>
#include <string>

#include "imaging/quartz/quartz_drawing.h"
#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// A solid or dashed line in view pixels in the current foreground colour, 1 pixel wide; a clip
// rectangle, when given, is the clip of that line.
void myLineTo(float x1, float y1, float x2, float y2, const Rect* clip);
void myLineDashTo(float x1, float y1, float x2, float y2, const Rect* clip);

namespace q7n::measure {

// What the drawing asks of the board view above it. Unset, a frame rectangle is taken as lying
// in the field shown (nothing moves it) and the arrow of an unmeasured link is its shaft alone.
struct LengthDrawHooks {
    static constexpr const char* kHookBag = "checks.measure.lengthDraw";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Moves a frame rectangle of the object by the distance between the object's field and the
    // field shown, in pixels of the zoom state given.
    Slot<void(OBJ** obj, Rect* r, short toZoomed)> AdjustZoomUnZoomFramePosition{
        "AdjustZoomUnZoomFramePosition", [](OBJ**, Rect*, short) {}};
    // A line with its arrow head at (x2, y2), in the current colour.
    Slot<void(float x1, float y1, float x2, float y2)> ArrowLine{
        "ArrowLine", [](float x1, float y1, float x2, float y2) { myLineTo(x1, y1, x2, y2, nullptr); }};
};

LengthDrawHooks& lengthDrawHooks();

// Sizes of the drawing in view pixels, by zoom state (1 zoomed, anything else not).
struct LinkDrawSizes {
    short crossHalf;     // half-length of a mark's crosshair
    short leastStroke;   // least length of a mark's corner stroke
    short lineInset;     // inset of a measured link's line clip from its two ends
    short dimensionPull; // pull-back of a dimension line's ends (lineInset + 1)
};
LinkDrawSizes linkDrawSizes(short zoom);

// A line of the drawing, in view pixels.
struct LinkLine {
    QDFloatPoint from;
    QDFloatPoint to;
};

// The corner strokes of an inspected position's mark around r: four horizontal ones rightwards
// and four vertical ones downwards, each of k = max(min(height / 4, width / 4), least) pixels.
std::array<LinkLine, 8> markCornerStrokes(const Rect& r, short least);

// The clip of a measured link's line: the rectangle spanned by the two ends (truncated, in
// order), inset by `inset` on every side and cut to the view, so that the line stops short of
// both marks.
Rect measuredLinkClip(QDFloatPoint f, QDFloatPoint t, short inset, const Rect& view);

// The clip of a link's dimension lines: the rectangle spanned by the two ends (truncated, in
// order) grown by one pixel, with the sides at which the lines meet the two ends pulled back by
// `pull` (none when the two ends are level on either axis), cut to the view.
Rect dimensionClip(QDFloatPoint f, QDFloatPoint t, short pull, const Rect& view);

// A dimension text: the measured distance and its deviation from the taught one, in mm.
std::string dimensionText(float measured, float deviation);

// Text bounds: x 0, y minus the descent, the summed advances of the glyphs and ascent plus
// descent.
struct StringBounds {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

} // namespace q7n::measure

// Draws the links of which the object is the fiducial; the frame rectangle is not used. Nothing
// for a null or hidden object or one without link data.
void LengthMeasure_DrawLinkObject(OBJ** obj, const Rect* frame);
// The mark of an inspected position at the view rectangle r, in the current foreground colour:
// a crosshair at its centre and short corner strokes turned by the object's angle, cut to the
// live view.
void drawFrameOfInspectedObject(OBJ** obj, const Rect* r);
// The bounds of the text set in the named font at the size; all zero when the text is not text
// or no font of that name can be had.
q7n::measure::StringBounds getStringBounds(const char* fontName, float size, const char* text);
