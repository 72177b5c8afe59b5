// Calls of the image cache up to the application: where its diagnostic view draws and how it
// waits for the operator. Without an application nothing is drawn and nothing waited for.
#pragma once

#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::cache {

struct CacheHooks {
    static constexpr const char* kHookBag = "imaging.cache";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The port of the main window's view, null without a main window.
    Slot<GrafPtr()> debugViewPort{"debugViewPort", []() -> GrafPtr { return nullptr; }};
    // Returns after the operator clicked.
    Slot<void()> waitForClick{"waitForClick", [] {}};
};

} // namespace q7n::cache

extern template class q7n::hooks::Hooks<q7n::cache::CacheHooks>;
