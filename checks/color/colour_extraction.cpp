// Colour extraction: the record's archive form, its reading with the migration of older reference
// colours, the stamp's statistics, and the check.
#include "checks/color/colour_extraction.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "camera/doal_worlds.h"
#include "checks/color/pool_jobs.h"
#include "checks/color/spuit_match_impl.h"
#include "checks/matching/filters.h"
#include "imaging/quartz/quartz_drawing.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/memory.h"

using q7n::plist::Array;
using q7n::plist::Data;
using q7n::plist::Dict;
using q7n::plist::Value;
namespace cex = q7n::cex;

// ---- Words --------------------------------------------------------------------------------------

namespace {

// Each colour field is ten bits wide, which holds thousandths 0..1000. The shifts 2, 12 and 22
// pack three of them up to bit 31 and leave bits 0 and 1 zero.
constexpr UInt32 kTenBits = 0x3FF;
constexpr int kHueShift = 2, kSaturationShift = 12, kBrightnessShift = 22;
// Tolerances take one whole byte each, from bit 8 upwards; the lowest byte of the group word stays
// zero.
constexpr int kHueTolShift = 8, kSaturationTolShift = 16, kBrightnessTolShift = 24;

// The first byte is the lowest, whatever the machine's own byte order. The bytes are indexed
// without a length check, so the caller must have made sure there are four, as wordOf does.
UInt32 wordOfData(const Data& d) {
    const auto& b = d.bytes;
    return UInt32(b[0]) | UInt32(b[1]) << 8 | UInt32(b[2]) << 16 | UInt32(b[3]) << 24;
}

Data dataOfWord(UInt32 w) {
    return Data{{UInt8(w), UInt8(w >> 8), UInt8(w >> 16), UInt8(w >> 24)}};
}

// Converting a double outside int's range is undefined in C++, so numbers from an archive are
// pinned to the limits first: 1e12 gives the largest int.
int clampedInt(double d) {
    if (!(d == d)) return 0; // NaN
    if (d >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (d <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(d);
}

// lrint rounds to nearest, with halves to even in the default rounding mode, where a plain cast
// would cut off: 0.9996 gives 1000, not 999.
int thousandths(double x) {
    return int(std::lrint(x * 1000));
}

} // namespace

// The mask keeps an oversized field from spilling into its neighbour; it wraps instead, so 1024 is
// stored as 0. Hue 500 with saturation and brightness 1000 gives 2000 + 4096000 + 4194304000 =
// 4198402000.
UInt32 hsvWordOf(ColourHsvWord hsv) {
    return (UInt32(hsv.hue) & kTenBits) << kHueShift |
           (UInt32(hsv.saturation) & kTenBits) << kSaturationShift |
           (UInt32(hsv.brightness) & kTenBits) << kBrightnessShift;
}

// The fields come out as stored, with no check against 1000: a word from an archive can hold up to
// 1023 in each.
ColourHsvWord hsvFieldsOf(UInt32 word) {
    return {int(word >> kHueShift & kTenBits), int(word >> kSaturationShift & kTenBits),
            int(word >> kBrightnessShift & kTenBits)};
}

// Takes the hue in degrees and the other two as 0..1. The fmod folds 360 onto 0, so both ends of
// the circle give the same word; 120 degrees becomes 333. A hue just under 360 can still round up
// to 1000.
UInt32 hsvWordOfHSV(double hue, double saturation, double brightness) {
    return hsvWordOf(
        {thousandths(std::fmod(hue, 360.0) / 360), thousandths(saturation), thousandths(brightness)});
}

// Scales the channels from 0..255 to the 0..1 that rgb2hsv works in, then rounds to thousandths,
// so different colours may share a word.
UInt32 hsvWordOfRGB(int red, int green, int blue) {
    float h = 0, s = 0, v = 0;
    rgb2hsv(float(red) / 255, float(green) / 255, float(blue) / 255, &h, &s, &v);
    return hsvWordOfHSV(h, s, v);
}

// The way back from hsvWordOfRGB, but not an exact one: a hue of 120 degrees was stored as 333 and
// returns as 119.88, so a channel may differ slightly from the one first picked.
void rgbOfHsvWord(UInt32 word, int* red, int* green, int* blue) {
    const ColourHsvWord f = hsvFieldsOf(word);
    float r = 0, g = 0, b = 0;
    hsv2rgb(float(360.0 * f.hue / 1000), float(f.saturation / 1000.0), float(f.brightness / 1000.0), &r, &g,
            &b);
    *red = int(std::lrint(255.0 * r));
    *green = int(std::lrint(255.0 * g));
    *blue = int(std::lrint(255.0 * b));
}

// Negative tolerances become 0 and large ones kMaxTolerance before packing. Without the clamp a
// negative number would set bits across the other fields.
UInt32 groupWordOf(ColourTolerances t) {
    auto byte = [](int v) { return UInt32(std::clamp(v, 0, cex::kMaxTolerance)); };
    return byte(t.hue) << kHueTolShift | byte(t.saturation) << kSaturationTolShift |
           byte(t.brightness) << kBrightnessTolShift;
}

// Reads the bytes as they stand, 0..255; the clamp of groupWordOf is not repeated here, so a word
// read from an archive may carry larger tolerances.
ColourTolerances tolerancesOf(UInt32 group) {
    return {int(group >> kHueTolShift & 0xFF), int(group >> kSaturationTolShift & 0xFF),
            int(group >> kBrightnessTolShift & 0xFF)};
}

UInt32 groupWordOfRange(int range) {
    return groupWordOf({range, range, range});
}

// The swatch is made from the picked channels themselves, not from the rounded word, so it shows
// the exact pick. After an archive round trip spuitOf rebuilds it from the word and it may differ
// slightly.
ColourExtractionSpuit colourSpuitFromPick(int red, int green, int blue, int range, int mode) {
    ColourExtractionSpuit s;
    s.hsvColor = hsvWordOfRGB(red, green, blue);
    s.group = groupWordOfRange(range);
    s.colorGray = mode;
    s.image = makeSpuitColorImage(red, green, blue);
    return s;
}

// ---- Defaults -----------------------------------------------------------------------------------

ColourExtractionParts defaultColourExtractionParts() {
    // The name serves both as the key of the localized string and as the text used when there is
    // no such string.
    struct Row {
        const char* name;
        bool check;
        int no;
        int area;
    };
    // The part numbers do not follow the row order (2, 0, 1), so an index into the parts must not
    // be taken for a partNo.
    static constexpr Row rows[] = {
        {"lead", true, 2, 50}, {"fillet1", true, 0, 80}, {"fillet2", false, 1, 60}};
    ColourExtractionParts parts;
    for (const Row& r : rows) {
        ColourExtractionPart p;
        p.partCheck = r.check;
        p.partNo = r.no;
        p.partName = q7n::res::localizedString(r.name).value_or(r.name);
        p.threshold = 50;
        ColourExtractionTrap t;
        t.kindOfWorld = 1;
        t.area = r.area;
        t.areaMin = 1;
        t.areaMax = 100;
        t.threshold = 50;
        // The trap has no reference colours yet. Until one is added, markColourTrap stops at
        // NoColours for it, and the trap has no influence on the percentage.
        p.traps.push_back(std::move(t));
        parts.push_back(std::move(p));
    }
    return parts;
}

// ---- Archive form -------------------------------------------------------------------------------

namespace {

// The number of a key (0 when missing, as a missing number reads); false when present and no number.
bool readInt(const Dict& d, std::string_view key, int* out) {
    auto it = d.find(key);
    // Writing 0 here also replaces whatever default the caller's struct had, so a trap archived
    // without its area reads as area 0, not as the 50 or 80 of the default parts.
    if (it == d.end()) {
        *out = 0;
        return true;
    }
    const auto n = it->second.number();
    if (!n) return false;
    *out = clampedInt(*n);
    return true;
}

// Moves every key not in `known` into others.
Dict othersOf(const Dict& d, std::initializer_list<std::string_view> known) {
    // The entries are copied and d stays as it is. Keeping them lets archiveValueOf write back
    // keys this code does not understand, so that reading and saving a record does not lose them.
    Dict others;
    for (const auto& [k, v] : d)
        if (std::find(known.begin(), known.end(), std::string_view(k)) == known.end()) others.emplace(k, v);
    return others;
}

// A 4-byte data value's word; false for any other value.
bool wordOf(const Value& v, UInt32* out) {
    // The length test is what makes the indexing in wordOfData valid. On failure *out keeps its
    // value.
    const Data* d = v.data();
    if (!d || d->bytes.size() != 4) return false;
    *out = wordOfData(*d);
    return true;
}

// Reads one reference colour in the present or the older form. An unreadable field gives nothing,
// and that passes up through trapOf and partOf to partsFromArchiveValue, so one bad colour refuses
// the whole record.
std::optional<ColourExtractionSpuit> spuitOf(const Value& v) {
    const Dict* d = v.dict();
    if (!d) return std::nullopt;
    ColourExtractionSpuit s;
    int red = 0, green = 0, blue = 0;
    if (const Value* hsv = v.find(cex::kHsvColor)) {
        if (!wordOf(*hsv, &s.hsvColor)) return std::nullopt;
        rgbOfHsvWord(s.hsvColor, &red, &green, &blue);
    } else {
        // An older reference colour: its channels from "color", or from the three numbers.
        if (const Value* c = v.find(cex::kColor)) {
            // The word's lowest byte is skipped; red, green and blue follow it. Data bytes 0, 255,
            // 128, 0 read as red 255, green 128, blue 0.
            UInt32 w = 0;
            if (!wordOf(*c, &w)) return std::nullopt;
            red = int(w >> 8 & 0xFF);
            green = int(w >> 16 & 0xFF);
            blue = int(w >> 24 & 0xFF);
        } else if (!readInt(*d, cex::kRed, &red) || !readInt(*d, cex::kGreen, &green) ||
                   !readInt(*d, cex::kBlue, &blue)) {
            return std::nullopt;
        }
        // Needed for the three separate numbers, which can have any int value: 256 wraps to 0 and
        // -1 to 255. The channels taken from a word are already in range.
        red &= 0xFF;
        green &= 0xFF;
        blue &= 0xFF;
        s.hsvColor = hsvWordOfRGB(red, green, blue);
    }
    if (const Value* g = v.find(cex::kGroup)) {
        // A string is kept out of this branch even when it reads as a number. It goes to wordOf
        // instead, which refuses it because it is not data.
        if (const auto n = g->number(); n && !g->isString()) {
            // The older form: one tolerance in the number's low byte, for all three.
            const int t = int(std::int64_t(*n) & 0xFF);
            s.group = groupWordOf({t, t, t});
        } else if (!wordOf(*g, &s.group)) {
            return std::nullopt;
        }
    }
    if (!readInt(*d, cex::kColorGray, &s.colorGray)) return std::nullopt;
    int exclusion = 0;
    if (!readInt(*d, cex::kExclusion, &exclusion)) return std::nullopt;
    s.exclusion = exclusion;
    // The swatch is always rebuilt from the channels; an archived image is not looked at.
    s.image = makeSpuitColorImage(red, green, blue);
    // The image and the older colour keys are listed as known although they are not kept.
    // Otherwise they would land in others and be written back beside the new hsv word after a
    // migration.
    s.others = othersOf(*d, {cex::kHsvColor, cex::kGroup, cex::kColorGray, cex::kExclusion, cex::kImage,
                             cex::kRed, cex::kGreen, cex::kBlue, cex::kColor});
    return s;
}

std::optional<ColourExtractionTrap> trapOf(const Value& v) {
    const Dict* d = v.dict();
    if (!d) return std::nullopt;
    ColourExtractionTrap t;
    if (!readInt(*d, cex::kKindOfWorld, &t.kindOfWorld) || !readInt(*d, cex::kArea, &t.area) ||
        !readInt(*d, cex::kAreaMin, &t.areaMin) || !readInt(*d, cex::kAreaMax, &t.areaMax) ||
        !readInt(*d, cex::kThreshold, &t.threshold))
        return std::nullopt;
    // A missing list means a trap without reference colours, but a value of another type under the
    // key refuses the record.
    if (const Value* sp = v.find(cex::kSpuits)) {
        const Array* a = sp->array();
        if (!a) return std::nullopt;
        t.spuits.reserve(a->size());
        for (const Value& e : *a) {
            auto s = spuitOf(e);
            if (!s) return std::nullopt;
            t.spuits.push_back(std::move(*s));
        }
    }
    t.others = othersOf(
        *d, {cex::kKindOfWorld, cex::kArea, cex::kAreaMin, cex::kAreaMax, cex::kThreshold, cex::kSpuits});
    return t;
}

std::optional<ColourExtractionPart> partOf(const Value& v) {
    const Dict* d = v.dict();
    if (!d) return std::nullopt;
    ColourExtractionPart p;
    int check = 0;
    if (!readInt(*d, cex::kPartCheck, &check) || !readInt(*d, cex::kPartNo, &p.partNo) ||
        !readInt(*d, cex::kThreshold, &p.threshold))
        return std::nullopt;
    p.partCheck = check != 0;
    if (const Value* n = v.find(cex::kPartName)) {
        if (!n->isString()) return std::nullopt;
        p.partName = *n->string();
    }
    // Left unset when the key is missing, so that no stored percentage differs from a stored 0.
    if (const Value* n = v.find(cex::kPercent)) {
        const auto pc = n->number();
        if (!pc) return std::nullopt;
        p.percent = clampedInt(*pc);
    }
    const Value* tr = v.find(cex::kTraps);
    // A missing key and an empty list are not the same: partPercent gives 0 for a part without the
    // key, while an empty list leaves its starting value of 100.
    p.hasTraps = tr != nullptr;
    if (tr) {
        const Array* a = tr->array();
        if (!a) return std::nullopt;
        p.traps.reserve(a->size());
        for (const Value& e : *a) {
            auto t = trapOf(e);
            if (!t) return std::nullopt;
            p.traps.push_back(std::move(*t));
        }
    }
    p.others = othersOf(
        *d, {cex::kPartCheck, cex::kPartNo, cex::kPartName, cex::kThreshold, cex::kTraps, cex::kPercent});
    return p;
}

} // namespace

// The inverse of partsFromArchiveValue, always in the present form. The percentage and the
// swatches are not written: the first is a result, the second is rebuilt on reading.
Value archiveValueOf(const ColourExtractionParts& parts) {
    Array out;
    out.reserve(parts.size());
    for (const ColourExtractionPart& p : parts) {
        // Starts from the unknown keys and assigns the known fields over them, so a field of the
        // struct wins if others should hold the same key.
        Dict d = p.others;
        d.insert_or_assign(std::string(cex::kPartCheck), Value(p.partCheck));
        d.insert_or_assign(std::string(cex::kPartNo), Value(p.partNo));
        d.insert_or_assign(std::string(cex::kPartName), Value(p.partName));
        d.insert_or_assign(std::string(cex::kThreshold), Value(p.threshold));
        // Writing the key only when it was there keeps the difference between no list and an empty
        // one across a save.
        if (p.hasTraps) {
            Array traps;
            for (const ColourExtractionTrap& t : p.traps) {
                Dict td = t.others;
                td.insert_or_assign(std::string(cex::kKindOfWorld), Value(t.kindOfWorld));
                td.insert_or_assign(std::string(cex::kArea), Value(t.area));
                td.insert_or_assign(std::string(cex::kAreaMin), Value(t.areaMin));
                td.insert_or_assign(std::string(cex::kAreaMax), Value(t.areaMax));
                td.insert_or_assign(std::string(cex::kThreshold), Value(t.threshold));
                Array spuits;
                for (const ColourExtractionSpuit& s : t.spuits) {
                    Dict sd = s.others;
                    sd.insert_or_assign(std::string(cex::kHsvColor), Value(dataOfWord(s.hsvColor)));
                    sd.insert_or_assign(std::string(cex::kGroup), Value(dataOfWord(s.group)));
                    sd.insert_or_assign(std::string(cex::kColorGray), Value(s.colorGray));
                    sd.insert_or_assign(std::string(cex::kExclusion), Value(long(s.exclusion)));
                    spuits.emplace_back(std::move(sd));
                }
                // Written even when empty, so a trap read without this key gains an empty list,
                // which reads back the same.
                td.insert_or_assign(std::string(cex::kSpuits), Value(std::move(spuits)));
                traps.emplace_back(std::move(td));
            }
            d.insert_or_assign(std::string(cex::kTraps), Value(std::move(traps)));
        }
        out.emplace_back(std::move(d));
    }
    return Value(std::move(out));
}

// All or nothing: a single unreadable part gives no parts at all, never a shortened list whose
// indexes would no longer match the statistics.
std::optional<ColourExtractionParts> partsFromArchiveValue(const Value& value) {
    const Array* a = value.array();
    if (!a) return std::nullopt;
    ColourExtractionParts parts;
    parts.reserve(a->size());
    for (const Value& e : *a) {
        auto p = partOf(e);
        if (!p) return std::nullopt;
        parts.push_back(std::move(*p));
    }
    return parts;
}

// ---- Statistics ---------------------------------------------------------------------------------

UInt32 ColourStatistic::counter(int i) const {
    // An unusable block or an index out of range reads as 0, so a caller cannot tell it from an
    // empty counter; addOne reports the same cases as false.
    if (!usable() || i < 0 || i >= cex::kStatCounters) return 0;
    const UInt8* b = data.bytes.data() + 4 * i;
    return UInt32(b[0]) | UInt32(b[1]) << 8 | UInt32(b[2]) << 16 | UInt32(b[3]) << 24;
}

bool ColourStatistic::addOne(int i) {
    if (!usable() || i < 0 || i >= cex::kStatCounters) return false;
    // The sum is unsigned 32-bit, so a counter at 4294967295 goes back to 0. Counter 75 lies in
    // bytes 300..303 of the data.
    const Data d = dataOfWord(counter(i) + 1);
    std::copy(d.bytes.begin(), d.bytes.end(), data.bytes.begin() + 4 * i);
    return true;
}

// Makes one zeroed entry for every part, including those with the check switched off, because
// checkColorInspection finds a part's entry by the part's own index.
ColourStatistics newColourStatistics(const ColourExtractionParts& parts) {
    ColourStatistics out;
    for (const ColourExtractionPart& p : parts) {
        ColourStatistic s;
        s.name = p.partName;
        s.data.bytes.assign(cex::kStatDataBytes, 0);
        out.push_back(std::move(s));
    }
    return out;
}

// Tells three cases apart: no record (nothing, present false), a damaged one (nothing, present
// true) and an empty payload (an empty list). The caller starts new statistics only in the first
// case, so a damaged record is not overwritten.
std::optional<ColourStatistics> readColourStatistics(OBJ** stamp, bool* present) {
    if (present) *present = false;
    if (!stamp) return std::nullopt;
    const auto payload = getUniversalPayload(stamp, kV45DataTypeUniversal);
    if (!payload) return std::nullopt;
    // Set before decoding, so that it is also true for a record that turns out to be damaged.
    if (present) *present = true;
    if (payload->empty()) return ColourStatistics{};
    const auto root = q7n::typedstream::unarchive(*payload);
    const Array* a = root ? root->array() : nullptr;
    if (!a) {
        Write2LogPrintf("[ColorExtraction] statistics of stamp %d damaged: left as they are",
                        (**stamp).stampNo);
        return std::nullopt;
    }
    ColourStatistics out;
    for (const Value& e : *a) {
        const Dict* d = e.dict();
        if (!d) {
            Write2LogPrintf("[ColorExtraction] statistics of stamp %d damaged: left as they are",
                            (**stamp).stampNo);
            return std::nullopt;
        }
        ColourStatistic s;
        // A missing or mistyped name or data block leaves the field's default instead of refusing
        // the list; the counters test usable() before touching the bytes.
        if (const Value* n = e.find(cex::kStatName); n && n->string()) s.name = *n->string();
        if (const Value* n = e.find(cex::kStatData); n && n->data()) s.data = *n->data();
        if (const Value* n = e.find(cex::kStatDataNum))
            s.dataNum = n->number() ? clampedInt(*n->number()) : 0;
        else
            s.dataNum = 0;
        s.others = othersOf(*d, {cex::kStatName, cex::kStatData, cex::kStatDataNum});
        out.push_back(std::move(s));
    }
    return out;
}

bool writeColourStatistics(OBJ** stamp, const ColourStatistics& statistics) {
    if (!stamp) return false;
    Array a;
    for (const ColourStatistic& s : statistics) {
        Dict d = s.others;
        d.insert_or_assign(std::string(cex::kStatName), Value(s.name));
        d.insert_or_assign(std::string(cex::kStatData), Value(s.data));
        d.insert_or_assign(std::string(cex::kStatDataNum), Value(s.dataNum));
        a.emplace_back(std::move(d));
    }
    const auto bytes = q7n::typedstream::archive(Value(std::move(a)));
    // No bytes means the archiving failed; returning here leaves the stamp's present record in
    // place.
    if (bytes.empty()) return false;
    return setUniversalPayload(stamp, kV45DataTypeUniversal, bytes);
}

void deleteColourStatistics(OBJ** stamp) {
    if (stamp) disposeUniversalType(stamp, kV45DataTypeUniversal);
}

namespace {

// Missing and Damaged make arrayFromObject answer the default parts, while Empty makes it answer
// nothing. The check judges only a record that was Read.
enum class ReadStatus { Missing, Empty, Damaged, Read };

// The record's parts and how they were found.
std::optional<ColourExtractionParts> readRecord(OBJ** obj, ReadStatus* status) {
    const auto payload = obj ? getUniversalPayload(obj, kColorExtractTypeUniversal) : std::nullopt;
    if (!payload) {
        *status = ReadStatus::Missing;
        return std::nullopt;
    }
    if (payload->empty()) {
        *status = ReadStatus::Empty;
        return std::nullopt;
    }
    const auto root = q7n::typedstream::unarchive(*payload);
    // Bytes that cannot be unarchived and a decoded value of the wrong shape both end as no parts,
    // and so both count as damaged.
    auto parts = root ? partsFromArchiveValue(*root) : std::nullopt;
    if (!parts) {
        Write2LogPrintf("[ColorExtraction] colour-extraction record of %zu bytes damaged: refused",
                        payload->size() + kUniHeaderSize);
        *status = ReadStatus::Damaged;
        return std::nullopt;
    }
    *status = ReadStatus::Read;
    return parts;
}

} // namespace

// ---- Reader and writer --------------------------------------------------------------------------

ColorExtraction& ColorExtraction::defaultObject() {
    // One instance for the whole program, made at the first call. Its isDataLoading and
    // isShowEditor are therefore shared by the editor query, the reader and the check.
    static ColorExtraction shared;
    return shared;
}

std::optional<ColourExtractionParts> ColorExtraction::arrayFromObject(OBJ** obj) {
    isDataLoading = false;
    ReadStatus status;
    auto parts = readRecord(obj, &status);
    if (status == ReadStatus::Missing || status == ReadStatus::Damaged) return defaultColourExtractionParts();
    return parts;
}

// Changes the caller's parts as well as the object: percentages and swatches are cleared in place,
// so a caller that still shows the swatches has to make them again.
void ColorExtraction::setArrayToObject(ColourExtractionParts* parts, OBJ** obj) {
    if (!parts || !obj) return;
    for (ColourExtractionPart& p : *parts) {
        p.percent.reset();
        for (ColourExtractionTrap& t : p.traps)
            for (ColourExtractionSpuit& s : t.spuits) s.image = SpuitSwatch{};
    }
    const auto bytes = q7n::typedstream::archive(archiveValueOf(*parts));
    if (bytes.empty()) return;
    setUniversalPayload(obj, kColorExtractTypeUniversal, bytes);
}

bool isShowEditorOfColorExtraction() {
    return ColorExtraction::defaultObject().isShowEditor;
}

// ---- The check ----------------------------------------------------------------------------------

namespace {

constexpr int kBlurSize = 7;

UInt8* cexRow(const vImage_Buffer* b, long y) {
    return static_cast<UInt8*>(b->data) + std::size_t(y) * b->rowBytes;
}
// Copied rather than read through a cast pointer, which would break C++'s aliasing rules. The word
// has the machine's own byte order.
UInt32 cexWord(const UInt8* p) {
    UInt32 w;
    std::memcpy(&w, p, 4);
    return w;
}

// A scaled edge, computed in single precision and kept as a 16-bit coordinate (wrapping as the
// stored coordinates do, never through an undefined conversion).
short scaledEdge(short from, int extent, int area) {
    // The edge is from plus area percent of the extent: from 10, extent 200, area 50 gives 110.
    // rint takes halves to even by default, so extent 5 at 50 percent gives 2. The clamp keeps the
    // conversion to long defined.
    float e = std::rint(float(extent) * float(area) / 100.0f);
    e = std::clamp(e, -1.0e9f, 1.0e9f);
    return short(from + long(e));
}

// The trap in whole pixels and its exactly centred floating-point form.
struct TrapPlace {
    // The whole-pixel form is what gets reported and what the next trap is scaled from; the exact
    // form is only used to draw the mask.
    Rect whole;
    FloatRect exact;
};
// The area is a percentage of the previous rectangle, not of the object. Traps of one part are
// chained this way: a base of 200 x 100 with area 50 gives 100 x 50, and a second trap with area
// 50 then gives 50 x 25.
TrapPlace placeTrap(Rect previous, int area, Rect objectRect) {
    Rect r = previous;
    r.right = scaledEdge(r.left, r.right - r.left, area);
    r.bottom = scaledEdge(r.top, r.bottom - r.top, area);
    centerRectRect(&objectRect, &r);
    return {r, fCenterRectRect(&objectRect, &r)};
}

// Appends the rectangle to the object's NG point list: the list grows by 8 bytes (or is made with 8)
// and the entry goes at the old size less its remainder modulo 8, so that a list of odd length is
// never written past its end. A list that cannot be made or grown is left as it was.
void appendNgPoint(OBJ** obj, Rect r) {
    constexpr Size kEntry = 8; // top, left, bottom, right
    static_assert(sizeof(Rect) == kEntry);
    Handle h = q7n::IdToHandle(q7n::obj::get<UInt32>(obj, kObjPointMem));
    Size at = 0;
    if (h && *h) {
        const Size old = GetHandleSize(h);
        SetHandleSize(h, old + kEntry);
        if (MemError() != noErr || GetHandleSize(h) != old + kEntry) return;
        // With an old size of 20 the list has grown to 28 and the entry goes to bytes 16..23, over
        // the four left-over bytes; at byte 20 it would be out of step with the 8-byte entries.
        at = old - old % kEntry;
    } else {
        h = NewHandleClear(kEntry);
        if (!h) return;
        // The object refers to the list by this id, so without this line the new handle would be
        // lost and the next call would make another.
        q7n::obj::set<UInt32>(obj, kObjPointMem, q7n::HandleToId(h));
    }
    // The handle is dereferenced only now, because resizing may have moved its block.
    std::memcpy(*h + at, &r, sizeof r);
}

// The reference and tolerances of a spuit under its mode; a tolerance of 1 accepts every value.
ColourBounds boundsOf(const ColourExtractionSpuit& spuit) {
    // Turns thousandths back into degrees and fractions: hue 500 is 180 degrees, saturation 250 is
    // 0.25. Tolerances are divided by 200, so 20 becomes 0.1 and 100 becomes 0.5.
    const ColourHsvWord f = hsvFieldsOf(spuit.hsvColor);
    const ColourTolerances t = tolerancesOf(spuit.group);
    ColourBounds b;
    b.hue = float(360.0 * f.hue / 1000);
    b.saturation = float(f.saturation / 1000.0);
    b.brightness = float(f.brightness / 1000.0);
    b.hueTolerance = float(t.hue) / 200;
    b.saturationTolerance = float(t.saturation) / 200;
    b.brightnessTolerance = float(t.brightness) / 200;
    // The mode's overrides must come after the stored tolerances are converted, or they would be
    // overwritten. Grey mode leaves brightness as the only test; the other leaves hue and
    // saturation.
    if (spuit.colorGray == cex::kModeNoBrightness) b.brightnessTolerance = 1;
    if (spuit.colorGray == cex::kModeGrey) b.hueTolerance = b.saturationTolerance = 1;
    return b;
}

// The percentage of one part over its traps, or nothing when its buffers cannot be made (the part is
// then not judged). *trapRect ends as the last sized trap's rectangle.
std::optional<int> partPercent(OBJ** obj, const ColourExtractionPart& part, Rect* trapRect) {
    if (!part.hasTraps) return 0;
    const Rect objRect = (**obj).rect;
    if (objRect.right <= objRect.left || objRect.bottom <= objRect.top) return std::nullopt;
    // Stays 100 when no trap yields a count, so a part whose traps have no reference colours
    // passes any threshold up to 100.
    int percent = 100;
    for (const ColourExtractionTrap& trap : part.traps) {
        ColourTrapImages images;
        // Each marked trap replaces the percentage, so the last one with pixels decides. All share
        // *trapRect, which makes the order of the traps matter: each is sized from the one before.
        switch (markColourTrap(obj, trap, trapRect, &images)) {
        case ColourTrapMark::NoWorld:
            return 0;
        case ColourTrapMark::NoImages:
            return std::nullopt;
        case ColourTrapMark::NoColours:
            continue;
        case ColourTrapMark::Marked:
            // A trap that covers no pixel keeps the earlier percentage and avoids a division by
            // zero. Otherwise the share is rounded down: 2 of 3 pixels give 66.
            if (images.total > 0)
                percent = int(std::floor(double(images.matched) * 100.0 / double(images.total)));
            break;
        }
    }
    return percent;
}

} // namespace

// Judges one trap by a mask as large as the object. Pixels start as outside, the trap's shape is
// drawn as inside, each reference colour turns matching inside pixels into marked ones, and the
// last pass counts them. The images stay in *out for the caller.
ColourTrapMark markColourTrap(OBJ** obj, const ColourExtractionTrap& trap, Rect* trapRect,
                              ColourTrapImages* out) {
    const Rect objRect = (**obj).rect;
    const long width = objRect.right - objRect.left, height = objRect.bottom - objRect.top;
    const UInt8 zoom = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    const UInt8 kind = UInt8(trap.kindOfWorld);
    // The range is tested on the full int, since kind is already cut to a byte: 256 would
    // otherwise pass as world 0.
    if (trap.kindOfWorld < 0 || trap.kindOfWorld > 255 || !GetTargetWorld(kind, zoom))
        return ColourTrapMark::NoWorld;
    if (width <= 0 || height <= 0) return ColourTrapMark::NoImages;
    vImage_Buffer copy{};
    if (!GetTarget_vImageBuffer(kind, zoom, objRect, 0, &copy)) return ColourTrapMark::NoImages;
    out->image.reset(copy);
    // Leaves before the trap is sized, so *trapRect stays as it was and a trap without colours
    // does not shrink the next one. *out then holds the image but no new mask.
    if (trap.spuits.empty()) return ColourTrapMark::NoColours;
    const std::size_t rowBytes = std::size_t(width) * 4;
    void* maskBits = std::malloc(std::size_t(height) * rowBytes);
    if (!maskBits) return ColourTrapMark::NoImages;
    out->mask.reset({maskBits, vImagePixelCount(height), vImagePixelCount(width), rowBytes});
    vImage_Buffer* mask = &out->mask.b;
    // malloc leaves the memory undefined, so every pixel needs its outside word before the shape
    // is drawn.
    for (long y = 0; y < height; ++y) {
        UInt8* row = cexRow(mask, y);
        for (long x = 0; x < width; ++x) std::memcpy(row + 4 * x, &cex::kOutsideWord, 4);
    }
    const TrapPlace place = placeTrap(*trapRect, trap.area, objRect);
    *trapRect = place.whole;
    out->trapRect = place.whole;
    // Without a context no shape is drawn, the mask stays all outside and the trap ends as Marked
    // with a total of 0.
    if (CGContextRef c = vImageContext(mask)) {
        // With antialiasing, edge pixels would get mixed values. They would count in the total,
        // being no outside word, but PaintColorHSV would never mark them, as it takes only pixels
        // equal to kInsideWord.
        CGContextSetShouldAntialias(c, false);
        CGContextSetRGBFillColor(c, 1, 1, 1, 1);
        // The context's y axis grows upwards from the buffer's last row.
        const CGRect r =
            CGRectMake(place.exact.left - objRect.left, objRect.bottom - place.exact.bottom,
                       place.exact.right - place.exact.left, place.exact.bottom - place.exact.top);
        if (q7n::obj::get<UInt8>(obj, kObjTrapShape) != 0)
            CGContextFillRect(c, r);
        else
            CGContextFillEllipseInRect(c, r);
        CGContextRelease(c);
    }
    vImage_Buffer* image = &out->image.b;
    // Must come before the colours are compared, so that matching works on smoothed pixels. The
    // buffer itself is changed, so the image handed back in *out is the blurred one.
    vImageBlur(image, kBlurSize);
    const Rect whole{0, 0, short(height), short(width)};
    // The reference colours work as alternatives: a pixel needs to match only one. Once marked it
    // is no longer an inside pixel, so later colours skip it and it is counted once.
    for (const ColourExtractionSpuit& s : trap.spuits) {
        if (s.excluded()) continue;
        const ColourBounds b = boundsOf(s);
        PaintColorHSV(image, mask, whole, b.hue, b.saturation, b.brightness, b.hueTolerance,
                      b.saturationTolerance, b.brightnessTolerance, cex::kMarkedWord);
    }
    out->total = out->matched = 0;
    for (long y = 0; y < height; ++y) {
        const UInt8* row = cexRow(mask, y);
        for (long x = 0; x < width; ++x) {
            const UInt32 w = cexWord(row + 4 * x);
            // Marked pixels differ from the outside word too and so belong to the total, which
            // keeps matched from exceeding it.
            out->total += w != cex::kOutsideWord;
            out->matched += w == cex::kMarkedWord;
        }
    }
    return ColourTrapMark::Marked;
}

Rect colourTrapRect(Rect previous, int area, Rect objectRect) {
    return placeTrap(previous, area, objectRect).whole;
}

ColourBounds colourBoundsOf(const ColourExtractionSpuit& spuit) {
    return boundsOf(spuit);
}

void PaintColorHSV(const vImage_Buffer* source, vImage_Buffer* mask, Rect rect, float hue, float saturation,
                   float brightness, float hueTolerance, float saturationTolerance, float brightnessTolerance,
                   UInt32 value) {
    if (!source || !mask || !source->data || !mask->data) return;
    // The rectangle is clipped to both buffers, so they may differ in size. Rows and columns mean
    // the same position in each.
    const long left = std::max<long>(rect.left, 0), top = std::max<long>(rect.top, 0);
    const long right = std::min<long>({rect.right, long(source->width), long(mask->width)});
    const long bottom = std::min<long>({rect.bottom, long(source->height), long(mask->height)});
    if (left >= right || top >= bottom) return;
    const SpuitReference ref{hue, saturation, brightness, false};
    const float* unit = q7n::color::unitLevels().of;
    // Strips are given as row ranges counted from top. Each row belongs to one strip, so the
    // strips write to separate parts of the mask and need no lock.
    q7n::color::runStrips(bottom - top, getStripHeightOf(source), [&](long from, long to) {
        for (long y = top + from; y < top + to; ++y) {
            const UInt8* s = cexRow(source, y) + 4 * left;
            UInt8* m = cexRow(mask, y) + 4 * left;
            for (long x = left; x < right; ++x, s += 4, m += 4) {
                // Skips pixels outside the trap and those an earlier colour has marked, before any
                // colour arithmetic.
                if (cexWord(m) != cex::kInsideWord) continue;
                const float r = unit[s[1]], g = unit[s[2]], b = unit[s[3]];
                // The HSV value is the largest channel. It is handed on to hsvHueSaturation, so it
                // is not worked out twice.
                const float v = std::max(std::max(r, g), b);
                // The value alone rejects most pixels before the divisions of hue and saturation.
                if (std::fabs(brightness - v) > brightnessTolerance) continue;
                float h, sat;
                q7n::color::hsvHueSaturation(r, g, b, v, &h, &sat);
                if (q7n::color::spuitMatches(ref, h, sat, v, hueTolerance, saturationTolerance,
                                             brightnessTolerance))
                    std::memcpy(m, &value, 4);
            }
        }
    });
}

// Answers -1 when at least one checked part falls below its threshold, otherwise 0. The 0 also
// covers an object without a readable record and parts that could not be judged.
int checkColorInspection(OBJ** obj, GrafPtr world, Rect base) {
    if (!obj || !*obj) return 0;
    ReadStatus status;
    const auto parts = readRecord(obj, &status);
    ColorExtraction::defaultObject().isDataLoading = false;
    if (!parts) return 0;
    // A null world selects counting into the stamp's statistics. The judging and the NG points are
    // the same in both modes.
    const bool statisticsMode = world == nullptr;
    OBJ** stamp = nullptr;
    std::optional<ColourStatistics> statistics;
    if (statisticsMode) {
        stamp = findStampObj((**obj).stampNo);
        bool present = false;
        if (stamp) statistics = readColourStatistics(stamp, &present);
        // New statistics are made only when the stamp has no record at all; for a damaged one
        // statistics stays unset, so nothing is counted or written over it.
        if (stamp && !present) statistics = newColourStatistics(*parts);
        // A record of 32 bytes or less holds no statistics and is left so.
        if (statistics && statistics->empty()) statistics.reset();
    }
    int result = 0;
    for (std::size_t i = 0; i < parts->size(); ++i) {
        const ColourExtractionPart& part = (*parts)[i];
        if (!part.partCheck) continue;
        // Every part starts again from base; the scaling from trap to trap runs only within a
        // part.
        Rect trapRect = base;
        const auto percent = partPercent(obj, part, &trapRect);
        if (!percent) {
            Write2LogPrintf("[ColorExtraction] no working images for part %zu: not judged", i);
            continue;
        }
        // A percentage equal to the threshold passes. The rectangle added is that of the part's
        // last sized trap, or base when none was sized.
        if (*percent < part.threshold) {
            appendNgPoint(obj, trapRect);
            result = -1;
        }
        // Stored statistics may have fewer entries than the record has parts, for instance when
        // parts were added later; those parts are judged but not counted.
        if (statistics && i < statistics->size()) (*statistics)[i].addOne(*percent);
    }
    // Written once after the loop, so all parts of this check go into the stamp's record together.
    if (statistics && stamp) writeColourStatistics(stamp, *statistics);
    return result;
}
