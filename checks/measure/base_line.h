// Finding an object near its taught place (its matching offset) and the base-line check of a pack.
//
// Finding: the object's registered pictures are searched for in its rectangle grown by a margin;
// the best picture's place, less the rectangle's corner, is the matching offset (pixels). It is
// stored in the object's found offset (+202) and, for the pattern search, in the process-wide
// matchingOffset, which the base-line check that follows reads. Barcode objects are found the
// same way on grey, blurred copies, so that the printed code does not decide the place.
//
// Base line: below (or above) a component a straight horizontal edge (a tape, a board outline)
// must lie at a taught distance from the component's centre. The check looks in a search
// rectangle placed at a set distance from the found component for the strongest edge row, turns
// its distance into board units and judges it against the taught length and limit.
//
// Guarantees:
//  - The caller's world is never changed: every search runs on a copy.
//  - A base line that is not found is NG (kind 22) with no measured distance (+380 and +382 at 0,
//    position offset 0): it is never judged as a line lying on the component's centre.
//  - The check is active only while the preference's pack options carry kPrefPackBaseLine and
//    the object's +350 and +352 are both set; otherwise it writes nothing but its cleared results.
// Main thread only: matchingOffset is one process-wide value.
#pragma once

#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::measure {

// The NG kind of a failed base line.
inline constexpr SInt16 kBaseLineNgCode = 22;
// The texts of a displayed check that found no line: the note and the best row's strength.
inline constexpr const char* kBaseLineNoLine = "No line";
inline constexpr const char* kBaseLineStrengthFormat = "( %0.0f )";
// The text of the deviation (mm) and of the measured angle (degrees) on the board view.
inline constexpr const char* kBaseLineDeviationFormat = "%0.2f";
inline constexpr const char* kBaseLineAngleFormat = "%0.1f";
// Rows either side of the expected row where the base line is looked for first.
inline constexpr int kBaseLineExpectedWindow = 5;

// The shift of the last object found by getPatternMatchingOffset, pixels.
struct MatchingOffset {
    SInt16 v = 0;
    SInt16 h = 0;
};
// The process-wide copy; cleared by every pattern search.
MatchingOffset& matchingOffset();

// The found shift (dx, dy) of an object with a free angle turned back by minus that angle and
// truncated: the shift in the object's own axes. Unchanged for angle 0.
Point turnFoundShift(int dx, int dy, int angle);

// Whether the base-line check of the object runs (preference bit and both switches).
bool baseLineActive(OBJ** obj);

// The search rectangle S: sizeX × sizeY centred on `found` (the object's rectangle moved by its
// matching offset), then moved by the distance in pixels.
Rect baseLineSearchRect(Rect found, int sizeX, int sizeY, int dh, int dv);

// The row profile analysis of findBaseLine on its own: P one value per row (summed edge strength),
// width the columns summed, firstRow the image row of P[0], expected the expected image row (only
// used when `useExpected`), minimum the least strength per pixel. Returns the image row of the
// line (0.1 for row 0) or 0 when there is none; *strength the best row's strength per pixel.
double baseLineRowOf(const float* P, int rows, int width, int firstRow, bool useExpected, long expected,
                     int minimum, float* strength);

// The row profile of the base-line search in one pass: entry y is the sum over row y of the edge
// picture that Sobel2(buffer, direction, 0) makes, read as vImageSampling_Y reads it (the edge
// picture is grey, so its grey value is the edge value itself). The same numbers as those two
// steps, without writing the buffer or allocating an edge picture.
std::vector<float> baseLineProfile(const vImage_Buffer& buffer, int direction);

// What drawRect2BaseLine draws, in view coordinates, for tests and for the drawing itself.
struct BaseLineDrawing {
    bool visible = false;                         // active and a non-empty search size
    bool measured = false;                        // a base line was measured (+382 not 0)
    bool outside = false;                         // the deviation exceeds limitY (magenta; blue otherwise)
    DoublePoint lineFrom{}, lineTo{};             // the base line across the object
    DoublePoint centreLineFrom{}, centreLineTo{}; // from the line's midpoint to the object's centre
    double deviationMm = 0;                       // the text "%0.2f"
    DoublePoint textAt{};                         // where the deviation text is centred
    bool showAngle = false;                       // an angle limit and a measured angle
    double angleDegrees = 0;
    bool angleOutside = false; // red; blue otherwise
    bool frameFound = false;   // the object has a matching offset
    Rect found{};              // its found rectangle, view coordinates
    int frameAngle = 0;        // the found frame is turned by this angle
};
BaseLineDrawing baseLineDrawing(OBJ** obj);

} // namespace q7n::measure

// Finds the object on the world within `margin` pixels of its rectangle: high 16 bits the horizontal shift,
// low 16 the vertical (pixels). Stores the offset in +202 and matchingOffset; 0 with nothing stored for
// margin 0 or an object without a picture.
long getPatternMatchingOffset(GWorldPtr world, OBJ** obj, short margin);
// The same for a barcode object, on grey-filtered blurred copies, with the margins of +78 (low
// byte horizontal, high byte vertical). matchingOffset is not touched.
long getBarCodeMatchingOffset(GWorldPtr world, OBJ** obj);
// The base-line check: the measured distance from the found object's centre to the base line,
// board units; 0 when the check is off, impossible or finds no line (then NG 22 when it ran).
// With display the search area and the result are drawn into the main window.
float checkBaseLine(GWorldPtr world, OBJ** obj, Boolean display);
// The base line in the 32-bit buffer of the search rectangle S (image coordinates), its expected
// place taken from the centre of centreRect; the buffer is filtered in place. Returns the image
// row, 0.1 for row 0, or 0 when no line is strong enough; *strength the best row's strength.
double findBaseLine(OBJ** obj, Rect centreRect, vImage_Buffer* buffer, Rect searchRect, float* strength);
// Writes the deviation (board units, −127 ... 127) into the vertical byte of the position offset
// and returns the position offset's word; 0 and nothing written when the check is off.
long BaseLine_limitVHResult(OBJ** obj);
// Draws the object's base line, its distance and its found frame into the current port.
void drawRect2BaseLine(OBJ** obj);
