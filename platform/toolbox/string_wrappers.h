// Strings, fonts and string resources of the toolbox, and their wrappers.
//
// Pascal strings hold the program's UTF-8 bytes; every cut to 255 bytes stops before a
// character that would not fit whole. String resources come from platform/resources.
//
// Fonts: a small fixed table of the classic family numbers and names. 0 is the system font and
// 1 the application font (which stands for Geneva, as the toolbox had it); names are matched
// without regard to ASCII case, and an unknown name gives 0.
#pragma once

#include "platform/base/mac_types.h"

using StringHandle = unsigned char**;

enum : short {
    systemFont = 0,
    applFont = 1,
    kFontIDNewYork = 2,
    kFontIDGeneva = 3,
    kFontIDMonaco = 4,
    kFontIDTimes = 20,
    kFontIDHelvetica = 21,
    kFontIDCourier = 22,
    kFontIDSymbol = 23,
};

// In place: a C string becomes a Pascal string (at most 255 bytes) and back.
StringPtr _c2pstr(char* aStr);
char* _p2cstr(unsigned char* aStr);

// --- The toolbox calls ---
// Entry index (from 1) of the numbered string list; an empty string when either is missing.
void GetIndString(Str255 theString, short strListID, short index);
// The single string resource as a Pascal string in a new handle; null when it is missing.
StringHandle GetString(short stringID);
void CopyCStringToPascal(const char* src, Str255 dst);
void GetFNum(ConstStr255Param name, short* familyID);
short GetSysFont();
void GetFontName(short familyID, Str255 name);

// --- The wrappers ---
void xGetIndString(Str255 theString, short strListID, short index);
StringHandle xGetString(short stringID);
void xCopyCStringToPascal(const char* src, Str255 dst);
void xGetFNum(ConstStr255Param name, short* familyID);
short xGetSysFont();
void xGetFontName(short familyID, Str255 name);
