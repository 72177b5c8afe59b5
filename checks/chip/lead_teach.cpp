// Teaching an IC object's leads without the lead editor's window. Every step here is the one the
// editor runs at the same moment; the editor adds only what it shows. Invariant of the test: the
// object leaves it as it entered, its stamp number and rotation its own again and the traps stored
// for the lead core (attachment 101) gone.
#include "checks/chip/lead_teach.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_view_step.h"
#include "checks/chip/ic_body_editor.h"
#include "checks/chip/ic_check.h"
#include "checks/chip/ic_drawing.h"
#include "checks/chip/ic_result_archive.h"
#include "checks/chip/ic_type_store.h"
#include "checks/chip/lead_core.h"
#include "checks/chip/lead_editor_values.h"
#include "checks/matching/buffer_copies.h"
#include "files/stamp_identity.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"

namespace q7n::chip {

namespace {

// The stamp's time stamp after an edit: with the operator's name.
constexpr long kStampEditedWithUser = 2;

UInt8 leadZoomOf(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
}

} // namespace

void leadEditorLighting(OBJ** obj) {
    SwitchWorld((**obj).worldNo);
    doSGIdleIdle();
    doSGIdleIdle();
}

LeadEditorPlace cutLeadEditorImage(OBJ** obj, vImage_Buffer* image) {
    const Rect found = icFoundRect(obj, GetTargetWorld((**obj).worldNo, leadZoomOf(obj)));
    const LeadEditorPlace place{(**obj).rect, (**obj).rect2};
    (**obj).rect2 = place.own;
    (**obj).rect = found;
    getICImageFromWorld(obj, image);
    return place;
}

void putLeadEditorPlaceBack(OBJ** obj, const LeadEditorPlace& place) {
    (**obj).rect = place.own;
    (**obj).rect2 = place.second;
}

void openLeadParams(OBJ** obj, IC_Check_Param* p) {
    std::memset(p, 0, sizeof *p);
    OH2LeadParams(obj, p);
    ZeroAngleCheck_Param(obj, p, 1);
    setICParamObject(p, obj);
    p->objAngle = SInt16(rollFlag2Angle((**obj).rollFlag));
}

std::optional<std::vector<std::uint8_t>> testLeadParams(OBJ** o, const vImage_Buffer& image,
                                                        IC_Check_Param* param, plist::Array& traps,
                                                        const LeadTestShown& shown) {
    if (!param || !image.data) return std::nullopt;
    OwnedVimage work;
    if (!copyVimage(&image, work.get()) || work.empty()) return std::nullopt;

    // The lead core and the trap masking work on the object's own, unturned data.
    SInt16 stampNo = 0, rollFlag = 0;
    if (o) {
        stampNo = (**o).stampNo;
        rollFlag = (**o).rollFlag;
        (**o).stampNo = 0;
        (**o).rollFlag = 0;
        GetBodyPaths(o, traps);
    }
    const auto result = sharedLeadCore().Check_IC(work.get(), param);
    if (result) overDrawLeadImage(*result, param, work.get());
    if (shown) shown(result, work.get());

    if (o) {
        (**o).rollFlag = rollFlag;
        (**o).stampNo = stampNo;
        if (result) checkBodyForTEST(o, traps, work.get());
        disposeUniversalType(o, kICLead2TypeUniversal);
    }
    return result;
}

void leadCountsOfResult(const std::optional<std::vector<std::uint8_t>>& result, IC_Check_Param* param) {
    if (!result) return;
    if (const auto sides = unarchiveICResult(*result)) update_numofLead(*sides, param);
}

void keepFirstLeadTest(OBJ** obj, const std::optional<std::vector<std::uint8_t>>& result,
                       IC_Check_Param* param) {
    if (!result) {
        update_unihandle(std::nullopt, obj);
        return;
    }
    update_unihandle(std::span<const std::uint8_t>(*result), obj);
    leadCountsOfResult(result, param);
    LeadParams2OH(obj, param);
}

void keepLeadTest(OBJ** obj, const std::optional<std::vector<std::uint8_t>>& result, IC_Check_Param* param) {
    LeadParams2OH(obj, param);
    if (result)
        update_unihandle(std::span<const std::uint8_t>(*result), obj);
    else
        update_unihandle(std::nullopt, obj);
}

void checkAfterLeadEditorOK(OBJ** obj) {
    leadEditorLighting(obj);
    Check_IC(nullptr, GetTargetWorld((**obj).worldNo, leadZoomOf(obj)), obj, -1);
    (**obj).inspected = 1;
    if ((**obj).stampNo == 0) return;
    if (OBJ** stamp = getShapeObj2((**obj).stampNo)) {
        SetTimeStamp(stamp, kStampEditedWithUser);
        char name[kStampNameBufferSize] = {};
        getStampNameText(stamp, name);
        ::read_ICTypeObj_DB(name);
    }
}

void teachICLeads(OBJ** obj, const std::vector<LeadControlChange>& changes) {
    if (!obj || !*obj) return;
    leadEditorLighting(obj);
    vImage_Buffer image{};
    const LeadEditorPlace place = cutLeadEditorImage(obj, &image);

    IC_Check_Param p;
    openLeadParams(obj, &p);
    plist::Dict control;
    check_param2mUIControl(&p, control);
    plist::Array traps = SetBodyPaths(obj).value_or(plist::Array{});
    // The editor's result frames read the counts of every test they show.
    const LeadTestShown counted = [&p](const auto& result, vImage_Buffer*) {
        leadCountsOfResult(result, &p);
    };
    keepFirstLeadTest(obj, testLeadParams(obj, image, &p, traps, counted), &p);

    const auto observed = leadEditorObservedKeys();
    for (const LeadControlChange& c : changes) {
        control.insert_or_assign(c.key, plist::Value(c.value));
        if (std::find(observed.begin(), observed.end(), c.key) == observed.end()) continue;
        mUIControl2check_param(control, &p);
        keepLeadTest(obj, testLeadParams(obj, image, &p, traps, counted), &p);
    }

    // Counts that differ from the opening's are kept as found, as OK in the editor's question does.
    applyLeadEditorOK(obj, control, &p, traps);
    putLeadEditorPlaceBack(obj, place);
    std::free(image.data);
    checkAfterLeadEditorOK(obj);
}

} // namespace q7n::chip
