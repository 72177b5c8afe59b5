// The stage's linear encoder: the board reports the measured stage position on request ("f\r"),
// and the difference to the commanded position becomes a pixel shift of the capture window (the
// camera offset), so that a frame grabbed right after a move shows the board where it really is.
//
// The usual order after a stage move: WriteEncoderCommand, the capture of the frame (while the
// board answers), then SetCameraOffsetWithReading(true). The reply is one line with exactly three
// commas; any other text read while it is awaited goes back to the line buffer, so that replies of
// other commands are not lost.
#pragma once

#include <cstdint>

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"

// The encoder is in use; cleared when the preference switch is off, by the operator after
// repeated failures, or by linearEncoder(false).
extern UInt8 isHasEncoder;
// Shift of the capture window in pixels; 8 is centred (no correction). The machine layer writes
// them, the capture path reads them.
extern SInt16 gCamWidthOffset;
extern SInt16 gCamHeightOffset;
// The camera may be read beyond its frame: offsets range over -12 ... 28 instead of 0 ... 16.
extern UInt8 gAllowTeliScreenOver;
// A request is outstanding; when the last one was sent (microseconds).
extern long gEncoderWait;
extern std::uint64_t gSendEnCom_uSec;
// Failed readings since the last reset; at this many the operator is asked.
inline constexpr short kEncoderFailuresAsked = 9;
extern SInt16 gEncoderErrorCount;

bool WriteEncoderCommand();
// Reads the reply line into text (256 bytes): its digits, commas and minus signs. Without
// controller true at once with an empty text.
bool ReadEncoderValue(char* text, long ticks, void (*idle)());
// The reply as X, Y (15 ticks); counts failures.
bool ReadEncoderValue(LongPoint* p);
bool GetEncoderValue(LongPoint* p, bool scaling);
long EncoderScalableX(long v);
long EncoderScalableY(long v);
bool SetCameraOffset(LongPoint machinePos, LongPoint encoderPos, bool apply);
bool SetCameraOffset(bool apply);
bool SetCameraOffset(LongPoint machinePos, bool apply);
bool SetCameraOffsetWithReading(bool apply);
bool AdjustPositionWithEncoder();
bool linearEncoder(bool on);
// 3 when the text holds exactly three commas, else 0.
short checkComma3(const char* text);
