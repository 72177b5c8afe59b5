// The Print Manager of the printouts on Qt Print Support: the print session, the page format and
// the print settings, and the session calls the toolbox's print wrappers forward to.
//
// A page format is a Qt page layout (the sheet and the margins around the imageable page) with
// the drawing resolution; a print settings object holds the page range and the copies. A classic
// print record converts into both, and both back into a record, keeping the page rectangle, the
// paper rectangle and the resolutions. Qt spools a printout as PDF or hands its pages to the
// printer system; it cannot pass PostScript through, so the PostScript calls answer
// kPMNotImplemented, and the first of them in a session says so in the log.
//
// registerPrintManager fills the toolbox's PrintSessionHooks (part of the service layer's
// start-up). Main thread only.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/printing.h"

// A rectangle of a page format in its drawing resolution's dots.
struct PMRect {
    double top = 0, left = 0, bottom = 0, right = 0;
};
struct PMResolution {
    double hRes = 0, vRes = 0;
};

// The last page of a print settings object that prints every page.
inline constexpr UInt32 kPMPrintAllPages = 0xFFFFFFFF;

OSStatus PMCreateSession(PMPrintSession* printSession);
// Frees one object; a null object is accepted.
OSStatus PMRelease(PMPrintSession printSession);
OSStatus PMRelease(PMPageFormat pageFormat);
OSStatus PMRelease(PMPrintSettings printSettings);

// The imageable page (its top-left at the origin) and the whole sheet around it.
OSStatus PMGetAdjustedPageRect(PMPageFormat pageFormat, PMRect* pageRect);
OSStatus PMGetAdjustedPaperRect(PMPageFormat pageFormat, PMRect* paperRect);
OSStatus PMGetResolution(PMPageFormat pageFormat, PMResolution* resolution);
OSStatus PMGetFirstPage(PMPrintSettings printSettings, UInt32* first);
OSStatus PMGetLastPage(PMPrintSettings printSettings, UInt32* last);
OSStatus PMGetCopies(PMPrintSettings printSettings, UInt32* copies);

// A new 120-byte classic print record of the settings and page format (host order); the caller
// disposes of it.
OSStatus PMSessionMakeOldPrintRecord(PMPrintSession printSession, PMPrintSettings printSettings,
                                     PMPageFormat pageFormat, Handle* printRecordHandle);

namespace q7n::service {

// The session calls behind the toolbox's print wrappers.
OSStatus PMSessionConvertOldPrintRecord(PMPrintSession printSession, Handle printRecordHandle,
                                        PMPrintSettings* printSettings, PMPageFormat* pageFormat);
OSStatus PMSessionGetDocumentFormatGeneration(PMPrintSession printSession, CFArrayRef* docFormats);
OSStatus PMSessionSetDocumentFormatGeneration(PMPrintSession printSession, CFStringRef docFormat,
                                              CFArrayRef graphicsContexts, CFTypeRef options);
OSStatus PMSessionPostScriptBegin(PMPrintSession printSession);
OSStatus PMSessionPostScriptData(PMPrintSession printSession, Ptr psPtr, Size len);
OSStatus PMSessionPostScriptEnd(PMPrintSession printSession);

// Fills the toolbox's PrintSessionHooks with the calls above.
void registerPrintManager();

} // namespace q7n::service
