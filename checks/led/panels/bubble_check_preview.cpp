// The LED check window's live lighting preview (tab "2"): a 0.1 s timer that shows the selected
// LED package's live picture, its lightness and its bubbles, and the two lighting sliders.
#include "checks/led/panels/bubble_check_window.h"

#include <QTimer>

namespace q7n::led {

void BubbleCheckVuzo::timerOpen() {}

void BubbleCheckVuzo::timerLoop() {}

void BubbleCheckVuzo::timerStop() {}

Boolean BubbleCheckVuzo::calibration() {
    return false;
}

void BubbleCheckVuzo::calibAction() {}

void BubbleCheckVuzo::calibAction2() {}

void BubbleCheckVuzo::startPreview() {}

} // namespace q7n::led
