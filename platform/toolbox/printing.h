// The print session calls of the toolbox and their wrappers.
//
// Each wrapper takes the toolbox call's arguments and gives its result. The calls themselves
// belong to the printing layer above (the Print Manager on Qt Print Support), which fills
// PrintSessionHooks at start-up with one slot per call, named after it. Until it does, every call
// answers kPMNotImplemented and hands out nothing, as a system without a printing system would.
//
// The session, page format and print settings are opaque here; the printing layer gives them
// their bodies. Main thread only.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/cf_types.h"

struct OpaquePMPrintSession;
struct OpaquePMPrintSettings;
struct OpaquePMPageFormat;
using PMPrintSession = OpaquePMPrintSession*;
using PMPrintSettings = OpaquePMPrintSettings*;
using PMPageFormat = OpaquePMPageFormat*;

// Print Manager results besides 0.
enum : OSStatus {
    kPMCancel = 128, // the operator cancelled a dialog
    kPMGeneralError = -30870,
    kPMInvalidParameter = paramErr,
    kPMNotImplemented = -30873,
};

// Document formats a session may spool, and the graphics contexts a printout may draw with.
inline constexpr const char* kPMDocumentFormatDefault = "com.apple.documentformat.default";
inline constexpr const char* kPMDocumentFormatPDF = "application/pdf";
inline constexpr const char* kPMDocumentFormatPICT = "application/vnd.apple.printing-pict";
inline constexpr const char* kPMDocumentFormatPICTPS = "application/vnd.apple.printing-pict-ps";
inline constexpr const char* kPMDocumentFormatPostScript = "application/postscript";
inline constexpr const char* kPMGraphicsContextDefault = "com.apple.graphicscontext.default";
inline constexpr const char* kPMGraphicsContextQuickDraw = "com.apple.graphicscontext.quickdraw";
inline constexpr const char* kPMGraphicsContextCoreGraphics = "com.apple.graphicscontext.coregraphics";

namespace q7n::toolbox {

struct PrintSessionHooks {
    static constexpr const char* kHookBag = "platform.toolbox.printing";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // New print settings and page format made from a 120-byte classic print record (host order);
    // the caller releases both.
    Slot<OSStatus(PMPrintSession session, Handle printRecord, PMPrintSettings* printSettings,
                  PMPageFormat* pageFormat)>
        PMSessionConvertOldPrintRecord{
            "PMSessionConvertOldPrintRecord",
            [](PMPrintSession, Handle, PMPrintSettings* settings, PMPageFormat* format) {
                if (settings) *settings = nullptr;
                if (format) *format = nullptr;
                return OSStatus(kPMNotImplemented);
            }};
    // The document formats the session can spool (an array of strings owned by the session).
    Slot<OSStatus(PMPrintSession session, CFArrayRef* docFormats)> PMSessionGetDocumentFormatGeneration{
        "PMSessionGetDocumentFormatGeneration", [](PMPrintSession, CFArrayRef* formats) {
            if (formats) *formats = nullptr;
            return OSStatus(kPMNotImplemented);
        }};
    // Chooses the document format of the session's spool and the graphics contexts its pages are
    // drawn with (an array of strings; null for the format's default).
    Slot<OSStatus(PMPrintSession session, CFStringRef docFormat, CFArrayRef graphicsContexts,
                  CFTypeRef options)>
        PMSessionSetDocumentFormatGeneration{
            "PMSessionSetDocumentFormatGeneration",
            [](PMPrintSession, CFStringRef, CFArrayRef, CFTypeRef) { return OSStatus(kPMNotImplemented); }};
    // PostScript passed through into the current page: begin, data, end.
    Slot<OSStatus(PMPrintSession session)> PMSessionPostScriptBegin{
        "PMSessionPostScriptBegin", [](PMPrintSession) { return OSStatus(kPMNotImplemented); }};
    Slot<OSStatus(PMPrintSession session, Ptr psPtr, Size len)> PMSessionPostScriptData{
        "PMSessionPostScriptData", [](PMPrintSession, Ptr, Size) { return OSStatus(kPMNotImplemented); }};
    Slot<OSStatus(PMPrintSession session)> PMSessionPostScriptEnd{
        "PMSessionPostScriptEnd", [](PMPrintSession) { return OSStatus(kPMNotImplemented); }};
};

} // namespace q7n::toolbox

extern template class q7n::hooks::Hooks<q7n::toolbox::PrintSessionHooks>;

OSStatus xPMSessionConvertOldPrintRecord(PMPrintSession printSession, Handle printRecordHandle,
                                         PMPrintSettings* printSettings, PMPageFormat* pageFormat);
OSStatus xPMSessionGetDocumentFormatGeneration(PMPrintSession printSession, CFArrayRef* docFormats);
OSStatus xPMSessionSetDocumentFormatGeneration(PMPrintSession printSession, CFStringRef docFormat,
                                               CFArrayRef graphicsContexts, CFTypeRef options);
OSStatus xPMSessionPostScriptBegin(PMPrintSession printSession);
OSStatus xPMSessionPostScriptData(PMPrintSession printSession, Ptr psPtr, Size len);
OSStatus xPMSessionPostScriptEnd(PMPrintSession printSession);
