// The review server's message header: an 80-byte ASCII text in front of every message on the LAN
// link, in two layouts, and the catalogue of messages the system sends.
//
// Layout A ("MQ7N tt ss " side, key byte, name, length, picture id, size code) serves every
// message but the full-screen picture and the 3D close, which use layout B (two four-digit numbers
// in place of the picture id and size code). The terminating zero that printing leaves at offset 80
// is never part of the header. A header read from the server is trusted only when it begins with
// "MQ7N" and its length field holds eight decimal digits; parseHeader refuses any other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace q7n::line {

inline constexpr std::size_t kLanHeaderSize = 80;
inline constexpr std::string_view kLanMagic = "MQ7N";
// Field offsets of the header.
inline constexpr std::size_t kLanTypeOffset = 5;
inline constexpr std::size_t kLanSubTypeOffset = 8;
inline constexpr std::size_t kLanSideOffset = 11;
inline constexpr std::size_t kLanKeyLowOffset = 12;
inline constexpr std::size_t kLanNameOffset = 13;
inline constexpr std::size_t kLanNameSize = 48;
inline constexpr std::size_t kLanLengthOffset = 62;
inline constexpr std::size_t kLanLengthSize = 8;
inline constexpr std::size_t kLanPictureIdOffset = 70;
inline constexpr std::size_t kLanSizeCodeOffset = 76;
inline constexpr std::size_t kLanVersionOffset = 71; // the connect reply's server version (layout B)
// The largest body the length field can describe.
inline constexpr long kLanMaxBody = 99'999'999;

using LanHeader = std::array<char, kLanHeaderSize>;

// Layout A: "MQ7N %02d %02d %c%c%-48.48s %08ld%5.5s %4.4s" (the 5- and 4-character fields
// right-aligned, cut at their widths).
LanHeader makeHeader(int type, int subType, char side, char key, std::string_view name, long length,
                     std::string_view pictureId, std::string_view sizeCode);
// Layout B: "MQ7N %02d %02d %c%c%-48.48s %08ld %04d %04d".
LanHeader makeHeaderB(int type, int subType, char side, char key, std::string_view name, long length,
                      int first, int second);

// The picture-size code of the picture messages: the first display-mode bit that is set (0x40,
// 0x10, 0x08, 0x04, 0x02), else the camera kind's code; an unknown kind gives "1234".
std::string_view tvsize(unsigned displayModeBits, int cameraKind);

// A header read from the server, its fields decoded.
struct ParsedHeader {
    int type = 0;
    int subType = 0;
    long length = 0;       // the eight-digit field
    std::uint16_t key = 0; // offsets 11 and 12 as a big-endian number (a remote key)
    std::string name;      // the name field, trailing spaces kept
    int version = 0;       // offsets 71-74 as a number, "1234" read as 100 (0 when not digits)
};
// Decodes a header; nothing when it does not begin with "MQ7N", its type or sub-type are not two
// digits, or its length field is not eight digits.
std::optional<ParsedHeader> parseHeader(std::span<const char> header);
// The remote key of an 01 03 header: the high byte from offset 11, the low byte from offset 12
// taken as a signed byte.
short remoteKeyOf(std::span<const char> header);

// Remote keys the server sends.
inline constexpr short kRemoteStop = 5187;  // 0x14 'C', the controller's Stop event
inline constexpr short kRemotePause = 5200; // 0x14 'P'
inline constexpr short kRemoteRun = 5191;   // 0x14 'G'
inline constexpr short kRemoteEscape = 27;
inline constexpr short kRemoteReturn = 13;
inline constexpr short kRemoteFullScreen = 47;

// The catalogue of messages the system sends (headers only; the body follows where there is one).
// Side 'A' for board side A, 'B' for the others.
LanHeader connectHeader(std::string_view computerName, bool lotPreservation); // 01 01
LanHeader reviewEndHeader(bool sendInspectionResult);                         // 01 05
LanHeader acknowledgeHeader();                                                // 01 06
LanHeader connectionCheckHeader(long mark);                                   // 01 08
LanHeader runStartHeader();                                                   // 01 13
// 02 01, 05 01, 08..12 01, 19 01, 20 01: a picture with its id and size code.
LanHeader pictureHeader(int type, char side, std::string_view name, long length, long pictureId,
                        std::string_view sizeCode);
LanHeader globalViewHeader(char side, std::string_view name, long length, long first, long second); // 06 01
LanHeader textHeader(char side, std::string_view name, long length);                                // 04 01
// 07 01: the two code fields are used only when exactly 5 and 4 characters long.
LanHeader errorTextHeader(char side, std::string_view name, long length, std::string_view field5,
                          std::string_view field4);
LanHeader dataHeader(int type, char side, std::string_view name, long length, long number); // 13 01, 14 01
LanHeader fullScreenHeader(char side, std::string_view name, long length, int screen);      // 15 01
LanHeader close3DHeader();                                                                  // 21 01
LanHeader lotStartHeader();                                                                 // 22 01
LanHeader lotEndHeader(bool lotControl);                                                    // 23 01 / 23 02

// The header's bytes as hex in lines of 40 bytes (" <" "%02x"... ">"), for the log.
std::string hexDump(std::span<const char> bytes);

} // namespace q7n::line
