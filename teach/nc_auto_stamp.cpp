// The automatic stamps of an NC part list and the archive of their rules.
#include "teach/nc_auto_stamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "inspection/view_zoom.h"
#include "model/obj_moves.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/settings/board_units.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/log/debug_log.h"
#include "platform/system/folders.h"
#include "platform/system/typed_stream.h"
#include "teach/candidacy_selection.h"
#include "teach/nc_data.h"

namespace q7n::teach {
namespace {

// Turns the text of an NC part list into stamps and keeps the rules for doing so in an archive
// file. Rules travel from a dictionary through NCAutoStampParams into a block of 32-bit words,
// which makeNCAutoStamps reads by index. That function splits the text into names and body sizes,
// skips parts whose name already has a stamp, computes a pixel rectangle and sets the stamp's
// fields one after another. When word 13 is set, the finished stamp is also wrapped in a pack. The
// menu, the change count and the join flag are updated once, after all parts.
constexpr const char* kSupportFolder = "~/Library/Application Support/velkora_AOI";
constexpr std::size_t kNameMax = 128;

long integerOf(const plist::Dict& dict, const char* key) {
    return long(plist::numberIn(dict, key));
}

// The decimal integer at the start of the text (0 for none).
long leadingInteger(std::string_view text) {
    long v = 0;
    bool negative = false;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + (text[i] - '0');
    return negative ? -v : v;
}

// One part of the list, with its body size in micrometres. A size of 0 stands for a missing or
// unreadable column, and makeNCAutoStamps decides what happens to it.
struct Line {
    std::string name;
    long width = 0;
    long height = 0;
};

// The parts of the text: column 6 the name, columns 7 and 8 the body size. Reading ends at the
// first line without a name column followed by two more columns.
std::vector<Line> partLines(std::string_view text, char separator) {
    std::vector<Line> lines;
    const auto isEnd = [separator](char c) { return c == separator || c == '\r' || c == '\n'; };
    std::size_t pos = text.find(separator);
    while (pos != std::string_view::npos) {
        // From the first separator of the line, four more: the name column follows the fifth.
        for (int k = 0; k < 4 && pos != std::string_view::npos; ++k) pos = text.find(separator, pos + 1);
        if (pos == std::string_view::npos) break;
        std::size_t start = pos + 1;
        std::size_t end = start;
        while (end < text.size() && !isEnd(text[end])) ++end;
        // A name that runs to the very end of the text has no size columns after it and is
        // dropped.
        if (end >= text.size()) break;
        Line line;
        line.name = std::string(text.substr(start, std::min(end - start, kNameMax)));
        if (text[end] != separator) break; // no width column
        // The width, and the height after another separator further on.
        const std::size_t widthAt = end + 1;
        const std::size_t heightSep = text.find(separator, widthAt);
        if (heightSep == std::string_view::npos) break;
        std::size_t widthEnd = widthAt;
        while (widthEnd < text.size() && !isEnd(text[widthEnd])) ++widthEnd;
        line.width = leadingInteger(text.substr(widthAt, widthEnd - widthAt));
        std::size_t last = widthEnd;
        // The height is read only when a separator directly ends the width. If the line ends there
        // instead, the height stays 0.
        if (widthEnd < text.size() && text[widthEnd] == separator) {
            const std::size_t heightAt = widthEnd + 1;
            std::size_t heightEnd = heightAt;
            while (heightEnd < text.size() && !isEnd(text[heightEnd])) ++heightEnd;
            line.height = leadingInteger(text.substr(heightAt, heightEnd - heightAt));
            last = heightEnd;
        }
        lines.push_back(std::move(line));
        // The line ends at the next LF (or CR without any LF); its first separator starts the next.
        std::size_t lineEnd = text.find('\n', last);
        if (lineEnd == std::string_view::npos) lineEnd = text.find('\r', last);
        if (lineEnd == std::string_view::npos) break;
        // Searching for a separator, not for the line start, passes over blank lines and lines
        // without any separator.
        pos = text.find(separator, lineEnd);
    }
    return lines;
}

void setName(OBJ** stamp, const std::string& name) {
    // The new handle is made before the old one is disposed, so a failed allocation leaves the
    // stamp with its former name. The extra byte holds the closing NUL.
    Handle h = NewHandleClear(long(name.size()) + 1);
    if (!h) return;
    std::memcpy(*h, name.c_str(), name.size() + 1);
    disposeDataHandle(stamp);
    (**stamp).dataHandle = HandleToId(h);
}

// Wraps the stamp into a pack of the part's name: a copy on the current side is packed.
void wrapInPack(OBJ** stamp, const std::string& partName, bool turned) {
    // The pack is built from a copy, so the stamp itself stays as it was; both the copy and the
    // pack object are disposed at the end.
    OBJ** copy = newObj();
    if (!copy) return;
    if (!copyObj(stamp, copy)) {
        disposeObj(copy);
        return;
    }
    Rect r = (**copy).rect;
    // The pack is made from a rectangle in zoomed coordinates; a stamp with the zoomed flag
    // already has one.
    if (!((**copy).flags & kObjFlagZoomed)) UnZoomToZoomRect(&r);
    model::ClearObjRefcon();
    (**copy).refCon = 1;
    std::string name = partName;
    OBJ** pack =
        NewSymbolObjWithName(r, LongPoint{(**copy).moveX, (**copy).moveY}, (**copy).blockNo, name.data());
    model::ClearObjRefcon();
    if (pack) {
        disposePicHandle(pack);
        (**pack).flags |= kObjFlagStampPicLocked;
        if (turned) (**pack).flags |= kObjFlag180;
        // The stamp behind the pack gets the lock flag too. It is found through the pack's
        // stampNo, so this has to come before the pack is disposed.
        if (OBJ** packStamp = getShapeObj2((**pack).stampNo)) (**packStamp).flags |= kObjFlagStampPicLocked;
        disposeObj(pack);
    }
    disposeObj(copy);
}

} // namespace

// These values match the member initialisers of NCAutoStampParams; a change to one belongs in the
// other as well.
plist::Dict defaultNCAutoStampDict() {
    plist::Dict d;
    d["v1"] = plist::Value(0.5);
    d["v2"] = plist::Value(100L);
    d["v3"] = plist::Value(4L);
    d["v4"] = plist::Value(7.0);
    d["v5"] = plist::Value(2.0);
    for (const char* key : {"v6", "v7", "v9", "v10", "v11", "v12"}) d[key] = plist::Value(0L);
    d["v8"] = plist::Value(1L);
    return d;
}

NCAutoStampParams paramsOfDict(const plist::Dict& dict) {
    NCAutoStampParams p;
    p.v1 = plist::numberIn(dict, "v1");
    p.v2 = integerOf(dict, "v2");
    p.v3 = integerOf(dict, "v3");
    p.v4 = plist::numberIn(dict, "v4");
    p.v5 = plist::numberIn(dict, "v5");
    p.v6 = integerOf(dict, "v6");
    p.v7 = integerOf(dict, "v7");
    p.v8 = integerOf(dict, "v8");
    p.v9 = integerOf(dict, "v9");
    p.v10 = integerOf(dict, "v10");
    p.v11 = integerOf(dict, "v11");
    p.v12 = integerOf(dict, "v12");
    p.v13 = integerOf(dict, "v13");
    return p;
}

// Word 0 is left untouched, so the caller has to set it. Lengths change from millimetres to
// micrometres: 0.5 becomes 500 and 7.0 becomes 7000.
void removeToParam(const plist::Dict& dict, NCAutoStampBlock& block) {
    const NCAutoStampParams p = paramsOfDict(dict);
    const auto micrometres = [](double mm) { return SInt32(mm * 1000); };
    block[1] = micrometres(p.v1);
    block[2] = SInt32(p.v2);
    block[3] = SInt32(p.v3);
    block[4] = micrometres(p.v4);
    block[5] = micrometres(p.v5);
    block[6] = SInt32(p.v6);
    block[7] = SInt32(p.v7);
    block[8] = SInt32(p.v8);
    block[9] = SInt32(p.v9);
    block[10] = SInt32(p.v10);
    block[11] = SInt32(p.v11);
    block[12] = SInt32(p.v12);
    block[13] = SInt32(p.v13);
}

std::filesystem::path ncAutoStampPath() {
    const std::filesystem::path folder = folders::mapPath(kSupportFolder);
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec) && !std::filesystem::create_directories(folder, ec))
        DebugPrintfWithTime("don't make folder %s", folder.c_str());
    // The path is returned even when the folder could not be made; loading then finds no file and
    // gives an empty array.
    return folder / "NCAutoStamp";
}

plist::Array loadNCAutoStamp() {
    std::vector<std::uint8_t> bytes;
    {
        std::FILE* f = std::fopen(ncAutoStampPath().c_str(), "rb");
        if (!f) return {};
        std::uint8_t buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    // Entries of the root array that are not dictionaries are dropped; the others keep their
    // order.
    const std::optional<plist::Value> root = typedstream::unarchive(bytes);
    plist::Array dicts;
    if (root && root->array())
        for (const plist::Value& v : *root->array())
            if (v.dict()) dicts.push_back(v);
    return dicts;
}

bool saveNCAutoStamp(const plist::Array& dicts) {
    // An empty array never overwrites the archive: the stored rules stay, and the result is false
    // just as for a failed write.
    if (dicts.empty()) return false;
    std::string error;
    if (!cocoa::writeFileReplacing(ncAutoStampPath(), typedstream::archive(plist::Value(dicts)), &error)) {
        DebugPrintfWithTime("writeToFile NO");
        return false;
    }
    return true;
}

long makeNCAutoStamps(Handle text, char separator, bool noSizeColumns, const NCAutoStampBlock& block) {
    long made = 0;
    const std::string_view all =
        text && *text ? std::string_view(*text, std::size_t(GetHandleSize(text))) : "";
    // The text counts up to its first NUL only; without one, find gives npos and the minimum keeps
    // the full size.
    const std::string_view body = all.substr(0, std::min(all.size(), all.find('\0')));
    const bool square =
        noSizeColumns || (prefs::read<UInt8>(kPrefSeparatedFlags) & kPrefCreateSquareStampsBit);
    const long v1 = block[1], v2 = block[2], v3 = block[3], v4 = block[4], v5 = block[5];
    char folder[kFolderNameBufferSize];
    for (Line& line : partLines(body, separator)) {
        long width = line.width, height = line.height;
        // One missing side is enough: a part of 1000 by 0 becomes a v5 square when squares are
        // allowed and is skipped otherwise, so the 1000 is not used.
        if (width == 0 || height == 0) {
            if (!square) continue;
            width = height = v5;
        }
        std::replace(line.name.begin(), line.name.end(), '\\', '_');
        // The lookup comes after the backslashes are replaced, so it tests the name the stamp
        // would really get: "A\B" is looked up as "A_B".
        if (line.name.empty() || findStampName(line.name.c_str())) continue;

        // Both sides must exceed the limit. With v1 at 500, a part of 1000 by 500 is not large and
        // gets the zoomed flag.
        const bool large = width > v1 && height > v1;
        const UInt8 zoom = large ? 0 : 1;
        long w = model::realToPixelZoom(width / 10, zoom);
        long h = model::realToPixelZoom(height / 10, zoom);
        // Here one side is enough. With v4 at 7000 and v5 at 2000, a part of 8000 by 3000 becomes
        // a 2000 square, and the percentage v2 is not applied.
        if (width >= v4 || height >= v4) {
            w = h = model::realToPixelZoom(v5 / 10, 0);
        } else {
            w = w * v2 / 100;
            h = h * v2 / 100;
        }
        // Small parts or percentages can truncate to 0 pixels; this keeps the rectangle from being
        // empty.
        w = std::max(w, 1L);
        h = std::max(h, 1L);

        std::string name = line.name;
        if (block[13] != 0) {
            // With "_Body" as the folder name, part R1 is tried as "_Body:R1", then "_Body:R1+",
            // until the name is free.
            name = std::string(getFolderNameOfStampInPack(folder)) + ":" + line.name;
            while (checkDoubleBoxingStampName(name.c_str(), nullptr)) name += "+";
        }
        OBJ** stamp = nullptr;
        {
            // newObj works on the current side, so the stamp side is set just for this call and
            // restored before the result is tested.
            const long savedSide = gSide;
            gSide = kSideStamp;
            stamp = newObj();
            gSide = savedSide;
        }
        if (!stamp) continue;
        setName(stamp, name);
        (**stamp).stampNo = getNewShapeNoMax();
        (**stamp).rect = Rect{0, 0, short(h), short(w)};
        (**stamp).flags |= UInt32(kObjFlagStampPicLocked) | (large ? 0u : UInt32(kObjFlagZoomed));
        if (block[7]) (**stamp).flags |= kObjFlag180;
        // The longer side divided by v3, kept within 4 to 999: 100 pixels with v3 at 4 give 25,
        // while 10 pixels give 2 and are raised to 4. Testing v3 first also avoids a division by
        // zero.
        if (v3 != 0) obj::set<SInt16>(stamp, kObjGrid, SInt16(std::clamp(std::max(w, h) / v3, 4L, 999L)));
        if (block[9] || block[10]) {
            const auto lightness = UInt16(SInt16(block[9]));
            const auto contrast = UInt16(SInt16(-block[10]));
            // Contrast, with its sign reversed, fills the upper half and lightness the lower. The
            // 16-bit casts stop a negative lightness from spilling upwards: lightness 3 and
            // contrast 5 give 0xFFFB0003.
            obj::set<UInt32>(stamp, kObjLightContrast, UInt32(contrast) << 16 | lightness);
        }
        if (block[11]) obj::set<SInt16>(stamp, kObjHue, SInt16(block[11]));
        if (block[12]) obj::set<SInt16>(stamp, kObjSaturation, SInt16(block[12]));
        // A margin of -1 means no find area. For a height of 100, v6 at 1 gives 25, and 2 or 3
        // give 33.
        long margin = -1;
        if (block[6] == 1) margin = long(double(h) * 0.25);
        if (block[6] == 2 || block[6] == 3) margin = long(double(h) * 0.33);
        if (margin >= 0) {
            (**stamp).flags |= kObjFlagFindVH;
            const UInt8 m = UInt8(margin & 0xFF);
            // The same margin goes into both bytes: 25 is stored as 0x1919.
            obj::set<UInt16>(stamp, kObjFindMargins, UInt16(m << 8 | m));
        } else {
            (**stamp).flags &= ~kObjFlagFindVH;
            obj::set<UInt16>(stamp, kObjFindMargins, 0);
        }
        if (block[8]) {
            (**stamp).flags |= kObjFlagBlurType;
            obj::set<UInt16>(stamp, kObjBlur, 0);
        }
        (**stamp).flags |= kObjFlagBrightContrast;
        // Wrapping comes last because it copies the stamp: fields set later would be missing from
        // the pack. It gets the plain part name, without the folder prefix.
        if (block[13] != 0) wrapInPack(stamp, line.name, block[7] != 0);
        ++made;
    }
    // These steps run even when no stamp was made, so a call with nothing new still counts as a
    // change of the program.
    updateShapeMenu();
    ++upeddata;
    gJointSameNameStamp = 1;
    return made;
}

} // namespace q7n::teach
