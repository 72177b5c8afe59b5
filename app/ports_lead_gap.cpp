#include "app/ports_lead_gap.h"

#include <vector>

#include "checks/chip/lead_gap.h"
#include "inspection/fillet/chip_port.h"

namespace q7n::app {

void registerLeadGapPorts() {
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
