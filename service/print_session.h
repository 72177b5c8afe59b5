// The print record of the printouts: one zero-filled block in the layout of the classic print
// record (service/print_record.h), made once at start-up and kept until the process ends. A
// printout writes three of its fields before each page (the vertical resolution, the page
// rectangle and the page number); its page procedure reads them.
//
// The session's steps reach the Print Manager through the toolbox's print wrappers
// (platform/toolbox/printing.h).
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/printing.h"
#include "service/print_record.h"

// The print record; null until setupPrint made it.
extern Handle p_hd;

// Makes the print record when it does not exist yet; 1 (0 only when memory ran out).
short setupPrint();

// Asks the session to spool PICT with PostScript, drawn through QuickDraw, when it offers that
// format; whether the session took it. No printout asks for it.
Boolean IncludePostScriptInSpoolFile(PMPrintSession printSession);
