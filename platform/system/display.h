// The main display as the system sees it: its size, its list of modes, mode changes and the
// fade that hides a change.
//
// The window toolkit registers the real display when it starts; until then (and in tests
// without one) a headless display of one 1920 x 1080 mode stands in, whose mode changes only
// record the new size.
#pragma once

#include <vector>

namespace q7n::display {

struct DisplayMode {
    int width = 0;
    int height = 0;
    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

class Display {
public:
    virtual ~Display() = default;
    virtual DisplayMode current() = 0;
    // The display's modes in the system's order.
    virtual std::vector<DisplayMode> modes() = 0;
    virtual bool setMode(const DisplayMode& mode) = 0;
    // Reserves the display for fading for the given time; false when it cannot be had.
    virtual bool reserveFade(double seconds) = 0;
    virtual void releaseFade() = 0;
    // Fades to black (or back from it) over the given time, waiting for the end when asked.
    virtual void fadeToBlack(double seconds, bool wait) = 0;
    virtual void fadeFromBlack(double seconds, bool wait) = 0;
};

// The display in use.
Display& mainDisplay();
// Installs a display (null restores the headless one). Main thread only.
void setMainDisplay(Display* d);

} // namespace q7n::display
