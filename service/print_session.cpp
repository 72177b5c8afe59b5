/*
 * Keeps one print record behind a global handle and negotiates a spool format with a print
 * session.
 */
#include "service/print_session.h"

#include <cstring>

Handle p_hd = nullptr;

short setupPrint() {
    // A later call keeps the handle and its contents; after a failed allocation it is still null,
    // so the next call tries again.
    if (p_hd == nullptr) p_hd = NewHandleClear(q7n::service::kPrintRecordSize);
    return p_hd != nullptr ? 1 : 0;
}

Boolean IncludePostScriptInSpoolFile(PMPrintSession printSession) {
    CFArrayRef formats = nullptr;
    if (xPMSessionGetDocumentFormatGeneration(printSession, &formats) != noErr) return false;
    bool offered = false;
    for (CFIndex i = 0; i < CFArrayGetCount(formats); ++i) {
        const auto format = static_cast<CFStringRef>(CFArrayGetValueAtIndex(formats, i));
        if (std::strcmp(q7n::cfText(format), kPMDocumentFormatPICTPS) == 0) offered = true;
    }
    // Returning here leaves the session's format as it was.
    if (!offered) return false;
    const __CFArray contexts{{CFSTR(kPMGraphicsContextQuickDraw)}};
    return xPMSessionSetDocumentFormatGeneration(printSession, CFSTR(kPMDocumentFormatPICTPS), &contexts,
                                                 nullptr) == noErr;
}
