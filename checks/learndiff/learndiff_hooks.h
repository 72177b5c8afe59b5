// What the learned-difference node asks of the board view above it: the object-frame colour and
// the frame pen, used when difference labels are framed on a port. The application fills the bag
// at start-up; until then the colour and pen stay as they are and the pen size reads 1.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::learndiff {

struct LearnDiffHooks {
    static constexpr const char* kHookBag = "checks.learndiff";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Sets the fore colour to the object-frame colour of the index (0 to 4, -1 black).
    Slot<void(short index)> frameColor{"frameColor", [](short) {}};
    // Sets the pen to the object-frame pen size.
    Slot<void()> framePensize{"framePensize", [] {}};
    // The object-frame pen size.
    Slot<short()> getFramePensize{"getFramePensize", [] { return short(1); }};
};

LearnDiffHooks& learnDiffHooks();

} // namespace q7n::learndiff

extern template class q7n::hooks::Hooks<q7n::learndiff::LearnDiffHooks>;
