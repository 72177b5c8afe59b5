/*
 * Sets up new solder-ball objects, spreads or thins them over the camera fields, and carries their
 * parameters between records, preferences and the panel's dictionary. EditSloderBallModel::open
 * prepares the record chosen by slblFieldsOf and builds the dictionary from it; edits then stay in
 * the dictionary until writeTrial or writeOK converts them back to whole units. A trial that must
 * leave no trace needs slblSaveFields before writeTrial and slblRestoreFields after it, on the
 * same record. The placing and thinning functions work from a count taken by
 * sloderBall_included_in_all_cells and do not update it, so the count must be taken anew once
 * objects have changed.
 */
#include "checks/measure/solder_ball_stamp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "checks/measure/solder_ball_check.h"
#include "inspection/view_zoom.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "model/stamps/stamp_store.h"
#include "model/stamps/stamp_users.h"
#include "platform/qd/pictures.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// Odd, so that a middle pixel exists with 29 pixels on either side of it.
constexpr short kSlblStampSide = 59;
// The grey of a new object's picture, 0.3 of full scale.
constexpr UInt16 kSlblStampGrey = UInt16(0.3 * 65535);
// Both scales are doubles so that dividing a stored integer keeps its fraction: 40 / 100.0 shows
// 0.4, where an integer scale would give 0.
constexpr double kSlblHundredths = 100.0;
constexpr double kSlblTenths = 10.0;
// Bit 1 of the change marks: parameters edited in a panel.
constexpr SInt16 kSlblChangedInPanel = 0x2;

// Each entry is both the key of the localised text and the key in the labels dictionary, so a new
// label needs only a new entry here.
const char* const kSlblLabelKeys[] = {
    "ok",
    "cancel",
    "check",
    "place2allCell",
    "removeLotOfObj",
    "maskInPlacedObj",
    "maxDiaBall",
    "minDiaBall",
    "TabBall1",
    "TabBall2",
    "BallRedSense",
    "BallBlueSense",
    "BallWhiteSense",
    "BallRGB_reset",
    "ChipSideWidth",
    "BallDetectionLevel",
    "SaveInAOI",
};

// A stored whole number from a shown value: to the nearest integer, kept inside the field.
template <class T> T slblNearest(double v) {
    const double r = std::round(v);
    // The limits are applied before the cast, because converting an out-of-range double to an
    // integer is undefined. For SInt8, a shown 20.0 times 10 is 200 and is stored as 127.
    const double lo = double(std::numeric_limits<T>::min()), hi = double(std::numeric_limits<T>::max());
    return T(r < lo ? lo : r > hi ? hi : r);
}

// Packs the field position into one comparable key, x in the high half. The casts to UInt32 stop a
// negative y from being sign-extended over x: x = 1, y = -1 gives 0x00000001FFFFFFFF.
// slblPlaceInEmptyCells unpacks the key in the same layout.
std::uint64_t slblCellOf(OBJ** o) {
    return (std::uint64_t(UInt32((**o).moveX)) << 32) | UInt32((**o).moveY);
}

bool slblVisibleBall(OBJ** o) {
    return (**o).kind == kKindSLBL && !((**o).flags & kObjFlagHidden);
}

// Zero lengths take their defaults.
void slblDefaultLengths(OBJ** fields) {
    // Only an exact zero counts as unset; any other stored length is left alone.
    if (q7n::obj::get<SInt16>(fields, kObjBallDiameter) == 0)
        q7n::obj::set<SInt16>(fields, kObjBallDiameter, q7n::measure::kSlblDefaultDiameter);
    if (q7n::obj::get<SInt16>(fields, kObjBallMinDiameter) == 0)
        q7n::obj::set<SInt16>(fields, kObjBallMinDiameter, q7n::measure::kSlblDefaultMinDiameter);
    if (q7n::obj::get<SInt16>(fields, kObjBallChipSide) == 0)
        q7n::obj::set<SInt16>(fields, kObjBallChipSide, q7n::measure::kSlblDefaultChipSide);
}

// The preferences win over whatever the record held, since the sensitivities are shared by the
// whole machine.
void slblSensitivitiesFromPrefs(OBJ** fields) {
    q7n::obj::set<SInt8>(fields, kObjBallRedSense, q7n::prefs::read<SInt8>(kPrefBallRedSense));
    q7n::obj::set<SInt8>(fields, kObjBallBlueSense, q7n::prefs::read<SInt8>(kPrefBallBlueSense));
    q7n::obj::set<SInt8>(fields, kObjBallWhiteSense, q7n::prefs::read<SInt8>(kPrefBallWhiteSense));
}

} // namespace

void initSloderBallStamp(OBJ** obj) {
    if (!obj || !*obj) return;
    q7n::obj::set<SInt16>(obj, kObjBallDiameter, q7n::measure::kSlblDefaultDiameter);
    q7n::obj::set<SInt16>(obj, kObjBallMinDiameter, q7n::measure::kSlblDefaultMinDiameter);
    q7n::obj::set<UInt8>(obj, kObjBallMaskPlaced, 0);
    q7n::obj::set<SInt8>(obj, kObjBallRedSense, 0);
    q7n::obj::set<SInt8>(obj, kObjBallBlueSense, 0);
    q7n::obj::set<SInt8>(obj, kObjBallWhiteSense, 0);
    q7n::obj::set<SInt16>(obj, kObjBallChipSide, q7n::measure::kSlblDefaultChipSide);
    q7n::obj::set<SInt16>(obj, kObjBallDetectLevel, 0);
    (**obj).worldNo = 1;

    Rect r = (**obj).rect;
    // The flag records which coordinates the rectangle is in, so the conversion happens at most
    // once and the centre below is always taken in zoomed coordinates.
    if (!((**obj).flags & kObjFlagZoomed)) {
        UnZoomToZoomRect(&r);
        (**obj).flags |= kObjFlagZoomed;
    }
    // Halving 59 gives 29, so a centre of 100 yields the edges 71 and 130. The far edge is
    // exclusive, which leaves pixels 71 to 129 with 100 in the middle.
    const short cx = short((r.left + r.right) / 2), cy = short((r.top + r.bottom) / 2);
    (**obj).rect = Rect{short(cy - kSlblStampSide / 2), short(cx - kSlblStampSide / 2),
                        short(cy - kSlblStampSide / 2 + kSlblStampSide),
                        short(cx - kSlblStampSide / 2 + kSlblStampSide)};

    // picNum is read once, before the first cut, and the index runs down to 0, so the loop does
    // not depend on how the count or the later entries change as pictures go.
    for (short n = short((**obj).picNum - 1); n >= 0; --n) cutPicHandle(obj, n);
    const Rect square{0, 0, kSlblStampSide, kSlblStampSide};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &square, nullptr, nullptr, 0) == noErr && world) {
        {
            // The enclosing block ends the life of saved before the world is turned into a picture
            // and disposed of.
            const q7n::qd::SavedGWorld saved(world);
            const RGBColor grey{kSlblStampGrey, kSlblStampGrey, kSlblStampGrey};
            RGBForeColor(&grey);
            PaintRect(&square);
        }
        if (PicHandle picture = getWorldPicture(world, square)) {
            // The picture is released here only when addPic refuses it; once added it belongs to
            // the object.
            if (!addPic(obj, picture)) KillPicture(picture);
        }
        DisposeGWorld(world);
    }
    (**obj).flags |= kObjFlagStampPicLocked;
}

namespace q7n::measure {

// Objects of every kind, hidden ones included, bring their field into the list, but only visible
// solder balls raise its count. A count of 0 therefore means a field that has objects but no
// visible ball; a field without any object does not appear at all.
std::vector<SlblCell> sloderBall_included_in_all_cells() {
    std::vector<SlblCell> cells;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        const std::uint64_t mp = slblCellOf(o);
        auto it = std::find_if(cells.begin(), cells.end(), [mp](const SlblCell& c) { return c.mp == mp; });
        if (it == cells.end()) {
            cells.push_back(SlblCell{mp, 0, (**o).blockNo, (**o).blockFlags, (**o).zMovePoint});
            // push_back may move the vector's storage and invalidate it, so the iterator is taken
            // again before the count is raised through it.
            it = cells.end() - 1;
        }
        if (slblVisibleBall(o)) ++it->sloderTypeCount;
    }
    return cells;
}

// Each copy takes its position and block data from the cell record and everything else from the
// edited object. The counts in cells stay as they were, so a second call with the same list would
// place a second copy in each empty field.
int slblPlaceInEmptyCells(OBJ** edited, const std::vector<SlblCell>& cells) {
    if (!edited || !*edited) return 0;
    int placed = 0;
    for (const SlblCell& c : cells) {
        if (c.sloderTypeCount != 0) continue;
        OBJ** copy = newObj();
        // Without a new object the whole run stops, whereas a failed copy only gives up its own
        // field. Either way the result counts just the finished copies.
        if (!copy) break;
        if (!copyObj(edited, copy)) {
            disposeObj(copy);
            continue;
        }
        // A placed copy is a new object: it gets its id when it is first saved.
        std::memset((**copy).objId, 0, sizeof((**copy).objId));
        (**copy).moveX = SInt32(UInt32(c.mp >> 32));
        (**copy).moveY = SInt32(UInt32(c.mp & 0xFFFFFFFFu));
        // Shown even when the edited object was hidden (thinned out): the field must hold one.
        (**copy).flags &= ~UInt32(kObjFlagNG | kObjFlagHidden);
        (**copy).inspected = 0;
        (**copy).blockNo = c.blockNo;
        (**copy).blockFlags = c.blockFlag;
        (**copy).zMovePoint = c.movePointZ_Block;
        ++placed;
    }
    return placed;
}

int slblThinOutCells(const std::vector<SlblCell>& cells) {
    int hidden = 0;
    for (const SlblCell& c : cells) {
        if (c.sloderTypeCount <= 1) continue;
        // A field with three visible balls has a surplus of 2: the first two in list order are
        // hidden and the last one stays. The surplus rests on the stored count, so a stale list
        // could hide the last visible ball too.
        long surplus = c.sloderTypeCount - 1;
        for (OBJ** o = getHeadObj(); o && surplus > 0; o = obj::next(o)) {
            // Balls that are already hidden were not counted and must not use up the surplus.
            if (slblCellOf(o) != c.mp || !slblVisibleBall(o)) continue;
            (**o).flags |= kObjFlagHidden;
            --surplus;
            ++hidden;
        }
    }
    return hidden;
}

OBJ** slblFieldsOf(OBJ** obj) {
    if (!obj || !*obj) return nullptr;
    // A stamp number whose stamp cannot be found falls back to the object itself. open relies on
    // this: it takes a result other than obj to mean that a stamp is in use.
    if ((**obj).stampNo != 0)
        if (OBJ** stamp = getShapeObj2((**obj).stampNo)) return stamp;
    return obj;
}

// Covers the same eight fields that writeTrial sets. A field added there must also be added here
// and in slblRestoreFields, or a trial would leave its value behind.
SlblSavedFields slblSaveFields(OBJ** f) {
    SlblSavedFields s;
    s.diameter = q7n::obj::get<SInt16>(f, kObjBallDiameter);
    s.minDiameter = q7n::obj::get<SInt16>(f, kObjBallMinDiameter);
    s.maskPlaced = q7n::obj::get<UInt8>(f, kObjBallMaskPlaced);
    s.red = q7n::obj::get<SInt8>(f, kObjBallRedSense);
    s.blue = q7n::obj::get<SInt8>(f, kObjBallBlueSense);
    s.white = q7n::obj::get<SInt8>(f, kObjBallWhiteSense);
    s.detectLevel = q7n::obj::get<SInt16>(f, kObjBallDetectLevel);
    s.chipSideWidth = q7n::obj::get<SInt16>(f, kObjBallChipSide);
    s.prefWord = prefs::read<UInt32>(kPrefBallRedSense);
    return s;
}

void slblRestoreFields(OBJ** f, const SlblSavedFields& s) {
    q7n::obj::set<SInt16>(f, kObjBallDiameter, s.diameter);
    q7n::obj::set<SInt16>(f, kObjBallMinDiameter, s.minDiameter);
    q7n::obj::set<UInt8>(f, kObjBallMaskPlaced, s.maskPlaced);
    q7n::obj::set<SInt8>(f, kObjBallRedSense, s.red);
    q7n::obj::set<SInt8>(f, kObjBallBlueSense, s.blue);
    q7n::obj::set<SInt8>(f, kObjBallWhiteSense, s.white);
    q7n::obj::set<SInt16>(f, kObjBallDetectLevel, s.detectLevel);
    q7n::obj::set<SInt16>(f, kObjBallChipSide, s.chipSideWidth);
    // Puts back the whole word that was read, which undoes the three separate preference writes of
    // a trial in one go.
    prefs::write<UInt32>(kPrefBallRedSense, s.prefWord);
}

double EditSloderBallModel::number(const char* key) const {
    return plist::numberIn(values, key);
}

void EditSloderBallModel::set(const char* key, double value) {
    values[key] = plist::Value(value);
}

std::string EditSloderBallModel::text(const char* key) const {
    const auto it = values.find(key);
    // A missing key and a value that is not a string both read as empty text.
    if (it == values.end() || !it->second.string()) return {};
    return *it->second.string();
}

void EditSloderBallModel::fillLabels() {
    if (!labels.empty()) return;
    for (const char* key : kSlblLabelKeys)
        labels[key] = plist::Value(res::localizedString(key).value_or(key));
}

// The records are brought up to date before anything is read from them, so the dictionary shows
// the defaults and not the zeros. The old dictionary is cleared even when there is no object,
// which leaves it empty.
void EditSloderBallModel::open(OBJ** obj) {
    values.clear();
    if (!obj || !*obj) return;
    OBJ** fields = slblFieldsOf(obj);
    const bool stamped = fields != obj;
    slblDefaultLengths(fields);
    slblSensitivitiesFromPrefs(fields);

    const std::string format = res::localizedString("BallStampMsg").value_or(kSlblStampMsgDefault);
    char name[256] = "stamp";
    if (stamped) {
        char own[kStampNameBufferSize] = {};
        if (getStampNameText(fields, own) > 0) std::snprintf(name, sizeof name, "%s", own);
    }
    // The format names one text and nothing else: anything else is shown as it stands.
    const std::size_t at = format.find("%s");
    // The name is spliced in by hand, so the localised text is never run as a printf format. With
    // the name R12 the default line reads: This setting is given for "R12" of the stamp. A second
    // percent sign after the first %s leaves the text unchanged.
    const std::string line = at == std::string::npos || format.find('%', at + 2) != std::string::npos
                                 ? format
                                 : format.substr(0, at) + name + format.substr(at + 2);
    values[kSlblStampNameKey] = plist::Value(line);

    // An object of no stamp shows its own fields: they are what its check reads.
    const SInt16 diameter = q7n::obj::get<SInt16>(fields, kObjBallDiameter);
    set(kSlblDiameterKey, diameter / kSlblHundredths);
    set(kSlblDiameterMinKey, q7n::obj::get<SInt16>(fields, kObjBallMinDiameter) / kSlblHundredths);
    set(kSlblDiameterMinNoMaxKey, std::min<int>(diameter, 40) / kSlblHundredths);
    set(kSlblRedSenseKey, prefs::read<SInt8>(kPrefBallRedSense) / kSlblTenths);
    set(kSlblBlueSenseKey, prefs::read<SInt8>(kPrefBallBlueSense) / kSlblTenths);
    set(kSlblWhiteSenseKey, prefs::read<SInt8>(kPrefBallWhiteSense) / kSlblTenths);
    // These count fields, not objects: counts of 0, 1 and 3 give one empty and one crowded field,
    // although thinning would hide two balls. The empty count is shown as 0 for an object without
    // a stamp.
    long empty = 0, crowded = 0;
    for (const SlblCell& c : sloderBall_included_in_all_cells()) {
        if (c.sloderTypeCount == 0) ++empty;
        if (c.sloderTypeCount > 1) ++crowded;
    }
    set(kSlblToCellKey, stamped ? double(empty) : 0.0);
    set(kSlblCutKey, double(crowded));
    values[kSlblObjDeMaskKey] = plist::Value(q7n::obj::get<UInt8>(fields, kObjBallMaskPlaced) != 0);
    set(kSlblChipSideWidthKey, q7n::obj::get<SInt16>(fields, kObjBallChipSide) / kSlblHundredths);
    set(kSlblDetectLevelKey, q7n::obj::get<SInt16>(fields, kObjBallDetectLevel));
    values[kSlblCanUseParamKey] = plist::Value(false);
}

void EditSloderBallModel::writeTrial(OBJ** fields) {
    if (!fields || !*fields) return;
    // Makes the display agree with what is stored: 0.04 is 0.4 tenths, rounds to 0 and is shown as
    // 0. Other values keep their typed form, so 0.26 stays in the dictionary while 3 is stored.
    for (const char* key : {kSlblRedSenseKey, kSlblBlueSenseKey, kSlblWhiteSenseKey})
        if (slblNearest<SInt8>(number(key) * kSlblTenths) == 0) set(key, 0);
    const double diameter = number(kSlblDiameterKey);
    q7n::obj::set<SInt16>(fields, kObjBallDiameter, slblNearest<SInt16>(diameter * kSlblHundredths));
    q7n::obj::set<SInt16>(fields, kObjBallMinDiameter,
                          slblNearest<SInt16>(number(kSlblDiameterMinKey) * kSlblHundredths));
    q7n::obj::set<UInt8>(fields, kObjBallMaskPlaced, number(kSlblObjDeMaskKey) != 0 ? 1 : 0);
    q7n::obj::set<SInt16>(fields, kObjBallChipSide,
                          slblNearest<SInt16>(number(kSlblChipSideWidthKey) * kSlblHundredths));
    q7n::obj::set<SInt16>(fields, kObjBallDetectLevel, slblNearest<SInt16>(number(kSlblDetectLevelKey)));
    const SInt8 red = slblNearest<SInt8>(number(kSlblRedSenseKey) * kSlblTenths);
    const SInt8 blue = slblNearest<SInt8>(number(kSlblBlueSenseKey) * kSlblTenths);
    const SInt8 white = slblNearest<SInt8>(number(kSlblWhiteSenseKey) * kSlblTenths);
    q7n::obj::set<SInt8>(fields, kObjBallRedSense, red);
    q7n::obj::set<SInt8>(fields, kObjBallBlueSense, blue);
    q7n::obj::set<SInt8>(fields, kObjBallWhiteSense, white);
    prefs::write<SInt8>(kPrefBallRedSense, red);
    prefs::write<SInt8>(kPrefBallBlueSense, blue);
    prefs::write<SInt8>(kPrefBallWhiteSense, white);

    set(kSlblDiameterMinNoMaxKey, std::min(diameter, kSlblMinDiameterLimit));
    // The typed minimum is already in the record by now, so both copies are corrected. With a
    // diameter of 0.25 and a minimum of 0.30, the record first receives 30, then the dictionary
    // drops to 0.25 and the record to 25.
    if (diameter < number(kSlblDiameterMinKey)) {
        set(kSlblDiameterMinKey, diameter);
        q7n::obj::set<SInt16>(fields, kObjBallMinDiameter, slblNearest<SInt16>(diameter * kSlblHundredths));
    }
}

void EditSloderBallModel::writeOK(OBJ** obj) const {
    if (!obj || !*obj) return;
    // One writer serves the object, its stamp and the stamp's other users, so all of them receive
    // identical values.
    auto write = [this](OBJ** f) {
        q7n::obj::set<SInt16>(f, kObjBallDiameter,
                              slblNearest<SInt16>(number(kSlblDiameterKey) * kSlblHundredths));
        q7n::obj::set<SInt16>(f, kObjBallMinDiameter,
                              slblNearest<SInt16>(number(kSlblDiameterMinKey) * kSlblHundredths));
        q7n::obj::set<UInt8>(f, kObjBallMaskPlaced, number(kSlblObjDeMaskKey) != 0 ? 1 : 0);
        q7n::obj::set<SInt16>(f, kObjBallChipSide,
                              slblNearest<SInt16>(number(kSlblChipSideWidthKey) * kSlblHundredths));
        q7n::obj::set<SInt16>(f, kObjBallDetectLevel, slblNearest<SInt16>(number(kSlblDetectLevelKey)));
        q7n::obj::set<SInt8>(f, kObjBallRedSense, slblNearest<SInt8>(number(kSlblRedSenseKey) * kSlblTenths));
        q7n::obj::set<SInt8>(f, kObjBallBlueSense,
                             slblNearest<SInt8>(number(kSlblBlueSenseKey) * kSlblTenths));
        q7n::obj::set<SInt8>(f, kObjBallWhiteSense,
                             slblNearest<SInt8>(number(kSlblWhiteSenseKey) * kSlblTenths));
    };
    write(obj);
    const SInt16 stampNo = (**obj).stampNo;
    if (stampNo != 0)
        if (OBJ** stamp = getShapeObj2(stampNo)) {
            write(stamp);
            // Other objects that use the stamp, on either side or among the stamps, also hold
            // these fields and must follow it. The two records already written are skipped.
            stamps::forEachStampUser(stampNo, {kSideA, kSideB, kSideStamp}, [&](OBJ** x, long, bool) {
                if (x != obj && x != stamp) write(x);
            });
        }
    (**obj).changeBits = SInt16((**obj).changeBits | kSlblChangedInPanel);
    // Read back from the object rather than the dictionary, so the preferences receive the rounded
    // and limited values; this has to come after write(obj).
    prefs::write<SInt8>(kPrefBallRedSense, q7n::obj::get<SInt8>(obj, kObjBallRedSense));
    prefs::write<SInt8>(kPrefBallBlueSense, q7n::obj::get<SInt8>(obj, kObjBallBlueSense));
    prefs::write<SInt8>(kPrefBallWhiteSense, q7n::obj::get<SInt8>(obj, kObjBallWhiteSense));
}

// Changes only the dictionary; records and preferences keep their values until writeTrial or
// writeOK runs.
void EditSloderBallModel::resetColours() {
    set(kSlblRedSenseKey, 0);
    set(kSlblBlueSenseKey, 0);
    set(kSlblWhiteSenseKey, 0);
    set(kSlblDetectLevelKey, 0);
}

} // namespace q7n::measure
