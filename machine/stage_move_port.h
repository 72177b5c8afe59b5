// What a stage move tells the layers above the machine: the robot layout selects the step of the
// move's target before the stage goes there. Until the shell fills it, a move tells nobody (a
// machine without the robot layout).
#pragma once

#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"

namespace q7n::machine {

struct StageMovePort {
    static constexpr const char* kHookBag = "machine.stageMove";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The target as the move was asked for (a coordinate of the smallest 32-bit value keeps the
    // current one).
    Slot<void(LongPoint target)> selectRoboTypeTable{"selectRoboTypeTable", [](LongPoint) {}};
};

StageMovePort& stageMovePort();

} // namespace q7n::machine
