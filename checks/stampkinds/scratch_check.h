// The Scratch check (object kind 19): flaws inside the object's rectangle, for the three variants
// of the object (0 scratches, 1 areas a coating should cover but does not, 2 splashes).
//
// Four ways of finding candidate areas, chosen from the object's settings:
//  - multi-point: the object carries picked colour points (the detectors of checks/color);
//  - hole: a single picked colour and lighting 1 or 3: closed bright outlines of an edge picture;
//  - single-colour: a single picked colour, other lighting: holes inside areas of that colour;
//  - regular: otherwise, blobs whose grey level differs from the rest of the area.
//
// Guarantees:
//  - The verdict is left in the object: NG flag, NG kind (100 + the result code of the variant),
//    the largest long side (`result`), short side and area value found, the automatic level, the
//    area NG flag and at most kScratchMaxRects defect rectangles as the point memory. Every one of
//    them is reset at the start of a call, so nothing of an earlier verdict survives.
//  - More defects than the list holds are all counted for the verdict; the list keeps the first
//    ones in the order found.
//  - A record of a newer scratch format is never passed unjudged: it comes out NG (nothing else of
//    it is touched) and the operator is told once per program run.
//  - The capture world is only read: every method works on copies sized to the object rectangle,
//    made and freed within one call.
//
// Main thread only, inside the run's idle step or the setting panel's trial; the multi-point
// detectors spread their painting over the worker tasks.
#pragma once

#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::stampkinds {

// Room of the candidate list and of the NG list (the point memory).
inline constexpr int kScratchMaxRects = 500;

inline constexpr const char* kScratchNewerFormat =
    "New \"Scratch\" isn't being supported by this program version.";
// The message line's text when a working image cannot be had.
inline constexpr const char* kScratchNoMemory = "* CheckScratch *";

// Result codes and texts of a variant (NG kind = code + 100). A variant the system never creates
// (outside 0..2) reports the codes of variant 0 with texts of its own.
struct ScratchCodes {
    SInt16 ngCode;
    const char* ngText;
    SInt16 goodCode;
    const char* goodText;
};
ScratchCodes scratchCodes(int variant);

// Set once the operator was told of a Scratch record of a newer format; it stays set for the rest
// of the program run.
extern bool varsionOver;

enum class ScratchMethod { Regular, Hole, SingleColour, MultiPoint };
ScratchMethod scratchMethod(bool hasPoints, int spuitP, int lighting);

// ---- Pieces of the methods, pure ----

// trunc(0.299 R + 0.587 G + 0.114 B), products and sum in double, rounded to single precision.
UInt8 scratchGrey(UInt8 red, UInt8 green, UInt8 blue);
// The edge threshold of the automatic level for a sensitivity (−2 .. 2).
int scratchEdgeThreshold(int autoDetectHi);
// The hole method's black-and-white level for a manual level and a lighting (1 or 3).
int scratchHoleLevel(int detectLevel, int lighting);
// The factor of the automatic single-colour tolerance for a sensitivity.
int scratchColourFactor(int autoDetectHi);

// Lengths in pixels as board units of 0.01 mm: × 1000 / resolution (× 500 in full resolution);
// 0 for an unset resolution.
struct ScratchUnits {
    double perPixel = 1000;
    double resolution = 0;
    double toBoard(double pixels) const { return resolution == 0 ? 0.0 : pixels * perPixel / resolution; }
};

// One candidate area (board image coordinates, right and bottom exclusive); in area mode its
// coverage 0..1 and its kind (0 an exclusion colour, 1 a normal colour).
struct ScratchCandidate {
    Rect r{};
    double value = 0;
    UInt8 normal = 0;
};

struct ScratchJudgeLimits {
    long min = 0, max = 0;           // long side, board units
    long minShort = 0, maxShort = 0; // short side
    bool areaMode = false;
    long areaVal = 0;               // hundredths of a percent
    bool hasExclusionPoint = false; // one of the object's points is an exclusion colour
};

struct ScratchJudgement {
    long defects = 0;
    std::vector<Rect> ngList; // at most kScratchMaxRects
    SInt32 result = 0, resultShort = 0;
    UInt16 resultArea = 0;
    bool areaNG = false;
};

// Judges the candidates of the hole, single-colour and multi-point methods (limits inclusive).
ScratchJudgement judgeScratchCandidates(const std::vector<ScratchCandidate>& candidates,
                                        const ScratchJudgeLimits& limits, const ScratchUnits& units);

// The hole method's candidates on a binarised working world: every white region (all four bytes
// 0xFF) of at least 5 pixels whose box is at least 3 × 3, painted red as it is found.
void scratchHoleCandidates(GWorldPtr work, std::vector<ScratchCandidate>& out);

// The single-colour method's candidates on the mark world, whose matches are painted blue: the
// pixels each blue region encloses (between red above and below and left and right in its box)
// become green, or red where maskCopy (may be null) is not white; every green region is one.
void scratchEnclosedCandidates(GWorldPtr marks, GWorldPtr maskCopy, std::vector<ScratchCandidate>& out);

} // namespace q7n::stampkinds

// Judges one Scratch object on the world; the analysis word non-zero asks the check to show its
// work. 1 when the check ran (or the object is of another kind or of a newer format), 0 when a
// working image could not be had. The verdict is left in the object.
Boolean CheckScratch(WindowRef window, GWorldPtr world, OBJ** obj, int analysis);
