// The in-line loader's side of the controller line: the loader type the controller reports, the
// receiver and parser of the loader's texts (every line of the controller line that begins with
// STX), the queries that send a frame and take the next loader text as their reply, the waits
// after a loader command and the board barcode the loader's reader sends.
//
// Received texts: the first byte (STX) is always skipped. '#' and a space: a board barcode; '!':
// an error code (alert, Stop on, loader button off, barcode dropped); anything else is matched
// whole and case-sensitively against the 25 words the loader sends. Every text kept stays in
// gVelkoraInlineStr until the next one, a query or a wait empties it.
//
// Frames go out through the machine's one loader-frame sender (controller_events.h), so that two
// frames never leave less than 28 ms apart. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/mac_types.h"

// In-line type, a bit set: 0 no in-line loader; 0x001 loader present, 0x002 back-up plate, 0x004
// and 0x010 board Y mirrored, 0x020 barcode reader on the loader, 0x800 up-down camera on the
// back-up plate. The controller identification writes it through SetVelkoraInlineType.
extern SInt32 gVelkoraInlineType;
// The real type while a temporary one is set for a Z move; 0 otherwise.
extern SInt32 gZAxis_VirtualVelkoraInlineType;

inline constexpr std::size_t kVelkoraInlineStrSize = 256;
inline constexpr std::size_t kInLineBarcodeStrSize = 512;
inline constexpr std::size_t kCh2InportBufferSize = 4096;

// The last received text (after STX) that the parser kept; the reply of a query.
extern char gVelkoraInlineStr[kVelkoraInlineStrSize];
// The board barcode last received from the loader, and the count of barcode frames.
extern char gInLineBarcodeStr[kInLineBarcodeStrSize];
extern SInt32 gBR_CommandCount;
// A barcode frame that arrived on a machine without in-line type: its text, that it came, that it
// was the read-error form, and that the message line shows it (the idle step erases it).
extern char gExtraBarcodeStr[kInLineBarcodeStrSize];
extern UInt8 gExtraBarcodeReaded;
extern UInt8 gExtraBarcodeReadError;
extern SInt32 gExtraBarcodeEraceReserve;
// 2 after an "IN" arrived; 3 while the run-in test handles that board; 0 otherwise.
extern SInt16 gInCommandForAging;
// The CH2 monitor is open; received loader texts are appended to its buffer (oldest dropped).
extern UInt8 gTTYCh2Enable;
extern char gCh2Inport_buffer[kCh2InportBufferSize];

// Stores the type and discards all pending controller input.
void SetVelkoraInlineType(long type);
long GetVelkoraInlineType();

// Takes one loader text (STX included), or the notice "!*** Cleared Ch2 ***" when an incomplete
// frame was dropped; feeds the CH2 monitor and the parser; 1.
int Ch2Inport(const char* text);
// The parser: the matched word's index; 25 when no word matched; 0 for barcode and error frames
// and for every text received while the in-line type is 0.
short VelkoraInlineOprationIn(const char* text);
inline constexpr short kLoaderWordCount = 25;

// The text of a loader error code into out (at least 256 bytes); returns out.
char* GetLoaderErrorString(const char* code, char* out);

// Sends a frame (without STX and line end) and takes the next loader text within 0.5 s as its
// reply: the reply's length, 0 when nothing came or the in-line type is 0. Controller lines read
// meanwhile are handed back to the line buffer when the query ends.
short GetVelkoraInlineStr(const char* frame);
// The reply read as a decimal number; -1 without reply.
short GetVelkoraInlineNum(const char* frame);
// The loader's sensor word ("LI=", read as hexadecimal): bits 0 to 3 report a board in the
// conveyor. 0 without in-line type or reply.
short GetVelkoraInlineSensor();
void ClearVelkoraInlineStr();
// Writes one loader frame (the word without STX and line end) while the in-line type is not 0;
// false when nothing was written.
bool sendVelkoraInlineFrame(const char* word);

// One pass of the wait idle step after a loader command; 0 for a time of 0, else 1. An emergency
// stop, safety stop or safety area sensor seen by the pass stops the loader, shows its alert and
// makes the origin return due.
unsigned char WaitVelkoraInlineCommand(const char* word, long ticks);
unsigned char WaitVelkoraInlineCommand(const char* word);
// 0 done, 2 stopped or timed out (0 seconds).
short WaitVelkoraInlineCommandForBTQ_V(long seconds);
// Whether the trace system's variant V is selected: asked with 1, it is when the line-interface
// type of the preference record is 4; asked with anything else, never.
bool IsBTQ_V_SettingFlag(long which);
// The wait for the loader to take the board out: one wait pass; 1.
char WaitVelkoraInlineCommandForEject(const char* word, long ticks);
// Offered to the line-server link: sends nothing; 1.
int CH2_SendCommandReply(const char* frame, const char* reply, double seconds);

// Whether a board lies on the loader and the operator did not choose to go on; with flag the
// question has a second line.
bool hasPCBOnLoader(bool flag = false);

// The loader's board barcode.
const char* GetInLineBarcodeStr();
void setInLineBarcodeStr(const char* text);
bool isBarCodeFromInLine();
void resetBarCodeFromInLine();
bool getExtraBarcodeReaded();
bool getExtraBarcodeError();
const char* GetgExtraBarcodeStr();
void setInCommandForAging(int value);

// The CH2 monitor and its panel of loader words.
void OpenCh2EditorWindow();
