// The pack judgement panel's entry for the text fields that report to it. The panel itself is not
// built yet: its entry only notes that.
#pragma once

namespace q7n::params {

class PackJudgeControl {
public:
    // A field's new value under its tag.
    static void updateValue(float value, long tag);
};

} // namespace q7n::params
