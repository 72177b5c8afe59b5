// Numbered message strings: every user-facing text of the older code, fetched by list number and
// index (both from 1) from the application's numbered string lists.
//
// getPStrings and getCStrings share one static buffer of 256 bytes: each call clears it first (so
// a missing list or index gives an empty text) and overwrites what the previous call returned.
// Callers copy a text before fetching the next. Texts are UTF-8, at most 255 bytes, cut between
// characters.
#pragma once

#include "platform/base/mac_types.h"

// The text as a Pascal string (length byte first) in the shared buffer.
StringPtr getPStrings(short list, short index);
// The text as a C string in the same shared buffer; never null.
char* getCStrings(short list, short index);
// Copies a Pascal string: the length byte and that many bytes.
void str2str(StringPtr dst, ConstStringPtr src);
