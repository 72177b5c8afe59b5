// Finding, reading and writing the IC parameter record of an object or its stamp.
#include "checks/chip/ic_param.h"

#include <algorithm>
#include <cstring>

#include "model/objects/universal_handle.h"
#include "model/stamps/stamp_store.h"
#include "platform/toolbox/memory.h"

void Default_IC_Check_Param(IC_Check_Param* param) {
    if (!param) return;
    // Fields not set below stay zero, including the object id, so icParamObject finds no object
    // until setICParamObject is called.
    std::memset(param, 0, sizeof(IC_Check_Param));
    param->IC_DetectType = 1;
    param->LeadNGLevel = 75;
    param->LeadRejectOutLevel = 66;
    param->LeadRejectPatternLevel = 50;
    param->leadWidthPercentMin = 50;
    param->leadWidthPercentMax = 50;
    // These are cumulative ends in percent from the body end. Together with the flags below, the
    // parts judged by default among the five drawn are 55 to 70 and 70 to 95.
    constexpr SInt16 ends[6] = {12, 30, 55, 70, 95, 0};
    std::copy(std::begin(ends), std::end(ends), param->partLeadSize);
    param->GapBypassLevel = 2;
    constexpr SInt16 judged[6] = {0, 0, 0, 1, 1, 1};
    std::copy(std::begin(judged), std::end(judged), param->partLeadChek);
    param->leadBalance = 75;
}

UniObj** getUniversalHandle_stampDeMo(OBJ** obj, int) {
    if (!obj || !*obj || (*obj)->kind != kKindICType) return nullptr;
    const SInt16 stamp = (*obj)->stampNo;
    if (stamp == 0) return getUniversalHandle(obj, kICLeadTypeUniversal);
    OBJ** shape = getShapeObj2(stamp);
    UniObj** governing = shape ? getUniversalHandle(shape, kICLeadTypeUniversal) : nullptr;
    if (!governing) return nullptr;
    // The stamp's parameters govern every object placed from it: an own copy would hide later
    // changes of the stamp.
    if (shape != obj && getUniversalHandle(obj, kICLeadTypeUniversal)) {
        disposeUniversalType(obj, kICLeadTypeUniversal);
        disposeUniversalType(obj, kICLead2TypeUniversal);
    }
    return governing;
}

// Returns 0 when a governing record was read and 1 otherwise, with defaults filled in if param is
// not null. A short record overwrites only the start of param, so the caller's values remain
// behind it.
int OH2LeadParams(OBJ** obj, IC_Check_Param* param) {
    if (!param) return 1;
    UniObj** u = getUniversalHandle_stampDeMo(obj, 0);
    if (!u) {
        Default_IC_Check_Param(param);
        return 1;
    }
    const long payload = std::clamp<long>(GetHandleSize(reinterpret_cast<Handle>(u)) - long(kUniHeaderSize),
                                          0, kICParamPayloadSize);
    std::memcpy(param, reinterpret_cast<const char*>(*u) + kUniHeaderSize, std::size_t(payload));
    // The rectangle comes from this object, since the record may belong to the stamp and be shared
    // by other objects.
    param->findRect = (*obj)->rect;
    return 0;
}

// Writes to the object's own record, not the stamp's. An existing handle keeps its size, so a
// short one takes only the part of param that fits; a full-size one is made only when none exists.
void LeadParams2OH(OBJ** obj, IC_Check_Param* param) {
    if (!obj || !*obj || !param) return;
    if (UniObj** u = getUniversalHandle(obj, kICLeadTypeUniversal)) {
        const long payload = std::clamp<long>(
            GetHandleSize(reinterpret_cast<Handle>(u)) - long(kUniHeaderSize), 0, kICParamPayloadSize);
        std::memcpy(reinterpret_cast<char*>(*u) + kUniHeaderSize, param, std::size_t(payload));
        return;
    }
    Handle h = NewHandleClear(kICParamAttachmentSize);
    if (!h) return;
    auto* header = reinterpret_cast<UniObj*>(*h);
    header->type = kICLeadTypeUniversal;
    header->version = 0;
    std::memcpy(*h + kUniHeaderSize, param, sizeof(IC_Check_Param));
    addUniversalHandleTypes(obj, reinterpret_cast<UniObj**>(h));
}

OBJ** icParamObject(const IC_Check_Param& param) {
    return param.oh_ ? q7n::obj::fromId<OBJ>(param.oh_) : nullptr;
}

void setICParamObject(IC_Check_Param* param, OBJ** obj) {
    if (param) param->oh_ = obj ? q7n::obj::toId(obj) : 0;
}
