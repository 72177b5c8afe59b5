// The board barcode wait before a board's result is reported, and the inspection start that an
// "IN" of the loader left pending while the wait ran.
//
// The wait takes a barcode that is already there (block -1 of the printout's table, the loader's
// barcode, side A's barcode for side B of the same program) at once; only with both barcode bits
// of the preference record does it wait, showing a running clock on the message line, until a
// reader delivers, the time runs out or the operator stops. The loader's parser runs inside the
// wait's idle passes: that is how an "IN" marks the start pending.
#pragma once

#include <cstddef>

#include "platform/base/mac_types.h"

extern UInt8 gWaitBarcodeReading;
extern UInt8 gNeedDelayInspection;
inline constexpr std::size_t kSideBBarcodeSize = 256;
extern char gSideB_Barcode[kSideBBarcodeSize];
extern char gFileName[kSideBBarcodeSize];

// 0 go on (barcode present, read or time-out); 'C' cancelled, 'P' paused, 'E' controller error
// or another non-zero reading result: stop. A negative time waits its absolute value and shows
// the message in blue.
char WaitBarCodeReader(long ticks);

bool isWaitBarcodeReadingNow();
// Switching it on clears a pending start.
void setWaitBarcodeReading(bool on);
void setNeedDelayInspection(bool on);
bool isDelayInspection();
void clearDelayInspectionFlag();
// Starts a pending inspection; false when none was pending.
bool doDelayInspection();
