// The hook bag of the fillet judgement and its fine search by the picture finder.
#include "inspection/fillet/fillet_judge.h"

#include "platform/base/not_yet.h"

#include "inspection/fillet/fillet_hooks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "checks/matching/find_pic.h"
#include "checks/matching/picture_search.h"
#include "checks/matching/replace_color.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

// Inverted edges count as empty too, not just zero width or height.
bool emptyRect(const Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

} // namespace

// The header declares this instantiation extern, so the one definition other units link against
// has to be here.
template class q7n::hooks::Hooks<q7n::inspection::fillet::FilletHooks>;

namespace q7n::inspection::fillet {

FilletHooks& filletHooks() {
    return hooks::Hooks<FilletHooks>::get();
}

} // namespace q7n::inspection::fillet

// On entry best holds the number of pictures and on return the index of the winner; a null best
// therefore means a count of 0 and no search.
long FindFillet(OBJ** obj, GWorldPtr world, GWorldPtr* pictures, Point* points, short* best, Rect* rect,
                long level) {
    const short n = best ? *best : 0;
    if (best) *best = 0;
    if (!obj || !*obj || !world || !pictures || !points || !rect || n <= 0 || !pictures[0]) return 0;
    const Rect given = *rect;
    // The pyramid levels follow the finder's own rule (the step unit of preference offset 40,
    // stored as 6 when below; one level less for flags bit 16 where allowed).
    const short levels = FindObjLevels(obj, given);

    const Rect area = FindObjSearchArea(obj, given, world);
    if (emptyRect(area)) return 0;

    // The marks are copied out first because the search loop overwrites points, where -1/-1 on
    // entry flags an NG sample.
    std::vector<bool> ngSample(std::size_t(n), false);
    bool anyNGSample = false;
    for (short i = 0; i < n; ++i) {
        ngSample[std::size_t(i)] = points[i].v == -1 && points[i].h == -1;
        anyNGSample = anyNGSample || ngSample[std::size_t(i)];
    }

    long bestScore = 0;
    short bestIndex = 0;
    Rect bestRect = given;
    try {
        FindPic finder;
        finder.SetReso(4);
        finder.NewFindPic(world, pictures[0], area, given, levels, 1);
        FindPic ngFinder;
        if (anyNGSample) {
            Rect inner = area;
            // Half the right-hand margin is taken off all four sides: with area.right 200 and
            // given.right 160, the NG area shrinks by 20 per side.
            const short shrink = short((area.right - given.right) / 2);
            InsetRect(&inner, shrink, shrink);
            ngFinder.SetReso(4);
            ngFinder.NewFindPic(world, pictures[0], inner, given, levels, 1);
        }
        if (RgnHandle mask = FindObjSearchMask(obj, given)) {
            finder.SetMask(mask, given);
            if (anyNGSample) ngFinder.SetMask(mask, given);
            DisposeRgn(mask);
        }
        for (short i = 0; i < n; ++i) {
            // Zero stays in place for a missing picture or a score not above level, so it does not
            // prove a match at the given position.
            points[i] = Point{0, 0};
            if (!pictures[i]) continue;
            FindPic& f = ngSample[std::size_t(i)] ? ngFinder : finder;
            f.ChangeFindPic(pictures[i]);
            Rect found = given;
            const long score = long(f.Find(&found));
            // Strictly greater, so the earliest picture wins a tie. Level plays no part here: with
            // level 700 and scores 650, 690, index 1 wins although both offsets stay zero.
            if (score > bestScore) {
                bestScore = score;
                bestIndex = i;
                bestRect = found;
            }
            if (score > level)
                points[i] = Point{short(found.top - given.top), short(found.left - given.left)};
        }
    } catch (const unsigned char*) {
        // A finder without a picture world answers what was found so far.
    }
    if (best) *best = bestIndex;
    // Without a positive score the caller's rect is untouched and best is 0, so only the returned
    // score tells this from a win by picture 0.
    if (bestScore > 0) *rect = bestRect;
    return bestScore;
}
