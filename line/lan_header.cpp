// The header is printed with the classic format texts, so that its fields are exactly as wide as
// the server reads them; the printed zero at offset 80 stays in the scratch buffer.
#include "line/lan_header.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace q7n::line {

namespace {

// Printing may run past 80 bytes only for values out of their fields' range, which are cut.
constexpr std::size_t kScratch = 192;

// Keeps the field at two characters, as a third would shift every later offset: 123 becomes 23,
// and a negative value becomes 0.
int twoDigits(int v) {
    return v < 0 ? 0 : v % 100;
}

// Copies by size and not as a string, because close3DHeader prints a zero byte as its side and the
// text goes on behind it.
LanHeader fromPrinted(const char (&printed)[kScratch]) {
    LanHeader h{};
    std::memcpy(h.data(), printed, kLanHeaderSize);
    return h;
}

// A field printed right-aligned and cut at its width, as "%5.5s" prints it.
std::string fieldText(std::string_view text) {
    // Without a zero, find gives npos and substr keeps the whole text. The copy also supplies the
    // terminating zero that printing needs and a string_view may lack.
    return std::string(text.substr(0, text.find('\0')));
}

// An empty span is refused, so number() gets at least one digit.
bool digits(std::span<const char> s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

// Expects a span that digits() accepted. The longest field read here has eight digits, which a
// long holds.
long number(std::span<const char> s) {
    long v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

constexpr std::string_view kBlank = "";
constexpr std::string_view kDefaultId = "01234";
constexpr std::string_view kDefaultSize = "1234";

} // namespace

LanHeader makeHeader(int type, int subType, char side, char key, std::string_view name, long length,
                     std::string_view pictureId, std::string_view sizeCode) {
    char printed[kScratch];
    const std::string n = fieldText(name), id = fieldText(pictureId), size = fieldText(sizeCode);
    // The fixed parts and widths add up to 80: the length lies at 62 to 69, the id directly behind
    // it at 70, and the size code at 76. The remainder by 100,000,000 keeps the length at eight
    // digits.
    std::snprintf(printed, sizeof printed, "MQ7N %02d %02d %c%c%-48.48s %08ld%5.5s %4.4s", twoDigits(type),
                  twoDigits(subType), side, key, n.c_str(), std::max(length, 0L) % 100'000'000, id.c_str(),
                  size.c_str());
    return fromPrinted(printed);
}

LanHeader makeHeaderB(int type, int subType, char side, char key, std::string_view name, long length,
                      int first, int second) {
    char printed[kScratch];
    const std::string n = fieldText(name);
    // A space follows the length here, so first lies at 71 to 74 and second at 76 to 79, and the
    // header is again 80 bytes long.
    std::snprintf(printed, sizeof printed, "MQ7N %02d %02d %c%c%-48.48s %08ld %04d %04d", twoDigits(type),
                  twoDigits(subType), side, key, n.c_str(), std::max(length, 0L) % 100'000'000,
                  std::max(first, 0) % 10'000, std::max(second, 0) % 10'000);
    return fromPrinted(printed);
}

// The order of the tests decides when several bits are set: 0x14 holds 0x10 and 0x04 and gives
// "0961". With none of these bits set, kind 3 gives "0512".
std::string_view tvsize(unsigned displayModeBits, int cameraKind) {
    if (displayModeBits & 0x40) return "1200";
    if (displayModeBits & 0x10) return "0961";
    if (displayModeBits & 0x08) return "0960";
    if (displayModeBits & 0x04) return "0792";
    if (displayModeBits & 0x02) return "0632";
    static constexpr std::string_view kByKind[] = {"1234", "0320", "0320", "0512", "0640", "0320", "0508"};
    if (cameraKind >= 0 && cameraKind < int(std::size(kByKind))) return kByKind[cameraKind];
    return "1234";
}

std::optional<ParsedHeader> parseHeader(std::span<const char> h) {
    if (h.size() < kLanHeaderSize) return std::nullopt;
    if (std::string_view(h.data(), 4) != kLanMagic) return std::nullopt;
    const auto type = h.subspan(kLanTypeOffset, 2), sub = h.subspan(kLanSubTypeOffset, 2);
    const auto length = h.subspan(kLanLengthOffset, kLanLengthSize);
    // Checked before any conversion, because number() does not test its characters.
    if (!digits(type) || !digits(sub) || !digits(length)) return std::nullopt;
    ParsedHeader p;
    p.type = int(number(type));
    p.subType = int(number(sub));
    p.length = number(length);
    p.key = std::uint16_t(remoteKeyOf(h));
    p.name.assign(h.data() + kLanNameOffset, kLanNameSize);
    const auto version = h.subspan(kLanVersionOffset, 4);
    if (digits(version)) {
        p.version = int(number(version));
        // A layout A header with the default id "01234" at offset 70 shows "1234" at offset 71, so
        // that filler is read as version 100.
        if (p.version == 1234) p.version = 100;
    }
    return p;
}

short remoteKeyOf(std::span<const char> h) {
    if (h.size() <= kLanKeyLowOffset) return 0;
    const int high = static_cast<unsigned char>(h[kLanSideOffset]);
    const int low = static_cast<signed char>(h[kLanKeyLowOffset]);
    // The signed low byte lowers the result when it is 0x80 or more: bytes 0x01 and 0xFF give 256
    // - 1 = 255, not 511.
    return short(high * 256 + low);
}

// The length field counts the whole computer name, although the name travels in the name field,
// which is cut at 48 characters.
LanHeader connectHeader(std::string_view computerName, bool lotPreservation) {
    return makeHeader(1, 1, ' ', ' ', computerName, long(computerName.size()), "00146",
                      lotPreservation ? "0001" : kDefaultSize);
}
// The length field serves as a flag: 0 when inspection results are sent, 1 when not.
LanHeader reviewEndHeader(bool sendInspectionResult) {
    return makeHeader(1, 5, ' ', ' ', kBlank, sendInspectionResult ? 0 : 1, kDefaultId, kDefaultSize);
}
LanHeader acknowledgeHeader() {
    return makeHeader(1, 6, ' ', ' ', kBlank, 0, kDefaultId, kDefaultSize);
}
// The mark travels in the length field, and no body belongs to this message.
LanHeader connectionCheckHeader(long mark) {
    return makeHeader(1, 8, ' ', ' ', kBlank, mark, "     ", kDefaultSize);
}
LanHeader runStartHeader() {
    return makeHeader(1, 13, ' ', ' ', kBlank, 0, kDefaultId, kDefaultSize);
}
LanHeader pictureHeader(int type, char side, std::string_view name, long length, long pictureId,
                        std::string_view sizeCode) {
    char id[16];
    std::snprintf(id, sizeof id, "%05ld", pictureId);
    return makeHeader(type, 1, side, ' ', name, length, id, sizeCode);
}
// Both numbers lose their last digit: 12345 is sent as "01234" and 5678 as "0567".
LanHeader globalViewHeader(char side, std::string_view name, long length, long first, long second) {
    char a[24], b[24];
    std::snprintf(a, sizeof a, "%05ld", first / 10);
    std::snprintf(b, sizeof b, "%04ld", second / 10);
    return makeHeader(6, 1, side, ' ', name, length, a, b);
}
LanHeader textHeader(char side, std::string_view name, long length) {
    return makeHeader(4, 1, side, ' ', name, length, kDefaultId, kDefaultSize);
}
LanHeader errorTextHeader(char side, std::string_view name, long length, std::string_view field5,
                          std::string_view field4) {
    // Either text of the wrong length replaces both fields with the defaults, so a given code is
    // never paired with a default one.
    const bool own = field5.size() == 5 && field4.size() == 4;
    return makeHeader(7, 1, side, ' ', name, length, own ? field5 : kDefaultId, own ? field4 : kDefaultSize);
}
// Splits n over the two code fields: 123456 gives "   12" and "3456". The parts are padded with
// spaces, not zeros, so 70005 gives "    7" and "   5".
LanHeader dataHeader(int type, char side, std::string_view name, long length, long n) {
    char a[24], b[24];
    std::snprintf(a, sizeof a, "%ld", n / 10000);
    std::snprintf(b, sizeof b, "%ld", n % 10000);
    return makeHeader(type, 1, side, ' ', name, length, a, b);
}
LanHeader fullScreenHeader(char side, std::string_view name, long length, int screen) {
    return makeHeaderB(15, 1, side, ' ', name, length, 0, screen);
}
LanHeader close3DHeader() {
    return makeHeaderB(21, 1, '\0', ' ', kBlank, 0, 0, 0);
}
LanHeader lotStartHeader() {
    return makeHeader(22, 1, ' ', ' ', kBlank, 0, kDefaultId, kDefaultSize);
}
LanHeader lotEndHeader(bool lotControl) {
    return makeHeader(23, lotControl ? 2 : 1, ' ', ' ', kBlank, 0, kDefaultId, kDefaultSize);
}

std::string hexDump(std::span<const char> bytes) {
    std::string out;
    // A whole header makes two lines; an empty input gives an empty text.
    for (std::size_t i = 0; i < bytes.size(); i += 40) {
        out += " <";
        for (std::size_t j = i; j < bytes.size() && j < i + 40; ++j) {
            char hex[4];
            // Without the cast, a negative char would print as eight digits, such as ffffffe9, and
            // be cut to "fff".
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[j]));
            out += hex;
        }
        out += ">\n";
    }
    return out;
}

} // namespace q7n::line
