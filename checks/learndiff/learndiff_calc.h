// The learned-difference calculation: one new image of a node's region is aligned with the
// learned image, learned, and, once learning is complete, labelled.
//
// Guarantees:
// - The backup set always holds the state before the last learning step; a step is taken back at
//   most once (the node's restored flag), by doCalc_Accept(0) or by the next calculation when the
//   owner did not accept it or the learned image is protected.
// - The first image of an empty node is not counted: it creates the node's worlds, builds the
//   first envelopes and makes the whole image the first matching rectangle.
// - An image of another size than the learned image is refused with -50 and result 0; the node's
//   worlds are left as they were (the owner resets the node first).
// - After retries with other alignments only the last attempt's step stays learned.
#pragma once

#include "checks/learndiff/learndiff_node.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::learndiff {

// Below this the decayed learning weight becomes exactly 0.0: the envelopes stop growing.
constexpr float kLearnWeightFloor = 0.01f;
// Labels from which the calculation tries another alignment.
constexpr UInt32 kRetryLabelCount = 10;
// bestLabelCount before any attempt.
constexpr UInt32 kNoBestLabelCount = 99999;
// Matching types: the node's rectangles, one rectangle of the whole image, no alignment.
enum : SInt16 { kMatchingNodeRects = 0, kMatchingWholeImage = 1, kMatchingNone = 2 };

// The current set complete for an image of r (existing images stay): worlds (32-bit shared
// memory, or float worlds in float mode) or planar images (planar mode only, else -50), with the
// lower envelope and the counters whenever the mode's rules read them; -108 and every image of
// the set disposed when one cannot be made.
OSErr CreateLearnImagesBuff(ULearnDiff& node, Rect r);
OSErr vImage_CreateLearnImagesBuff(ULearnDiff& node, Rect r);

// One calculation (result 1 when labels survive the detection filter); the error is left in the
// node (GetdoCalcError).
UInt8 doCalc(ULearnDiff& node, GWorldPtr image, UInt8 useFixedWeight, float fixedWeight, SInt16 matchingType,
             UInt8 isRetry);
// 1 accepts the last learning step; any other value takes it back at once (once).
void doCalc_Accept(ULearnDiff& node, UInt8 accept);

// The first envelopes from the first image (32-bit worlds of one size): wide at edges, narrow on
// flat areas. Nothing changes when the work world cannot be made.
void MakeLearnedImage(GWorldPtr learned, GWorldPtr difference, GWorldPtr difference2);
// The image in the node's internal form: 16 or 32 bits into 32 bits, or 16 bits into a float world.
void MakeInternalImageFromGWorld(GWorldPtr source, GWorldPtr destination, bool floatMode);
// The half-size working image of a 16- or 32-bit image, its top-left at the image's; null when a
// world cannot be made or the depth is another.
GWorldPtr MakeHalfSizeImage(GWorldPtr image);

} // namespace q7n::learndiff
