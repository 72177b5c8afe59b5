// The area record: its upgrade after a program load and the preference defaults.
//
// The upgrade works on the record in host order (the loader has converted it) and touches only
// the low four bits of `version`: the red, green and blue colour-up amounts in the nibbles above
// them are the editor's. A record shorter than its layout (a damaged file) is never read or
// written.
#include "checks/measure/area_record.h"

#include "checks/measure/area_editor_bag.h"
#include "checks/measure/area_rendering.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"

Q7N_HOOK_BAG(q7n::measure::AreaEditorHooks)

namespace q7n::measure {

AreaEditorHooks& areaEditorHooks() {
    return hooks::Hooks<AreaEditorHooks>::get();
}

AreaTypeUni** areaRecordOf(OBJ** obj) {
    if (!obj || !*obj) return nullptr;
    UniObj** uni = getUniversalHandle(obj, SolPasteTypeUniversal);
    if (!uni || !*uni) return nullptr;
    if (GetHandleSize(reinterpret_cast<Handle>(uni)) < long(sizeof(AreaTypeUni))) return nullptr;
    return reinterpret_cast<AreaTypeUni**>(uni);
}

SolPasteParam* solPasteParam(OBJ** obj) {
    AreaTypeUni** rec = areaRecordOf(obj);
    return rec ? &(**rec).param : nullptr;
}

} // namespace q7n::measure

namespace {

using namespace q7n::measure;

UInt16 areaRecordFormat(const SolPasteParam& p) {
    return UInt16(p.version & kSolPasteFormatMask);
}

void setAreaRecordFormat(SolPasteParam& p, UInt16 format) {
    p.version = UInt16((p.version & ~kSolPasteFormatMask) | (format & kSolPasteFormatMask));
}

// One record brought to the current format, a step at a time.
void areaRecordVersionUp(OBJ** obj) {
    SolPasteParam* p = solPasteParam(obj);
    if (!p) return;
    if (areaRecordFormat(*p) == 0) {
        // Format 0 had one shift limit, kept in the Y word.
        p->set.posDiffX = p->set.posDiffY;
        p->result.posDiffX = p->result.posDiffY;
        setAreaRecordFormat(*p, kSolPasteFormatSplitLimits);
    }
    if (areaRecordFormat(*p) == kSolPasteFormatSplitLimits) {
        if (RgnHandle mask = q7n::obj::maskRgn(obj)) {
            Point centre = p->set.center;
            GetGravity(mask, &centre);
            // The measure may have moved the record's handle: find it again.
            p = solPasteParam(obj);
            if (!p) return;
            p->set.center = centre;
        }
        setAreaRecordFormat(*p, kSolPasteFormatCurrent);
    }
}

template <typename T> void putAreaPref(std::size_t offset, T value) {
    q7n::prefs::write<T>(offset, value);
}

} // namespace

void AreaTypeUniVersionUp() {
    for (long side : {kSideA, kSideB, kSideStamp}) {
        SideScope scope(side);
        for (OBJ** o = getHeadObj(); o && *o; o = q7n::obj::next(o))
            if ((**o).kind == kKindSOLD) areaRecordVersionUp(o);
    }
}

void InitSolPasteParam() {
    if (!q7n::prefs::record()) return;
    putAreaPref<SInt16>(kPrefAreaBaseColor16, kDefaultBaseColor16);
    putAreaPref<SInt16>(kPrefAreaSpare1356, 0);
    putAreaPref<SInt32>(kPrefAreaBaseColor32, kDefaultBaseColor32);
    putAreaPref<SInt32>(kPrefAreaSpare1362, 0);
    putAreaPref<SInt32>(kPrefAreaSpare1362 + 4, 0);
    putAreaPref<SInt32>(kPrefAreaSense, kDefaultSense);
    putAreaPref<SInt32>(kPrefAreaLevelShift, kDefaultLevelShift);
    putAreaPref<SInt32>(kPrefAreaOutside, kDefaultOutside);
    putAreaPref<SInt32>(kPrefAreaInside, kDefaultInside);
    putAreaPref<SInt32>(kPrefAreaPosDiff, (SInt32(kDefaultPosDiff) << 16) | kDefaultPosDiff);
    putAreaPref<SInt32>(kPrefAreaShapeDiff, kDefaultShapeDiff);
    putAreaPref<SInt32>(kPrefAreaRetryBase, kDefaultRetryBase);
    putAreaPref<SInt32>(kPrefAreaSheet1398, 0);
    putAreaPref<SInt32>(kPrefConfigWord2074, kDefaultColorUp);
    putAreaPref<SInt32>(kPrefAreaSheet1406, 2);
    putAreaPref<SInt32>(kPrefBlockGapWide, 4);
    putAreaPref<SInt32>(kPrefBlockMinArea, 25);
    putAreaPref<SInt32>(kPrefBlockMinSide, 6);
    putAreaPref<SInt32>(kPrefBlockMaxAspect, 15);
    putAreaPref<SInt32>(kPrefBlockMaxGapPercent, 30);
    putAreaPref<SInt32>(kPrefAreaFitShape, kDefaultFitShape);
    putAreaPref<SInt32>(kPrefPasteSaturationBoost, 0);
    putAreaPref<SInt32>(kPrefPasteSmoothing, 1);
    putAreaPref<SInt32>(kPrefPasteLongestStreak, 2);
    putAreaPref<SInt32>(kPrefPasteJoinDistance, 3);
    putAreaPref<SInt32>(kPrefNoNgFrameInHiSpeed, 0);
    // The record changed: the next save must write it.
    q7n::prefs::bumpUpdateFlag();
}

void GetTempSolderParm(SolPasteParam* out) {
    if (!out) return;
    q7n::measure::areaEditorHooks().GetTempSolderParm(out);
}
