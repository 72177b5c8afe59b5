// Small C-string routines of the older code, and its random numbers.
//
// Texts are 8-bit strings in the set-up's encoding; a byte of 0x80 or more begins a double-byte
// character (Shift-JIS and the other Asian set-ups), whose second byte is never changed.
#pragma once

#include "platform/base/mac_types.h"

// 0 when the texts are equal, else 1.
short StrCmp(const char* a, const char* b);
// Reverses the bytes of the text in place; the empty text is left alone.
void reversStr(char* text);
// 1 when every character is a blank (a space, or the full-width space 0x81 0x40), else 0; the
// empty text is blank.
short checkAllSpaceChar(const char* text);
// Upper-cases single-byte characters in place, passing double-byte characters unchanged.
void mytoupperstr(char* text);
// A random number from 0 to n - 1 for 0 < n <= 32,768.
int Randomize(int n);
