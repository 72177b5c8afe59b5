#include "platform/toolbox/text_engine.h"

#include "platform/base/not_yet.h"

OSStatus xTXNNewObject(const FSSpec*, WindowRef, const Rect*, TXNFrameOptions, TXNFrameType, TXNFileType,
                       TXNPermanentTextEncodingType, TXNObject* oTXNObject, TXNFrameID* oTXNFrameID,
                       TXNObjectRefcon) {
    Q7N_NOT_YET("xTXNNewObject");
    if (oTXNObject) *oTXNObject = nullptr;
    if (oTXNFrameID) *oTXNFrameID = 0;
    return unimpErr;
}

void xTXNTerminateTextension() {
    Q7N_NOT_YET("xTXNTerminateTextension");
}
