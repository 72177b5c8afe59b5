// Keeps the lighting pictures, the live view's worlds and the lighting switches that a check's test
// changes, and gives them back when the test ends however it ends. The lighting slots start empty,
// so that a test fills only the pictures it means the check to judge; the worlds a test makes stay
// its own to dispose of.
#pragma once

#include <array>

#include "camera/doal_worlds.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/side_led.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"

namespace q7n::test {

class LightingWorldsKeep {
public:
    LightingWorldsKeep() {
        for (int i = 0; i < kDOALSlots; ++i) {
            full_[std::size_t(i)] = gDOAL_Worlds10[i], zoomed_[std::size_t(i)] = gDOAL_Worlds[i];
            gDOAL_Worlds10[i] = gDOAL_Worlds[i] = nullptr;
        }
    }
    ~LightingWorldsKeep() {
        for (int i = 0; i < kDOALSlots; ++i)
            gDOAL_Worlds10[i] = full_[std::size_t(i)], gDOAL_Worlds[i] = zoomed_[std::size_t(i)];
        gWorld = world_, gVDWorld = frame_;
        gHasDOAL = doal_, gHasDOAL2 = doal2_, gMMCBIs198_RGB = rgb_, gSideLedIsBlue = sideBlue_;
    }
    LightingWorldsKeep(const LightingWorldsKeep&) = delete;
    LightingWorldsKeep& operator=(const LightingWorldsKeep&) = delete;

private:
    std::array<GWorldPtr, kDOALSlots> full_{}, zoomed_{};
    GWorldPtr world_ = gWorld, frame_ = gVDWorld;
    SInt32 doal_ = gHasDOAL, doal2_ = gHasDOAL2, rgb_ = gMMCBIs198_RGB;
    SInt32 sideBlue_ = gSideLedIsBlue;
};

} // namespace q7n::test
