// Calls of the image cache up to the application: where its diagnostic view draws. Without an
// application nothing is drawn.
#pragma once

#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::cache {

struct CacheHooks {
    static constexpr const char* kHookBag = "imaging.cache";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The port of the main window's view, null without a main window.
    Slot<GrafPtr()> debugViewPort{"debugViewPort", []() -> GrafPtr { return nullptr; }};
};

} // namespace q7n::cache

extern template class q7n::hooks::Hooks<q7n::cache::CacheHooks>;
