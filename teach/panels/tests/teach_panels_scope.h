// Every bag the teaching windows' registration fills, put back as it was when the guard goes: a
// test that registers the windows leaves no window behind a slot for the tests after it (a
// question left registered would wait for an answer nobody gives).
#pragma once

#include "checks/matching/auto_paste.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/nc_teach_port.h"
#include "machine/marker_services.h"
#include "platform/system/hooks.h"
#include "teach/teach_hooks.h"

namespace q7n::test {

struct TeachPanelsScope {
    hooks::Hooks<boardview::EditorDispatchPort>::Scoped editors;
    hooks::Hooks<teach::TeachHooks>::Scoped teach;
    hooks::Hooks<boardview::NCTeachServices>::Scoped services;
    hooks::Hooks<machine::MarkerServices>::Scoped markers;
    hooks::Hooks<matching::AutoPasteHooks>::Scoped paste;
};

} // namespace q7n::test
