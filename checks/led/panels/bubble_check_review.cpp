// The LED check window's stored-picture review (tab "1"): showing one stored picture as stored or
// evaluated against the reference, and the only-NG analysis that narrows the slider.
#include "checks/led/panels/bubble_check_window.h"

#include <QLabel>

namespace q7n::led {

void BubbleCheckVuzo::sliderAction() {}

void BubbleCheckVuzo::sliderActionWithObjHandle() {}

SInt32 BubbleCheckVuzo::detect_difference(const std::vector<OBJ**>& list, SInt32 index) {
    (void)list;
    (void)index;
    return 0;
}

void BubbleCheckVuzo::onlyNGAction() {}

} // namespace q7n::led
