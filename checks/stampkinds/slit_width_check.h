// The SlitWidth check (object kind 18): the width of a slit, slot or gap crossing the object's
// rectangle, judged against a smallest and a largest good width.
//
// Two ways of measuring:
//  - brightness (the pipette tolerance is 0): the rectangle is blurred and binarised at the valley
//    of its brightness histogram; on every scan line the width lies between the first brightness
//    changes seen from both ends. The middle 60 % of the sorted widths give the mean.
//  - colour (a tolerance is set): the slit is the region of the picked colour filled from a seed
//    near the rectangle's centre; every scan line's extent of it is one width, and each line out of
//    the limits is kept as an NG point.
//
// Guarantees:
//  - The verdict is left in the object: NG flag, NG code (102 not found, 103 too narrow, 104 too
//    large, 105 OK), the width in board units as the 32-bit score and the average-width word, the
//    slit rectangle (zeros when not found) and, with the colour method, the NG points.
//  - Widths exactly at the limits are good.
//  - The image worlds are only read: every change happens on a working copy.
//  - A record written by a newer program version is never passed unjudged: it comes out NG, and
//    the operator is told once per program run.
//  - A rectangle without scan lines, a flat histogram or a picked colour found nowhere reads as
//    "not found" (102); no division by zero, no read outside the histogram or the width list.
//
// Main thread only, inside the run's idle step or a setting panel's trial.
#pragma once

#include <array>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::stampkinds {

inline constexpr SInt16 kSlitNGNotFound = 102;
inline constexpr SInt16 kSlitNGNarrow = 103;
inline constexpr SInt16 kSlitNGLarge = 104;
inline constexpr SInt16 kSlitOK = 105;
// Result-message slots of the four texts and their keys.
inline constexpr int kSlitSlotNotFound = 2;
inline constexpr int kSlitSlotNarrow = 3;
inline constexpr int kSlitSlotLarge = 4;
inline constexpr int kSlitSlotOK = 5;
inline constexpr const char* kSlitKeyNotFound = "SlitNotFind";
inline constexpr const char* kSlitKeyNarrow = "SlitNarrow";
inline constexpr const char* kSlitKeyLarge = "SlitLarge";
inline constexpr const char* kSlitKeyOK = "SlitOK";

// The alert shown, once per program run, for a record of a newer program version.
inline constexpr const char* kSlitNewerFormat =
    "New \"SlitWidth\" isn't being supported by this program version.";

// The brightness method's centre line may wander this many pixels; more and the slit is taken
// for something else (not found, result negated).
inline constexpr int kSlitMaxCentreSpread = 6;

// Set once the operator was told of a SlitWidth record of a newer program version; it stays set
// for the rest of the program run.
extern bool slitVersionOver;

// ---- Pieces of the brightness method, pure ----

// The binarisation threshold of a 256-bin intensity histogram: smoothed over 32 bins, the valley
// between the lowest and the highest peak; when the low peak does not lie below the high one, the
// midpoint of the two (always 0..255).
int slitThreshold(const std::array<long, 256>& histogram);

// One scan line of a binarised profile (values 0 or 255, image coordinates first .. first + n-1):
// p, the last position of the first run from the near end; q, the first position of the last run
// seen from the far end. 0 each when the line has no change.
struct SlitEdges {
    int p = 0, q = 0;
};
SlitEdges slitEdgesOf(const UInt8* profile, int n, int first);

// The mean of the widths after dropping trunc(n × 0.2) from each end of their ascending order;
// 0 for no widths.
double slitTrimmedMean(std::vector<int> widths);

// The spread (max − min) of the centre (p + q) / 2 over the lines given; a line without edges
// counts with its centre at 0, so a line that lost the slit spreads the centre line too.
int slitCentreSpread(const std::vector<SlitEdges>& edges);

} // namespace q7n::stampkinds

// Judges one SlitWidth object on the world; the analysis word non-zero shows the working picture.
// Always 1; the verdict is left in the object.
Boolean CheckSlitWidth(WindowRef window, GWorldPtr world, OBJ** obj, int analysis);

// The colour method on the check's working copy (32-bit; its alpha bytes are used as visit marks):
// non-zero when a line is out of the limits or no width was found. Leaves the mean width (board
// units), the counts of too-narrow and too-large lines and the smallest too-narrow and largest
// too-large widths (the caller starts them at 123456790 and 0); the NG points become the object's
// point memory. The window and the display flag are not used.
Boolean CheckSlitWidth_Scanning(WindowRef window, GWorldPtr work, OBJ** obj, int analysis, double* width,
                                long* narrow, long* large, float* narrowest, float* largest);

// Ascending order of 32-bit integers for the standard sort: the first minus the second, without
// overflow.
int sortInt(const void* a, const void* b);
