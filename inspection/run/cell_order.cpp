// Cell order of the inspection run: which cell comes next, in list order or by the shortest-tour
// heuristic. The stage moves that follow the choice are in cell_moves.cpp.
#include "inspection/run/cell_order.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "inspection/markers/position_aid.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"

SInt32 gSidePriorityFactor = 1;
SInt32 gHasCellAid2 = 0;
UInt8 gHasKindOfWorldObj = 0;
UInt8 gHasFilletObj = 0;

namespace {

using q7n::obj::fromId;
using q7n::obj::next;

// Not finished, not hidden, none of the walk-excluding block bits.
bool stillToInspect(OBJ** o) {
    const OBJ& r = **o;
    return r.inspected == 0 && (r.flags & kObjFlagHidden) == 0 &&
           (UInt16(r.blockFlags) & kCellWalkExcluded) == 0;
}

bool atCell(OBJ** o, LongPoint cell) {
    return (**o).moveX == cell.h && (**o).moveY == cell.v;
}

// |a - b| >> 3, in 64 bits so that no pair of 32-bit positions overflows.
std::int64_t eighths(SInt32 a, SInt32 b) {
    return std::int64_t(std::llabs(std::int64_t(a) - std::int64_t(b))) >> 3;
}

// dx^2 + (factor dy)^2, kept below kNoCell so that a far (or garbled) position never reads as
// "no cell" nor wraps round to a near one.
SInt32 tourScore(LongPoint from, SInt32 x, SInt32 y) {
    constexpr std::int64_t kLimit = kNoCell - 1;
    const std::int64_t dx = eighths(from.h, x);
    const std::int64_t dy = eighths(from.v, y) * std::int64_t(gSidePriorityFactor);
    // Each square alone may pass the limit; compare before multiplying.
    constexpr std::int64_t kRoot = 46340; // floor(sqrt(kLimit))
    if (dx > kRoot || dy > kRoot || dy < -kRoot) return SInt32(kLimit);
    return SInt32(std::min(dx * dx + dy * dy, kLimit));
}

bool entryBefore(const TSPEntry& a, const TSPEntry& b) {
    if (a.score != b.score) return a.score < b.score;
    return a.seq < b.seq;
}

} // namespace

void setSidePriorityFastor(int factor) {
    gSidePriorityFactor = factor;
}

int TSPsort(const void* a, const void* b) {
    const auto& l = *static_cast<const TSPEntry*>(a);
    const auto& r = *static_cast<const TSPEntry*>(b);
    if (entryBefore(l, r)) return -1;
    return entryBefore(r, l) ? 1 : 0;
}

int xysort(const void* a, const void* b) {
    OBJ** l = *static_cast<OBJ** const*>(a);
    OBJ** r = *static_cast<OBJ** const*>(b);
    const LongPoint here = getRealPos();
    auto distance = [&](OBJ** o) {
        const double dx = double((**o).moveX) - double(here.h);
        const double dy = double((**o).moveY) - double(here.v);
        return std::int64_t(std::sqrt(dx * dx + dy * dy));
    };
    const std::int64_t dl = distance(l), dr = distance(r);
    return dl < dr ? -1 : (dl > dr ? 1 : 0);
}

long getNextInspectPos_TSP(OBJ** head, LongPoint* lastCell, OBJ*** cellObj, LongPoint from) {
    const LongPoint last = *lastCell;
    // Called once per cell over the whole side: the buffers keep their capacity between calls.
    thread_local std::vector<TSPEntry> entries;
    entries.clear();
    UInt32 id = head ? q7n::obj::toId(head) : 0;
    for (OBJ** o = head; o; id = (**o).next, o = next(o)) {
        if (!stillToInspect(o) || atCell(o, last) || !isTargetObjectOfSeparatedInspection(o)) continue;
        const SInt32 x = (**o).moveX, y = (**o).moveY;
        const SInt32 score = tourScore(from, x, y);
        // A bad mark decides whether the rest of its block is inspected at all: it goes first.
        if ((**o).kind == kKindBADM) {
            *lastCell = LongPoint{x, y};
            *cellObj = o;
            return score;
        }
        entries.push_back(TSPEntry{id, x, y, score, SInt32(entries.size() + 1)});
    }
    if (entries.empty()) return kNoCell;

    std::sort(entries.begin(), entries.end(),
              [](const TSPEntry& a, const TSPEntry& b) { return entryBefore(a, b); });

    // One entry per distinct score, the earliest in list order; the bounds of what is kept.
    std::size_t kept = 0;
    SInt32 minX = std::numeric_limits<SInt32>::max(), minY = minX;
    std::int64_t maxX = std::numeric_limits<SInt32>::min(), maxY = maxX;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && entries[i].score == entries[i - 1].score) continue;
        const TSPEntry e = entries[i];
        entries[kept++] = e;
        minX = std::min(minX, e.x);
        minY = std::min(minY, e.y);
        maxX = std::max(maxX, std::int64_t(e.x) + 1);
        maxY = std::max(maxY, std::int64_t(e.y) + 1);
    }

    // Among the near cells prefer one at the border of what is left, so that no islands stay.
    const std::int64_t limit = 5 * std::int64_t(entries[0].score);
    std::size_t best = 0;
    double bestCost = 0;
    bool any = false;
    const std::size_t look = std::min<std::size_t>(kTourLookAhead, kept);
    for (std::size_t i = 0; i < look && std::int64_t(entries[i].score) < limit; ++i) {
        const TSPEntry& e = entries[i];
        std::int64_t edge = kTourEdgeCeiling;
        for (std::int64_t d : {std::int64_t(e.x) - minX, maxX - e.x, std::int64_t(e.y) - minY, maxY - e.y})
            edge = std::min<std::int64_t>(edge, std::llabs(d));
        const double cost = double(edge) + kTourDistanceWeight * std::sqrt(double(e.score));
        if (!any || cost < bestCost) {
            best = i;
            bestCost = cost;
            any = true;
        }
    }
    const TSPEntry& chosen = entries[best];
    *lastCell = LongPoint{chosen.x, chosen.y};
    *cellObj = fromId<OBJ>(chosen.obj);
    return chosen.score;
}

long getNextInspectPos(OBJ** head, LongPoint* lastCell, OBJ*** cellObj) {
    LongPoint from = getRealPos();
    ::unAidPosition(&from);
    return getNextInspectPos_TSP(head, lastCell, cellObj, from);
}

long getInspectAutoPendPos(OBJ** head, LongPoint* lastCell, OBJ*** cellObj) {
    return getNextInspectPos_TSP(head, lastCell, cellObj, *lastCell);
}

namespace {

long firstInListOrder(OBJ** head, LongPoint* lastCell, OBJ*** cellObj, bool skipLast) {
    const LongPoint last = *lastCell;
    for (OBJ** o = head; o; o = next(o)) {
        if (!stillToInspect(o) || (skipLast && atCell(o, last))) continue;
        *lastCell = LongPoint{(**o).moveX, (**o).moveY};
        *cellObj = o;
        return 1;
    }
    return kNoCell;
}

} // namespace

long getNextInspectPos2(OBJ** head, LongPoint* lastCell, OBJ*** cellObj) {
    return firstInListOrder(head, lastCell, cellObj, false);
}

long getInspectManuPendPos(OBJ** head, LongPoint* lastCell, OBJ*** cellObj) {
    return firstInListOrder(head, lastCell, cellObj, true);
}

OBJ** getNoInspectArea() {
    for (OBJ** o = getHeadObj(); o; o = next(o))
        if (stillToInspect(o) && isTargetObjectOfSeparatedInspection(o)) return o;
    return nullptr;
}
