// Teaching a fillet object without the filter editor's window. Every step here is the one the
// editor runs at the same moment; the editor adds only what it shows and checks.
#include "editor/params/fillet_teach.h"

#include "editor/params/filter_params.h"
#include "machine/calibration_port.h"

namespace q7n::params {

namespace {

constexpr UInt16 kEditStateAfterModalOK = 9;

} // namespace

void newPictureTakenAtOK(OBJ** o) {
    if (o && *o)
        obj::set<UInt16>(o, kObjEditState, UInt16(obj::get<UInt16>(o, kObjEditState) | kObjEditNewPicture));
    machine::calibrationPort().ResetTempCalibrate();
}

void modalOKEditState(OBJ** o, UInt16 before) {
    if (o && *o) obj::set<UInt16>(o, kObjEditState, before != 0 ? kEditStateAfterModalOK : 0);
}

void teachFilletObj(OBJ** o, const FilletEdits& edits) {
    if (!o || !*o) return;
    initObjFilter(o);
    FilterDictionary d;
    newFilterValues(d);
    readFilterValues(o, d);
    d["fillet"] = 1;
    toFilletFilter(o, d);
    d["hue"] = double(edits.sensitivity);
    d["saturation"] = double(edits.autoLevel);
    TakeNewPicture(o);
    newPictureTakenAtOK(o);
    filterArray2Obj(o, d, false);
    modalOKEditState(o, obj::get<UInt16>(o, kObjEditState));
}

} // namespace q7n::params
