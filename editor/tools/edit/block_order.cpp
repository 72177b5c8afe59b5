// The block renumbering's automatic order and moves.
#include "editor/tools/edit/block_order.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "platform/log/debug_log.h"

namespace q7n::edit {
namespace {

// Numbers blocks line by line. autoNumberBlocks takes a start and a direction from
// getSortingPosition and calls sortBlock until nothing is left, handing the next free number from
// one line to the next. didNumbering marks what the current run has done, while a newBlockNo of 0
// or less keeps an entry out of all renumbering. replaceBlockNo makes a single move by hand. Both
// ways end in sortByBlockNo, which reorders the vector, so a pointer to an entry does not survive
// them.
constexpr double kLineDegrees = 20.0; // a block further off the line's direction waits for a later line

// The entries an automatic run still has to number.
std::vector<BlockEntry*> remaining(std::vector<BlockEntry>& entries) {
    // The pointers lead into entries, so they hold only while that vector is neither sorted nor
    // resized; sortBlock sorts the pointers alone.
    std::vector<BlockEntry*> out;
    for (BlockEntry& e : entries)
        if (e.newBlockNo > 0 && !e.didNumbering) out.push_back(&e);
    return out;
}

// Degrees counted from the positive x axis with y growing upward, which makes down -90. Any
// direction other than 0, 1 or 2 is taken as left.
double baseAngle(int direction) {
    switch (direction) {
    case 0:
        return -90;
    case 1:
        return 90;
    case 2:
        return 0;
    default:
        return 180;
    }
}

double deviation(double base, double dx, double dy) {
    // Two blocks with the same centre give angle 0, so one can follow the other directly only in a
    // line that runs right.
    const double a = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
    double d = std::fabs(base - a);
    d = std::fmod(d, 360.0);
    // Takes the short way round the circle: a base of 180 and an angle of -175 differ by 355,
    // which becomes 5. Without it, lines running left would lose blocks lying slightly below them.
    return d > 180 ? 360 - d : d;
}

} // namespace

SortingStart getSortingPosition(long corner, bool swapped, bool upDown) {
    // Mirrors the corner across the line's own axis: top and bottom change places for columns,
    // left and right for rows. Corner -1 in rows gives {0, 2} at first and {2, 3} when swapped, a
    // line from the top right running left.
    if (swapped) {
        if (upDown) {
            corner = corner == -1 ? -2 : corner == -2 ? -1 : corner == -3 ? -4 : -3;
        } else {
            corner = corner == -1 ? -3 : corner == -3 ? -1 : corner == -2 ? -4 : -2;
        }
    }
    switch (corner) {
    case -1:
        return {0, upDown ? 0 : 2};
    case -2:
        return {1, upDown ? 1 : 2};
    case -3:
        return {2, upDown ? 0 : 3};
    default:
        return {3, upDown ? 1 : 3};
    }
}

long sortBlock(std::vector<BlockEntry>& entries, long start, int position, int direction) {
    std::vector<BlockEntry*> line = remaining(entries);
    if (line.empty()) return start;
    double minX = std::numeric_limits<double>::max(), minY = minX, maxX = 0, maxY = 0;
    for (const BlockEntry* e : line) {
        minX = std::min(minX, e->x);
        maxX = std::max(maxX, e->x);
        minY = std::min(minY, e->y);
        maxY = std::max(maxY, e->y);
    }
    // Indexed by position; top is the largest y because y grows upward.
    const double cornerX[4] = {minX, minX, maxX, maxX}, cornerY[4] = {maxY, minY, maxY, minY};
    // The order decides ties only: the start search keeps the first of equal distances, the line
    // search below the last. Running down from the top left, two candidates equally far down at x
    // 5 and 8 give the one at 8.
    const bool ascendingX = (position == 0 && direction == 0) || (position == 1 && direction == 1);
    const bool descendingX = (position == 2 && direction == 0) || (position == 3 && direction == 1);
    const bool byY = (direction == 2 && (position == 0 || position == 1)) ||
                     (direction == 3 && (position == 2 || position == 3));
    if (ascendingX) {
        std::stable_sort(line.begin(), line.end(), [](auto* a, auto* b) { return a->x < b->x; });
    } else if (descendingX) {
        std::stable_sort(line.begin(), line.end(), [](auto* a, auto* b) { return a->x > b->x; });
    } else if (byY) {
        std::stable_sort(line.begin(), line.end(), [](auto* a, auto* b) { return a->y < b->y; });
    } else {
        // Reached only with a pair that getSortingPosition does not produce; the blocks then keep
        // the order of the entries.
        Write2LogPrintf("position:%d direction:%d sort:%d", position, direction, 0);
    }
    const int p = std::clamp(position, 0, 3);
    BlockEntry* current = nullptr;
    double best = std::numeric_limits<double>::max();
    for (BlockEntry* e : line) {
        const double d = std::hypot(e->x - cornerX[p], e->y - cornerY[p]);
        if (d < best) {
            best = d;
            current = e;
        }
    }
    long next = start;
    const double base = baseAngle(direction);
    const bool vertical = direction == 0 || direction == 1;
    while (current) {
        current->didNumbering = true;
        current->newBlockNo = next++;
        BlockEntry* chosen = nullptr;
        double nearest = std::numeric_limits<double>::max();
        for (BlockEntry* e : line) {
            if (e->didNumbering) continue;
            const double dx = e->x - current->x, dy = e->y - current->y;
            // Measured from the current block, not from the line's start, so a line may bend
            // gradually. Running right, an offset of 100 by 30 (16.7 degrees) is accepted, while
            // 100 by 40 (21.8) waits.
            if (!(deviation(base, dx, dy) < kLineDegrees)) continue;
            const double along = vertical ? std::fabs(dy) : std::fabs(dx);
            if (along <= nearest) {
                nearest = along;
                chosen = e;
            }
        }
        current = chosen;
    }
    return next;
}

void sortByBlockNo(std::vector<BlockEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BlockEntry& a, const BlockEntry& b) { return a.newBlockNo < b.newBlockNo; });
}

void autoNumberBlocks(std::vector<BlockEntry>& entries, long corner, int tag) {
    const bool upDown = tag == 1 || tag == 3, snake = tag == 2 || tag == 3;
    bool swapped = false;
    SortingStart at = getSortingPosition(corner, swapped, upDown);
    long next = 1;
    // Ends because each sortBlock call numbers at least the block nearest its corner.
    while (!remaining(entries).empty()) {
        next = sortBlock(entries, next, at.position, at.direction);
        if (snake) {
            swapped = !swapped;
            // Worked out from the original corner each time, so the lines alternate between two
            // starts.
            at = getSortingPosition(corner, swapped, upDown);
        }
    }
    // Cleared so that a later run numbers every block afresh.
    for (BlockEntry& e : entries) e.didNumbering = false;
    sortByBlockNo(entries);
}

// Moving 4 to 2 turns 2 into 3 and 3 into 4; moving 2 to 4 turns 3 into 2 and 4 into 3. Distinct
// numbers therefore stay distinct. An equal or non-positive number returns before anything is
// changed or sorted.
void replaceBlockNo(std::vector<BlockEntry>& entries, long from, long to) {
    if (from == to || from <= 0 || to <= 0) return;
    for (BlockEntry& e : entries) {
        if (e.newBlockNo <= 0) continue;
        if (e.newBlockNo == from) {
            e.newBlockNo = to;
        } else if (to < from && e.newBlockNo >= to && e.newBlockNo < from) {
            ++e.newBlockNo;
        } else if (to > from && e.newBlockNo > from && e.newBlockNo <= to) {
            --e.newBlockNo;
        }
    }
    sortByBlockNo(entries);
}

} // namespace q7n::edit
