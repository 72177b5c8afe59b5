// What the inspection run asks of printing, reports and the service tools, not built yet: the
// roll printer's barcode numbers and printouts, the past records and the hour meter (the roll
// printing thread is the machine's, machine/roll_printer.h). Until they answer, nothing is written
// or printed and no number is kept.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/date_wrappers.h"
#include "platform/toolbox/quickdraw_types.h"
#include <string>

namespace q7n::inspection {

struct ServiceToolsPort {
    static constexpr const char* kHookBag = "inspection.run.serviceTools";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    Slot<std::string()> GetRollPrinterBarCodeSheetStr{"GetRollPrinterBarCodeSheetStr",
                                                      [] { return std::string(); }};
    Slot<void()> clearRollPrinterBarCodeSheetStr{"clearRollPrinterBarCodeSheetStr", [] {}};
    Slot<void()> doPrintSerialCode{"doPrintSerialCode", [] {}};
    Slot<void(WindowRef window, short kind, long size, long side, const DateTimeRec* date)>
        doPrintToRollPaper{"doPrintToRollPaper", [](WindowRef, short, long, long, const DateTimeRec*) {}};
    Slot<bool()> hasUSBminPrinter{"hasUSBminPrinter", [] { return false; }};
    Slot<void(OBJ** head)> reWriteOKPast{"reWriteOKPast", [](OBJ**) {}};
    // The board's results: rewritten in the past records after review, the result printout (kind
    // 1 roll printout, 2 LAN printout; a null date for none), the board printout on the USB mini
    // printer, the roll printer's sheet string. Without printer or reports nothing is written or
    // printed. (Registering the results in the past records, whether OK results are printed and the
    // hour meter's lap are told to the board listeners, inspection/board_listeners.h.)
};

inline ServiceToolsPort& serviceToolsPort() {
    return hooks::Hooks<ServiceToolsPort>::get();
}

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::ServiceToolsPort>;
