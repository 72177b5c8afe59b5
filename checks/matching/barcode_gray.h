// The grey filter that prepares a code object's (or an OCR object's) image before decoding:
// chosen colour planes averaged into grey, optionally inverted, eroded, dilated and binarised, and
// for Data Matrix codes the symbol rebuilt cell by cell; and the object's micro-QR switch, which
// shares the filter's flag word.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

struct OBJ;

// Bits of the grey-filter flag word (object record +74).
enum BarcodeGrayBits : UInt16 {
    kGrayNoBlue = 0x1,
    kGrayNoGreen = 0x2,
    kGrayNoRed = 0x4,
    kGrayInvert = 0x8,
    kGrayErode = 0x10,
    kGrayDilate = 0x20,
    kGrayCellRebuild = 0x40,
    kGrayBinarise = 0x80,
    kGrayMicroQR = 0x8000, // not a filter bit: the decoder reads a micro QR code
};

// The filter on the rectangle of the world (clipped to the world), in place. Worlds of depths
// other than 16 and 32 are left alone.
void GrayFilter(GWorldPtr world, UInt16 flags, SInt16 kind, UInt8 lightingKind, Rect rect);
// The filter with the object's own flag word, kind and lighting kind; nothing for a null world or
// object or a kind whose low byte has no bit other than bit 5.
void BCGrayFilter(GWorldPtr world, OBJ** obj, Rect rect);
// The live view's filter preview hook: does nothing.
void QRPicFilterView(GWorldPtr world, OBJ** obj);

// Bit 15 of the flag word: the object is a micro QR code.
void setMicroQRCodeType(OBJ** obj);
Boolean isMicroQRCodeType(OBJ** obj);
