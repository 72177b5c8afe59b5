// The shared operations on an object's filter parameters.
#include "editor/params/filter_params.h"

namespace q7n::params {

void copyFilterParam(OBJ** /*from*/, OBJ** /*to*/) {}

void doSameLastFilter(OBJ** /*obj*/) {}

OBJ** getFilterMemObj() {
    return nullptr;
}

void TakeNewPicture(OBJ** /*obj*/) {}

bool TakeNewPicture2(OBJ** /*obj*/) {
    return false;
}

void ChangeToWaveAnalyzer(OBJ** /*obj*/) {}

short doSetObjFilter(WindowPtr /*window*/, OBJ** /*obj*/, short /*mode*/) {
    return 0;
}

} // namespace q7n::params
