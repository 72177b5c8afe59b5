// The area-measure editor's record rules. Records are read and written in host order through the
// measurement's own accessor (solPasteParam), which refuses attachments too short for the record.
#include "editor/params/area_editor_model.h"

#include <cmath>
#include <cstdio>

#include "checks/measure/area_record.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace q7n::params {

namespace {

constexpr UInt16 kFilterStateAreaChanged = 0x200; // the panel changed the object's area record
constexpr UInt16 kFilterStateLightingChanged = kObjEditNewPicture;
constexpr UInt16 kFilterStateMadeArea = 0x10;    // the object became an area object
constexpr UInt16 kFlags204NoConversion = 0x500;  // pack marks: no conversion offered
constexpr UInt32 kAreaExcludedKinds = 0xEF40;    // kinds 6, 8-11, 13-15
// Four bits per colour sit above the format number, which fills the lowest nibble, so a colour
// write must mask its own nibble or it spills into a neighbour.
constexpr int kColorUpShift[3] = {12, 8, 4};     // nibbles of red, green, blue in the version word
constexpr int kColorUpLongShift[3] = {16, 8, 0}; // bytes of red, green, blue in the preference long

// T must match the width stored at the offset: the 16-bit base colour is read as SInt16, the other
// area settings as SInt32.
template <typename T> T pref(std::size_t offset) {
    return q7n::prefs::read<T>(offset);
}

// The record fields an object reset into an area object or a reject frame loses.
void resetConvertedRecord(OBJ** o) {
    OBJ& r = **o;
    r.filterParam62 = 0;
    r.filterParam72 = 0;
    r.filterFlags = 0;
    r.filterByte76 = 0;
    r.kindByte102 = 0;
    r.kindByte103 = 0;
    r.rollRectFlag = 0;
    r.kindBytes206[1] = 0; // the word at 207 and the byte at 209
    r.kindBytes206[2] = 0;
    r.kindBytes206[3] = 0;
    r.flags &= ~UInt32(0x1000); // bit 4 of the byte at 51
    r.kindBytes206[0] &= UInt8(~0x3);
}

// The outline framed into a region in the current port.
void frameOutline(OBJ** o, RgnHandle mask) {
    if (PolyHandle poly = q7n::obj::poly(o)) {
        OpenRgn();
        FramePoly(poly);
        CloseRgn(mask);
    } else if ((**o).kind == kKindOVAL) {
        OpenRgn();
        FrameOval(&(**o).rect);
        CloseRgn(mask);
    } else {
        RectRgn(mask, &(**o).rect);
    }
}

// The outline of an object as its mask (a mask of its own stays), framed in the main window's port
// (a scratch port over the object without one: the region does not depend on the port's pixels).
void maskFromOutline(OBJ** o) {
    if (q7n::obj::maskRgn(o)) return;
    RgnHandle mask = NewRgn();
    if (!mask) return;
    GWorldPtr scratch = nullptr;
    if (!gMainWin) {
        Rect bounds = (**o).rect;
        if (NewGWorld(&scratch, 32, &bounds, nullptr, nullptr, 0) != noErr) scratch = nullptr;
    }
    {
        qd::SavedGWorld saved(scratch);
        if (gMainWin) SetPort(reinterpret_cast<GrafPtr>(GetWindowPort(gMainWin)));
        frameOutline(o, mask);
    }
    if (scratch) DisposeGWorld(scratch);
    (**o).maskRgn = q7n::obj::toId(mask);
}

// Pass false to keep the picture and the mask, as the area conversion does with the mask it has
// just made; the reject frame passes true and loses both.
void dropConvertedHandles(OBJ** o, bool pictureAndMask) {
    if (pictureAndMask) {
        disposePicHandle(o);
        disposeMaskHandle(o);
    }
    disposeDataHandle(o);
    disposePolyHandle(o);
    disposeErrPic(o);
    disposeBlockMarkerHandle(o);
    disposePast(o);
    disposeUniversalHandle(o);
}

bool isSelected(OBJ** o) {
    return ((**o).flags & kObjFlagSelected) != 0;
}

} // namespace

// Packs the low nibble of the red, green and blue bytes into the top three nibbles and puts the
// current format in the lowest. For example 0x00030201 gives 0x3210 before the format is added.
// The high nibble of each colour byte is dropped.
UInt16 areaVersionWord(SInt32 x) {
    const UInt32 u = UInt32(x);
    return UInt16(((u >> 4) & 0xF000) | (u & 0x0F00) | ((u & 0x0F) << 4) | measure::kSolPasteFormatCurrent);
}

// Records of an older or equal format are accepted; a higher format number is refused.
bool areaRecordKnown(const SolPasteParam& p) {
    return (p.version & measure::kSolPasteFormatMask) <= measure::kSolPasteFormatCurrent;
}

// With keepSenseAndLevel set, the record's present sense and level shift survive and the other
// settings still come from the preferences.
void loadAreaDefaults(SolPasteParam& p, bool keepSenseAndLevel) {
    p.baseColor16 = pref<SInt16>(kPrefAreaBaseColor16);
    p.baseColor32 = pref<SInt32>(kPrefAreaBaseColor32);
    if (!keepSenseAndLevel) {
        p.sense = pref<SInt32>(kPrefAreaSense);
        p.levelShift = pref<SInt32>(kPrefAreaLevelShift);
    }
    p.flag = 0;
    p.outside = pref<SInt32>(kPrefAreaOutside);
    p.inside = pref<SInt32>(kPrefAreaInside);
    p.version = areaVersionWord(pref<SInt32>(kPrefConfigWord2074));
    p.reserve = 0;
    // One long holds both position limits, X in the upper half and Y in the lower. 0x0005FFFE
    // unpacks to X 5 and Y -2, because the cast to SInt16 restores the sign.
    const SInt32 posDiff = pref<SInt32>(kPrefAreaPosDiff);
    p.set.rect = Rect{};
    p.set.center = Point{};
    p.set.dots = p.set.large = p.set.small = 0;
    p.set.posDiffX = SInt16(posDiff >> 16);
    p.set.posDiffY = SInt16(posDiff & 0xFFFF);
    p.set.shapeDiff = SInt16(pref<SInt32>(kPrefAreaShapeDiff));
    // Copied last, so that result starts with the same limits and zeroed counts as set.
    p.result = p.set;
}

// Zeroes the counts but leaves the position and shape limits, which live in the same set structure
// and are settings rather than learned values.
void clearAreaLearned(SolPasteParam& p) {
    p.set.dots = p.set.large = p.set.small = 0;
    p.set.subDots = 0;
}

AreaLimits limitsOf(const SolPasteParam& p) {
    return {p.sense, p.levelShift, p.outside, p.inside, p.set.posDiffX, p.set.posDiffY, p.set.shapeDiff};
}

AreaLimits storedAreaLimits() {
    const SInt32 posDiff = pref<SInt32>(kPrefAreaPosDiff);
    return {pref<SInt32>(kPrefAreaSense),
            pref<SInt32>(kPrefAreaLevelShift),
            pref<SInt32>(kPrefAreaOutside),
            pref<SInt32>(kPrefAreaInside),
            SInt16(posDiff >> 16),
            SInt16(posDiff & 0xFFFF),
            SInt16(pref<SInt32>(kPrefAreaShapeDiff))};
}

// The counterpart of storedAreaLimits; it does nothing when no preference record exists.
void storeAreaLimits(const AreaLimits& l) {
    if (!q7n::prefs::record()) return;
    q7n::prefs::write<SInt32>(kPrefAreaSense, l.sense);
    q7n::prefs::write<SInt32>(kPrefAreaLevelShift, l.levelShift);
    q7n::prefs::write<SInt32>(kPrefAreaOutside, l.outside);
    q7n::prefs::write<SInt32>(kPrefAreaInside, l.inside);
    // Y goes through UInt16 first, otherwise a negative Y would sign-extend over the X half. X 5
    // and Y -2 become 0x0005FFFE.
    q7n::prefs::write<SInt32>(kPrefAreaPosDiff,
                              SInt32((UInt32(UInt16(l.posDiffX)) << 16) | UInt16(l.posDiffY)));
    q7n::prefs::write<SInt32>(kPrefAreaShapeDiff, l.shapeDiff);
}

// Changes one setting and then clears the learned counts, since they were taken under the old
// settings. An item without a case, such as the lighting kind, changes no setting here but still
// clears the counts.
void applyAreaItem(SolPasteParam& p, SInt32 item, SInt32 value) {
    switch (item) {
    case kAreaLevelShiftSlider:
        p.levelShift = value;
        break;
    case kAreaSenseSlider:
        p.sense = value;
        break;
    case kAreaOutsideText:
        p.outside = value;
        break;
    case kAreaInsideText:
        p.inside = value;
        break;
    case kAreaPosDiffXText:
        p.set.posDiffX = SInt16(value);
        break;
    case kAreaPosDiffYText:
        p.set.posDiffY = SInt16(value);
        break;
    case kAreaShapeDiffText:
        p.set.shapeDiff = SInt16(value);
        break;
    case kAreaRedUp:
        p.version = withColorUp(p.version, 0, value);
        break;
    case kAreaGreenUp:
        p.version = withColorUp(p.version, 1, value);
        break;
    case kAreaBlueUp:
        p.version = withColorUp(p.version, 2, value);
        break;
    case kAreaTargetColor:
        p.baseColor16 = SInt16(value);
        break;
    default:
        break;
    }
    clearAreaLearned(p);
}

// Returns how many records were written. Objects without a usable record are skipped and not
// counted. The optional retake list receives just the objects whose lighting kind really changed,
// so choosing the same kind again adds none.
int writeToSelectedAreaObjects(SInt32 item, SInt32 value, std::vector<OBJ**>* retake) {
    int written = 0;
    for (OBJ** o = getHeadObj(); o && *o; o = q7n::obj::next(o)) {
        if (!isAreaObject(o) || !isSelected(o)) continue;
        SolPasteParam* p = measure::solPasteParam(o);
        if (!p) continue;
        applyAreaItem(*p, item, value);
        if (item == kAreaLightingKind && (**o).worldNo != UInt8(value)) {
            (**o).worldNo = UInt8(value);
            (**o).changeBits = SInt16((**o).changeBits | kFilterStateLightingChanged);
            if (retake) retake->push_back(o);
        }
        (**o).changeBits = SInt16((**o).changeBits | kFilterStateAreaChanged);
        ++written;
    }
    return written;
}

// Sense and level shift of each object stay as they are, although the limits structure carries
// them too; the remaining five limits are copied.
int writeLimitsToSelectedAreaObjects(const AreaLimits& l) {
    int written = 0;
    for (OBJ** o = getHeadObj(); o && *o; o = q7n::obj::next(o)) {
        if (!isAreaObject(o) || !isSelected(o)) continue;
        SolPasteParam* p = measure::solPasteParam(o);
        if (!p) continue;
        p->outside = l.outside;
        p->inside = l.inside;
        p->set.posDiffX = l.posDiffX;
        p->set.posDiffY = l.posDiffY;
        p->set.shapeDiff = l.shapeDiff;
        clearAreaLearned(*p);
        (**o).changeBits = SInt16((**o).changeBits | kFilterStateAreaChanged);
        ++written;
    }
    return written;
}

// Expects v from 0 to 31. The value fills the top five bits and its upper four bits are repeated
// below them, so 31 gives 0xFF80 and 16 gives 0x8400. The top five bits stay v, so rgbTo555 gets
// the same number back.
UInt16 fiveBitTo16(int v) {
    return UInt16((v << 11) | ((v >> 1) << 7));
}

// Keeps the top five bits of each channel, red at bits 10 to 14, green at 5 to 9 and blue at 0 to
// 4.
SInt16 rgbTo555(const RGBColor& c) {
    return SInt16(((c.red >> 1) & 0x7C00) | ((c.green >> 6) & 0x03E0) | (c.blue >> 11));
}

RGBColor rgb555ToColor(SInt16 c) {
    const UInt16 u = UInt16(c);
    return RGBColor{fiveBitTo16((u >> 10) & 31), fiveBitTo16((u >> 5) & 31), fiveBitTo16(u & 31)};
}

// Two values are moved one step down: full red with full green (0x7FE0) becomes green 30, and pure
// full blue (0x001F) becomes blue 30. Other colours pass unchanged.
SInt16 panelColorTo555(const RGBColor& c) {
    const SInt16 v = rgbTo555(c);
    if (v == 0x7FE0) return 0x7FC0;
    if (v == 0x001F) return 0x001E;
    return v;
}

// Takes five-bit channels and returns a zero-based entry, or 6 when no swatch matches exactly.
// colorOfPopupChoice counts from 1, so entry 0 here is choice 1 there.
int colorPopupEntry(int r, int g, int b) {
    struct Swatch {
        int r, g, b;
    };
    static constexpr Swatch kSwatches[] = {{16, 16, 16}, {31, 31, 31}, {0, 0, 0},
                                           {31, 0, 0},   {0, 31, 0},   {0, 0, 31}};
    for (int i = 0; i < 6; ++i)
        if (kSwatches[i].r == r && kSwatches[i].g == g && kSwatches[i].b == b) return i;
    return 6;
}

RGBColor colorOfPopupChoice(int choice) {
    switch (choice) {
    case 1: {
        // Rounds to 33423, whose top five bits are 16, so this grey converts to the 16, 16, 16
        // swatch of colorPopupEntry.
        const UInt16 grey = UInt16(std::lround(0.51 * 65535.0));
        return RGBColor{grey, grey, grey};
    }
    case 2:
        return RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    case 3:
        return RGBColor{0, 0, 0};
    case 4:
        return RGBColor{0xFFFF, 0, 0};
    case 5:
        return RGBColor{0, 0xFFFF, 0};
    case 6:
        return RGBColor{0, 0, 0xFFFF};
    default:
        return RGBColor{0, 0, 0};
    }
}

SInt32 clampColorUp(SInt32 v) {
    return v < kColorUpMin ? kColorUpMin : v > kColorUpMax ? kColorUpMax : v;
}

int colorUpOfVersion(UInt16 version, int which) {
    return (version >> kColorUpShift[which]) & 0xF;
}

// which must be 0, 1 or 2, as it indexes the shift table unchecked. Setting green to 5 in 0x3210
// gives 0x3510; the format nibble and the other colours stay.
UInt16 withColorUp(UInt16 version, int which, int value) {
    const int s = kColorUpShift[which];
    return UInt16((version & ~(0xF << s)) | ((value & 0xF) << s));
}

int colorUpOfLong(SInt32 colorUpLong, int which) {
    return (UInt32(colorUpLong) >> kColorUpLongShift[which]) & 0xFF;
}

// Each case also clears or overwrites the unused top byte. Setting green to 5 in 0x00030201 gives
// 0x00030501.
SInt32 withColorUpLong(SInt32 colorUpLong, int which, int value) {
    const UInt32 u = UInt32(colorUpLong);
    switch (which) {
    case 0:
        return SInt32((u & 0x0000FFFF) | (UInt32(UInt16(value)) << 16)); // the upper half as a word
    case 1:
        return SInt32((u & 0x00FF00FF) | (UInt32(value & 0xFF) << 8));
    default:
        return SInt32((u & 0x00FFFF00) | UInt32(value & 0xFF));
    }
}

// Three units of travel make one step, and a smaller y raises the value. From 4, a move from y 100
// to 92 is 8 / 3, cut to 2, so the result is 6. Truncation makes moves under three units count as
// zero in both directions. A value beyond the limits yields nothing instead of being clamped.
std::optional<int> colorUpDragValue(int atPress, double pressY, double y) {
    const int v = atPress + int(std::trunc((pressY - y) / 3.0));
    if (v < kColorUpMin || v > kColorUpMax) return std::nullopt;
    return v;
}

SInt32 stepLevelShift(SInt32 current, SInt32 step) {
    const SInt32 v = current + step;
    return v < kLevelShiftMin ? kLevelShiftMin : v > kLevelShiftMax ? kLevelShiftMax : v;
}

SInt32 stepSense(SInt32 current, SInt32 step) {
    const SInt32 v = current + step;
    return v < kSenseMin ? kSenseMin : v > kSenseMax ? kSenseMax : v;
}

std::string lampIconName(SInt16 gainIndex) {
    return gainIndex != 0 ? "144.tif" : "145.tif";
}

// Kinds up to 5 and those above use separate number runs: kind 5 gives 204.png and kind 6 gives
// 210.png. Sixteen bytes hold the longest int with its sign, the suffix and the terminator.
std::string doalIconName(int kind) {
    char name[16];
    std::snprintf(name, sizeof name, "%d.png", kind + (kind <= 5 ? 199 : 204));
    return name;
}

bool isAreaObject(OBJ** obj) {
    return obj && *obj && (**obj).kind == kKindSOLD;
}

// Reads through the handle without a check, so the caller must pass a live object, unlike
// isAreaObject, which accepts null.
bool areaConversionBlocked(OBJ** obj) {
    const SInt16 kind = (**obj).kind;
    if (kind == kKindSOLDM || kind == 206 || kind == kKindPACK) return true;
    return ((**obj).flags204 & (kObjFlags204NoUndo | kFlags204NoConversion)) != 0;
}

// The range test comes first because shifting by a negative count or by 32 and more is undefined;
// a kind such as 206 must not reach the shift.
bool kindConvertibleToArea(SInt16 kind) {
    return kind >= 0 && kind < 32 && !(kAreaExcludedKinds & (1u << kind));
}

// Returns true once a selected object of a convertible kind was found, and false when there was
// none. Undo is cleared once, just before the first such object, so a call that finds nothing
// leaves it alone.
bool ToRgnMeasureTypeObj(SInt16 color, SInt16 lightingKind) {
    bool first = true;
    for (OBJ** o = getHeadObj(); o && *o; o = q7n::obj::next(o)) {
        if (!isSelected(o) || !kindConvertibleToArea((**o).kind)) continue;
        if (first) clearUndo(nullptr);
        first = false;
        // The clone is made before the object is altered. If it fails the loop stops, and objects
        // converted earlier stay converted.
        if (!makeClone(o)) break;
        // The order matters: the mask is framed from the polygon that the next call disposes, and
        // the new universal handle must come after that call, which would dispose it too.
        maskFromOutline(o);
        dropConvertedHandles(o, false);
        UniObj** u = newUniversalHandleTypes(o, SolPasteTypeUniversal);
        if (SolPasteParam* p = measure::solPasteParam(o); u && p) {
            loadAreaDefaults(*p, false);
            // The caller's colour replaces the preference default, and the object's rectangle goes
            // into set alone; result keeps the empty one copied by loadAreaDefaults.
            p->baseColor16 = color;
            p->set.rect = (**o).rect;
        }
        resetConvertedRecord(o);
        (**o).kind = kKindSOLD;
        (**o).changeBits = SInt16((**o).changeBits | kFilterStateMadeArea);
        // A negative lighting kind means keep the object's present one.
        if (lightingKind >= 0) (**o).worldNo = UInt8(lightingKind);
    }
    return !first;
}

// Works like the area conversion but accepts kinds 0 to 31 without the exclusion mask, leaves out
// existing area objects, and builds no mask or measure record.
bool ToRejectFrame(SInt16 gainIndex) {
    bool first = true;
    for (OBJ** o = getHeadObj(); o && *o; o = q7n::obj::next(o)) {
        const SInt16 kind = (**o).kind;
        if (!isSelected(o) || kind < 0 || kind >= 32 || kind == kKindSOLD) continue;
        if (first) clearUndo(nullptr);
        first = false;
        if (!makeClone(o)) break;
        dropConvertedHandles(o, true);
        (**o).kind = kKindSOLDM;
        resetConvertedRecord(o);
        (**o).gainSet = gainIndex;
    }
    return !first;
}

} // namespace q7n::params
