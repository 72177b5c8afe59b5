// The content check of a Doughnut object: compares what lies inside the ring (the inner area)
// with the object's registered pictures, good and NG samples. The inner area is looked at in two
// zones, the rim and the centre; when no picture matches, the centre zone is moved in eight steps
// to allow for an off-centre pin or lead. `doughnut3` compares colour composition (machines with
// the second DOAL lighting and the RGB controller), `doughnut4` brightness plus an edge-shape
// score (other DOAL machines).
//
// Guarantees:
//  - the lighting image the check reads is never written: later objects of the field read it too;
//  - the pictures are rendered and counted once per call; only the current image is recounted
//    when the centre zone moves;
//  - a picture that cannot be had (or drawn) takes no part in the sort and the comparison;
//  - an object that has pictures is never passed unseen: when its lighting image, or memory for
//    the copy of its inner area, cannot be had, the answer is "no picture matches";
//  - a zone without pixels (an inner area under 4 pixels has no rim) shares 0 of every colour;
//  - nothing survives a call except, after an NG-sample match, the promotion of the matched
//    picture itself (by its picture number) to the object's first picture.
#pragma once

#include <span>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

// One entry of the rim or centre count table. The fields keep this order and width.
struct ContentCountTable {
    SInt32 total; // doughnut3: pixels in the zone; doughnut4: 255 × pixels in the zone
    SInt32 red;   // doughnut3: red-dominant pixels; doughnut4 rim: intensity sum, centre: 0
    SInt32 green; // doughnut3: green-dominant pixels; doughnut4 rim of a picture: edge score
    SInt32 blue;  // doughnut3: blue-dominant pixels; doughnut4 centre: intensity sum, rim: 0
    SInt32 index; // picture number + 1, or ~number (−(n + 1)) for an NG sample picture
};
static_assert(sizeof(ContentCountTable) == 20);

// Result of both variants: 0 the inner area matches a good picture (or the object has none),
// -1 the best match is an NG sample picture, 1 no picture matches.
// `displayWorld` is the ring world in display mode (a 32-bit world over the object rectangle),
// else null; `inner` is the inner area in image coordinates.
int doughnut3(OBJ** obj, GWorldPtr displayWorld, Rect inner);
int doughnut4(OBJ** obj, GWorldPtr displayWorld, Rect inner);

// Clear both entries, then count every pixel of `image` whose `mask` pixel has red 255 into `rim`
// and every pixel whose mask pixel has blue 255 into `centre` (index fields stay 0). Both buffers
// are 32-bit, bytes in the order alpha, red, green, blue, at least w × h.
void doughnut3_rgb_count(const vImage_Buffer* mask, const vImage_Buffer* image, int w, int h,
                         ContentCountTable* rim, ContentCountTable* centre);
void doughnut4_rgb_count(const vImage_Buffer* mask, const vImage_Buffer* image, int w, int h,
                         ContentCountTable* rim, ContentCountTable* centre);

// The comparator of the standard sort: the first entry's index minus the second's (ascending:
// NG samples first, highest picture number first, then the good pictures in picture order).
int sort_ContentCountTable(const void* a, const void* b);

namespace q7n::stampkinds {

enum class ContentVariant { kColour, kBrightness }; // doughnut3, doughnut4

// One matching pass over the sorted picture entries against the current image's entries. `best`
// carries the smallest difference sum over from earlier passes: an entry matches only when its sum
// lowers it and every tolerance of the variant holds, and an entry that lowers it without holding
// the tolerances still raises the bar for the entries after it. The position of the first
// matching entry, or -1.
int matchContentPass(std::span<const ContentCountTable> rims, std::span<const ContentCountTable> centres,
                     const ContentCountTable& currentRim, const ContentCountTable& currentCentre,
                     ContentVariant variant, double& best);

// Whether a picture is an NG sample, by the rule the run's difference check uses (a version-2
// picture whose header's last reserved byte has bit 0 set). Every other picture is a good sample.
bool isContentNGSample(PicHandle picture);

} // namespace q7n::stampkinds
