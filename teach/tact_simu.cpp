// The tact simulation's rows, preview and side division.
#include "teach/tact_simu.h"

#include <algorithm>
#include <cmath>

#include "editor/boardview/board_sides.h"
#include "editor/globalview/global_view.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_store.h"

namespace q7n::teach {
namespace {

// Acceleration and extra time lie in the preferences as whole ten-thousandths: 0.155 is kept as
// 1550.
constexpr double kTenThousandth = 10000.0;
// buildRows uses these two values in refCon as working marks; a stamp whose refCon is still 0
// after its second pass may become a row.
constexpr SInt32 kNotListed = 2;
constexpr SInt32 kGroupedStamp = 1;
constexpr double kMicroseconds = 1000000.0;

// Kinds that take no row of their own: cell aids, bad marks and the other kinds without a check
// time of their own.
bool notListedKind(SInt16 kind) {
    switch (kind) {
    case 6:
    case 8:
    case 9:
    case 11:
    case 12:
    case 13:
    case 15:
        return true;
    default:
        break;
    }
    // Of the range 128 to 208 four kinds still get a row: 129 is refused, 130 is not, and 209 lies
    // outside.
    return kind >= 128 && kind <= 208 && kind != 130 && kind != 134 && kind != 135 && kind != 206;
}

// Both bits must be set, so an object that carries only the plain hidden bit does not count as
// hidden by the preview.
bool tactHidden(OBJ** o) {
    return ((**o).flags & kTactHide) == kTactHide;
}
bool spared(OBJ** o) {
    return ((**o).flags & kObjFlagNeverTactHidden) != 0;
}
// Sets the mark along with the hidden bit; undoPreviewOn finds the objects to show again by that
// mark.
void tactHide(OBJ** o) {
    if (!spared(o)) (**o).flags |= kTactHide;
}
// Sets the hidden bit without the mark, so a later undoPreview passes over an object hidden only
// this way.
void hide(OBJ** o) {
    if (!spared(o)) (**o).flags |= kObjFlagHidden;
}
// Kinds below 0x8000 read as unsigned: everything but the fiducial markers.
bool isPart(OBJ** o) {
    // The kind is a signed 16-bit value, so 0x8000 and above come out negative.
    return (**o).kind >= 0;
}

void undoPreviewOn(OBJ** head) {
    for (OBJ** o = head; o; o = obj::next(o))
        if (((**o).flags & kObjFlagTactHidden) && !spared(o)) (**o).flags &= ~kTactHide;
}

// Hides each cell aid of the side whose move point no visible object of another kind shares.
void hideLonelyCellAids(long side) {
    // Reads the plain hidden bit, so it has to run after the hiding of the side is complete. An
    // aid whose partners are all hidden counts as alone.
    for (OBJ** aid = getHeadObjSide(side); aid; aid = obj::next(aid)) {
        if ((**aid).kind != kKindCELLA) continue;
        bool shared = false;
        for (OBJ** o = getHeadObjSide(side); o && !shared; o = obj::next(o))
            shared = (**o).kind != kKindCELLA && ((**o).flags & kObjFlagHidden) == 0 &&
                     (**o).moveX == (**aid).moveX && (**o).moveY == (**aid).moveY;
        if (!shared) hide(aid);
    }
}

} // namespace

TactParams defaultTactParams() {
    return TactParams{};
}

TactParams readTactParams() {
    TactParams p;
    p.speed = prefs::read<SInt32>(kPrefSimSpeed);
    p.acceleration = prefs::read<SInt32>(kPrefSimAcceleration) / kTenThousandth;
    p.extra = prefs::read<SInt32>(kPrefSimSettle) / kTenThousandth;
    return p;
}

void writeTactParams(const TactParams& p) {
    prefs::write<SInt32>(kPrefSimSpeed, SInt32(p.speed));
    // The small addend keeps a product that lands a hair under a whole number from losing one unit
    // in the truncation. Digits past the fourth decimal are dropped: 0.15559 is stored as 1555.
    prefs::write<SInt32>(kPrefSimAcceleration, SInt32(std::trunc(p.acceleration * kTenThousandth + 1e-9)));
    prefs::write<SInt32>(kPrefSimSettle, SInt32(std::trunc(p.extra * kTenThousandth + 1e-9)));
}

void TactSimuModel::addPackChild(SInt16 stampNo) {
    if (inPackChildren(stampNo)) return;
    if (packInZData.size() < kPackChildMax)
        packInZData.push_back(stampNo);
    else
        packInZData.back() = stampNo;
}

bool TactSimuModel::inPackChildren(SInt16 stampNo) const {
    return std::find(packInZData.begin(), packInZData.end(), stampNo) != packInZData.end();
}

// The pointer leads into rows and holds only until buildRows fills them anew.
const TactRow* TactSimuModel::rowOf(SInt16 stampNo) const {
    for (const TactRow& r : rows)
        if (r.zData == stampNo) return &r;
    return nullptr;
}

// Works in passes over the stamp side with refCon as scratch: mark the unlisted and grouped
// stamps, mark those named by a pack, make rows of the rest, then set refCon back to 0. Whatever
// refCon held on the stamps before is lost.
void TactSimuModel::buildRows() {
    rows.clear();
    packInZData.clear();
    OBJ** head = getHeadObjSide(kSideStamp);
    for (OBJ** s = head; s; s = obj::next(s)) {
        SInt32 mark = notListedKind((**s).kind) ? kNotListed : 0;
        if ((**s).groupNo != 0 && mark == 0) mark = kGroupedStamp;
        (**s).refCon = mark;
    }
    for (OBJ** s = head; s; s = obj::next(s)) {
        if ((**s).refCon != 0) continue;
        char name[kStampNameBufferSize] = {};
        // A stamp without a name cannot be named by a pack; it keeps refCon 0 and can still get a
        // row.
        if (getStampNameText(s, name) == 0) continue;
        for (OBJ** p = head; p; p = obj::next(p)) {
            SymbolObjUni** rec = pack::record(p);
            if (!rec) continue;
            for (long i = 0, n = pack::packEntries(rec); i < n; ++i)
                if (pack::stampName(rec, i) == name) {
                    addPackChild((**s).stampNo);
                    // Any value other than 0 keeps the stamp from getting a row. The break counts
                    // each pack once, however many of its entries carry the name.
                    ++(**s).refCon;
                    break;
                }
        }
    }
    for (OBJ** s = head; s; s = obj::next(s)) {
        if ((**s).refCon == 0) {
            TactRow row;
            double micros = 0;
            for (long side : {long(kSideA), long(kSideB)})
                for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o))
                    if ((**o).stampNo == (**s).stampNo) {
                        ++row.use_num;
                        micros += (**o).inspectTime;
                    }
            // A stamp that neither side uses gets no row.
            if (row.use_num > 0) {
                char name[kStampNameBufferSize] = {};
                getStampNameText(s, name);
                row.stamp_name = name;
                // The sum runs over both sides: three uses of 250000 microseconds each give 0.75
                // seconds.
                row.spend_time = micros / kMicroseconds;
                row.zData = (**s).stampNo;
                rows.push_back(std::move(row));
            }
        }
    }
    for (OBJ** s = head; s; s = obj::next(s)) (**s).refCon = 0;
}

void TactSimuModel::setHideA(std::size_t row, int hideA) {
    if (row >= rows.size()) return;
    rows[row].hideA = hideA != 0 ? 1 : 0;
    rows[row].hideB = hideA != 0 ? 0 : 1;
}

void TactSimuModel::assignAllToA() {
    for (TactRow& r : rows) {
        r.hideA = 0;
        r.hideB = 1;
    }
}

void TactSimuModel::undoPreview() {
    undoPreviewOn(getHeadObj());
}

void TactSimuModel::preview(int column) {
    // The earlier preview must go first, or its hidden objects would stay hidden under the new
    // column.
    undoPreview();
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (column == 0) break;
        const TactRow* row = rowOf((**o).stampNo);
        // Objects of no stamp carry number 0 and must not be matched to a row.
        if (row && (**o).stampNo != 0 && (column == 1 ? row->hideA : row->hideB)) tactHide(o);
        // Grouped objects, pack children and parts without a stamp stay with side A, so only the
        // side B preview hides them.
        if (column == 2 && ((**o).groupNo != 0 || ((**o).stampNo != 0 && inPackChildren((**o).stampNo)) ||
                            ((**o).stampNo == 0 && isPart(o))))
            tactHide(o);
    }
    for (TactRow& r : rows) {
        double micros = 0;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o))
            if ((**o).stampNo == r.zData) micros += (**o).inspectTime;
        // The time now covers the current side alone, hidden objects included; a stamp with no
        // time there keeps its earlier figure.
        if (micros != 0) r.spend_time = micros / kMicroseconds;
        CellAidPush();
    }
    model::boardDisplay::updateMap();
}

void CellAidPush() {
    OBJ** head = getHeadObjSide(kSideA);
    for (OBJ** aid = head; aid; aid = obj::next(aid)) {
        if ((**aid).kind != kKindCELLA) continue;
        bool shared = false;
        // Looks at the tact mark and not at the plain hidden bit: a partner hidden in another way
        // still keeps its aid shown, unlike in hideLonelyCellAids.
        for (OBJ** o = head; o && !shared; o = obj::next(o))
            shared = o != aid && (**o).kind != kKindCELLA && !tactHidden(o) && (**o).moveX == (**aid).moveX &&
                     (**o).moveY == (**aid).moveY;
        if (!shared) tactHide(aid);
    }
}

void TactSimuModel::DivideABside(bool divide) {
    // Comes before the copy, so that the preview's marks on the current side do not travel with
    // the objects.
    undoPreview();
    if (!divide) return;
    boardview::CopySideToSide(kSideA, kSideB);
    ::copyGView(kSideB, kSideA);
    // hideA and hideB are opposites, so each row's stamp is hidden on exactly one side. A fresh
    // row, with hideA 0 and hideB 1, stays on A.
    for (const TactRow& r : rows) {
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o))
            if (r.hideA && (**o).stampNo == r.zData) hide(o);
        for (OBJ** o = getHeadObjSide(kSideB); o; o = obj::next(o))
            if (r.hideB && (**o).stampNo == r.zData) hide(o);
    }
    for (OBJ** o = getHeadObjSide(kSideB); o; o = obj::next(o)) {
        if ((**o).groupNo != 0) hide(o);
        if ((**o).stampNo != 0 && inPackChildren((**o).stampNo)) tactHide(o);
        if ((**o).stampNo == 0 && isPart(o)) hide(o);
    }
    // Last of the hiding, since an aid is judged by which of its partners are still visible.
    hideLonelyCellAids(kSideA);
    hideLonelyCellAids(kSideB);
    model::boardDisplay::updateMap();
}

} // namespace q7n::teach
