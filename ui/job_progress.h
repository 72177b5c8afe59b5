// The progress bar of a long job: a progress indicator control that appears in its window only
// once the job has run longer than its delay and still has most of its work ahead, so that short
// jobs show nothing. While it shows, every update advances the busy cursor and every eighth one
// reports whether the operator pressed Command-period to cancel.
//
// Time comes from the clock in use (ticks of 1/60 s), so a fake clock drives it in tests.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::ui {

class CProgressBar {
public:
    // window and rect: where the bar appears; the third value is not used; minimum: the control's
    // minimum; total: the job's count; delay: ticks before the bar may appear.
    CProgressBar(OpaqueWindowPtr* window, Rect rect, long unused, long minimum, long total, long delay);
    virtual ~CProgressBar();
    CProgressBar(const CProgressBar&) = delete;
    CProgressBar& operator=(const CProgressBar&) = delete;

    // Counts start at 1. 1 when the operator asked to cancel, else 0.
    virtual short Progress(long count);

    // What the job's window shows: the control (null until the bar appeared) and its divisor.
    ControlRef GetControl() const { return control; }
    long GetScale() const { return scale; }

private:
    WindowRef window = nullptr;
    Rect barRect{};
    ControlRef control = nullptr;
    SInt32 scale = 1;
    SInt32 minimum = 0;
    SInt32 total = 0;
    SInt32 startCount = 0;
    UInt32 lastTick = 0;
    SInt32 delay = 0;
    SInt16 savedCursor = 0;
    SInt32 updates = 0;
};

// The divisor that keeps a remaining count within the control's 16-bit range.
long progressScale(long remaining);

} // namespace q7n::ui
