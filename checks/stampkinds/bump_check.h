// The bump check (object kind 23): an array of small solder or gold bumps, or on a board without
// bumps its gold pattern, judged against the object's stamp picture.
//
// Guarantees:
//  - The verdict is left in the object: NG flag, NG code (110 OK, 111 NG), the reference and found
//    group counts, the NG picture, and the text of result-message slot 10 or 11.
//  - Only a machine with both DOAL lightings and the RGB controller board can judge bumps; on any
//    other every bump object comes out NG, and the operator is told once per program run.
//  - An object without a stamp picture is left unjudged (OK): there is nothing to compare with.
//  - The lighting images of the field are only read; every work image is a copy.
//  - The simple check groups by colour ranges: a colour range of r accepts every channel within
//    +-r of the bump colour, whatever r is (1 included); groups of 9 pixels or fewer never count.
//
// Main thread only, inside the run's idle step or the bump panel's trial.
#pragma once

#include <vector>

#include "imaging/labelling/colour_groups.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::stampkinds {

inline constexpr SInt16 kBumpCodeOK = 110;
inline constexpr SInt16 kBumpCodeNG = 111;
inline constexpr int kBumpSlotOK = 10;
inline constexpr int kBumpSlotNG = 11;
inline constexpr const char* kBumpTextOK = "Bump OK";
inline constexpr const char* kBumpTextNG = "Bump NG";
// Shown once per program run on a machine that cannot judge bumps.
inline constexpr const char* kBumpHMLOnly = "This function is only for the HML machine.";

// Check items (byte 102).
inline constexpr UInt8 kBumpItemBoard = 0;   // bumps against the stamp picture, normalised
inline constexpr UInt8 kBumpItemNoBumps = 1; // a board without bumps: its gold pattern
inline constexpr UInt8 kBumpItemSimple = 2;  // colour groups against the picture's groups
inline constexpr int kBumpSmallestGroup = 9; // groups of at most this many pixels never count
inline constexpr SInt16 kBumpStdSizeDefault = 90;
inline constexpr SInt16 kBumpMinSizeDefault = 45;

// The findings of the simple check.
enum class BumpNGKind { Small, Ratio, Extra, Deficit };
struct BumpNGRecord {
    NSRect rect{}; // the group's rectangle, as the labelling gives it
    BumpNGKind kind = BumpNGKind::Extra;
};
using BumpNGRecords = std::vector<BumpNGRecord>;
// The record's key, as the panels and the picture name it: "small", "ratio", "extra", "deficit".
const char* bumpNGKey(BumpNGKind kind);

// A group of the labelling with the judgement's "find" mark: 1 when it overlaps a group of the
// other image, 0 when not.
struct BumpGroup {
    labelling::LabelGroup group;
    int find = 0;
};
using BumpGroups = std::vector<BumpGroup>;

// The pixel area of a bump size v (board units of 10 um): pi * (v / 10 / 2)^2 / (k / resolution),
// k 500 for a zoomed object and 1000 otherwise.
double bumpPixelArea(OBJ** obj, double size);

// The grouping of the simple check: ranges around the object's bump colour (bytes 384, 386, 388)
// of the colour range (byte 390) on all three channels, groups above 9 pixels, marked with the
// alpha byte (254 reference, 253 captured). sums as labeling_Group's.
BumpGroups bumpGroups(OBJ** obj, vImage_Buffer* image, UInt8 alpha, float* sums = nullptr);

// Judges the captured groups against the reference groups; the images are the two grouped images
// (same size). Writes the found count (byte 46) and the reference count (byte 44), and replaces a
// standard size below 1 by 90 and a minimum size below 1 by 45 in the object. Returns the NG
// records, the captured groups' first.
BumpNGRecords labeling_judge(OBJ** obj, const vImage_Buffer& reference, const vImage_Buffer& captured,
                             BumpGroups& referenceGroups, BumpGroups& capturedGroups);

// Check item 2 at rectangle r of the world (image coordinates).
void BumpCheck_Simple(GWorldPtr world, OBJ** obj, Rect r);

// The bump colour and size picked from the lighting-1 image at the object's rectangle: the
// grouped pixels' rounded mean colour goes into bytes 384, 386, 388; returns the mean group's
// diameter in board units (0 when nothing matches).
float BumpCheck_Simple_AverageRGB(OBJ** obj);

// Forgets that the machine alert was shown (a new program run, as far as the check knows).
void resetBumpMachineAlert();

// The normalisation of one channel of the bump image by the lighting-3 image (both 0 .. 255):
// what the bump board check makes of a captured value a with the lighting-3 value b.
UInt8 bumpNormalise(UInt8 a, UInt8 b);

} // namespace q7n::stampkinds

// The check entry of kind 23: judges the object on the world of the current field.
void labeling_test(GWorldPtr world, OBJ** obj);
