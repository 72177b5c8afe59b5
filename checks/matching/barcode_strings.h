// The decoded text of a code object (its type-20 attachment: the 32-byte header, then the text and
// its zero byte) and the line result string " ^BCD%s^/BCD" made from it for the roll-paper printer
// and the line link. Main thread only.
#pragma once

#include <cstddef>

#include "platform/base/mac_types.h"

struct OBJ;

// Capacity the line result string needs (" ^BCD", 127 characters, "^/BCD" and the zero byte).
inline constexpr std::size_t kBarcodeLanStringSize = 138;

// Stores a non-empty text as the object's decoded text; a null or empty text removes it. Nothing
// for a null or non-code object; memory shortage keeps the previous text.
void Barcode_SetString(OBJ** obj, const char* text);
// The decoded text into dest (at most length - 1 characters, terminated); an attachment without
// text gives "". Without an object, a destination, a length, a code kind or a text, dest is left
// as it was.
void Barcode_GetString(OBJ** obj, char* dest, unsigned long length);
// Removes the decoded text of a code object.
void Barcode_ClearString(OBJ** obj);
// A code object whose code option word has bit 0.
Boolean Barcode_UseForPartsNo(OBJ** obj);
// Every decoded text goes to the line: the line-interface type 1 and bit 1 of the preference word
// at 2122.
Boolean Barcode_doSendStringToLAN();
// Whether the object contributes a line result string.
Boolean Barcode_HasSendResult(OBJ** obj);
// The object's line result string into out (at least kBarcodeLanStringSize bytes); false, writing
// nothing, when it has none.
Boolean Barcode_GetStringForLAN(OBJ** obj, char* out);
// " ^BCD", the text (or "Read Error" when it is empty) and "^/BCD" into out; the characters written.
int Barcode_MakeStringForLAN(const char* text, char* out);
