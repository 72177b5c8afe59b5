// The print session calls of the toolbox and their wrappers. Printing belongs to the service
// layer (Qt Print Support); here every call answers unimpErr and hands out nothing.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/cf_types.h"

struct OpaquePMPrintSession;
struct OpaquePMPrintSettings;
struct OpaquePMPageFormat;
using PMPrintSession = OpaquePMPrintSession*;
using PMPrintSettings = OpaquePMPrintSettings*;
using PMPageFormat = OpaquePMPageFormat*;

OSStatus xPMSessionConvertOldPrintRecord(PMPrintSession printSession, Handle printRecordHandle,
                                         PMPrintSettings* printSettings, PMPageFormat* pageFormat);
OSStatus xPMSessionGetDocumentFormatGeneration(PMPrintSession printSession, CFStringRef* docFormat);
OSStatus xPMSessionSetDocumentFormatGeneration(PMPrintSession printSession, CFStringRef docFormat,
                                               CFArrayRef graphicsContexts, CFTypeRef options);
OSStatus xPMSessionPostScriptBegin(PMPrintSession printSession);
OSStatus xPMSessionPostScriptData(PMPrintSession printSession, Ptr psPtr, Size len);
OSStatus xPMSessionPostScriptEnd(PMPrintSession printSession);
