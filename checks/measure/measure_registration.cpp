#include "checks/measure/measure_registration.h"

#include "checks/measure/flexi_pcb.h"
#include "checks/measure/flexi_stamp.h"

namespace q7n::measure {

void registerMeasureChecks() {
    // The flexible-PCB candidates over the controller's object on the main window.
    flexiPCBHooks().displayResult = [](const FlexiCandidates& candidates, vImage_Buffer& image) {
        FlexiPCB* k = FlexiPCB::sharedController();
        displayResult(candidates, image, k ? k->obj : nullptr);
    };
}

} // namespace q7n::measure
