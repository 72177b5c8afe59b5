// The NC join model and the arrangement. Invariant: the arrangement leaves no scratch behind: every
// result code and ref-con word it set is 0 again, and an NC object it does not replace carries the
// stamp number it came with, so that no number of a missing stamp is left for the next new stamp
// to take over.
#include "teach/nc_join.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "editor/boardview/stamp_paste.h"
#include "files/stamp_reference_pictures.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/pack_drawing.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_renumber.h"
#include "model/stamps/stamp_store.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/alerts.h"

namespace q7n::teach {
namespace {

// The name a new stamp gets one more "_" at, and the longest name a stamp may have.
constexpr std::size_t kPaddedNameLength = 99;
constexpr std::size_t kLongestStampName = 255;

std::string nameOf(OBJ** stamp) {
    char buf[kStampNameBufferSize] = {};
    getStampNameText(stamp, buf);
    return buf;
}

std::string objName(OBJ** o) {
    char buf[64] = {};
    getObjName(o, buf);
    return buf;
}

// The name cut at its last folder separator (the whole name without one).
std::string folderName(const std::string& name) {
    // The cut is made in place, so it works on a copy and the caller's name stays whole.
    char buf[kStampNameBufferSize] = {};
    std::strncpy(buf, name.c_str(), kStampNameMax);
    GetFolderName(buf);
    return buf;
}

// The name goes into a new handle together with its ending zero, and the stamp holds the handle's
// id. When memory is short the function returns without setting a name.
void setStampName(OBJ** stamp, const std::string& name) {
    disposeDataHandle(stamp);
    Handle h = NewHandleClear(long(name.size()) + 1);
    if (!h) return;
    std::memcpy(*h, name.c_str(), name.size() + 1);
    (**stamp).dataHandle = HandleToId(h);
}

// The English sentence itself is the key of the translated text, so changing the wording at a call
// also changes what is looked up.
std::string ncJoinText(const char* key) {
    char buf[1024] = {};
    GetCStringsByKey(key, buf);
    return GetNSStringFromCString(buf);
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The length test has to come first: the sizes are unsigned, so a tail longer than the text
    // would make the difference wrap round. An empty tail fits any text; ncJoinRows leaves out
    // empty part names.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Truncation toward zero to a multiple of 90.
SInt16 quarterTurns(long degrees) {
    // Integer division drops the remainder: 359 gives 270, 89 gives 0 and -100 gives -90.
    return SInt16(degrees / 90 * 90);
}

} // namespace

const char* ncNewStampErrorText(int state) {
    switch (state) {
    case kNCNoBaseStamp:
        return "An original stamp can't be found.";
    case kNCBaseInGroup:
        return "A group can't make.";
    case kNCNameTooLong:
        return "Characters length over 256.";
    case kNCNameTaken:
        return "There has already been a stamp of the same name.";
    default:
        return "";
    }
}

// Makes one row per part name, in the order the names first appear on the current side. Objects
// without the NC flag or without a name are passed over, so they take no part in the join.
std::vector<NCJoinRow> ncJoinRows(bool* anyPackage) {
    std::vector<NCJoinRow> rows;
    bool package = false;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (!((**o).flags & kObjFlagNCObject)) continue;
        const std::string name = objName(o);
        if (name.empty()) continue;
        char pkg[256] = {};
        const bool hasPackage = getPackageNameFromObject(o, pkg, sizeof pkg) && pkg[0] != 0;
        package = package || hasPackage;
        // Rows are told apart by the bare part name. Two objects named R10 with different packages
        // share a row, and ncName shows the package of the first one, or none if the first one had
        // none.
        auto row =
            std::find_if(rows.begin(), rows.end(), [&](const NCJoinRow& r) { return r.ncName2 == name; });
        if (row == rows.end()) {
            NCJoinRow fresh;
            fresh.ncName = hasPackage ? name + " (" + pkg + ")" : name;
            fresh.ncName2 = name;
            // Growing the vector may move its rows, so the iterator is taken anew before the count
            // and the object list are filled.
            rows.push_back(std::move(fresh));
            row = rows.end() - 1;
        }
        ++row->num;
        row->objList.push_back(o);
    }
    if (anyPackage) *anyPackage = package;
    return rows;
}

std::vector<NCStampRow> ncStampRows() {
    std::vector<NCStampRow> rows;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = obj::next(s)) {
        std::string name = nameOf(s);
        if (name.empty()) continue;
        // A group is listed once under its folder name. The first member makes the row and also
        // decides whether it counts as a pack; later members find the name already there and are
        // skipped.
        if ((**s).groupNo != 0) {
            name = folderName(name);
            if (std::any_of(rows.begin(), rows.end(), [&](const NCStampRow& r) { return r.stamp == name; }))
                continue;
        }
        NCStampRow row;
        row.stamp = name;
        if (SymbolObjUni** rec = pack::record(s)) {
            row.pack = true;
            for (long i = 0; i < pack::packEntries(rec); ++i)
                row.children.push_back({std::string(pack::stampName(rec, i)), false});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Fills in the stamp of the rows for which one clear match exists and returns the part names that
// had several. A row without a match, or with several, keeps the stamp it had before.
std::vector<std::string> attachSameName(std::vector<NCJoinRow>& rows, const std::vector<NCStampRow>& stamps,
                                        UInt32 options) {
    std::vector<std::string> many;
    for (NCJoinRow& row : rows) {
        std::vector<const NCStampRow*> endings;
        const NCStampRow* equal = nullptr;
        for (const NCStampRow& s : stamps) {
            // An equal name beats every ending, also endings collected earlier in the walk. With
            // stamps A-R10 and B-R10 the part R10 is reported as ambiguous, but a stamp named just
            // R10 is taken at once.
            if (s.stamp == row.ncName2) {
                equal = &s;
                break;
            }
            if ((options & kNCJoinEndsWith) && endsWith(s.stamp, row.ncName2)) endings.push_back(&s);
        }
        if (equal)
            row.stamp = equal->stamp;
        else if (endings.size() == 1)
            row.stamp = endings.front()->stamp;
        else if (endings.size() > 1)
            many.push_back(row.ncName2);
    }
    return many;
}

// Finds the stamp behind a name that ncStampRows listed. A group's row carries a folder name, so
// when no stamp has the whole name, the first stamp whose folder name equals it stands for the
// group.
OBJ** ncJoinStamp(const std::string& name) {
    if (name.empty()) return nullptr;
    if (OBJ** s = findStampName(name.c_str())) return s;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = obj::next(s))
        if (folderName(nameOf(s)) == name) return s;
    return nullptr;
}

std::string ncJoinCandidateName(const std::string& base, const std::string& part, UInt32 options) {
    std::string name;
    if (options & kNCJoinFolderAndLast) {
        // The folder comes from the base stamp and the last part from the NC part name; the half
        // not needed of each call lands in unused.
        char folder[kStampNameBufferSize] = {}, last[kStampNameBufferSize] = {},
             unused[kStampNameBufferSize] = {};
        GetFolderAndLastName(base.substr(0, kStampNameMax).c_str(), folder, unused);
        GetFolderAndLastName(part.substr(0, kStampNameMax).c_str(), unused, last);
        name = std::string(folder) + last;
    } else {
        // Base CHIP and part R10 give CHIP_R10.
        name = base + "_" + part;
    }
    // Just the length 99 is padded, to 100; names of 98 or 100 characters stay as they are.
    if (name.size() == kPaddedNameLength) name += "_";
    return name;
}

// Copies the row's stamp under a new name and attaches the copy to the row. The refusals come
// before the copy is made, so a refused call leaves stamps and row untouched. A row without a
// stamp has nothing to copy and answers as made.
int addNewStamp(NCJoinRow& row, std::vector<NCStampRow>& stamps, UInt32 options, bool rename) {
    if (row.stamp.empty()) return kNCNewStampMade;
    OBJ** base = ncJoinStamp(row.stamp);
    if (!base) return kNCNoBaseStamp;
    if ((**base).groupNo != 0) return kNCBaseInGroup;
    // The candidate must be short enough and free even when rename then replaces it by the part
    // name.
    const std::string candidate = ncJoinCandidateName(nameOf(base), row.ncName2, options);
    if (candidate.size() > kLongestStampName) return kNCNameTooLong;
    if (findStampName(candidate.c_str())) return kNCNameTaken;
    OBJ** made = addShapeShape(base, candidate.c_str());
    if (!made) return kNCNoBaseStamp;
    (**made).kindLong214 = 1; // temporary-new until the window closes
    if (options & kNCJoinNoPictures) disposePicHandle(made);
    std::string name = candidate;
    // The part name is given only while no stamp has it; otherwise the copy keeps the candidate
    // name.
    if (rename && !findStampName(row.ncName2.c_str())) {
        name = row.ncName2;
        setStampName(made, name);
    }
    // The caller's list has to learn of the new stamp, as the row now refers to it by name.
    NCStampRow added;
    added.stamp = name;
    added.pack = pack::record(made) != nullptr;
    stamps.push_back(std::move(added));
    row.stamp = name;
    return kNCNewStampMade;
}

NCPasteAngle ncPasteAngle(SInt16 angle, SInt16 fine) {
    // The turn is counted the other way round and cut to quarter turns: 90 gives 270, 180 gives
    // 180, and -90 gives 90. A fine angle below 90 either way adds no quarter turn, so angle 0
    // with fine -30 stays 0 and -30.
    SInt16 d = quarterTurns(angle >= 1 ? 360 - long(angle) : -long(angle));
    if (fine != 0 && d == 0) {
        d = quarterTurns(fine);
        fine = SInt16(fine - d);
    }
    // The two odd quarter turns change places here, so a record angle of 90 leaves as 90 and one
    // of -90 leaves as 270.
    if (d == 90)
        d = 270;
    else if (d == 270)
        d = 90;
    return NCPasteAngle{d, fine};
}

namespace {

void clearRefCons() {
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) (**o).refCon = 0;
}

// Gives each still uncounted NC object named part the result code (and the stamp number when
// renumber is set), and counts it.
void markRow(const std::string& part, SInt16 number, bool renumber) {
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        // The refCon mark keeps an object with the first row that claimed it, so a later row of
        // the same name can't overwrite its code.
        if (!((**o).flags & kObjFlagNCObject) || (**o).refCon != 0) continue;
        if (objName(o) != part) continue;
        if (renumber) (**o).stampNo = number;
        (**o).ngCode = number;
        (**o).refCon = 1;
    }
}

} // namespace

// Writes into ngCode the stamp number that Arrangement pastes by. The first pass numbers the rows
// upward from b, so with b = 40 the third row gets 42, in stampNo too. The second pass puts the
// real stamp's number into ngCode where the row has one; the other rows keep their provisional
// number.
void PreparationArrangement(const std::vector<NCJoinRow>& rows) {
    clearRefCons();
    const SInt16 b = getNewShapeNoMax();
    for (std::size_t i = 0; i < rows.size(); ++i) markRow(rows[i].ncName2, SInt16(b + SInt16(i)), true);
    // The marks of the first pass must go, or markRow would skip those objects in the second pass
    // and the real stamp numbers would not be set.
    clearRefCons();
    for (const NCJoinRow& row : rows) {
        OBJ** stamp = ncJoinStamp(row.stamp);
        if (stamp) markRow(row.ncName2, (**stamp).stampNo, false);
    }
    clearRefCons();
}

// Removes the stamps whose refCon is 0, so the caller must have marked the used ones first;
// without marks every stamp counts as unused. Answers 0 when there are no stamps, otherwise 1.
long doKillNoUseStamp() {
    if (!getHeadObjSide(kSideStamp)) return 0;
    clearUndo(nullptr);
    clearPasteObj();
    // The children of used packs are used too: for each child name the first unused stamp of it.
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = obj::next(s)) {
        if ((**s).refCon == 0) continue;
        SymbolObjUni** rec = pack::record(s);
        if (!rec) continue;
        for (long i = 0; i < pack::packEntries(rec); ++i) {
            const std::string child(pack::stampName(rec, i));
            for (OBJ** c = getHeadObjSide(kSideStamp); c; c = obj::next(c)) {
                // One stamp is marked per pack entry; a further stamp of the same name stays
                // unused unless another entry claims it.
                if ((**c).refCon != 0 || nameOf(c) != child) continue;
                (**c).refCon = (**c).stampNo;
                break;
            }
        }
    }
    {
        // Within this block the stamp side is the current one, so getHeadObj walks the stamps here
        // and not the NC objects.
        SideScope side(kSideStamp);
        for (OBJ** s = getHeadObj(); s; s = obj::next(s))
            if ((**s).refCon == 0) (**s).flags = ((**s).flags | kObjFlagHidden) & ~kObjFlagHiddenForMoment;
        disposeHideObj(nullptr);
        // The marks are taken off the stamps that remain, so the next count starts from 0.
        for (OBJ** s = getHeadObj(); s; s = obj::next(s)) (**s).refCon = 0;
    }
    CleanupZData();
    set_referStampPics_all(0);
    StampPalletUpDate(1);
    return 1;
}

// Needs the ngCode values of PreparationArrangement, as they tell which stamps are in use. When
// the first object of side A or B is no NC object, the operator is told and nothing is erased; the
// codes stay, and Arrangement goes on with them.
void deleteNotUseStamp(const std::vector<NCJoinRow>& rows) {
    for (long side : {long(kSideA), long(kSideB)}) {
        OBJ** o = getHeadObjSide(side);
        if (o && !((**o).flags & kObjFlagNCObject)) {
            const std::string text = ncJoinText("When there are already stamps in Work Area, you can't erase "
                                                "stamps not in use at this timing.");
            _Q7N_NSRunAlertPanel(text.c_str(), "", "OK", "", "");
            return;
        }
    }
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = obj::next(s)) (**s).refCon = 0;
    // A code without a stamp behind it, such as the provisional number of an unattached row, marks
    // nothing.
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if (OBJ** s = (**o).ngCode != 0 ? getShapeObj2((**o).ngCode) : nullptr) (**s).refCon = (**o).ngCode;
    doKillNoUseStamp();
    // The codes are worked out again from the stamps that are left.
    PreparationArrangement(rows);
}

// Replaces the NC objects that have a stamp by pasted copies of it. PreparationArrangement sets
// the codes, the paste loop uses them up, and the last loop clears what remains. Replaced objects
// are first hidden and then disposed together at the end, so the list stays whole during the walk.
void Arrangement(const std::vector<NCJoinRow>& rows, bool optionkey) {
    // The stamp numbers the NC objects came with, given back to those not replaced.
    std::unordered_map<OBJ**, SInt16> ownNumbers;
    // This must come before PreparationArrangement, whose first pass overwrites stampNo.
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if ((**o).flags & kObjFlagNCObject) ownNumbers.emplace(o, (**o).stampNo);
    DisableUoDo();
    PreparationArrangement(rows);
    if (optionkey) {
        setgNowStampObj(nullptr);
        deleteNotUseStamp(rows);
    }
    // The paste point is the centre of the live view, vertical value first: a view 640 wide and
    // 480 high from 0 gives 240, 320.
    const DoublePoint at{(double(tvRect.top) + tvRect.bottom) / 2, (double(tvRect.left) + tvRect.right) / 2};
    // The walk stops at the first object marked as added, so it doesn't run on into the pasted
    // ones.
    for (OBJ** o = getHeadObj(); o && (**o).undoMark != kUndoMarkAdded; o = obj::next(o)) {
        if ((**o).ngCode == 0) continue;
        OBJ** stamp = getShapeObj2((**o).ngCode);
        if (!stamp) continue;
        const NCPasteAngle turn = ncPasteAngle((**o).rollAngle, obj::get<SInt16>(o, kObjNCFineAngle));
        PushPopStampStatic(turn.angle, 1);
        const LongPoint savedStage = getRealPos();
        // The stage position is set to the object's own move point for the paste, so the copy is
        // made for that place and not for where the stage stands.
        setRealPos(LongPoint{(**o).moveX, (**o).moveY});
        gNoCheckArea = 1;
        OBJ** pasted = boardview::StampPastes(stamp, at, false);
        if (pasted && (**pasted).kind == kKindPACK) DrawSymbolObj(nullptr, pasted, 0);
        gNoCheckArea = 0;
        // Position, area check and paste angle are put back before the result is tested, so
        // leaving the loop after a failed paste keeps none of them changed.
        setRealPos(savedStage);
        PushPopStampStatic(0, 0);
        // A failed paste ends the arrangement: objects already replaced stay replaced, and the
        // rest get their numbers back below.
        if (!pasted) break;
        char symbol[64] = {};
        getObjSymbol(o, symbol, 1);
        setObjSymbol(pasted, symbol, 1);
        setObjNameForGroup(pasted, objName(o).c_str());
        // The sequence number must go along: sortNumOfSequence leaves the side unsorted when it
        // meets an object without one.
        obj::set<SInt32>(pasted, kObjNCSequence, obj::get<SInt32>(o, kObjNCSequence));
        obj::set<SInt16>(pasted, kObjNCFineAngle, turn.fine);
        char package[256] = {};
        if (getPackageNameFromObject(o, package, sizeof package) && package[0] != 0)
            setPackageNameToObject(pasted, package);
        (**pasted).blockNo = (**o).blockNo;
        obj::set<UInt8>(pasted, kObjNCPinNo, obj::get<UInt8>(o, kObjNCPinNo));
        (**o).rollAngle = 0;
        (**o).flags = ((**o).flags | kObjFlagHidden) & ~kObjFlagSelected;
        (**o).ngCode = 0;
        (**o).score = 0;
        (**pasted).flags &= ~kObjFlagSelected;
    }
    // Whatever was not replaced gets its own number back and no scratch.
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if ((**o).ngCode != 0) {
            (**o).ngCode = 0;
            (**o).score = 0;
            (**o).flags &= ~kObjFlagSelected;
        }
        // Hidden objects are left out because they are about to be disposed.
        const auto own = ownNumbers.find(o);
        if (own != ownNumbers.end() && !((**o).flags & kObjFlagHidden)) (**o).stampNo = own->second;
    }
    EnableUndo();
    disposeHideObj(nullptr);
}

// Null texts become empty ones before the panel sees them, and the panel's answer is returned
// unchanged.
int Caution_mm(const char* title, const char* okText, const char* cancelText) {
    return _Q7N_NSRunAlertPanel(title ? title : "", "", okText ? okText : "", cancelText ? cancelText : "",
                                "B");
}

} // namespace q7n::teach
