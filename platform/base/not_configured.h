// The default of a call upward whose owner this program does not fill: it does nothing, and says
// so once in the log, so that a missing owner shows instead of a silent gap.
//
//     Slot<void(Handle)> NCAutoStamp{"NCAutoStamp", [](Handle) {
//         q7n::notConfigured("NCAutoStamp", "no automatic stamps are made from a part list");
//     }};
//
// writes "not configured: NCAutoStamp (no automatic stamps are made from a part list)" the first
// time the default runs in a process, and nothing later. The lines go where notYet's go
// (platform/base/not_yet.h).
#pragma once

#include <string_view>

namespace q7n {

void notConfigured(std::string_view name, std::string_view whatIsMissed);

} // namespace q7n
