// A double click where the mouse is now, counted as the application's dispatch counts its
// mouse-downs, for the life of the object; the clicks are forgotten at its end.
#pragma once

#include "platform/system/clock.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/click_counting.h"

namespace q7n::test {

class DoubleClickHere {
public:
    DoubleClickHere() {
        resetClicks();
        EventRecord click{};
        click.what = mouseDown;
        click.where = input::inputState().mouse();
        click.when = time::ticks();
        setDoubleClick(click);
        click.when += 5;
        setDoubleClick(click);
    }
    ~DoubleClickHere() { resetClicks(); }
    DoubleClickHere(const DoubleClickHere&) = delete;
    DoubleClickHere& operator=(const DoubleClickHere&) = delete;
};

} // namespace q7n::test
