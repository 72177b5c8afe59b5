/*
 * Compares mouse-downs with the ones recorded before them and keeps the verdicts in one shared
 * record, which the get calls later check against the current mouse position. Double and triple
 * tests keep separate times and places but share the time limit and the point of the last hit.
 * setTripleClick reads the double flag as it stands, so for the same event it has to run before
 * setDoubleClick; afterwards a second click would already pass as a triple.
 */
#include "platform/ui/click_counting.h"

#include <cstdlib>

#include "platform/toolbox/input_state.h"

namespace {

struct ClickMemory {
    bool doubleClick = false;
    bool tripleClick = false;
    Point clicksPoint{};
    UInt32 lastWhen = 0;
    Point lastWhere{};
    bool hasLast = false;
    UInt32 tripleLastWhen = 0;
    Point tripleLastWhere{};
    bool tripleHasLast = false;
    UInt32 doubleTicks = 30;
};

ClickMemory& clicks() {
    static ClickMemory m;
    return m;
}

bool near(Point a, Point b) {
    return std::abs(a.h - b.h) <= 2 && std::abs(a.v - b.v) <= 2;
}

} // namespace

UInt32 doubleClickTicks() {
    return clicks().doubleTicks;
}

void setDoubleClickTicks(UInt32 ticks) {
    clicks().doubleTicks = ticks;
}

Boolean setDoubleClick(EventRecord& event) {
    ClickMemory& m = clicks();
    // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF6 to 5 is 15
    // ticks. A gap equal to the limit no longer counts.
    const bool hit =
        m.hasLast && UInt32(event.when - m.lastWhen) < m.doubleTicks && near(event.where, m.lastWhere);
    m.doubleClick = hit;
    if (hit) m.clicksPoint = event.where;
    m.lastWhen = event.when;
    m.lastWhere = event.where;
    m.hasLast = true;
    return hit;
}

Boolean setTripleClick(EventRecord& event) {
    ClickMemory& m = clicks();
    const bool hit = m.doubleClick && m.tripleHasLast &&
                     UInt32(event.when - m.tripleLastWhen) < m.doubleTicks &&
                     near(event.where, m.tripleLastWhere);
    m.tripleClick = hit;
    if (hit) m.clicksPoint = event.where;
    m.tripleLastWhen = event.when;
    m.tripleLastWhere = event.where;
    m.tripleHasLast = true;
    return hit;
}

Boolean getDoubleClick() {
    ClickMemory& m = clicks();
    if (!m.doubleClick) return false;
    if (!near(q7n::input::inputState().mouse(), m.clicksPoint)) {
        m.doubleClick = false;
        return false;
    }
    return true;
}

Boolean getTripleClick() {
    ClickMemory& m = clicks();
    if (!m.tripleClick) return false;
    if (!near(q7n::input::inputState().mouse(), m.clicksPoint)) {
        m.tripleClick = false;
        return false;
    }
    return true;
}

Point getClicksPoint() {
    return clicks().clicksPoint;
}

// The recorded times and places stay.
void resetClicks() {
    ClickMemory& m = clicks();
    m.doubleClick = false;
    m.tripleClick = false;
    m.clicksPoint = Point{};
}
