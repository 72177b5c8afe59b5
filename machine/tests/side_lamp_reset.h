// The side lamp as a test finds it: fitted or not as the test says, nothing switched yet, and put
// back unswitched (and unfitted) on every way out, so that the lamp's memory of what it sent last
// does not carry from one test into the next.
#pragma once

#include "machine/lighting_state.h"
#include "machine/side_lamp.h"

namespace q7n::test {

class SideLampReset {
public:
    explicit SideLampReset(bool fitted = true) : savedFitted_(gHasSideLamp) {
        machine::resetSideLampState();
        gHasSideLamp = fitted ? 1 : 0;
    }
    ~SideLampReset() {
        machine::resetSideLampState();
        gHasSideLamp = savedFitted_;
    }
    SideLampReset(const SideLampReset&) = delete;
    SideLampReset& operator=(const SideLampReset&) = delete;

private:
    SInt32 savedFitted_;
};

} // namespace q7n::test
