// What the application shell asks of pattern matching, recognition and the OCR add-in. Without a
// registration no OCR add-in is installed.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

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
    // Character reading of the per-object judgement: false when the text was not read (without
    // the reader nothing is read); the operator's keyed text (none accepted without the reader);
    // the read text handed to the barcode store.
    Slot<Boolean(WindowRef window, GWorldPtr world, OBJ** obj, int analysis)> CheckOCR{
        "CheckOCR", [](WindowRef, GWorldPtr, OBJ**, int) { return Boolean(false); }};
    Slot<Boolean(OBJ** obj)> OCR_KeyInput{"OCR_KeyInput", [](OBJ**) { return Boolean(false); }};
    Slot<void(OBJ** obj)> OCR_SetToBarcode{"OCR_SetToBarcode", [](OBJ**) {}};
};

inline MatchingServices& matchingServices() {
    return hooks::Hooks<MatchingServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::MatchingServices>;
