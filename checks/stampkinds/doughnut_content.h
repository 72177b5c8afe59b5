// The content check of a Doughnut object: compares what lies inside the ring (the inner area)
// with the object's registered pictures, good and NG samples. The inner area is looked at in two
// zones, the rim and the centre; when no picture matches, the centre zone is moved in eight steps
// to allow for an off-centre pin or lead. `doughnut3` compares colour composition (machines with
// the second DOAL lighting and the RGB controller), `doughnut4` brightness plus an edge-shape
// score (other DOAL machines).
//
// The lighting image the check reads is never modified: later objects of the field read it too.
// No state survives a call except the reordering of the object's pictures after an NG-sample match,
// which promotes the matched picture itself.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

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
// `displayWorld` is the ring world in display mode, else null; `inner` is the inner area in image
// coordinates.
int doughnut3(OBJ** obj, GWorldPtr displayWorld, Rect inner);
int doughnut4(OBJ** obj, GWorldPtr displayWorld, Rect inner);

// Clear both entries, then count every pixel of `image` whose `mask` pixel has red 255 into `rim`
// and every pixel whose mask pixel has blue 255 into `centre`. Both buffers are w × h, 32-bit,
// bytes in the order alpha, red, green, blue, rows 4 × w bytes long.
void doughnut3_rgb_count(const UInt8* mask, const UInt8* image, int w, int h, ContentCountTable* rim,
                         ContentCountTable* centre);
void doughnut4_rgb_count(const UInt8* mask, const UInt8* image, int w, int h, ContentCountTable* rim,
                         ContentCountTable* centre);

// The comparator of the standard sort: the first entry's index minus the second's (ascending:
// NG samples first, highest picture number first, then the good pictures in picture order).
int sort_ContentCountTable(const void* a, const void* b);
