// What the application shell asks of the line, MES and remote-control links. The line layer fills
// the bag at start-up; until then each entry answers as a machine without line links: no
// placement-line link, no customer result server, no line server.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::services {

struct LineServices {
    static constexpr const char* kHookBag = "services.line";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The placement-line software link.
    Slot<bool()> NeximInterface_isAvailable{"NeximInterface_isAvailable", [] { return false; }};
    Slot<void()> NeximInterface_openInterface{"NeximInterface_openInterface", [] {}};
    // The customer result server's interface: whether its instance exists, made when it does
    // not (true when there is one afterwards), and its server opened on a port with a time-out
    // in seconds.
    Slot<bool()> TamoInterface_getInstance{"TamoInterface_getInstance", [] { return false; }};
    Slot<bool()> TamoInterface_create{"TamoInterface_create", [] { return false; }};
    Slot<void(UInt16 port, UInt8 timeoutSeconds)> TamoInterface_serverOpen{"TamoInterface_serverOpen",
                                                                           [](UInt16, UInt8) {}};
    // The line server interface.
    Slot<bool()> ZUREdorivInterface_isAvailable{"ZUREdorivInterface_isAvailable", [] { return false; }};
    Slot<void()> ZUREdorivInterface_systemDisable{"ZUREdorivInterface_systemDisable", [] {}};
    Slot<void()> ZUREdorivInterface_systemEnable{"ZUREdorivInterface_systemEnable", [] {}};
};

inline LineServices& lineServices() {
    return hooks::Hooks<LineServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::LineServices>;
