// Text encodings: which one the machine's set-up uses, and conversions between UTF-8 (the
// program's own text) and the 8-bit encodings of older strings, files and peers.
//
// Encoding values are those of the string classes the older code used. Each maps to one iconv
// converter of glibc, the closest that glibc offers:
//
//   value        encoding                 iconv name  why this one
//   4            UTF-8                    UTF-8
//   8            Shift-JIS                CP932       the Japanese set-up's Shift-JIS with the NEC
//                                                     and IBM extensions (circled digits, Roman
//                                                     numerals) that Japanese text on the machine
//                                                     carries; 0x5C stays the backslash, as file
//                                                     paths need, and a yen sign is written as 0x5C
//   30           Mac Roman                MACINTOSH
//   0x80000003   Mac Korean               CP949       a superset of EUC-KR (KS X 1001), the base of
//                                                     Mac Korean: old text reads unchanged, and
//                                                     Hangul outside KS X 1001 converts instead of
//                                                     failing
//   0x80000019   Mac Simplified Chinese   CP936       GBK, a superset of EUC-CN (GB 2312), the base
//                                                     of Mac Simplified Chinese, for the same reason
//   0x80000015   Mac Thai                 CP874       TIS-620 with the typographic extras that Mac
//                                                     Thai also adds
//
// Conversions are strict: text that the target cannot hold fails the conversion, as the
// converters of the older platform did, and the caller's failure rule applies. Byte limits are
// always measured in the target encoding and never cut a character: a double-byte character that
// would straddle the limit is left out whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/mac_types.h"

using StringEncoding = UInt32;

constexpr StringEncoding kUTF8StringEncoding = 4;
constexpr StringEncoding kShiftJISStringEncoding = 8;
constexpr StringEncoding kMacRomanStringEncoding = 30;
constexpr StringEncoding kMacKoreanStringEncoding = 0x80000003;
constexpr StringEncoding kMacChineseSimpStringEncoding = 0x80000019;
constexpr StringEncoding kMacThaiStringEncoding = 0x80000015;
// The encoding of plain C strings inside the program when no local set-up asks for another:
// UTF-8, the program's own text.
constexpr StringEncoding kDefaultCStringEncoding = kUTF8StringEncoding;

// Script codes that isLangThai answers; code | 0x80000000 is the matching encoding value.
constexpr int kScriptKorean = 3;
constexpr int kScriptThai = 21;
constexpr int kScriptChineseSimp = 25;

// Region codes of the version resource.
constexpr short kRegionUS = 0;
constexpr short kRegionJapan = 14;
constexpr short kRegionKorea = 51;
constexpr short kRegionChina = 52;

// CF string encodings (GetCurrentCFEncoding).
constexpr UInt32 kCFEncodingMacRoman = 0;
constexpr UInt32 kCFEncodingMacKorean = 3;
constexpr UInt32 kCFEncodingMacThai = 21;
constexpr UInt32 kCFEncodingMacChineseSimp = 25;
constexpr UInt32 kCFEncodingDOSJapanese = 0x0421;
constexpr UInt32 kCFEncodingUTF8 = 0x08000100;
constexpr UInt32 kCFEncodingInvalid = 0xFFFFFFFF;

namespace q7n::enc {

// The iconv name of an encoding value; null for a value without one.
const char* iconvName(StringEncoding e);

// Converts bytes between two encodings; nothing when either is unknown or the text does not
// convert whole.
std::optional<std::string> convert(std::string_view text, StringEncoding from, StringEncoding to);
// UTF-8 to an encoding, at most maxBytes long, cut only between characters.
std::optional<std::string> fromUTF8(std::string_view utf8, StringEncoding to,
                                    std::size_t maxBytes = std::string::npos);
std::optional<std::string> toUTF8(std::string_view bytes, StringEncoding from);

// The length of the longest run of whole characters at the start of text (in encoding e) that
// fits maxBytes. Bytes that do not decode count one by one.
std::size_t fitCharacters(std::string_view text, StringEncoding e, std::size_t maxBytes);

// The user's preferred languages, first the most preferred: the user-defaults array
// "AppleLanguages" when it is set, else the locale of the environment (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), written as language tags ("ja", "ko-KR", "zh-Hans", "th").
std::vector<std::string> preferredLanguages();

// Forgets the once-per-process choices of C_Encoding and isLangThai (tests).
void resetEncodingCaches();

} // namespace q7n::enc

// The region code of the program's version resource ("vers" 1); 0 when there is none.
short getInternational();
// The encoding of the set-up: Japan Shift-JIS, Korea Mac Korean, China Mac Simplified Chinese,
// any other region the default C-string encoding.
StringEncoding GetCurrentEncoding();
UInt32 GetCurrentCFEncoding();
// The encoding chosen by the user's first preferred language ("ja"/"Japanese" Shift-JIS, "ko"
// Mac Korean, "zh-Hans"/"zh_CN" Mac Simplified Chinese, else the default); decided once.
StringEncoding C_Encoding();
// 21 for Thai, 3 for Korean, 25 for Simplified Chinese as the first preferred language, else 0;
// decided once.
int isLangThai();

// Text of an 8-bit C string: in the set-up's encoding, else UTF-8, else (bytes that are neither)
// Mac Roman, which reads any byte, as the older platform's default C-string encoding did.
std::string GetNSStringFromCString(const char* text);
// UTF-8 first, then as GetNSStringFromCString.
std::string GetNSStringFromUTF8CString(const char* text);
// UTF-8 text converted to the current encoding into dst (size bytes with the terminating zero);
// a result that does not fit is cut between characters. Failure leaves dst as it was.
char* GetEncodingStringFromUTF8(const char* utf8, char* dst, int size);
// Text converted to the encoding isLangThai names, or the default C-string encoding, in a static
// buffer of 1,024 bytes that the next call overwrites; empty when it does not convert.
char* NSString2CString(std::string_view text);
// The localised text of key (string table "Localizable") in the current encoding, or the key
// itself when there is none. dst must hold the longest text.
char* GetCStringsByKey(const char* key, char* dst);
// As GetCStringsByKey, as a Pascal string of at most 255 bytes.
StringPtr GetPStringsByKey(const char* key, StringPtr dst);
// Replaces each backslash and yen sign of a C string in the local encoding (C_Encoding) by one
// byte, walking whole characters, so a double-byte character whose second byte is 0x5C is kept.
void ReplaceBackSlash(char* text, char replacement);
// Shortens a C string in place to at most limit bytes without cutting a character (C_Encoding).
void characters_length_below(char* text, int limit);
// UTF-8 to Shift-JIS: a Pascal string into a static Pascal string, and a C string into a static
// C string of at most 1,024 bytes; empty when the text does not convert.
StringPtr pUTF8TopSJIS(ConstStringPtr utf8);
char* UTF8ToSJIS(const char* utf8);
