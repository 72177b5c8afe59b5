// The CIE 1931 xy chromaticity chart: the geometry of the triangle of the CIE RGB primaries, the
// colour levels drawn as chords of that triangle, the level of a chromaticity point, and the chart
// rendered into an image.
//
// A level L of a colour runs from `min` (negative) through 0 at the white point (0.333, 0.333) to
// `max`: max lies on the primary itself, min on the complementary point, where the line from the
// primary through white meets the opposite side. The level line is the chord through the point of
// level L on that axis, parallel to the opposite side; its two end points lie on the two sides
// that meet at the primary. Primaries are numbered 0 red, 1 green, 2 blue (a colour index minus
// one); side 0 runs blue–red, side 1 red–green, side 2 green–blue, so primary p has the opposite
// side (p + 2) mod 3 and the adjacent sides p and (p + 1) mod 3.
//
// Dragging a level (CIExyLevelDrag) is a press / move / release state machine over chart
// coordinates, so the editing view only converts its mouse positions and draws.
#pragma once

#include <array>
#include <climits>

#include "platform/cocoa/bitmap_image.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/toolbox/quickdraw_types.h"

// A line y = a·x + b.
struct CIExyLine {
    double a;
    double b;
};

struct CIExyGeometry {
    std::array<NSPoint, 3> primary;       // red, green, blue
    std::array<CIExyLine, 3> side;        // 0 blue–red, 1 red–green, 2 green–blue
    std::array<CIExyLine, 3> whiteLine;   // white point to red, green, blue
    std::array<NSPoint, 3> complementary; // indexed by the side it lies on
    NSPoint white;
};

inline constexpr double kCIExyWhite = 0.333;

// The geometry table, set on the first call and the same ever after.
const CIExyGeometry& initCIExy();

// The value limited to low .. high.
double clamp(double value, double low, double high);
// Moves a chromaticity point into the primaries' triangle.
void clampX(float* x, float* y);

// The two end points of the line of `level` (limited to min .. max) of primary p: p0 on the side
// (p + 1) mod 3, p1 on side p. A primary outside 0 .. 2 leaves both points alone.
void intersectionPoint(int primary, int level, int min, int max, NSPoint* p0, NSPoint* p1);
// The level of primary p on which the point lies, as a fraction; 0 for a primary outside 0 .. 2.
float getLevelOfColor(int primary, int min, int max, NSPoint point);

// Chart coordinates of a view: chromaticity (x, y) lies at imageMargin + graphMargin + x ·
// (imageSize − graphMargin), the same for y (y upward).
struct CIExyChartFrame {
    float imageSize = 0;
    float imageMargin = 0;
    float graphMargin = 0;

    NSPoint toView(NSPoint chroma) const;
    NSPoint toChroma(NSPoint view) const;
};

// The drag of one colour's lower and upper level.
enum CIExyDragMode : int { kCIExyDragLower = 0, kCIExyDragUpper = 1, kCIExyDragRange = 2 };
inline constexpr int kCIExyNone = INT_MIN;

struct CIExyLevels {
    int thresholdMin = -20;
    int thresholdMax = 80;
    std::array<int, 4> lower{}; // by colour index 1 .. 3
    std::array<int, 4> upper{};
};

struct CIExyLevelDrag {
    int isDragging = kCIExyNone;
    int startLevel = kCIExyNone;
    int diffLevel = 0;

    // The press at level h of the colour: a range move inside lower .. upper, an edge drag
    // within 1 of an edge (the upper edge winning). False when the press starts no drag.
    bool press(const CIExyLevels& levels, int colorIndex, int h);
    // A move to level h: the dragged edge never passes the other one, and no edge leaves
    // thresholdMin .. thresholdMax.
    void move(const CIExyLevels& levels, int colorIndex, int h);
    // Applies the drag to the levels and ends it.
    void release(CIExyLevels& levels, int colorIndex);
    bool active() const { return isDragging != kCIExyNone; }
    // lower and upper of the colour with the running drag applied.
    void shownLevels(const CIExyLevels& levels, int colorIndex, int* lower, int* upper) const;
};

// The level a press at the chromaticity point picks: the nearest integer of getLevelOfColor.
int CIExyLevelAt(int colorIndex, const CIExyLevels& levels, NSPoint chroma);

// The spectral locus of the 2° observer from 360 to 730 nm in 1 nm steps, as chromaticities.
inline constexpr int kCIExyLocusFirst = 360;
inline constexpr int kCIExyLocusLast = 730;
NSPoint CIExyLocusPoint(int nanometres);
// Whether the chromaticity (any position in the same frame as the locus points when scaled)
// lies inside the closed locus.
bool CIExyInsideLocus(NSPoint chroma);

// Renders the chart into the image's bitmap (4 samples; in its own byte order) with the chart
// origin at margin m, a chart of w − m pixels a side: the coloured inside of the locus, the
// locus with its wavelength marks (labelled when `labels`), the 0.1 grid with its labels, the
// primaries' triangle and, with `fan`, a grey fan. filled receives the bounds of the coloured
// pixels (left and right columns from m, top and bottom counted from the chart's top). False,
// with nothing drawn and filled untouched, when the image has no 4-sample bitmap.
bool MakeCIExy7(NSImage* image, int w, int h, Rect* filled, int m, bool labels, bool fan);
