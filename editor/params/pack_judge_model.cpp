/*
 * Holds the judgement settings of a pack's members in an editable matrix and carries changes to
 * the other objects that share its stamp. load fills the matrix from the pack record, the edit
 * functions change the matrix alone, and store writes it back; spreadJudgement then copies from
 * the record, so it has to follow store. The limit functions translate between menu items, typed
 * degrees and stored tenths of a degree. The copy rows go from copyRows through the renaming to
 * copyBeforCheck, which tests them before a copy, while canNewDidChange writes their check marks
 * into the record. Spreading walks the two board sides and, except for the roll angle, the stamp
 * list.
 */
#include "editor/params/pack_judge_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/stamp_identity.h"
#include "model/objects/angle_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_store.h"
#include "platform/log/debug_log.h"

namespace q7n::params::packjudge {

namespace {

namespace ang = obj::angle;

constexpr UInt8 kLargePackByOrIds = 0x1;
// Stamp-list objects that took a judgement change.
constexpr long kStampMarkJudgement = 4096;
// The base-line settings the pack carries as its own attachment.
constexpr long kBaseLineRecordType = 12;
// Members closer than this (pixels) stand for the same place.
constexpr double kMatchDistance = 3.0;
constexpr int kMinAngleFrame = 36;

// The index is not checked here: callers keep i within 0 .. packEntries - 1.
UInt8* entryBytes(SymbolObjUni** rec, long i) {
    return pack::bytes(rec) + uni::kPackHeadSize + uni::kPackEntrySize * std::size_t(i);
}

UInt8 copyMark(SymbolObjUni** rec, long i) {
    return entryBytes(rec, i)[uni::kPackJudgeOption];
}

void setCopyMark(SymbolObjUni** rec, long i, UInt8 v) {
    entryBytes(rec, i)[uni::kPackJudgeOption] = v;
}

// The next object is read after the visit, so a visit must not remove the current object from its
// list. The object whose settings are being spread is visited too when it is in one of the lists.
template <class Visit> void forEachOfStamp(SInt16 number, std::initializer_list<long> sides, Visit visit) {
    for (long side : sides)
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o))
            if ((**o).stampNo == number) visit(o, side);
}

// A negative value leaves a remainder of 0 or less and would pass, so the caller tests the sign
// first.
bool isMultipleOfHalf(double v) {
    return std::fmod(v, 0.5) < 1.1920929e-7;
}

std::string tenthsTitle(double degrees) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", degrees);
    return text;
}

} // namespace

bool orSettingOnly() {
    return (prefs::read<UInt8>(kPrefEditOptions) & kLargePackByOrIds) != 0;
}

// Returns the number of rows that can be edited, which may be smaller than m.members. The OR
// numbers get at least kMatrixRows places even for a small pack, so m.rows, not the vector's size,
// tells which of them belong to members.
int load(JudgeMatrix& m, SymbolObjUni** rec, bool orOnly) {
    m.cells.fill(0);
    m.orOnly = orOnly;
    m.members = 0;
    m.orNumbers.assign(kMatrixRows, 0);
    m.orNumbersUndo.assign(kMatrixRows, 0);
    if (!rec || !*rec) {
        m.rows = 0;
        return 0;
    }
    // When the two counts differ, the entries really held decide, since the loop below reads them.
    const long declared = pack::count(rec);
    long n = pack::packEntries(rec);
    if (declared != n)
        Write2LogPrintf("[PackJudgeControl] member count %ld of the record, %ld entries held\n", declared, n);
    m.members = int(n);
    if (n > kMatrixRows) {
        // With OR numbers alone every member gets a row and the vectors grow to fit. The tick
        // matrix has a fixed height, so otherwise the rows stop at kMatrixRows while m.members
        // keeps the full count.
        if (orOnly) {
            m.orNumbers.assign(std::size_t(n), 0);
            m.orNumbersUndo.assign(std::size_t(n), 0);
        } else {
            n = kMatrixRows;
        }
    }
    for (long r = 0; r < n; ++r) {
        if (r < kMatrixRows) {
            const UInt32 bits = pack::okPatternMask(rec, r);
            // Cells are stored column after column: bit c of member r goes to index c *
            // kMatrixRows + r.
            for (int c = 0; c < kMatrixColumns; ++c)
                m.cells[std::size_t(c * kMatrixRows + r)] = SInt32((bits >> c) & 1);
        }
        const SInt32 id = pack::altGroup(rec, r);
        // An OR number outside 0 .. kMaxOrNumber is limited in the matrix; the record changes when
        // store writes it back.
        const SInt32 kept = std::clamp<SInt32>(id, 0, kMaxOrNumber);
        if (kept != id)
            Write2LogPrintf("[PackJudgeControl] member %ld OR number %d taken as %d\n", r, id, kept);
        m.orNumbers[std::size_t(r)] = kept;
    }
    m.rows = int(n);
    return m.rows;
}

void store(const JudgeMatrix& m, SymbolObjUni** rec) {
    if (!rec || !*rec) return;
    // The smaller count guards against a record that lost entries since load; members past the
    // last row keep what they have.
    const long n = std::min<long>(m.rows, pack::packEntries(rec));
    for (long r = 0; r < n && std::size_t(r) < m.orNumbers.size(); ++r) {
        if (r < kMatrixRows) {
            UInt32 bits = 0;
            for (int c = 0; c < kMatrixColumns; ++c)
                if (m.ticked(c, int(r))) bits |= UInt32(1) << c;
            pack::setOkPatternMask(rec, r, bits);
        }
        pack::setAltGroup(rec, r, m.orNumbers[std::size_t(r)]);
    }
}

// Returns false for a cell outside the used rows and for a refused tick. Clearing a tick is not
// refused.
bool toggleCell(JudgeMatrix& m, int column, int row) {
    if (column < 0 || column >= kMatrixColumns || row < 0 || row >= std::min(m.rows, kMatrixRows))
        return false;
    SInt32& cell = m.cells[std::size_t(column * kMatrixRows + row)];
    cell = cell ? 0 : 1;
    bool refused = false;
    if (cell) {
        // A column may not be ticked for all rows. With three rows and A ticked in rows 0 and 1,
        // ticking row 2 fills the column, so that tick is taken back. In a pack of one row no tick
        // can stay.
        bool full = true;
        for (int r = 0; r < std::min(m.rows, kMatrixRows) && full; ++r) full = m.ticked(column, r);
        if (full) {
            cell = 0;
            refused = true;
        }
    }
    // An edit while undo is shown resets valueUndo, because the saved copy no longer belongs to
    // the state being edited.
    if (m.undoShown()) m.valueUndo = 0;
    ++m.changed;
    return !refused;
}

void setOrNumber(JudgeMatrix& m, int row, long value) {
    // The test against m.rows matters for small packs, whose vector is longer than their member
    // list.
    if (row < 0 || std::size_t(row) >= m.orNumbers.size() || row >= m.rows) return;
    m.orNumbers[std::size_t(row)] = SInt32(std::clamp<long>(value, 0, kMaxOrNumber));
    ++m.changed;
}

// One command with two meanings: it saves and clears the settings, or puts the saved ones back
// while undo is shown. The matrix view covers the first kMatrixRows OR numbers, the OR-only view
// all rows.
void clearOrUndo(JudgeMatrix& m) {
    const std::size_t r =
        std::min(m.orNumbers.size(), std::size_t(m.orOnly ? std::max(m.rows, 0) : kMatrixRows));
    if (!m.undoShown()) {
        m.cellsUndo = m.cells;
        m.cells.fill(0);
        for (std::size_t i = 0; i < r; ++i) {
            m.orNumbersUndo[i] = m.orNumbers[i];
            m.orNumbers[i] = 0;
        }
        ++m.changed;
    } else {
        m.cells = m.cellsUndo;
        for (std::size_t i = 0; i < r; ++i) m.orNumbers[i] = m.orNumbersUndo[i];
        // Undo takes back the change that the clearing counted, so clearing and undoing leave the
        // count as it was. At 0 there is nothing to take back, and the restoring itself counts as
        // a change.
        if (m.changed)
            --m.changed;
        else
            ++m.changed;
    }
    m.valueUndo += 1;
}

// Columns 0 to 25 are A to Z and the following ones a, b and so on: 27 gives "b".
std::string columnTitle(int column) {
    if (column < 26) return std::string(1, char('A' + column));
    return std::string(1, char('a' + column - 26));
}

// Finds the menu item for a stored limit in tenths of a degree. 25 is item 5 (2.5 degrees); 27 is
// no half degree and becomes the own-limit item titled "2.7". A negative offsetItem means that the
// menu has no offset entry, and kOffsetLimit is then handled like any other number.
LimitChoice limitItemFor(SInt16 limit, int offsetItem) {
    if (limit == kOffsetLimit && offsetItem >= 0) return {offsetItem, {}};
    if (limit % 5 == 0 && limit >= 0 && limit / 5 <= kLastHalfDegreeItem) return {limit / 5, {}};
    return {kOwnLimitItem, tenthsTitle(limit / 10.0)};
}

LimitChoice ownLimitEntered(double degrees) {
    if (degrees >= 0 && isMultipleOfHalf(degrees) && 2 * degrees <= kLastHalfDegreeItem)
        return {int(2 * degrees), {}};
    return {kOwnLimitItem, tenthsTitle(degrees)};
}

// The value to start from when an own limit is to be typed: item 7 proposes 3.5. The own-limit and
// offset items stand for no half-degree step, so they propose the last own title, or 0 when it is
// empty.
double proposedOwnLimit(int lastItem, std::string_view ownTitle, int offsetItem) {
    const double title = ownTitle.empty() ? 0.0 : std::atof(std::string(ownTitle).c_str());
    if (lastItem == kOwnLimitItem) return title;
    if (lastItem == offsetItem) return title;
    return lastItem * 0.5;
}

// The way back from limitItemFor: item 5 gives 25, and the title "2.7" gives 27. Rounding to the
// nearest tenth absorbs the inexact binary product.
SInt16 limitForItem(const LimitChoice& choice, int offsetItem) {
    if (choice.item == kOwnLimitItem) {
        const double v = choice.ownTitle.empty() ? 0.0 : std::atof(choice.ownTitle.c_str());
        return SInt16(std::lround(v * 10));
    }
    if (choice.item == offsetItem && offsetItem >= 0) return kOffsetLimit;
    return SInt16(5 * choice.item);
}

// Steps by 15 degrees and wraps once, which is enough for an angle within -180..180: 175 up is 190
// and becomes -170. Both 180 and -180 can be results, as neither is wrapped.
int steppedAngle(int angle, bool up) {
    int a = angle + (up ? 15 : -15);
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
    return a;
}

bool angleFrameUsable(const Rect& frame) {
    return frame.right - frame.left >= kMinAngleFrame && frame.bottom - frame.top >= kMinAngleFrame;
}

// More than a lookup: it returns the index of the first angle member, or -1, and sets the limit of
// every further angle member to 0, so that one angle check per pack remains in force.
long angleCheckMember(SymbolObjUni** rec) {
    long first = -1;
    for (long i = 0; rec && i < pack::packEntries(rec); ++i) {
        OBJ** child = pack::instance(rec, i);
        if (!child || (**child).kind != kKindANGLE) continue;
        if (first < 0)
            first = i;
        else
            obj::set<SInt16>(child, ang::kLimit, 0);
    }
    return first;
}

bool isMatchSymbolObject(SymbolObjUni** a, long i, SymbolObjUni** b, long j) {
    return pack::stampNumber(a, i) == pack::stampNumber(b, j) &&
           std::fabs(pack::offsetX(a, i) - pack::offsetX(b, j)) < kMatchDistance &&
           std::fabs(pack::offsetY(a, i) - pack::offsetY(b, j)) < kMatchDistance;
}

// Copies tick mask, OR number and copy mark of the first n members to the packs with the same
// stamp. Members are paired by stamp and place, because their order may differ between packs.
void spreadJudgement(OBJ** source, long n) {
    SymbolObjUni** from = pack::record(source);
    if (!from) return;
    n = std::min(n, pack::packEntries(from));
    forEachOfStamp((**source).stampNo, {kSideA, kSideB, kSideStamp}, [&](OBJ** o, long side) {
        SymbolObjUni** to = pack::record(o);
        if (!to) return;
        obj::set<SInt32>(o, kObjRunWord264, 0);
        const long m = std::min(pack::packEntries(to), n);
        for (long i = 0; i < m; ++i) {
            long target = -1;
            // The same index is tried first; the search after it takes only members whose refCon
            // is still 0, so it does not hand one target to two source members.
            if (isMatchSymbolObject(from, i, to, i)) target = i;
            for (long j = 0; target < 0 && j < m; ++j)
                if (pack::refCon(to, j) == 0 && isMatchSymbolObject(from, i, to, j)) target = j;
            if (target < 0) {
                // A member placed elsewhere is another part of the component: it keeps its own.
                Write2LogPrintf("[PackJudgeControl] set error:%ld %s(%d) {%f,%f}\n", i,
                                std::string(pack::stampName(from, i)).c_str(), pack::stampNumber(from, i),
                                pack::offsetX(from, i), pack::offsetY(from, i));
                continue;
            }
            pack::setOkPatternMask(to, target, pack::okPatternMask(from, i));
            pack::setAltGroup(to, target, pack::altGroup(from, i));
            setCopyMark(to, target, copyMark(from, i));
            pack::setRefCon(to, target, 1);
        }
        // The claims count for this pack alone and are cleared once its members are done.
        SymObjectClearRefcon(to);
        if (side == kSideStamp) SetTimeStamp(o, kStampMarkJudgement);
    });
}

// Sets one value on all objects of the selected stamp and counts one data change per call, however
// many objects it reached. BaseLineRecord ignores the value and copies the selected pack's
// attachment instead.
void setAll(OBJ** selected, SInt32 value, ChangeType type, OBJ** angleCheck) {
    if (!selected || !*selected) return;
    const SInt16 number = (**selected).stampNo;
    if (type == ChangeType::AngleCheckLimit) {
        // This change follows the angle check's stamp, not the selected one, and looks inside
        // packs of any stamp. Without an angle check object the selected stamp number is used.
        const SInt16 angleStamp = angleCheck && *angleCheck ? (**angleCheck).stampNo : number;
        for (long side : {kSideA, kSideB, kSideStamp}) {
            for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
                bool visited = false;
                if ((**o).kind == kKindPACK) {
                    SymbolObjUni** rec = pack::record(o);
                    for (long i = 0; rec && i < pack::packEntries(rec); ++i) {
                        OBJ** child = pack::instance(rec, i);
                        if (child && (**child).kind == kKindANGLE && (**child).stampNo == angleStamp) {
                            obj::set<SInt16>(child, ang::kLimit, SInt16(value));
                            visited = true;
                        }
                    }
                } else if ((**o).stampNo == angleStamp) {
                    obj::set<SInt16>(o, ang::kLimit, SInt16(value));
                    visited = true;
                }
                // Stamped once per object, even when several of its members took the limit.
                if (visited && side == kSideStamp) SetTimeStamp(o, kStampMarkJudgement);
            }
        }
        upeddata++;
        return;
    }
    forEachOfStamp(number, {kSideA, kSideB, kSideStamp}, [&](OBJ** o, long side) {
        switch (type) {
        case ChangeType::AngleLimit:
            obj::set<SInt16>(o, ang::kLimit, SInt16(value));
            break;
        case ChangeType::Find:
            obj::set<SInt16>(o, ang::kFind, SInt16(value));
            break;
        case ChangeType::BaseLine:
            obj::set<SInt16>(o, ang::kBaseLineEnable, SInt16(value));
            break;
        case ChangeType::BaseLineRecord:
            // The selected pack is left out: disposing its attachment would destroy the source of
            // the copies. Disposing before copying makes the new attachment replace the old one.
            if ((**o).kind == kKindPACK && o != selected) {
                disposeUniversalType(o, kBaseLineRecordType);
                copyUniversalHandleType(selected, o, kBaseLineRecordType);
            }
            break;
        case ChangeType::AngleCheckLimit:
            break;
        }
        if (side == kSideStamp) SetTimeStamp(o, kStampMarkJudgement);
    });
    upeddata++;
}

// The angle belongs to the placed objects, so the stamp list is left alone. The pack must not be
// null.
void spreadAngle(OBJ** pack, SInt16 angle) {
    forEachOfStamp((**pack).stampNo, {kSideA, kSideB}, [&](OBJ** o, long) { (**o).rollAngle = angle; });
}

// Row 0 is the pack itself and the members follow. Both names of a row start out equal, which
// means not renamed. The result is empty for anything but a pack and for a pack whose stamp name
// is not found.
std::vector<CopyRow> copyRows(OBJ** packObj) {
    std::vector<CopyRow> rows;
    SymbolObjUni** rec = pack::record(packObj);
    if (!packObj || !*packObj || (**packObj).kind != kKindPACK) return rows;
    char name[256] = {};
    if (!searchShapeName((**packObj).stampNo, name)) return rows;
    rows.push_back(CopyRow{0, 0, false, name, name, {}, false});
    for (long i = 0; rec && i < pack::packEntries(rec); ++i) {
        OBJ** child = pack::instance(rec, i);
        if (!child) continue;
        char memberName[256] = {};
        // A member whose stamp is not found gets no row. Row positions can therefore differ from
        // member indexes, and num, the index plus 1, keeps the link to the record.
        if (!searchShapeName((**child).stampNo, memberName)) continue;
        const std::string stamp(pack::stampName(rec, i));
        rows.push_back(CopyRow{
            int(i + 1), copyMark(rec, i), true, stamp, stamp, {}, ((**child).flags & kObjFlagHidden) != 0});
    }
    return rows;
}

// Gives all members with the same old name the same new name and ticks them for copying. With old
// names R1, R1 and C2, renaming the first to R5 changes both R1 rows and returns 2. If two such
// rows carry different new names, the first one wins.
int spreadNewNames(std::vector<CopyRow>& rows) {
    std::vector<bool> renamed(rows.size());
    for (std::size_t j = 1; j < rows.size(); ++j) {
        if (rows[j].stampName2 == rows[j].stampName1) continue;
        const std::string oldName = rows[j].stampName1;
        const std::string newName = rows[j].stampName2;
        for (std::size_t k = 1; k < rows.size(); ++k) {
            if (rows[k].stampName1 != oldName) continue;
            rows[k].stampName2 = newName;
            rows[k].copyCheck = 1;
            renamed[k] = true;
        }
    }
    // Counted from flags, because a group of equal names is gone through once for each of its
    // rows.
    return int(std::count(renamed.begin(), renamed.end(), true));
}

// Returns the first reason against copying, or nothing when the copy may go ahead. The members are
// tested before the pack, so a member's problem is reported first.
std::optional<CopyRefusal> copyBeforCheck(const std::vector<CopyRow>& rows) {
    const std::string same = "Because it is the same, it can't be copied.";
    const std::string existing = "There has already been a stamp of the same name.";
    if (rows.empty()) return CopyRefusal{same, {}};
    int toCopy = 0;
    for (std::size_t d = 1; d < rows.size(); ++d) {
        const CopyRow& r = rows[d];
        // Rows that are not ticked or not renamed are not copied, so their names need no test.
        if (!r.copyCheck || r.stampName2 == r.stampName1) continue;
        if (r.stampName2.empty()) return CopyRefusal{"A name is empty.", {}};
        if (findStampName((r.folderName + r.stampName2).c_str())) return CopyRefusal{existing, r.stampName2};
        if (r.stampName2 == rows[0].stampName2) return CopyRefusal{same, r.stampName2};
        ++toCopy;
    }
    // A new pack name alone is not enough: at least one member has to be copied under a new name.
    if (toCopy == 0) return CopyRefusal{same, {}};
    const CopyRow& p = rows[0];
    if (p.stampName1 == p.stampName2)
        return CopyRefusal{"Because it is the same pack name, it can't be copied.", {}};
    if (p.stampName2.empty()) return CopyRefusal{"A pack name is empty.", {}};
    if (findStampName((p.folderName + p.stampName2).c_str())) return CopyRefusal{existing, p.stampName2};
    return std::nullopt;
}

// Writes the check marks of the rows into the pack record and returns how many differed, so 0
// means that the record is unchanged.
int canNewDidChange(const std::vector<CopyRow>& rows, OBJ** packObj) {
    SymbolObjUni** rec = pack::record(packObj);
    if (rows.size() <= 1 || !rec) return 0;
    int changed = 0;
    for (std::size_t d = 1; d < rows.size(); ++d) {
        const long i = rows[d].num - 1;
        if (i < 0 || i >= pack::packEntries(rec)) continue;
        if (copyMark(rec, i) != UInt8(rows[d].copyCheck)) {
            setCopyMark(rec, i, UInt8(rows[d].copyCheck));
            ++changed;
        }
    }
    return changed;
}

double shownHeight(SInt16 stored) {
    return stored / 100.0;
}

SInt16 storedHeight(double shown) {
    // Truncated as typed: 0.29 is 29 hundredths, not the 28.999... the double holds.
    const double hundredths = shown * 100;
    // The tiny push away from zero works for both signs: 0.29 gives 29 and -0.29 gives -29, while
    // 0.295 is still cut to 29.
    return SInt16(std::trunc(hundredths + std::copysign(1e-7, hundredths)));
}

namespace {
// Byte offsets into the object record, each read and written as a signed 16-bit value.
constexpr std::size_t kHeightUpper = 404;
constexpr std::size_t kHeightStd = 406;
constexpr std::size_t kHeightLower = 408;
constexpr std::size_t kHeightBy2DNG = 412;
} // namespace

HeightValues heightsOf(OBJ** o) {
    return {shownHeight(obj::get<SInt16>(o, kHeightUpper)), shownHeight(obj::get<SInt16>(o, kHeightStd)),
            shownHeight(obj::get<SInt16>(o, kHeightLower)), obj::get<SInt16>(o, kHeightBy2DNG)};
}

// The values are converted once into the object itself, and the others copy its stored fields, so
// all objects of the stamp hold identical numbers.
void applyHeights(OBJ** o, const HeightValues& v) {
    if (!o || !*o) return;
    obj::set<SInt16>(o, kHeightUpper, storedHeight(v.upper));
    obj::set<SInt16>(o, kHeightStd, storedHeight(v.standard));
    obj::set<SInt16>(o, kHeightLower, storedHeight(v.lower));
    obj::set<SInt16>(o, kHeightBy2DNG, v.measureBy2DNG);
    // Objects without a stamp share their heights with nobody.
    if ((**o).stampNo != 0)
        forEachOfStamp((**o).stampNo, {kSideA, kSideB, kSideStamp}, [&](OBJ** t, long) {
            for (std::size_t off : {kHeightUpper, kHeightStd, kHeightLower, kHeightBy2DNG})
                obj::set<SInt16>(t, off, obj::get<SInt16>(o, off));
        });
    upeddata++;
}

} // namespace q7n::params::packjudge
