// What the application shell's idle step asks of the platform layer, reached through a bag so that
// a pass can be traced: each entry's default is the platform's own function or, where that is not
// part of this build, the answer of a machine without the feature.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::services {

struct PlatformServices {
    static constexpr const char* kHookBag = "services.platform";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The watch over the system's page-outs with its preference word; -41 when they have grown
    // (it showed its own message). Without the watch nothing grows.
    Slot<long(long preference)> checkRemoteContol{"checkRemoteContol", [](long) { return 0L; }};
    // Sets the cursor (0 the arrow).
    Slot<void(short number)> setCursor{"setCursor", defaultSetCursor};
    // Closes the side-camera wait window (none open: nothing).
    Slot<void()> Close_progress_Win4WaitSideCam{"Close_progress_Win4WaitSideCam", [] {}};
    // Writes the call stack to the log.
    Slot<void()> CallStackSymbols{"CallStackSymbols", defaultCallStackSymbols};
    // Shows an error text (Pascal string).
    Slot<void(const unsigned char* text)> doErrorOut2{"doErrorOut2", defaultDoErrorOut2};
    // Sets the remote-control functions up.
    Slot<void()> CheckRemoteControlFuncInit{"CheckRemoteControlFuncInit", [] {}};
    // Whether the memory the program uses approaches its limit.
    Slot<bool()> gVirtual_size_Limit{"gVirtual_size_Limit", [] { return false; }};

    static void defaultSetCursor(short number);
    static void defaultCallStackSymbols();
    static void defaultDoErrorOut2(const unsigned char* text);
};

inline PlatformServices& platformServices() {
    return hooks::Hooks<PlatformServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::PlatformServices>;
