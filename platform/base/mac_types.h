// Basic value types and result codes of the toolbox seam.
//
// The older code of the system speaks in the toolbox's own vocabulary (Pascal strings, 16-bit
// QuickDraw points and rectangles, 16-bit result codes, four-character codes); these are our own
// definitions of that vocabulary, so that code written against it compiles unchanged on Linux.
#pragma once

#include <cstddef>
#include <cstdint>

using SInt8 = std::int8_t;
using UInt8 = std::uint8_t;
using SInt16 = std::int16_t;
using UInt16 = std::uint16_t;
using SInt32 = std::int32_t;
using UInt32 = std::uint32_t;
using SInt64 = std::int64_t;
using UInt64 = std::uint64_t;

using Boolean = unsigned char;
using OSErr = std::int16_t;
using OSStatus = std::int32_t;
using OSType = std::uint32_t;
using FourCharCode = std::uint32_t;
using ResType = std::uint32_t;
using Fixed = std::int32_t;
using Fract = std::int32_t;
using Style = unsigned char;

using Size = long;
using Ptr = char*;
using Handle = char**;

using StringPtr = unsigned char*;
using ConstStringPtr = const unsigned char*;
using ConstStr255Param = const unsigned char*;
using Str255 = unsigned char[256];
using Str63 = unsigned char[64];
using Str32 = unsigned char[33];
using Str31 = unsigned char[32];
using Str27 = unsigned char[28];
using Str15 = unsigned char[16];

// 16-bit QuickDraw coordinates. Right and bottom edges are exclusive.
struct Point {
    short v;
    short h;
};

struct Rect {
    short top;
    short left;
    short bottom;
    short right;
};

struct RGBColor {
    unsigned short red;
    unsigned short green;
    unsigned short blue;
};

struct UnsignedWide {
    UInt32 hi;
    UInt32 lo;
};

// Four-character codes read as big-endian text: 'Q7D5' is FOUR_CHAR_CODE("Q7D5").
constexpr FourCharCode FOUR_CHAR_CODE(const char (&s)[5]) {
    return (FourCharCode(UInt8(s[0])) << 24) | (FourCharCode(UInt8(s[1])) << 16) |
           (FourCharCode(UInt8(s[2])) << 8) | FourCharCode(UInt8(s[3]));
}

// Result codes of the toolbox (16-bit OS errors).
enum : OSErr {
    noErr = 0,
    unimpErr = -4,
    dirFulErr = -33,
    dskFulErr = -34,
    nsvErr = -35,
    ioErr = -36,
    bdNamErr = -37,
    fnOpnErr = -38,
    eofErr = -39,
    posErr = -40,
    tmfoErr = -42,
    fnfErr = -43,
    wPrErr = -44,
    fLckdErr = -45,
    vLckdErr = -46,
    fBsyErr = -47,
    dupFNErr = -48,
    opWrErr = -49,
    paramErr = -50,
    rfNumErr = -51,
    permErr = -54,
    wrPermErr = -61,
    memFullErr = -108,
    nilHandleErr = -109,
    memWZErr = -111,
    memLockedErr = -117,
    dirNFErr = -120,
    userCanceledErr = -128,
    resNotFound = -192,
    errAEEventNotHandled = -1708,
};

constexpr Boolean kTrue = 1;
constexpr Boolean kFalse = 0;
