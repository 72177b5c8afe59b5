// The pack judgement panel's entry, until the panel exists.
#include "editor/params/panels/pack_judge_control.h"

#include "platform/base/not_yet.h"

namespace q7n::params {

void PackJudgeControl::updateValue(float /*value*/, long /*tag*/) {
    Q7N_NOT_YET("PackJudgeControl updateValue:Tag:");
}

} // namespace q7n::params
