// What the application shell asks of the program model and the program files: the stamp dock,
// the barcode of the keyboard reader, the program-file match and the auto save. Their layers fill
// the bag at start-up; until then each entry answers as a machine without a stamp dock, without a
// barcode reader and without auto save.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::services {

struct ProgramServices {
    static constexpr const char* kHookBag = "services.program";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Whether the stamp dock window is open.
    Slot<bool()> GetMyDockWindow{"GetMyDockWindow", [] { return false; }};
    // Opens (1) or closes (0) the stamp dock; opened, its answer: 0 nothing, 1 to 5 a shortcut
    // button, above 5 the stamp (answer - 1) chosen.
    Slot<short(short open)> OpenCloseMyDock{"OpenCloseMyDock", [](short) { return short(0); }};
    Slot<void(short stamp)> switchStampMyDock{"switchStampMyDock", [](short) {}};
    // Puts a stamp just placed at the front of the dock's stamp cells (no dock: nothing).
    Slot<void(const char* name)> addMyDock{"addMyDock", [](const char*) {}};
    // Copies the barcode read last (at most 255 bytes) into barcode and answers true; false when
    // none was read.
    Slot<bool(char* barcode)> GetBarCode{"GetBarCode", [](char* barcode) {
                                             barcode[0] = 0;
                                             return false;
                                         }};
    // Whether a program file matches the number.
    Slot<bool(const char* number)> MatchNumberOfFile{"MatchNumberOfFile", [](const char*) { return false; }};
    // The menu shortcut key held by the keyboard barcode reader; 0 none.
    Slot<short()> getMenuShortcutKey{"getMenuShortcutKey", [] { return short(0); }};
    // The auto save's turn.
    Slot<void()> doAutoSave{"doAutoSave", [] {}};
    // Writes the current date as a stamp's edit time stamp (flags 0x1000 from the judgement);
    // without the program files nothing is written.
    Slot<void(OBJ** stamp, int flags)> SetTimeStamp{"SetTimeStamp", [](OBJ**, int) {}};
};

inline ProgramServices& programServices() {
    return hooks::Hooks<ProgramServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::ProgramServices>;
