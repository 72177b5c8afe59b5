/*
 * Forwards each print session call unchanged to the slot of the same name in the shared hook table
 * and returns the slot's status as it is, so callers link to plain functions while the
 * implementation is filled in elsewhere.
 */
#include "platform/toolbox/printing.h"

// The header declares this Hooks instantiation extern, so the program needs exactly one definition
// of it.
Q7N_HOOK_BAG(q7n::toolbox::PrintSessionHooks)

namespace {

// Fetched anew on every call; no wrapper keeps a slot from an earlier one.
const q7n::toolbox::PrintSessionHooks& printSessionCalls() {
    return q7n::hooks::Hooks<q7n::toolbox::PrintSessionHooks>::get();
}

} // namespace

OSStatus xPMSessionConvertOldPrintRecord(PMPrintSession printSession, Handle printRecordHandle,
                                         PMPrintSettings* printSettings, PMPageFormat* pageFormat) {
    // Output pointers pass through unchecked; the default slot tests each for null before clearing
    // it.
    return printSessionCalls().PMSessionConvertOldPrintRecord(printSession, printRecordHandle, printSettings,
                                                              pageFormat);
}

OSStatus xPMSessionGetDocumentFormatGeneration(PMPrintSession printSession, CFArrayRef* docFormats) {
    return printSessionCalls().PMSessionGetDocumentFormatGeneration(printSession, docFormats);
}

OSStatus xPMSessionSetDocumentFormatGeneration(PMPrintSession printSession, CFStringRef docFormat,
                                               CFArrayRef graphicsContexts, CFTypeRef options) {
    return printSessionCalls().PMSessionSetDocumentFormatGeneration(printSession, docFormat, graphicsContexts,
                                                                    options);
}

// No state is kept here between begin, data and end, so their order rests with the caller.
OSStatus xPMSessionPostScriptBegin(PMPrintSession printSession) {
    return printSessionCalls().PMSessionPostScriptBegin(printSession);
}

OSStatus xPMSessionPostScriptData(PMPrintSession printSession, Ptr psPtr, Size len) {
    return printSessionCalls().PMSessionPostScriptData(printSession, psPtr, len);
}

OSStatus xPMSessionPostScriptEnd(PMPrintSession printSession) {
    return printSessionCalls().PMSessionPostScriptEnd(printSession);
}
