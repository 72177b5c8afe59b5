// The in-line loader's side of the controller line: the loader type the controller reports, and
// the receiver of the loader's texts (every line of the controller line that begins with STX).
#pragma once

#include "platform/base/mac_types.h"

// In-line type, a bit set: 0 no in-line loader; 0x001 loader present, 0x002 back-up plate, 0x004
// and 0x010 board Y mirrored, 0x020 barcode reader on the loader, 0x800 up-down camera on the
// back-up plate. The controller identification writes it through SetVelkoraInlineType.
extern SInt32 gVelkoraInlineType;

// Stores the type and discards all pending controller input.
void SetVelkoraInlineType(long type);
long GetVelkoraInlineType();

// The loader's sensor word ("LI=", read as hexadecimal): bits 0 to 3 report a board in the
// conveyor. 0 without in-line type or reply.
short GetVelkoraInlineSensor();

// Takes one loader text (STX included), or the notice "!*** Cleared Ch2 ***" when an incomplete
// frame was dropped; 1 when it was taken.
int Ch2Inport(const char* text);

// Asks the loader whether a board lies on it; true when one does.
bool hasPCBOnLoader();
