// Teaching a solder-ball object without its setting panel's window.
#include "editor/params/solder_ball_teach.h"

#include "checks/measure/solder_ball_stamp.h"

namespace q7n::params {

void teachSolderBallObj(OBJ** o, const SolderBallEdits& edits) {
    if (!o || !*o) return;
    using namespace q7n::measure;
    (**o).kind = kKindSLBL;
    // Kind and defaults go in before the model opens, so that the edits land on a new object's
    // values.
    initSloderBallStamp(o);
    EditSloderBallModel panel;
    panel.open(o);
    // An edit without a value makes no set call, so the dictionary keeps what open put there.
    const auto edit = [&](const char* key, const std::optional<double>& value) {
        if (value) panel.set(key, *value);
    };
    edit(kSlblDiameterKey, edits.diameterMM);
    edit(kSlblDiameterMinKey, edits.minimumMM);
    // The mask goes into the dictionary directly as a boolean, while the numeric fields pass
    // through set as doubles.
    if (edits.maskPlaced) panel.values[kSlblObjDeMaskKey] = plist::Value(*edits.maskPlaced);
    edit(kSlblChipSideWidthKey, edits.chipSideWidthMM);
    if (edits.detectionLevel) panel.set(kSlblDetectLevelKey, double(*edits.detectionLevel));
    edit(kSlblRedSenseKey, edits.redSensitivity);
    edit(kSlblBlueSenseKey, edits.blueSensitivity);
    edit(kSlblWhiteSenseKey, edits.whiteSensitivity);
    panel.writeOK(o);
}

} // namespace q7n::params
