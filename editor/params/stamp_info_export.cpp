// The stamp information text. Invariants: every row holds exactly kStampInfoColumns values, and
// no value holds a comma or a line end, so each line splits back into its columns.
#include "editor/params/stamp_info_export.h"

#include <cstdio>
#include <cstring>
#include <span>

#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/stamp_store.h"
#include "platform/system/atomic_file.h"

namespace q7n::params {

// Header and rows are matched by position alone, so this order must agree with the list
// stampInfoValues returns; a new column needs an entry in both and a larger kStampInfoColumns.
const StampInfoItem gStampINFO_items[kStampInfoColumns] = {
    {"name", 0},        {"type", 1},       {"zoom", 2},        {"group", 3},       {"sizeX", 4},
    {"sizeY", 5},       {"pics", 6},       {"percent", 7},     {"resolution", 8},  {"lightness", 9},
    {"contrast", 10},   {"hue", 11},       {"saturation", 12}, {"blurType", 13},   {"blurLevel", 14},
    {"edge", 15},       {"letter", 16},    {"NgIsOk", 17},     {"seek", 18},       {"findX", 19},
    {"findY", 20},      {"limitLong", 21}, {"limitShort", 22}, {"fillet", 23},     {"waveLevel", 24},
    {"waveVolume", 25}, {"waveDir.", 26},  {"cameraNo", 27},   {"angleLimit", 28},
};

// stampKindName searches from the top, so 205 is written DataMatrixType and the second 205 entry
// is not reached by it.
const StampKindName objTypeToName[] = {
    {0, "rect."},
    {1, "oval"},
    {2, "rgn."},
    {3, "shape"},
    {4, "poly."},
    {5, "ICLeg"},
    {6, "S05"},
    {7, "cellAid"},
    {8, "badBlock"},
    {9, "code39"},
    {10, "solPrint"},
    {11, "solReject"},
    {12, "stdLight"},
    {13, "capture"},
    {14, "pack"},
    {15, "LBADM"},
    {16, "HISTs"},
    {17, "DoughnutType"},
    {18, "SlitWidthType"},
    {19, "ScratchType"},
    {20, "MatrixType"},
    {21, "AngleCheckType"},
    {22, "View45Type "},
    {23, "BumpArrayType"},
    {24, "View45CalcType"},
    {25, "ChipType"},
    {26, "ICType"},
    {128, "sideA"},
    {129, "sideB"},
    {130, "PCBedge"},
    {200, "markNG"},
    {201, "markOK"},
    {202, "markBoth"},
    {203, "barRead"},
    {204, "QRcode"},
    {205, "DataMatrixType"},
    {205, "DataMatrix"},
    {206, "FindExtra"},
    {207, "code128"},
    {208, "code39TypeForLAN"},
};
// The header declares the array without a size, so other files need this count to walk it.
const std::size_t kObjTypeToNameCount = std::size(objTypeToName);

namespace {

constexpr UInt32 kZoomBit = kObjFlagZoomed;
constexpr UInt32 kOwnSeekBit = 0x8000;          // bit 15: the object keeps its own search margin
constexpr UInt32 kWaveDirectionBit = 0x4000000; // bit 26: the wave analyser runs in one direction
constexpr UInt16 kResolutionBits = 0x7FFF;
constexpr UInt16 kBlurTypeBits = 0xF;
constexpr int kBlurShift = 4;
constexpr SInt16 kOwnPercentMin = 2;
constexpr double kAngleTenths = 10.0;

constexpr const char* kHeaderLine = "%STAMP_INFO_HEADER 1.1";
constexpr const char* kEndLine = "%END_OF_STAMP_INFO";
constexpr const char* kLineEnd = "\r\n";

std::string number(long v) {
    return std::to_string(v);
}

std::string bit(UInt32 flags, UInt32 mask) {
    return (flags & mask) != 0 ? "1" : "0";
}

// Zero becomes an empty column here, whereas number writes it as 0.
std::string unlessZero(long v) {
    return v == 0 ? std::string() : number(v);
}

} // namespace

std::string stampKindName(SInt16 kind) {
    for (const StampKindName& k : objTypeToName)
        if (k.kind == kind) return k.name;
    char text[24];
    std::snprintf(text, sizeof text, "kind%d", int(kind));
    return text;
}

// Works in place and keeps the length, so the caller's buffer needs no room to grow; null is
// ignored.
void comma2underbar(char* text) {
    if (!text) return;
    for (char* p = text; *p; ++p)
        if (*p == ',') *p = '_';
}

// Reads the packed words first and unpacks them in the returned list. The handle must be valid, as
// it is dereferenced at once. An empty column stands for a setting that is unset or does not apply
// to the stamp.
StampInfoValues stampInfoValues(OBJ** stamp) {
    const OBJ& s = **stamp;
    const UInt32 flags = s.flags;
    const bool wave = (flags & kObjFlagWaveAnalyzer) != 0;
    const bool blur = (flags & kObjFlagBlurType) != 0;
    char name[kStampNameBufferSize] = {};
    getStampNameText(stamp, name);
    comma2underbar(name);

    // The low half is the lightness, the high half the contrast with its sign turned: 0xFFF60005
    // gives lightness 5 and contrast 10.
    const UInt32 lightContrast = obj::get<UInt32>(stamp, kObjLightContrast);
    // The low four bits hold the blur type, the rest the level, and a word below 16 counts as
    // level 1: 0x35 gives type 5, level 3, and 0x05 gives type 5, level 1.
    const UInt16 blurWord = obj::get<UInt16>(stamp, kObjBlur);
    // One word with two readings: the signed saturation, or for a wave analyser the level in the
    // low byte and the volume in the high byte, so 0x1E0A gives 10 and 30. The saturation column
    // stays empty for a wave analyser, and for kKindICGAP too.
    const UInt16 waveWord = obj::get<UInt16>(stamp, kObjSaturation);
    // The byte order differs from the limit word below: 0x0305 gives findX 5 and findY 3, whereas
    // a limit of 0x0803 gives limitLong 8 and limitShort 3.
    const UInt16 find = obj::get<UInt16>(stamp, kObjFindVH);
    const UInt16 limit = obj::get<UInt16>(stamp, kObjLimitVH);
    // Values below 2 do not count as an own percentage; the column then shows myConfig[0].
    const SInt16 percent = obj::get<SInt16>(stamp, kObjOwnPercent);
    // For a wave analyser with bit 26 set the sign picks the direction; without the analyser the
    // low 15 bits are the resolution, so 0x8064 gives 100.
    const SInt16 grid = obj::get<SInt16>(stamp, kObjGrid);

    std::string seek;
    if ((flags & kOwnSeekBit) != 0)
        seek = number(obj::get<SInt8>(stamp, kObjSeek));
    else
        seek = number(prefs::read<SInt32>(kPrefSeekDefault));
    std::string waveDirection;
    if (wave) waveDirection = (flags & kWaveDirectionBit) == 0 ? "both" : (grid < 0 ? "long" : "short");
    std::string angleLimit;
    if (s.kind == kKindPACK || s.kind == kKindANGLE) {
        char text[32];
        // Stored in tenths: 125 is written 12.5.
        std::snprintf(text, sizeof text, "%.1f", obj::get<SInt16>(stamp, kObjParams336) / kAngleTenths);
        angleLimit = text;
    }

    return {
        name,
        stampKindName(s.kind),
        bit(flags, kZoomBit),
        unlessZero(s.groupNo),
        number(s.rect.right - s.rect.left),
        number(s.rect.bottom - s.rect.top),
        number(s.picNum),
        number(percent >= kOwnPercentMin ? percent : myConfig[0]),
        wave ? std::string() : number(UInt16(grid) & kResolutionBits),
        number(SInt16(lightContrast & 0xFFFF)),
        number(-SInt16(lightContrast >> 16)),
        number(obj::get<SInt16>(stamp, kObjHue)),
        (s.kind == kKindICGAP || wave) ? std::string() : number(SInt16(waveWord)),
        blur ? number(blurWord & kBlurTypeBits) : std::string(),
        blur ? number(blurWord < 16 ? 1 : blurWord >> kBlurShift) : std::string(),
        bit(flags, kObjFlagEdge),
        bit(flags, kObjFlagLetter),
        bit(flags, kObjFlagNGisOK),
        seek,
        find == 0 ? std::string() : number(find & 0xFF),
        find == 0 ? std::string() : number(find >> 8),
        limit == 0 ? std::string() : number(limit >> 8),
        limit == 0 ? std::string() : number(limit & 0xFF),
        (flags & kObjFlagFilletFilter) != 0 ? "1" : "",
        wave ? number(waveWord & 0xFF) : std::string(),
        wave ? number(waveWord >> 8) : std::string(),
        waveDirection,
        unlessZero(obj::get<SInt16>(stamp, kObjFwGainIndex)),
        angleLimit,
    };
}

std::vector<StampInfoValues> stampInfoRows() {
    std::vector<StampInfoValues> rows;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = obj::next(s)) rows.push_back(stampInfoValues(s));
    return rows;
}

std::string stampInfoText(const std::vector<StampInfoValues>& rows) {
    std::string text = std::string(kHeaderLine) + kLineEnd;
    for (std::size_t i = 0; i < kStampInfoColumns; ++i) {
        if (i) text += ',';
        text += gStampINFO_items[i].name;
    }
    text += kLineEnd;
    for (const StampInfoValues& row : rows) {
        // Walking the columns rather than the row keeps the comma count fixed: a short row gets
        // empty columns, and values past the last column are dropped.
        for (std::size_t i = 0; i < kStampInfoColumns; ++i) {
            if (i) text += ',';
            if (i < row.size()) text += row[i];
        }
        text += kLineEnd;
    }
    text += std::string(kEndLine) + kLineEnd;
    return text;
}

bool writeStampInfoFile(const std::filesystem::path& path, std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return writeFileAtomically(path, std::span<const std::uint8_t>(bytes, text.size()));
}

} // namespace q7n::params
