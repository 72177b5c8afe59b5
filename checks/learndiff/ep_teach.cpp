#include "checks/learndiff/ep_teach.h"

#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/learndiff_node.h"

namespace q7n::learndiff {

bool startExtraPartTeaching(OBJ** obj, int boards) {
    if (!obj || !*obj || (**obj).kind != kKindEP || boards < 2) return false;
    ULearnDiff* node = getExtraPartNode(obj);
    if (!node) node = newExtraPartNode(obj);
    if (!node) return false;
    // The first board's image becomes the learned image; each later one is learned into it, and
    // the start count counts those.
    node->SetLearnStartCount(boards - 1);
    return true;
}

bool learnExtraPartBoard(OBJ** obj, GWorldPtr field) {
    if (!obj || !*obj || !field || !getExtraPartNode(obj)) return false;
    if (!validLearn(obj, 1)) return false;
    learnFormCR = 1;
    EPNoise(obj, field, 0);
    learnFormCR = 0;
    (**obj).flags &= ~UInt32(kObjFlagNG);
    (**obj).ngCode = 0;
    return true;
}

} // namespace q7n::learndiff
