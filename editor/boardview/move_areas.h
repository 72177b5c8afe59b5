// The eight move areas around the TV picture: a press on one moves the stage by one screen pitch
// in its direction. Each area is a 15-pixel band along a side (or a 30-pixel square at a corner,
// half inside the picture) of the TV picture's rectangle, with its direction code:
//
//     code  place         rectangle (top, left, bottom, right)   stage move
//     130   left          T+15, L-15, B-15, L                    +X
//     131   right         T+15, R,    B-15, R+15                 -X
//     132   top           T-15, L+15, T,    R-15                 +Y
//     133   bottom        B,    L+15, B+15, R-15                 -Y
//     134   top-left      T-15, L-15, T+15, L+15                 +X +Y
//     135   top-right     T-15, R-15, T+15, R+15                 -X +Y
//     136   bottom-right  B-15, R-15, B+15, R+15                 -X -Y
//     137   bottom-left   B-15, L-15, B+15, L+15                 +X -Y
//
// A window layout without move areas (the robot layout) leaves all eight rectangles empty. Main
// thread only.
#pragma once

#include <array>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

struct MoveArea {
    SInt16 code;
    Rect rect;
};

// The table, in code order 130 to 137.
extern std::array<MoveArea, 8> walk;

inline constexpr SInt16 kMoveLeft = 130;
inline constexpr SInt16 kMoveBottomLeft = 137;
// The move that is not possible now.
inline constexpr SInt16 kMoveRefused = 129;

struct MoveAreaHooks {
    static constexpr const char* kHookBag = "editor.moveAreas";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Application shell: whether the window layout has move areas.
    Slot<bool()> hasWalkArea{"hasWalkArea", [] { return true; }};
};

inline MoveAreaHooks& moveAreaHooks() {
    return hooks::Hooks<MoveAreaHooks>::get();
}

// Fills the table from the TV picture's rectangle (currentTvRect).
void calcMoveButtonArea();

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::MoveAreaHooks>;
