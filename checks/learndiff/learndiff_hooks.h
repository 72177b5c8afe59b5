// What the learned-difference node asks of the board view above it when it frames difference
// labels on a port: the object-frame pen. The object-frame colour is the board view's answer to
// the object groups' bag (model::GroupHooks::frameColor), which the labels use as well. The
// application fills the bag at start-up; until then the pen stays as it is.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::learndiff {

struct LearnDiffHooks {
    static constexpr const char* kHookBag = "checks.learndiff";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Sets the pen to the object-frame pen size.
    Slot<void()> framePensize{"framePensize", [] {}};
};

LearnDiffHooks& learnDiffHooks();

} // namespace q7n::learndiff

extern template class q7n::hooks::Hooks<q7n::learndiff::LearnDiffHooks>;
