// Finding and launching the code-reading and OCR add-in, the companion program that reads codes and
// characters for the system (its requests are sent by the OCR client of checks/matching).
//
// The add-in runs as its own process named "VelkoraAddin" ("VelkoraAddin<n>" for an installed
// machine-vision framework of major version n above 11), started from the resource folder's
// "<name>.app"; it listens on the message port kVelkoraAddinPortName
// (platform/system/message_port_client.h).
#pragma once

#include "platform/system/hooks.h"

namespace q7n::review {

// The add-in's port, shared with the add-in program.
inline constexpr const char* kVelkoraAddinPortName = "com.velkora.q7n.VelkoraAddin";

// What finding the add-in asks of the OCR client above: the installed machine-vision framework's
// version (1 read, 0 no version text, -1 no framework), whose major number names the add-in's
// variant. Unset: no framework.
struct AddinHooks {
    static constexpr const char* kHookBag = "review.addin";
    template <class Sig> using Slot = hooks::Slot<Sig>;
    Slot<int(int* major, int* minor, int* revision)> HalconFrameworkVersion{
        "HalconFrameworkVersion", [](int* major, int* minor, int* revision) {
            *major = *minor = *revision = 0;
            return -1;
        }};
};

inline AddinHooks& addinHooks() {
    return hooks::Hooks<AddinHooks>::get();
}

// The add-in's process name, chosen the first time the add-in is looked for.
const char* velkoraAddinProcessName();

// Whether the add-in runs; with launch set, starts it from the resource folder when it does not
// and answers whether the start succeeded.
bool find_VelkoraAddin_app(unsigned char launch);

// 1 when the add-in's reading is usable, -1 otherwise: asked once (starting the add-in when it does
// not run) and remembered for the life of the process.
int VelkoraAddin_isHalconAvaiable();
// Usable, and the installed framework's major version is at least n.
bool VelkoraAddin_isHalconVersionAvaiable(int n);

} // namespace q7n::review

extern template class q7n::hooks::Hooks<q7n::review::AddinHooks>;
