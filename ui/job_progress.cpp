// The delayed progress bar over the window model's progress indicator control.
#include "ui/job_progress.h"

#include <algorithm>

#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/progress_bar.h"
#include "ui/window_host_impl.h"

namespace q7n::ui {
namespace {

constexpr short kJobWatchCursor = 4;
// Updates closer together than this many ticks are skipped.
constexpr UInt32 kJobProgressSpacing = 2;
constexpr SInt32 kJobCancelCheckEvery = 8;

} // namespace

// Each limit is 32,767 times the next divisor: 327,670 / 10 and 3,276,700 / 100 both give 32,767,
// while 327,671 already takes 100.
long progressScale(long remaining) {
    if (remaining >= 3'276'701) return 1000;
    if (remaining > 327'670) return 100;
    if (remaining > 32'767) return 10;
    return 1;
}

CProgressBar::CProgressBar(OpaqueWindowPtr* jobWindow, Rect rect, long, long controlMinimum, long jobTotal,
                           long delayTicks)
    : window(jobWindow), barRect(rect), minimum(SInt32(controlMinimum)), total(SInt32(jobTotal)),
      delay(SInt32(delayTicks)) {
    // Until the bar appears, lastTick holds the start time and measures the delay; afterwards it
    // holds the time of the last update.
    lastTick = time::ticks();
    savedCursor = getCursorType();
}

CProgressBar::~CProgressBar() {
    // A bar that never appeared left the window and the cursor untouched, so there is nothing to
    // undo.
    if (control == nullptr) return;
    if (window != nullptr) {
        std::erase_if(window->controls, [this](const auto& c) { return c.get() == control; });
        host::windowDrawn(window);
    }
    control = nullptr;
    setCursor(savedCursor);
}

short CProgressBar::Progress(long count) {
    const UInt32 now = time::ticks();
    // A count below 1 is no progress yet: the share done cannot be judged from it.
    if (control == nullptr && window != nullptr && count > 0 &&
        now - lastTick > UInt32(std::max<SInt32>(delay, 0)) && total / count > 2) {
        // The integer division above lets the bar appear only while about a third or less is done:
        // of 100, count 33 gives 3 and passes, 34 gives 2 and does not.
        control = newControl(window, kControlKindProgressBar, barRect);
        startCount = SInt32(count);
        // From here total means the work left. With 100,000 in all and count 1,000, 99,000 remain,
        // the scale is 10 and the maximum 9,900; count 51,000 then shows 5,000.
        total = SInt32(total - count);
        scale = SInt32(progressScale(total));
        control->minimum = minimum;
        control->maximum = total / scale;
        control->value = minimum;
        lastTick = now;
        noteWindowChanged(window);
        host::windowDrawn(window);
        setCursor(kJobWatchCursor);
        timerCursorSetUp();
    }
    // The call that creates the bar also ends here, since lastTick was just set to now.
    if (control == nullptr || now - lastTick <= kJobProgressSpacing) return 0;
    control->value = SInt32((count - startCount) / scale);
    lastTick = now;
    noteWindowChanged(window);
    (void)Button();
    timerCursor();
    ++updates;
    // Skipped calls do not count, so Command-period is looked at on the 8th, 16th and later drawn
    // updates only.
    if (updates % kJobCancelCheckEvery == 0) return getCommandPeriod() ? 1 : 0;
    return 0;
}

} // namespace q7n::ui
