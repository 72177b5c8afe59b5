// What the input panels ask of the machine's configuration above the toolkit: the operator list
// that a password protected by a user level is checked against.
//
// The toolkit may not include the configuration's owner, so the question is a slot here that the
// owner fills at start-up. Until then it answers as a machine without an operator list does: no
// operator matches.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::ui {

struct ConfigPort {
    static constexpr const char* kHookBag = "ui.panels.config";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Whether an operator of the user level has the password.
    Slot<Boolean(SInt32 level, const char* password)> findUserOf{
        "findUserOf", [](SInt32, const char*) { return Boolean(false); }};
};

inline ConfigPort& configPort() {
    return hooks::Hooks<ConfigPort>::get();
}

} // namespace q7n::ui

extern template class q7n::hooks::Hooks<q7n::ui::ConfigPort>;
