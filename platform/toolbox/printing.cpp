#include "platform/toolbox/printing.h"

#include "platform/base/not_yet.h"

OSStatus xPMSessionConvertOldPrintRecord(PMPrintSession, Handle, PMPrintSettings* printSettings,
                                         PMPageFormat* pageFormat) {
    Q7N_NOT_YET("xPMSessionConvertOldPrintRecord");
    if (printSettings) *printSettings = nullptr;
    if (pageFormat) *pageFormat = nullptr;
    return unimpErr;
}

OSStatus xPMSessionGetDocumentFormatGeneration(PMPrintSession, CFStringRef* docFormat) {
    Q7N_NOT_YET("xPMSessionGetDocumentFormatGeneration");
    if (docFormat) *docFormat = nullptr;
    return unimpErr;
}

OSStatus xPMSessionSetDocumentFormatGeneration(PMPrintSession, CFStringRef, CFArrayRef, CFTypeRef) {
    Q7N_NOT_YET("xPMSessionSetDocumentFormatGeneration");
    return unimpErr;
}

OSStatus xPMSessionPostScriptBegin(PMPrintSession) {
    Q7N_NOT_YET("xPMSessionPostScriptBegin");
    return unimpErr;
}

OSStatus xPMSessionPostScriptData(PMPrintSession, Ptr, Size) {
    Q7N_NOT_YET("xPMSessionPostScriptData");
    return unimpErr;
}

OSStatus xPMSessionPostScriptEnd(PMPrintSession) {
    Q7N_NOT_YET("xPMSessionPostScriptEnd");
    return unimpErr;
}
