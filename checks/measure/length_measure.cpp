// Length measurement: the type-15 attachment, the measurement of a target against its fiducials,
// the end-of-run pass, the clearing, the recheck list and the result queries.
//
// Every read of the attachment unarchives a copy of its entries and every change writes the whole
// array back, so that the attachment never holds a half-written archive.
#include "checks/measure/length_measure.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imaging/numeric/image_debug.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/units.h"
#include "platform/resources/resources.h"
#include "platform/system/text_encoding.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::measure {

namespace {

// Pack follow-parent option of the preference byte at 1826.
constexpr UInt8 kPrefPackFollowParents = 0x2;

// Gives null for an entry that is no dictionary, so the readers built on it need no type check of
// their own.
const plist::Value* member(const plist::Value& entry, const char* key) {
    return entry.isDict() ? entry.find(key) : nullptr;
}

float floatOf(const plist::Value& entry, const char* key) {
    const plist::Value* v = member(entry, key);
    if (!v) return 0.0f;
    return float(v->number().value_or(0.0));
}

// The fraction is cut off, so 1.9 reads as 1; a missing or non-numeric value reads as 0.
int intOf(const plist::Value& entry, const char* key) {
    const plist::Value* v = member(entry, key);
    if (!v) return 0;
    return int(v->number().value_or(0.0));
}

// Goes through intOf, so a stored 0.5 reads as false.
bool boolOf(const plist::Value& entry, const char* key) {
    return intOf(entry, key) != 0;
}

} // namespace

bool isNullObjId(const ObjIdBytes& id) {
    for (std::uint8_t b : id)
        if (b != 0) return false;
    return true;
}

plist::Value objIdValue(const ObjIdBytes& id) {
    return plist::Value(plist::Data{std::vector<std::uint8_t>(id.begin(), id.end())});
}

std::optional<ObjIdBytes> entryObjId(const plist::Value& entry) {
    const plist::Value* v = member(entry, kLMObjectID);
    // The size is checked before the copy, which takes 16 bytes whatever the value holds.
    if (!v || !v->data() || v->data()->bytes.size() != 16) return std::nullopt;
    ObjIdBytes id{};
    std::memcpy(id.data(), v->data()->bytes.data(), id.size());
    return id;
}

int entryDataType(const plist::Value& entry) {
    const plist::Value* v = member(entry, kLMDataType);
    // A missing type must not read as 0, which would make the entry a setting entry; -1 matches no
    // kind, so the loops pass over it.
    if (!v) return -1;
    const auto n = v->number();
    return n ? int(*n) : -1;
}

// Missing keys read as 0, false or centres, the same values a default LMSetting has. Position
// values outside 0 to 2 are carried through unchanged, and chooseEdges then treats them as
// centres.
LMSetting settingFromEntry(const plist::Value& entry) {
    LMSetting s;
    s.distanceX = floatOf(entry, kLMDistanceX);
    s.allowanceX = floatOf(entry, kLMAllowanceX);
    s.allowanceX2 = floatOf(entry, kLMAllowanceX2);
    s.distanceY = floatOf(entry, kLMDistanceY);
    s.allowanceY = floatOf(entry, kLMAllowanceY);
    s.allowanceY2 = floatOf(entry, kLMAllowanceY2);
    s.notInspectionX = boolOf(entry, kLMNotInspectionX);
    s.notInspectionY = boolOf(entry, kLMNotInspectionY);
    s.positionX = intOf(entry, kLMPositionX);
    s.positionY = intOf(entry, kLMPositionY);
    return s;
}

void storeSetting(plist::Dict& entry, const LMSetting& s) {
    entry[kLMDistanceX] = plist::Value(s.distanceX);
    entry[kLMAllowanceX] = plist::Value(s.allowanceX);
    entry[kLMAllowanceX2] = plist::Value(s.allowanceX2);
    entry[kLMDistanceY] = plist::Value(s.distanceY);
    entry[kLMAllowanceY] = plist::Value(s.allowanceY);
    entry[kLMAllowanceY2] = plist::Value(s.allowanceY2);
    entry[kLMNotInspectionX] = plist::Value(s.notInspectionX);
    entry[kLMNotInspectionY] = plist::Value(s.notInspectionY);
    entry[kLMPositionX] = plist::Value(s.positionX);
    entry[kLMPositionY] = plist::Value(s.positionY);
}

plist::Value makeSettingEntry(const ObjIdBytes& target, const LMSetting& s) {
    plist::Dict d;
    d[kLMObjectID] = objIdValue(target);
    d[kLMDataType] = plist::Value(int(kLMSettingEntry));
    storeSetting(d, s);
    return plist::Value(std::move(d));
}

// No result key is written: intOf reads the missing key as 0, which is kLMNotMeasured, so
// LengthMeasure_GetInspectionResult passes over the entry until it has been measured.
plist::Value makeResultEntry(const ObjIdBytes& fiducial) {
    plist::Dict d;
    d[kLMObjectID] = objIdValue(fiducial);
    d[kLMDataType] = plist::Value(int(kLMResultEntry));
    return plist::Value(std::move(d));
}

std::size_t ObjIdHash::operator()(const ObjIdBytes& id) const noexcept {
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, id.data(), 8);
    std::memcpy(&b, id.data() + 8, 8);
    // Multiplying one half first makes the order of the halves count; a plain exclusive or would
    // give 0 for two equal halves and the same hash for swapped ones.
    return std::size_t(a ^ (b * 0x9E3779B97F4A7C15ull));
}

// The index holds object handles as they stood when it was built, so it must not be used after
// objects have been added, removed, hidden or given other identifiers.
LMObjIndex LMObjIndex::ofCurrentSide() {
    LMObjIndex index;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if ((**o).flags & kObjFlagHidden) continue;
        const ObjIdBytes id = objIdOf(o);
        // Objects without an identifier all hold zeros and would otherwise share one key.
        if (isNullObjId(id)) continue;
        index.map_.try_emplace(id, o); // the first of an identifier wins
    }
    return index;
}

OBJ** LMObjIndex::find(const ObjIdBytes& id) const {
    const auto it = map_.find(id);
    return it == map_.end() ? nullptr : it->second;
}

OBJ** findLengthMeasureObject(const ObjIdBytes& id) {
    // Objects without an identifier hold zeros too, so an all-zero id would match the first of
    // them.
    if (isNullObjId(id)) return nullptr;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if ((**o).flags & kObjFlagHidden) continue;
        if (std::memcmp((**o).objId, id.data(), id.size()) == 0) return o;
    }
    return nullptr;
}

// The pointer returned leads into fiducialArray, so the caller must keep that array alive and
// unchanged while using it. The loop runs on after a match because measureEntries also applies
// each matching setting in turn, the last one overwriting the others.
const plist::Value* settingEntryFor(const plist::Array& fiducialArray, const ObjIdBytes& target) {
    const plist::Value* found = nullptr;
    for (const plist::Value& e : fiducialArray)
        if (entryDataType(e) == kLMSettingEntry && entryObjId(e) == target) found = &e;
    return found;
}

} // namespace q7n::measure

using namespace q7n;
using namespace q7n::measure;

// ---- The attachment ------------------------------------------------------------------------------

plist::Array arrayFromObj(OBJ** obj) {
    if (!obj || !*obj) return {};
    const auto payload = getUniversalPayload(obj, kLengthMeasureTypeUniversal);
    if (!payload) return {};
    // The payload comes without the attachment header, so the layout offsets are reduced by its
    // size: the length lies at payload offset 0 and the archive at 4.
    const std::size_t lengthAt = kLMArchiveLength - kUniHeaderSize;
    if (payload->size() < lengthAt + 4) return {};
    // The length stays in host order in memory and in files; the host is little-endian.
    const std::uint8_t* p = payload->data() + lengthAt;
    // Low byte first: the bytes 2C 01 00 00 give 300.
    const std::uint32_t n = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                            std::uint32_t(p[3]) << 24;
    const std::size_t archiveAt = kLMArchive - kUniHeaderSize;
    // The size check above guarantees that the subtraction cannot wrap, and comparing this way
    // avoids adding to an n read from the data. With a payload of 104 bytes, n may be at most 100;
    // a smaller n leaves the tail unread.
    if (n > payload->size() - archiveAt) return {};
    auto root = typedstream::unarchive(std::span(payload->data() + archiveAt, n));
    if (!root || !root->isArray()) return {};
    return std::move(*root->array());
}

bool setArrayToObj(OBJ** obj, const plist::Array& array) {
    if (!obj || !*obj) return false;
    if (array.empty()) {
        disposeUniversalType(obj, kLengthMeasureTypeUniversal);
        return true;
    }
    // The whole payload is built before the attachment is touched, so one call replaces it.
    const std::vector<std::uint8_t> archived = typedstream::archive(plist::Value(array));
    const std::uint32_t n = std::uint32_t(archived.size());
    std::vector<std::uint8_t> payload;
    payload.reserve(4 + archived.size());
    // Writes the length low byte first, as arrayFromObj reads it.
    for (int shift = 0; shift < 32; shift += 8) payload.push_back(std::uint8_t(n >> shift));
    payload.insert(payload.end(), archived.begin(), archived.end());
    return setUniversalPayload(obj, kLengthMeasureTypeUniversal, payload);
}

Boolean hasLengthMeasureData(OBJ** obj) {
    // Tests presence only. An attachment that does not read back still counts, so callers must
    // also be ready for an empty array from arrayFromObj.
    return obj && *obj && getUniversalHandle(obj, kLengthMeasureTypeUniversal) != nullptr;
}

// ---- Measurement points --------------------------------------------------------------------------

Rect getResultObjRect(OBJ** obj) {
    Rect r = (**obj).rect;
    // An object not yet inspected has no found offset to apply, so its taught rectangle stands.
    if ((**obj).inspected == 0) return r;
    const obj::MeasureOffset found = obj::chipFoundOffsetOf(obj); // +202: low byte h, high byte v
    int h = found.h, v = found.v;
    // Both offset bytes are tested as one word; zero means no position offset, and the found
    // offset then stands alone.
    const bool hasPosition = obj::get<SInt16>(obj, kObjMeasureOffset) != 0;
    const obj::MeasureOffset pos = obj::measureOffsetOf(obj); // +184: high byte h, low byte v
    // A pack adds its position offset to the found one, and only with the option on; other kinds
    // use the position offset instead of the found one. With found (3, 1) and position (10, -4), a
    // pack moves by (13, -3) and another kind by (10, -4).
    if ((**obj).kind == kKindPACK) {
        if ((prefs::read<UInt8>(kPrefPackOptions) & kPrefPackFollowParents) && hasPosition) {
            h += pos.h;
            v += pos.v;
        }
    } else if (hasPosition) {
        h = pos.h;
        v = pos.v;
    }
    OffsetRect(&r, short(h), short(v));
    return r;
}

LMRealPoint LengthMeasure_GetRealObjPoint(OBJ** obj, short h, short v) {
    const Rect r = getResultObjRect(obj);
    // Kept in floating point so that a centre between two pixels survives: edges 10 and 15 give
    // 12.5. Any h other than 1 or 2 leaves the centre.
    double x = (double(r.left) + double(r.right)) / 2.0;
    if (h == 1) x = r.left;
    if (h == 2) x = r.right;
    double y = (double(r.top) + double(r.bottom)) / 2.0;
    if (v == 1) y = r.top;
    if (v == 2) y = r.bottom;
    const Rect tv = ::tvRect;
    const double cx = (double(tv.left) + double(tv.right)) / 2.0;
    const double cy = (double(tv.top) + double(tv.bottom)) / 2.0;
    const UInt8 zoom = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    auto& conv = numeric::imageDebugHooks().pixelToRealZoom;
    LMRealPoint p;
    // The offset runs from the point to the view centre: with the centre at 320, a point at 330
    // gives -10 pixels to convert. The converted offset is cut toward zero to whole board units
    // before the object's stage position is added.
    p.x = long((**obj).moveX) + long(std::trunc(conv(cx - x, zoom)));
    p.y = long((**obj).moveY) + long(std::trunc(conv(cy - y, zoom)));
    return p;
}

// ---- Measuring -----------------------------------------------------------------------------------

EdgeChoice q7n::measure::chooseEdges(int position, bool beyond) {
    // The facing edges span the gap between the two objects. With the fiducial at 10 to 20 and the
    // target beyond it at 50 to 60, the fiducial's right edge and the target's left edge are
    // taken, 30 apart.
    if (position == kLMFacingEdges) return beyond ? EdgeChoice{1, 2} : EdgeChoice{2, 1};
    // The outer edges span both objects: in the same example the fiducial's left edge and the
    // target's right edge, 50 apart.
    if (position == kLMOuterEdges) return beyond ? EdgeChoice{2, 1} : EdgeChoice{1, 2};
    return {};
}

namespace {

// Twice the taught centre, so that the comparison stays in whole numbers.
long centre2H(OBJ** o) {
    return long((**o).rect.left) + long((**o).rect.right);
}
long centre2V(OBJ** o) {
    return long((**o).rect.top) + long((**o).rect.bottom);
}

// A deviation on a bound is within the band. Distances are whole units of 0.01 mm, but in single
// precision 10.05 - 10.00 is 0.0500002 and the bound 0.05 is 0.0500000: judged as they are, a
// deviation of exactly 0.05 would fail its allowance of 0.05. The bounds are therefore widened by
// kLMJudgeTolerance, far below the unit, which no real deviation of 0.01 mm can pass.
bool outsideBand(float diff, float lower, float upper) {
    return double(diff) < double(lower) - kLMJudgeTolerance ||
           double(diff) > double(upper) + kLMJudgeTolerance;
}

// Measures and judges one target against one setting entry; the result goes into resultEntry.
void measurePair(OBJ** target, OBJ** fiducial, const plist::Value& setting, plist::Dict& resultEntry) {
    const LMSetting s = settingFromEntry(setting);
    // An axis that is not judged is still measured, from centre to centre, and its deviation
    // stored; only the verdict leaves it out.
    const int posX = s.notInspectionX ? kLMCentres : s.positionX;
    const int posY = s.notInspectionY ? kLMCentres : s.positionY;
    // The side is decided from the taught rectangles, so a shift found in the run cannot switch
    // the edges. Equal centres count as not beyond.
    const EdgeChoice ex = chooseEdges(posX, centre2H(target) > centre2H(fiducial));
    const EdgeChoice ey = chooseEdges(posY, centre2V(target) > centre2V(fiducial));
    const LMRealPoint pt = LengthMeasure_GetRealObjPoint(target, ex.target, ey.target);
    const LMRealPoint pf = LengthMeasure_GetRealObjPoint(fiducial, ex.fiducial, ey.fiducial);
    // Board units of 0.01 mm become millimetres: positions 1200 and 2205 give 10.05. The absolute
    // value makes the distance independent of which partner comes first.
    const float dX = float(std::labs(pf.x - pt.x)) / 100.0f;
    const float dY = float(std::labs(pf.y - pt.y)) / 100.0f;
    // Signed: positive when the two lie farther apart than taught. A distance of 10.05 against a
    // taught 10.00 gives about 0.05.
    const float diffX = dX - s.distanceX;
    const float diffY = dY - s.distanceY;
    resultEntry[kLMDiffX] = plist::Value(diffX);
    resultEntry[kLMDiffY] = plist::Value(diffY);
    const bool ngX = !s.notInspectionX && outsideBand(diffX, s.lowerX(), s.upperX());
    const bool ngY = !s.notInspectionY && outsideBand(diffY, s.lowerY(), s.upperY());
    // An axis outside its band decides the code before any axis left out does: X outside with Y
    // not judged gives 101, not 2.
    int code = kLMWithinXY;
    if (ngX && ngY)
        code = kLMOutsideXY;
    else if (ngX)
        code = kLMOutsideX;
    else if (ngY)
        code = kLMOutsideY;
    else if (s.notInspectionY)
        code = kLMWithinNoY;
    else if (s.notInspectionX)
        code = kLMWithinNoX;
    // Stored before the NG test below, so a target that is already NG still gets the result of its
    // link.
    resultEntry[kLMResult] = plist::Value(code);
    // A target its own check made NG keeps that verdict.
    if ((**target).flags & kObjFlagNG) return;
    // With several fiducials, the first link outside its band sets the flag, and later links then
    // return above, so a good one cannot undo it. A good link measured earlier leaves only the
    // measured kind, which a later bad one overwrites.
    if (ngX || ngY) {
        (**target).ngCode = kLMNgKindOutside;
        (**target).flags |= kObjFlagNG;
    } else {
        (**target).ngCode = kLMNgKindMeasured;
    }
}

bool hasResultEntry(const plist::Array& entries) {
    for (const plist::Value& e : entries)
        if (entryDataType(e) == kLMResultEntry) return true;
    return false;
}

void measureEntries(OBJ** target, plist::Array& entries, const LMObjIndex& index) {
    const ObjIdBytes self = objIdOf(target);
    for (plist::Value& entry : entries) {
        // Passing this test also proves the entry is a dictionary, which the dereference of
        // entry.dict() below relies on.
        if (entryDataType(entry) != kLMResultEntry) continue;
        const auto fiducialId = entryObjId(entry);
        if (!fiducialId) continue;
        OBJ** fiducial = index.find(*fiducialId);
        // When the fiducial is hidden or gone, the entry keeps whatever result it already held.
        if (!fiducial) continue;
        // A separate copy of the entries, so an object that is its own fiducial can be measured
        // while its entries are being changed.
        const plist::Array settings = arrayFromObj(fiducial);
        for (const plist::Value& s : settings)
            if (entryDataType(s) == kLMSettingEntry && entryObjId(s) == self)
                measurePair(target, fiducial, s, *entry.dict());
    }
    // Written once, after all links of the target have been measured.
    setArrayToObj(target, entries);
}

// Objects to measure again after a re-inspection; they are not owned.
std::unique_ptr<std::vector<OBJ**>> gRecheckList;

} // namespace

// Does not ask whether the target was inspected; an uninspected one is measured from its taught
// rectangle.
void lengthMeasure(OBJ** target, const LMObjIndex& index) {
    if (!target || !*target) return;
    plist::Array entries = arrayFromObj(target);
    if (entries.empty()) return; // nothing linked, or an attachment that does not read: left as it is
    measureEntries(target, entries, index);
}

void lengthMeasure(OBJ** target, long) {
    // Walks the whole side to build an index for this one target; for several targets, build one
    // index and pass it to the other overload.
    lengthMeasure(target, LMObjIndex::ofCurrentSide());
}

void LengthMeasure_InspectionObjects() {
    const LMObjIndex index = LMObjIndex::ofCurrentSide();
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        // Only the target must be finished. A fiducial that is not is still used, at its taught
        // place.
        if ((**o).inspected == 0) continue;
        // Both the flag and the code are needed to skip; the flag alone does not exclude an
        // object.
        if (((**o).flags204 & kObjFlags204BadMarkSkip) && (**o).ngCode == kNgCodeBadMarkSkip) continue;
        // This test of presence comes first, so that objects without links cost no unarchiving.
        if (!hasLengthMeasureData(o)) continue;
        plist::Array entries = arrayFromObj(o);
        // An object that is only a fiducial has nothing to measure and is not written back.
        if (!hasResultEntry(entries)) continue;
        measureEntries(o, entries, index);
    }
}

// Touches the entries only; the NG flag and NG kind that measurePair set on the object stay as
// they are.
void LengthMeasure_ClearInspectionResult(OBJ** obj) {
    if (!hasLengthMeasureData(obj)) return;
    plist::Array entries = arrayFromObj(obj);
    // An attachment that does not read back is left for the operator to see, not cleared away.
    if (entries.empty()) return;
    plist::Array kept;
    kept.reserve(entries.size());
    for (plist::Value& e : entries) {
        const int type = entryDataType(e);
        if (type == kLMDeviationEntry) continue;
        if (type == kLMResultEntry) {
            plist::Dict* d = e.dict();
            // The keys are removed, not set to zero: a missing result reads as kLMNotMeasured, and
            // the entry again looks like one from makeResultEntry. The link itself, identifier and
            // type, stays.
            d->erase(kLMDiffX);
            d->erase(kLMDiffY);
            d->erase(kLMResult);
        }
        kept.push_back(std::move(e));
    }
    setArrayToObj(obj, kept);
}

// ---- The recheck list ----------------------------------------------------------------------------

void LengthMeasure_ClearRecheckObject() {
    gRecheckList.reset();
}

void LengthMeasure_AddRecheckObject(OBJ** obj) {
    // Objects without an attachment are not listed. Nothing checks for repeats, so an object added
    // twice is measured twice, and a listed object must stay alive until the recheck or the
    // clearing.
    if (!hasLengthMeasureData(obj)) return;
    if (!gRecheckList) {
        gRecheckList = std::make_unique<std::vector<OBJ**>>();
        gRecheckList->reserve(32);
    }
    gRecheckList->push_back(obj);
}

void LengthMeasure_RecheckObjects(long) {
    if (gRecheckList) {
        // Built once for the whole list, and only now, so that it shows the objects as they are at
        // the recheck.
        const LMObjIndex index = LMObjIndex::ofCurrentSide();
        for (OBJ** o : *gRecheckList) lengthMeasure(o, index);
    }
    // Dropped after use, so the next re-inspection starts with an empty list.
    gRecheckList.reset();
}

// ---- Results -------------------------------------------------------------------------------------

Boolean LengthMeasure_GetInspectionResult(OBJ** obj, unsigned char* judgement, int* ngKind) {
    // Both outputs are optional and set before the first return, so a caller that ignores a false
    // result still reads good with no NG kind.
    if (judgement) *judgement = 1;
    if (ngKind) *ngKind = 0;
    if (!hasLengthMeasureData(obj)) return false;
    for (const plist::Value& e : arrayFromObj(obj)) {
        if (entryDataType(e) != kLMResultEntry) continue;
        const int result = intOf(e, kLMResult);
        // Unmeasured entries are passed over, and the first measured one decides alone: results 0,
        // 1, 103 give judgement 1 and kind 127.
        if (result == kLMNotMeasured) continue;
        if (result > 99) {
            if (ngKind) *ngKind = kLMNgKindOutside;
            if (judgement) *judgement = 0;
        } else if (ngKind) {
            *ngKind = kLMNgKindMeasured;
        }
        return true;
    }
    return false;
}

namespace {

std::string lengthText(float mm) {
    char buffer[kLengthTextSize]{};
    // Rounded, because single precision can fall just below the unit: 0.29 times 100 is 28.999999,
    // which cutting would turn into 28.
    robLong2Str(buffer, SInt32(std::rint(double(mm) * 100.0)));
    return buffer;
}

std::string localised(const char* key) {
    // A key with no localised string serves as its own text.
    return res::localizedString(key).value_or(key);
}

// Which axes a result names: both, X alone or Y alone.
enum class Axes { XY, X, Y };
// A code for one axis outside names that axis alone, even when the other was judged and passed:
// 101 gives X.
Axes axesOf(int result) {
    if (result == kLMWithinXY || result == kLMOutsideXY) return Axes::XY;
    if (result == kLMWithinNoY || result == kLMOutsideX) return Axes::X;
    return Axes::Y;
}

// Four fields of one axis: taught distance, lower bound, upper bound, deviation.
std::string detailFields(bool notJudged, float distance, float lower, float upper, float diff) {
    // Leaves four empty fields, with as many commas as the filled form, so the fields after them
    // keep their places.
    if (notJudged) return ",,,,";
    return "," + lengthText(distance) + "," + lengthText(lower) + "," + lengthText(upper) + "," +
           lengthText(diff);
}

} // namespace

Boolean LengthMeasure_GetInspectionResultString(OBJ** obj, char* text, long capacity,
                                                unsigned char withMessage, unsigned char withDetail) {
    if (!hasLengthMeasureData(obj)) return false;
    const plist::Array entries = arrayFromObj(obj);
    const plist::Value* first = nullptr;
    for (const plist::Value& e : entries)
        if (entryDataType(e) == kLMResultEntry) {
            // Takes the first result entry whether measured or not, unlike
            // LengthMeasure_GetInspectionResult, which looks on for a measured one.
            first = &e;
            break;
        }
    if (!first) return false;
    const int result = intOf(*first, kLMResult);
    const float diffX = floatOf(*first, kLMDiffX);
    const float diffY = floatOf(*first, kLMDiffY);
    const Axes axes = axesOf(result);

    // Stays empty until some part is produced, which lets the end tell no text from an empty one.
    std::optional<std::string> out;
    if (withMessage) {
        std::string message = localised(axes == Axes::XY  ? "XY position shift"
                                        : axes == Axes::X ? "X position shift"
                                                          : "Y position shift");
        // The deviations go into the message only when the detail, which carries them itself, was
        // not asked for.
        if (!withDetail) {
            if (axes != Axes::Y) message += " X:" + lengthText(diffX);
            if (axes != Axes::X) message += " Y:" + lengthText(diffY);
        }
        out = message;
    }
    if (withDetail) {
        const auto fiducialId = entryObjId(*first);
        OBJ** fiducial = fiducialId ? findLengthMeasureObject(*fiducialId) : nullptr;
        const plist::Array settings = fiducial ? arrayFromObj(fiducial) : plist::Array{};
        // The entry points into settings, which therefore has to outlive its use. If the fiducial
        // or its setting is not found, the detail is left out and a message, if asked for, goes
        // out alone.
        if (const plist::Value* entry = settingEntryFor(settings, objIdOf(obj))) {
            const LMSetting s = settingFromEntry(*entry);
            // Always eight fields, X before Y. With X judged and Y not, the text is
            // <4,a,b,c,d,,,,,> where a to d stand for the X values.
            out = out.value_or(std::string()) + "<4" +
                  detailFields(s.notInspectionX, s.distanceX, s.lowerX(), s.upperX(), diffX) +
                  detailFields(s.notInspectionY, s.distanceY, s.lowerY(), s.upperY(), diffY) + ",>";
        }
    }
    if (!out || !text || capacity <= 0) return false;
    // One byte is kept for the terminator: a capacity of 256 leaves 255 bytes of text.
    const std::size_t room = std::size_t(capacity) - 1;
    // If the conversion to the current encoding fails, the UTF-8 bytes go out instead, cut to the
    // room.
    std::string bytes = enc::fromUTF8(*out, GetCurrentEncoding(), room).value_or(out->substr(0, room));
    // Holds the limit whatever length the conversion returned, since the copy below relies on it.
    if (bytes.size() > room) bytes.resize(room);
    std::memcpy(text, bytes.data(), bytes.size());
    text[bytes.size()] = '\0';
    return true;
}
