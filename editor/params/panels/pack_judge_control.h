// The pack judgement panel's entry for the text fields that report to it: a field's value goes to
// the base-line sheet while one runs (its trial then measures it), and nowhere otherwise.
#pragma once

namespace q7n::params {

class PackJudgeControl {
public:
    // A field's new value under its tag.
    static void updateValue(float value, long tag);
};

} // namespace q7n::params
