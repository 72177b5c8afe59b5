// The bodies of the Print Manager's objects, for the printing layer and its tests.
#pragma once

#include <QPageLayout>
#include <QRectF>

#include <string>
#include <vector>

#include "platform/toolbox/printing.h"

struct OpaquePMPrintSession {
    // The document format and graphics contexts chosen for the spool.
    std::string documentFormat = kPMDocumentFormatDefault;
    std::vector<std::string> graphicsContexts;
    // The formats Qt can spool; handed out by the document-format query.
    __CFArray offeredFormats{{kPMDocumentFormatDefault, kPMDocumentFormatPDF}};
    // The log has been told that PostScript cannot be passed through.
    bool postScriptNoted = false;
};

struct OpaquePMPageFormat {
    // The sheet and the margins around the imageable page, in inches.
    QPageLayout layout;
    double hRes = 72, vRes = 72; // drawing resolution, dots per inch
};

struct OpaquePMPrintSettings {
    UInt32 firstPage = 1;
    UInt32 lastPage = 0xFFFFFFFF; // every page
    UInt32 copies = 1;
};
