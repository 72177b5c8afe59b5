// What the application shell asks of the configuration panel and the operators.
#pragma once

#include "model/settings/prefers.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::services {

// The line-interface type (preference byte 2049) of the trace system's variant V.
constexpr UInt8 kCustomerTraceSystemV = 4;

struct ConfigServices {
    static constexpr const char* kHookBag = "services.config";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Opens the supervisor configuration panel; true when it was confirmed.
    Slot<Boolean()> Open_HS_ConfigVuzo_Win{"Open_HS_ConfigVuzo_Win", notYetOpenConfig};

    static Boolean notYetOpenConfig();
    // The operator's log-in; false when it failed or was cancelled. Without an operator list no
    // log-in is asked and it succeeds.
    Slot<Boolean(Boolean flag)> UserLogin{"UserLogin", [](Boolean) { return Boolean(true); }};
    // Whether an operator of exactly the authorisation level has exactly this password in the
    // operator list. Without an operator list no operator matches.
    Slot<Boolean(SInt32 level, const char* password)> findUserOf{
        "findUserOf", [](SInt32, const char*) { return Boolean(false); }};
    // Whether a side camera exists.
    Slot<bool()> hasSideCamera{"hasSideCamera", [] { return false; }};
    // Whether the trace system's variant V is selected: asked with 1, it is when the line-interface
    // type of the preference record is 4; asked with anything else, never.
    Slot<bool(long which)> IsBTQ_V_SettingFlag{
        "IsBTQ_V_SettingFlag", [](long which) {
            return which == 1 && prefs::read<UInt8>(kPrefCustomerCode) == kCustomerTraceSystemV;
        }};
};

inline ConfigServices& configServices() {
    return hooks::Hooks<ConfigServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::ConfigServices>;
