// What the application shell asks of pattern matching, recognition and the OCR add-in. Without a
// registration no OCR add-in is installed.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::services {

struct MatchingServices {
    static constexpr const char* kHookBag = "services.matching";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Notes whether the OCR add-in is installed; true when it is.
    Slot<Boolean()> hasOCRApp{"hasOCRApp", [] { return Boolean(false); }};
    // Ends the OCR add-in.
    Slot<void()> closeOCRApp{"closeOCRApp", [] {}};
    // Whether the QR-picture editor is open.
    Slot<bool()> isOpenQRPicEdit{"isOpenQRPicEdit", [] { return false; }};
};

inline MatchingServices& matchingServices() {
    return hooks::Hooks<MatchingServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::MatchingServices>;
