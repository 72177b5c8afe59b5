// What the Extra Part check asks of the layers above it: the learned-difference setting panels
// (their one-time initialisation, the parameter panel, the mask painting panel) and the number
// input of the new difference limit. Until the panels are built no panel opens (code 0), and the
// input is cancelled.
#pragma once

#include "checks/learndiff/learndiff_node.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::learndiff {

struct EPCheckHooks {
    static constexpr const char* kHookBag = "checks.learndiff.extraParts";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Prepares the setting panels; called by the first access to an EP attachment.
    Slot<void()> initializeCocoa{"initializeCocoa", [] {}};
    // The parameter panel and the mask painting panel of a node: the panel's code, 0 when closed
    // without effect.
    Slot<short(ULearnDiff* node)> ParamSetup{"ParamSetup", [](ULearnDiff*) { return short(0); }};
    Slot<short(ULearnDiff* node)> PaintDiffPanel{"PaintDiffPanel", [](ULearnDiff*) { return short(0); }};
    // A number asked for under the title at a global point; 2,147,483,647 when cancelled. The board
    // view's object editors ask it here too.
    Slot<long(long value, Point where, const unsigned char* title)> InputNum{
        "InputNum", [](long, Point, const unsigned char*) { return 2147483647L; }};
};

EPCheckHooks& epCheckHooks();

} // namespace q7n::learndiff

extern template class q7n::hooks::Hooks<q7n::learndiff::EPCheckHooks>;
