// The pack judgement panel's entry for the text fields that report to it.
#include "editor/params/panels/pack_judge_control.h"

#include "checks/measure/panels/pack_sheets.h"

namespace q7n::params {

void PackJudgeControl::updateValue(float value, long tag) {
    // Of the panel's sheets only the base-line sheet takes typed values, and only while it runs.
    measure::PackJudgeSheets* sheets = measure::PackJudgeSheets::current();
    if (sheets && sheets->baseLineObject()) sheets->updateValue(value, tag);
}

} // namespace q7n::params
