// What the candidate search asks of the application above it: the main window's tool. Until the
// application registers, the tool stays as it was.
#pragma once

#include "platform/system/hooks.h"

namespace q7n::teach {

struct CandidacySearchHooks {
    static constexpr const char* kHookBag = "teach.candidacySearch";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Application: the main window's tool becomes the tool (3: the stamp tool); false when it
    // cannot.
    Slot<bool(short tool)> changeToTool{"changeToTool", [](short) { return false; }};
};

inline CandidacySearchHooks& candidacySearchHooks() {
    return q7n::hooks::Hooks<CandidacySearchHooks>::get();
}

} // namespace q7n::teach

extern template class q7n::hooks::Hooks<q7n::teach::CandidacySearchHooks>;
