// The about window: the about picture with the software's version and build, the camera interface
// in use, the processor's vector extension and the number of processors drawn over it. A click on
// it, or closing it, closes it. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/base/mac_types.h"

// Opens the about window (a new one when none is open, else the open one again, with one more
// picture view on top); its result (0 when it did not open).
short Open_AboutVuzo();

namespace q7n::ui {

// One line of the about picture.
struct AboutLine {
    std::string label;
    std::string value;
};

// The lines drawn over the about picture, from the top: "Version:", "Build", "Interface:",
// "Accelerator:" and "CPU:"; none when the application has no version resource 1.
std::vector<AboutLine> aboutLines();
// The camera interface in use, from the camera layer's kind flags (the later rule wins): an
// analogue camera, FireWire, IIDC, a capture board by its kind, a USB 3 camera by its kind.
std::string cameraInterfaceText();

} // namespace q7n::ui
