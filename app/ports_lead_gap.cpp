#include "app/ports_lead_gap.h"

#include <vector>

#include "checks/chip/lead_gap.h"
#include "inspection/fillet/chip_port.h"
#include "inspection/run/checks_port.h"

namespace q7n::app {

void registerLeadGapPorts() {
    inspection::checksPort().checkLegShort = [](WindowRef window, GWorldPtr world, OBJ** obj) {
        return ::checkLegShort(window, world, obj);
    };
    auto& chip = inspection::fillet::chipPort();
    chip.addShortPoint = [](OBJ** gap, const LegShortInfo& record) {
        return Boolean(::addShortPoint(gap, record) != nullptr);
    };
    chip.leadRects = [] {
        std::vector<Rect> leads;
        if (gleadRectList) leads.assign(gleadRectList, gleadRectList + gleadCount);
        return leads;
    };
}

} // namespace q7n::app
