// Teaching a chip object without the editor's window. Every step here is the one the editor runs
// at the same moment; the editor adds only what it shows.
#include "checks/chip/chip_teach.h"

#include <cstdlib>
#include <cstring>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_view_step.h"
#include "checks/chip/chip_check.h"
#include "checks/chip/chip_image.h"
#include "checks/chip/chip_param.h"
#include "model/objects/chip_record.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"

namespace q7n::chip {

void chipSampleLighting(int steps) {
    SwitchWorld_NoCapture(0);
    SwitchWorld(UInt8(kChipSampleWorld));
    for (int i = 0; i < steps; ++i) doSGIdleIdle();
}

bool setUpChipParam(OBJ** obj, Chip* working) {
    if (const Chip* stored = getChipPartsPtr(obj)) {
        *working = *stored;
        return true;
    }
    initChipParam(working);
    if (obj && *obj) {
        obj::set<SInt16>(obj, kObjChipAngleLimit, kNewChipAngleLimit);
        obj::set<SInt16>(obj, kObjChipShiftLimit, kNewChipShiftLimit);
    }
    return false;
}

ChipEditorValues chipEditorValuesOf(OBJ** obj, const Chip& working) {
    ChipEditorValues v;
    for (int b = 0; b < 5; ++b) {
        const ChipPart& part = working.parts[b];
        v.regions[b] = {part.colorEnable, part.sizeEnable, part.colorLimit,
                        chipReverseSizeLimit(part.sizeLimit)};
    }
    if (obj && *obj) {
        v.chipAngleLimit = obj::get<SInt16>(obj, kObjChipAngleLimit);
        v.chipDiffLimit = obj::get<SInt16>(obj, kObjChipShiftLimit);
        v.do3DInspection = obj::get<UInt8>(obj, kObj3DInspection);
    }
    return v;
}

void findChipPictureAtOpening(OBJ** obj) {
    if (!obj || !*obj) return;
    long score = kChipEditorScore;
    const long move = FindChipPicture(
        GetTargetWorld(UInt8(kChipSampleWorld), ((**obj).flags & kObjFlagZoomed) ? 1 : 0), obj, &score);
    if (move != 0 && score > kChipEditorScore)
        obj::setChipFoundOffset(obj,
                                {SInt16(UInt16(UInt32(move) >> 16)), SInt16(UInt16(UInt32(move) & 0xFFFF))});
}

ChipLearn learnChipAtOpening(OBJ** obj, vImage_Buffer* image, Chip* working) {
    std::memset(working, 0, sizeof *working);
    const bool hadRecord = getUniversalHandle(obj, kChipDataTypeUniversal) != nullptr;
    if (makeChipParam(obj, image, working) != 1) {
        (**obj).flags |= kObjFlagNG;
        (**obj).ngCode = kChipNGNoChip;
        return ChipLearn::kNoChip;
    }
    if (hadRecord) return ChipLearn::kRelearned;
    addChipParamUniversal(obj, *working);
    return ChipLearn::kNewRecord;
}

bool chip3DAvailableAfterLearn(OBJ** obj, const Chip& working) {
    if (IsChipParts3DAvailable(obj, &working)) return true;
    obj::set<UInt8>(obj, kObj3DInspection, 0);
    return false;
}

bool chipParam2Obj(OBJ** obj, const ChipEditorValues& values, const Chip& working) {
    if (!obj || !*obj) return false;
    bool changed = false;
    auto replace = [&changed](auto& stored, auto shown) {
        // Floats compare for inequality, so a NaN on either side counts as a change.
        if (!(stored == shown)) {
            stored = shown;
            changed = true;
        }
    };
    if (Chip* record = getChipPartsPtr(obj)) {
        for (int i = 0; i < 5 && i < values.regionCount; ++i) {
            const ChipRegionValues& row = values.regions[i];
            ChipPart& part = record->parts[i];
            replace(part.colorEnable, UInt8(row.colorEnable));
            replace(part.sizeEnable, UInt8(row.sizeEnable));
            replace(part.colorLimit, row.colorLimit);
            // 1 - (1 - x) is not always x in single precision: a shown deviation that still reads
            // as the stored ratio is no change, or every test would count as one after a change.
            if (!(chipReverseSizeLimit(part.sizeLimit) == row.sizeLimit))
                replace(part.sizeLimit, chipReverseSizeLimit(row.sizeLimit));
        }
    } else if (addChipParamUniversal(obj, working)) {
        changed = true;
    }
    if (values.windowValues) {
        auto replaceField = [&]<class T>(std::size_t offset, T value) {
            if (obj::get<T>(obj, offset) == value) return;
            obj::set<T>(obj, offset, value);
            changed = true;
        };
        replaceField(kObjChipAngleLimit, SInt16(values.chipAngleLimit));
        replaceField(kObjChipShiftLimit, SInt16(values.chipDiffLimit));
        replaceField(kObj3DInspection, UInt8(values.do3DInspection));
    }
    return changed;
}

void applyChipOK(OBJ** obj, const ChipEditorValues& values, const Chip& working) {
    if (!obj || !*obj) return;
    if ((**obj).kind != kKindCHIP) (**obj).kind = kKindCHIP;
    chipParam2Obj(obj, values, working);
    setModifyDay(obj);
    ++upeddata;
}

bool teachChipObj(OBJ** obj, const std::function<void(ChipEditorValues&)>& edits) {
    if (!obj || !*obj) return false;
    // The opening's steps may move the object to where its picture is found; closing puts the
    // drawn rectangle back before OK applies.
    const Rect drawn = (**obj).rect;
    Chip working{};
    setUpChipParam(obj, &working);
    ChipEditorValues values = chipEditorValuesOf(obj, working);
    chipSampleLighting(3);
    findChipPictureAtOpening(obj);

    bool found = false;
    vImage_Buffer image{};
    if (GetTargetVimage(obj, kChipSampleWorld, &image) && image.data) {
        found = learnChipAtOpening(obj, &image, &working) != ChipLearn::kNoChip;
        if (!chip3DAvailableAfterLearn(obj, working)) values.do3DInspection = 0;
    }
    std::free(image.data);
    if (edits) edits(values);
    (**obj).rect = drawn;
    if (found || getChipPartsPtr(obj)) {
        applyChipOK(obj, values, working);
        return found;
    }
    // The editor said "There is no chip."; the operator closes it without a record, so that the
    // run keeps reporting the chip as not found instead of passing it against zeroed regions.
    if ((**obj).kind != kKindCHIP) (**obj).kind = kKindCHIP;
    return false;
}

} // namespace q7n::chip
