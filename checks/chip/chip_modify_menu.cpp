// The chip editor's modify rules.
#include "checks/chip/chip_modify_menu.h"

#include <cmath>

namespace q7n::chip {

// Maps negative match values, failing angle or shift results and a size-change request to menu
// entries in a fixed order, and computes the blended colour and the angle limit, storing nothing
// itself.
std::vector<ChipModifyChoice> chipModifyChoices(const Chip& judged, SInt16 angleResult, SInt16 shiftResult,
                                                bool sizeChange) {
    std::vector<ChipModifyChoice> out;
    const ChipPartResult& body = judged.result[kChipBody];
    if (body.color_match < 0) out.push_back({"add_body_color", kChipModifyAddBodyColor});
    SInt32 aid = 0;
    // The four regions share one entry whose tag combines their bits: left fillet and right
    // electrode failing give 16 | 64 = 80.
    for (const ChipRefColorAid& a : kChipRefColorAids)
        if (judged.result[a.region].color_match < 0) aid |= a.tag;
    if (aid != 0) out.push_back({"aid_refColor", aid});
    if (body.size_match < 0) out.push_back({"update_area_limit", kChipModifyAreaLimit});
    if (angleResult != 0) out.push_back({"update_angle_limit", kChipModifyAngleLimit});
    if (shiftResult != 0) out.push_back({"update_shift_limit", kChipModifyShiftLimit});
    if (sizeChange) out.push_back({"chip_size_change", kChipModifySizeChange});
    return out;
}

UInt8 blendRefColor(UInt8 stored, UInt8 measured) {
    // Stored 100 and measured 200 give 120.
    return UInt8(long(std::rint(0.8 * stored + 0.2 * measured)));
}

SInt16 chipAngleLimitFor(double theta) {
    // -2.3 gives 3, and 3.0 stays 3.
    return SInt16(std::ceil(std::fabs(theta)));
}

} // namespace q7n::chip
