// The filter editor's parameter dictionary and its write-back, without the window.
#include "editor/params/filter_dictionary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "camera/doal_flags.h"
#include "model/settings/prefers.h"

namespace q7n::params {

namespace {

// Grid word: its value bits, the type-2 bit, the value that stands for grid 29, the limits.
constexpr UInt16 kGridValueBits = 0x7FFF;
constexpr UInt16 kGridType2Bit = 0x8000;
constexpr long kGridOffset = 4;
constexpr long kGridZeroMeans = 29;
constexpr long kGridMax = 30;
constexpr long kGridWordMax = 32;
constexpr int kBlurShift = 4;
constexpr UInt16 kBlurTypeBits = 0xF;

UInt32 flagsOf(OBJ** o) {
    return obj::get<UInt32>(o, kObjFlags);
}

void setFlag(OBJ** o, UInt32 bit, bool on) {
    const UInt32 f = flagsOf(o);
    obj::set<UInt32>(o, kObjFlags, on ? (f | bit) : (f & ~bit));
}

} // namespace

// Truncates toward zero, so 2.7 gives 2; a missing key reads as 0.
long dictionaryValue(const FilterDictionary& d, const std::string& key) {
    auto it = d.find(key);
    return it == d.end() ? 0 : static_cast<long>(it->second);
}

// Rounds to the nearest whole number, halves away from zero: 2.7 gives 3 and -2.5 gives -3. A
// missing key reads as 0 here too.
long dictionaryRound(const FilterDictionary& d, const std::string& key) {
    auto it = d.find(key);
    return it == d.end() ? 0 : std::lround(it->second);
}

// Fills in each key that filterArray2Obj looks up. A key left out would not keep the object's
// stored value at write-back but be taken as 0.
void newFilterValues(FilterDictionary& d) {
    d["blur"] = kNewFilterBlur;
    d["blurType"] = 0;
    d["bump"] = 0;
    d["contrast"] = 0;
    d["edge"] = 0;
    d["fillet"] = 0;
    d["grid"] = kNewFilterGrid;
    d["gridType"] = 0;
    d["hue"] = 0;
    d["letter"] = 0;
    d["lightness"] = 0;
    d["hasMyper"] = 0;
    d["mypercent"] = kNewFilterPercent;
    d["NGisOK"] = 0;
    d["saturation"] = 0;
    d["seek"] = kNewFilterSeek;
    d["kindOfWorld"] = 0;
    d["kindOfItem"] = 0;
    d["fwGainIndex"] = 0;
    d["angle"] = 0;
    d["letterRGB"] = 0;
    d["HS_tmpGamma"] = 0.0;
}

// Needs a live object, since nothing here checks for null. It sets the same keys as
// newFilterValues, so whatever the dictionary held under them before is replaced.
void readFilterValues(OBJ** o, FilterDictionary& d) {
    const UInt32 flags = flagsOf(o);
    const UInt16 blur = obj::get<UInt16>(o, kObjBlur);
    const bool typed = (flags & kObjFlagBlurType) != 0;
    // The low four bits hold the type less one: with the flag set, word 0x32 reads as blur 3 and
    // type 3. Without the flag the word is ignored and blur reads as 1.
    d["blur"] = typed ? (blur >> kBlurShift) : 1;
    d["blurType"] = typed ? (blur & kBlurTypeBits) + 1 : 0;
    const SInt8 bump = obj::get<SInt8>(o, kObjBump);
    d["bump"] = bump > 0 ? bump - 1 : bump;
    const UInt32 lc = obj::get<UInt32>(o, kObjLightContrast);
    d["contrast"] = -static_cast<SInt16>(lc >> 16);
    d["lightness"] = static_cast<SInt16>(lc & 0xFFFF);
    d["edge"] = (flags & kObjFlagEdge) ? 1 : 0;
    d["fillet"] = (flags & kObjFlagFilletFilter) ? 1 : 0;
    const UInt16 gridWord = obj::get<UInt16>(o, kObjGrid);
    const long gridValue = gridWord & kGridValueBits;
    // A stored 14 reads as 10 and a stored 0 as 29. Small words such as 2 would fall below zero,
    // hence the clamp.
    long grid = gridValue == 0 ? kGridZeroMeans : gridValue - kGridOffset;
    grid = std::clamp(grid, 0L, kGridMax);
    d["grid"] = double(grid);
    // The top bit only tells type 2 from type 1; with the flag off the type is 0 whatever that bit
    // holds.
    d["gridType"] = (flags & kObjFlagGridType) ? 1 + ((gridWord & kGridType2Bit) ? 1 : 0) : 0;
    d["hue"] = obj::get<SInt16>(o, kObjHue);
    d["letter"] = (flags & kObjFlagLetter) ? 1 : 0;
    const SInt16 own = obj::get<SInt16>(o, kObjOwnPercent);
    // The sign is the switch: 80 means the object's own percentage is in use, -80 that it is off
    // but remembered.
    d["hasMyper"] = own > 0 ? 1 : 0;
    d["mypercent"] = std::abs(own);
    d["NGisOK"] = (flags & kObjFlagNGisOK) ? 1 : 0;
    d["saturation"] = obj::get<SInt16>(o, kObjSaturation);
    d["seek"] = obj::get<SInt8>(o, kObjSeek);
    d["kindOfWorld"] = obj::get<UInt8>(o, kObjKindOfWorld);
    d["kindOfItem"] = obj::get<UInt8>(o, kObjKindOfItem);
    d["fwGainIndex"] = obj::get<SInt16>(o, kObjFwGainIndex);
    d["angle"] = obj::get<SInt16>(o, kObjRollAngle);
    d["letterRGB"] = obj::get<UInt8>(o, kObjLetterRGB);
    const UInt16 gamma = obj::get<UInt16>(o, kObjGammaStep);
    // Steps 3 and 4 read as 1 and 2, the same as stored steps 1 and 2. filterArray2Obj does not
    // write this key back.
    d["HS_tmpGamma"] = gamma > 2 ? double(gamma - 2) : double(gamma);
}

// Replaces the object's filter fields from the dictionary, so the dictionary should come from
// readFilterValues first or hold a full set of values. Choices and switches are truncated, while
// blur, contrast, lightness, hue and saturation are rounded. With keepAngle the object's roll
// angle is left alone.
void filterArray2Obj(OBJ** o, const FilterDictionary& d, bool keepAngle) {
    if (!o || !*o) return;
    auto get = [&d](const char* key) { return dictionaryValue(d, key); };
    auto getRound = [&d](const char* key) { return dictionaryRound(d, key); };
    const long blur = getRound("blur");
    const long blurType = get("blurType");
    if (blurType > 0) {
        // Blur 3 with type 2 is stored as 3 * 16 + 1 = 49, which readFilterValues splits back into
        // 3 and 2.
        obj::set<UInt16>(o, kObjBlur, static_cast<UInt16>(blur * 16 + (blurType - 1)));
        setFlag(o, kObjFlagBlurType, true);
    } else {
        obj::set<UInt16>(o, kObjBlur, static_cast<UInt16>(blur * 16));
        setFlag(o, kObjFlagBlurType, false);
    }
    const long percent = get("mypercent");
    obj::set<SInt16>(o, kObjOwnPercent, static_cast<SInt16>(get("hasMyper") ? percent : -percent));
    const long grid = get("grid");
    const long gridType = get("gridType");
    const long gridWord = grid == kGridZeroMeans ? 0 : grid + kGridOffset;
    // Grid 10 becomes word 14 and grid 29 becomes 0. Grid 30 would give 34, over the limit, so the
    // stored word keeps its value and its type-2 bit, while the type flag below is still written.
    if (gridWord <= kGridWordMax)
        obj::set<UInt16>(o, kObjGrid, static_cast<UInt16>(gridWord | (gridType == 2 ? kGridType2Bit : 0)));
    setFlag(o, kObjFlagGridType, gridType != 0);
    const long bump = get("bump");
    obj::set<SInt8>(o, kObjBump, static_cast<SInt8>(bump == 0 ? 0 : bump + 1));
    setFlag(o, kObjFlagEdge, get("edge") != 0);
    setFlag(o, kObjFlagFilletFilter, get("fillet") != 0);
    setFlag(o, kObjFlagLetter, get("letter") != 0);
    obj::set<UInt8>(o, kObjLetterRGB, static_cast<UInt8>(get("letterRGB")));
    setFlag(o, kObjFlagNGisOK, get("NGisOK") != 0);
    if (!keepAngle) obj::set<SInt16>(o, kObjRollAngle, static_cast<SInt16>(get("angle")));
    // Contrast is stored with its sign turned, so 5 goes in as 0xFFFB. Both halves pass through 16
    // unsigned bits, otherwise the sign bits of a negative lightness would overwrite the contrast
    // above it.
    const auto contrast = static_cast<UInt16>(static_cast<SInt16>(-getRound("contrast")));
    const auto lightness = static_cast<UInt16>(static_cast<SInt16>(getRound("lightness")));
    obj::set<UInt32>(o, kObjLightContrast, (UInt32(contrast) << 16) | lightness);
    obj::set<SInt16>(o, kObjHue, static_cast<SInt16>(getRound("hue")));
    obj::set<SInt16>(o, kObjSaturation, static_cast<SInt16>(getRound("saturation")));
    obj::set<SInt8>(o, kObjSeek, static_cast<SInt8>(get("seek")));
    obj::set<UInt8>(o, kObjKindOfWorld, static_cast<UInt8>(get("kindOfWorld")));
    obj::set<UInt8>(o, kObjKindOfItem, static_cast<UInt8>(get("kindOfItem")));
    obj::set<SInt16>(o, kObjFwGainIndex, static_cast<SInt16>(get("fwGainIndex")));
    setFlag(o, kObjFlagBrightContrast, true);
}

void initObjFilter(OBJ** o) {
    // The flag lets this run once per object, so a seek value set later is not put back to the
    // preference. It has to come before readFilterValues for the default to reach the dictionary.
    if (!o || !*o || (flagsOf(o) & kObjFlagFilterInit)) return;
    obj::set<SInt8>(o, kObjSeek, static_cast<SInt8>(prefs::read<SInt32>(kPrefSeekDefault) & 0xFF));
    setFlag(o, kObjFlagFilterInit, true);
}

// Changes the dictionary even without an object, and the record at once when there is one. It does
// not set the "fillet" key: the caller must, as teachFilletObj does, or filterArray2Obj clears the
// flag set here.
void toFilletFilter(OBJ** o, FilterDictionary& d) {
    d["hue"] = kNewFilletSensitivity;
    d["saturation"] = kNewFilletAutoLevel;
    d["blur"] = kNewFilletBlur;
    d["blurType"] = kNewFilletBlurType;
    const UInt8 world = isDOAL_USE_MIX_RED() ? kMixedRedWorld : 0;
    d["kindOfWorld"] = world;
    if (!o || !*o) return;
    obj::set<UInt16>(o, kObjFilletWord184, 0);
    obj::set<UInt16>(o, kObjLimitVH, 0);
    obj::set<UInt16>(o, kObjFilletWord200, 0);
    obj::set<UInt16>(o, kObjFilletWord198, 0);
    // The limit flag goes together with the limit word zeroed above, and both flag changes are
    // made in one store.
    obj::set<UInt32>(o, kObjFlags, (flagsOf(o) & ~kObjFlagLimitVH) | kObjFlagFilletFilter);
    // The mixed-red world is stored now and not left to filterArray2Obj, because teachFilletObj
    // takes its picture before that write-back.
    if (world) obj::set<UInt8>(o, kObjKindOfWorld, world);
}

} // namespace q7n::params
