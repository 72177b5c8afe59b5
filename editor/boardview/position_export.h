// The position data export: the placed objects of the current side as an NC-style text file
// ("NCD"), one line per object or per group index, positions in stage units of 10 um whatever unit
// the window shows. Lines end with a carriage return alone.
//
// The file is written under a temporary name in its folder and takes its name only when whole, so
// a failed or interrupted export leaves no partial file (and an earlier file of that name stays).
#pragma once

#include <string>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// The output form of the save panel's pop-up: 1 numbered lines, 2 with symbol and name, 3 comma
// separated values.
extern SInt16 outFormat;

// Room a line needs, terminator included (a stamp name of 255 bytes and a symbol of 15).
constexpr std::size_t kPositionLineSize = 384;

// The save panel, which the board view's windows provide. Not configured: no panel, so taken as
// cancelled.
struct PositionExportHooks {
    static constexpr const char* kHookBag = "editor.positionExport";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The save panel with the form pop-up at *form and the default name (UTF-8); the form chosen
    // is written back (also when cancelled) and, on OK, the chosen file's path. True on OK.
    Slot<Boolean(short* form, const std::string& defaultName, std::string* path)> getSaveOutportNCNameVuzo{
        "getSaveOutportNCNameVuzo", [](short*, const std::string&, std::string*) { return Boolean(false); }};
};

inline PositionExportHooks& positionExportHooks() {
    return hooks::Hooks<PositionExportHooks>::get();
}

// The line of one object in the given form, index its zero-based place in the written order; false
// for objects that are not exported (line then holds nothing). Writes the object's Z into its work
// field, the sort key of the export.
Boolean getMovePositionStr(OBJ** obj, char* line, short index, short form);

// Sort comparisons: by group number x 65536 + group index, and by work field; negative, 0 or
// positive as qsort's.
int sortObjGroup(OBJ** a, OBJ** b);
int sortObjZ(OBJ** a, OBJ** b);

// The default name for a window title: ".NCD" appended to a title of at most 26 characters.
std::string positionDefaultName(const std::string& title);

// Runs the save panel with the default name taken from spec's name; the chosen file in spec. A
// chosen name of 32 characters or more is refused with the bad-name error.
Boolean getSaveOutportNCName(FSSpec* spec);

// The whole command: false when it ends before a file was chosen, true afterwards (also when the
// writing failed and nothing was written).
Boolean doSavePositionData(WindowRef window);

} // namespace q7n::boardview
