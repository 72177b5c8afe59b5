// The arithmetic of the colour-extraction editor's two plots of reference colours (spuits), without
// their window: how a spuit's colour and tolerances are read, where its rectangle lies, which part of
// the selected rectangle the pointer is on, how a drag moves or stretches it, and which colour and
// tolerances a released rectangle stands for.
//
// Coordinates are those of an unflipped view: y grows upwards from the bounds' bottom edge. The
// hue/saturation plot shows hue across (lastAngle at the left edge, one full turn over the width)
// and saturation up; the brightness plot shows brightness up. A tolerance t of the 0..200 scale
// spans t/100 of the plot: the rectangle reaches t/200 of the plot to either side of its centre,
// and never less than 3 points, so it stays at least 6 points across.
//
// A spuit is the dictionary of the colour-extraction record: "hsv_color" (4-byte data, one
// little-endian word: hue bits 2..11, saturation bits 12..21, brightness bits 22..31, each in
// thousandths), "group" (4-byte data: hue, saturation, brightness tolerance in bits 8..15, 16..23,
// 24..31; in the older form a number whose low byte is all three), "color_gray" (0 colour, 1 colour
// without brightness: hue/saturation plot only, 2 grey: brightness plot only) and, from older
// records, "color" (4-byte data: red, green, blue in bits 8..15, 16..23, 24..31).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "checks/color/spuit_color.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/system/property_list.h"

namespace q7n::color {

// What the pointer is on: nothing, the inside (move) or edges, two edges adding up at a corner.
enum HSVWhichParts : int {
    kHSVPartNone = 0,
    kHSVPartTop = 1,
    kHSVPartLeft = 2,
    kHSVPartBottom = 4,
    kHSVPartRight = 8,
    kHSVPartInside = 16,
};

// A spuit's colour: hue in degrees, saturation and brightness 0..1.
struct HSVPlotColour {
    double hue = 0;
    float saturation = 0, brightness = 0;
};
// Its tolerances on the 0..200 scale.
struct HSVPlotTolerances {
    int hue = 0, saturation = 0, brightness = 0;
};

// The colour of a spuit: from "hsv_color", else rgb2hsv of "color", else all 0. Data shorter than
// 4 bytes counts as missing.
HSVPlotColour hsvPlotColourOf(const plist::Dict& spuit);
// The tolerances of a spuit: the bytes of "group"; an older number t is rewritten in the spuit as
// 4-byte data with t's low byte in all three tolerance bytes. Without a readable "group" the
// answer is `fallback` (the caller's values).
HSVPlotTolerances hsvPlotTolerancesOf(plist::Dict& spuit, HSVPlotTolerances fallback = {});
// "color_gray" as a number, 0 when missing.
int hsvPlotModeOf(const plist::Dict& spuit);

// The hue sector shown in the middle of the hue/saturation plot for a selected hue: 0, 120 or 240.
float hsvPlotViewAngle(double hue);
// The hue at the left edge for a view angle: 180 degrees away from it.
float hsvPlotEdgeAngle(float viewAngle);
// Where a hue lies across the hue/saturation plot whose left edge shows lastAngle: 0..1.
double hsvPlotPosition(double hue, float lastAngle);

// Where an extra colour dot (4-byte data holding an hsv word) lies: across at its hue's position
// (in the brightness plot squeezed into 0.1..0.9 of the width), up at its saturation or brightness.
// Nothing for a value that holds no word.
std::optional<NSPoint> hsvPlotDotPoint(const plist::Value& dot, NSRect bounds, bool isBrightness,
                                       float lastAngle);

// A spuit's rectangle in the plot (the brightness plot when isBrightness), or the zero rectangle
// when its mode keeps it out of this plot.
NSRect hsvPlotFrameRect(NSRect bounds, bool isBrightness, float lastAngle, int mode, HSVPlotColour colour,
                        HSVPlotTolerances tolerances);
// The copies of a rectangle to draw: itself, and in the hue/saturation plot one shifted left by
// the bounds' width when it sticks out past the right edge and one shifted right by it when it
// sticks out past the left edge. Returns how many of out are filled.
int hsvPlotWrappedCopies(NSRect rect, NSRect bounds, bool isBrightness, NSRect out[3]);

// What of the selected rectangle r the pointer p is on (HSVWhichParts). In the brightness plot
// every edge other than top or bottom counts as the inside.
int hsvPlotWhichParts(NSRect r, NSPoint p, bool isBrightness);
// The spuit under the pointer: of the non-empty rectangles containing p, the one of the smallest
// area, the earlier one on equal areas; -1 when none.
int hsvPlotHitTest(std::span<const NSRect> rects, NSPoint p);

// One drag step: the dragged rectangle and the drag's last pointer position after the pointer moved
// to `pointer`. Moving (the inside) shifts the rectangle, only vertically in the brightness plot, and
// pushes it back inside the bounds; the pushed-back distance is added to the last position. An edge
// follows the pointer up to the bounds and stops kHSVPlotMinimumSize points before the opposite edge
// (a rectangle turned inside out would store negative tolerances); the last position advances by
// what the edges actually moved.
inline constexpr float kHSVPlotMinimumSize = 6;
struct HSVPlotDrag {
    NSRect rect;
    NSPoint last;
};
HSVPlotDrag hsvPlotDragStep(HSVPlotDrag drag, NSPoint pointer, int whichParts, bool isBrightness,
                            NSRect bounds);

// The colour and tolerances a released rectangle stands for; the values the rectangle does not
// decide (hue, saturation and their tolerances in the brightness plot, brightness and its tolerance
// in the hue/saturation plot) stay those of `current`; all of them for bounds without area.
struct HSVPlotValues {
    HSVPlotColour colour;
    HSVPlotTolerances tolerances;
};
HSVPlotValues hsvPlotReleasedValues(NSRect r, NSRect bounds, bool isBrightness, float lastAngle,
                                    HSVPlotValues current);
// Stores released values into a spuit: "hsv_color" and "group" as 4-byte data and "image" as the
// colour's swatch. Each tolerance is clamped to 0..255 so that the bytes never overlap.
void hsvPlotStoreValues(plist::Dict& spuit, const HSVPlotValues& values);

// A swatch as a spuit's "image": its rows of 32 pixels, each the bytes alpha, red, green, blue.
plist::Data spuitSwatchData(const SpuitSwatch& swatch);

// The background of the hue/saturation plot at (x, y) of the bounds for the left-edge hue
// edgeAngle: device hue x / width + edgeAngle / 360 of a turn, saturation y / height, brightness
// y / (2 height) + 0.5.
cocoa::Color hsvPlotBackgroundColour(float x, float y, NSSize size, float edgeAngle);

} // namespace q7n::color
