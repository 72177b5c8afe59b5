// The stamp list's rows and the only-selected-stamps mode.
#include "model/panels/stamp_list_rows.h"

#include <algorithm>

#include "files/variation_menu.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"

namespace q7n::model {

namespace {

// Builds and counts the rows of the stamp list, and hides all board objects but those of the
// chosen stamps. The mode sets two flags on what it hides: the ordinary hidden flag, and
// kModeHidden as the mark by which resetOnlyStampShapes finds those objects again. The rows' sel
// fields carry the choice from one OnlySelectedStamp call to the next, and
// SwitchOnlyStampForEuroStamp clears them to apply the same choice afresh. Counts cover the
// current side, while hiding and showing cover sides A and B.
constexpr UInt32 kModeHidden = kObjFlagHiddenForMoment;
constexpr std::size_t kPrefPackOptions = 1826; // bit 1: packs may follow their parents
constexpr int kScratchSide = 5;

bool hiddenFlag(OBJ** o) {
    return ((**o).flags & kObjFlagHidden) != 0;
}

template <class F> void forBoardSides(F&& f) {
    for (long side : {long(kSideA), long(kSideB)})
        for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o)) f(o, side);
}

// The two tests are independent. With allObjects true and ngOfHidden false, a hidden NG object
// raises ttl but not ng; with both false it raises neither.
void countStamp(StampListRow& row, bool allObjects, bool ngOfHidden) {
    row.ttl = row.ng = 0;
    const SInt16 number = (**row.stamp).stampNo;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if ((**o).stampNo != number) continue;
        const bool hidden = hiddenFlag(o);
        if (allObjects || !hidden) ++row.ttl;
        if (((**o).flags & kObjFlagNG) && (ngOfHidden || !hidden)) ++row.ng;
    }
}

StampListRow rowOf(OBJ** stamp) {
    StampListRow row;
    row.stamp = stamp;
    char text[8] = {};
    row.type = GetObjTypeName(stamp, text);
    if ((**stamp).kind == kKindPACK) {
        // Both conditions are needed: the preference bit that lets packs follow their parents, and
        // bit 0 of this stamp's own flags.
        const bool follows = (q7n::prefs::read<UInt8>(kPrefPackOptions) & 2) && (getSymbolObjFlag(stamp) & 1);
        row.packFlag = follows ? 2 : 1;
        if (follows) row.type = "Pack";
    }
    // The buffer starts zeroed and the call's result is not checked, so a stamp that yields no
    // name still gets a row.
    char name[kStampNameBufferSize] = {};
    getStampNameText(stamp, name);
    row.name = name;
    countStamp(row, false, false);
    return row;
}

// Every member of obj's group instance on its side, obj itself when it is not grouped.
std::vector<OBJ**> instanceOf(OBJ** obj, long side) {
    if ((**obj).groupNo == 0) return {obj};
    // GetGroupObj takes no side argument, so the side is set for it here.
    SideScope scope(side);
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    GetGroupObj(obj, &first, &last);
    std::vector<OBJ**> members;
    // Takes the run of list entries from first to last, both included. A null first gives an empty
    // result.
    for (OBJ** o = first; o; o = q7n::obj::next(o)) {
        members.push_back(o);
        if (o == last) break;
    }
    return members;
}

// Clears both flags, so an object that was hidden without the mode's mark becomes visible too.
void showByMode(OBJ** o) {
    (**o).flags &= ~(kObjFlagHidden | kModeHidden);
}

// Cell-aid objects hidden by the mode come back where a visible object of another kind shares
// their move point: they belong to it.
void showCellAidsOfShown() {
    for (OBJ** aid = getHeadObj(); aid; aid = q7n::obj::next(aid)) {
        if ((**aid).kind != kKindCELLA || !((**aid).flags & kModeHidden)) continue;
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
            // Objects the mode still hides carry the hidden flag as well, so this must run after
            // the chosen stamps have been shown.
            if ((**o).kind == kKindCELLA || hiddenFlag(o)) continue;
            if ((**o).moveX == (**aid).moveX && (**o).moveY == (**aid).moveY) {
                showByMode(aid);
                break;
            }
        }
    }
}

// The way out when nothing is chosen or found; the 0 is passed on as the number of objects shown.
long showEverything() {
    resetOnlyStampShapes();
    q7n::model::boardDisplay::updateMap();
    return 0;
}

} // namespace

std::vector<StampListRow> buildStampRows() {
    std::vector<StampListRow> rows;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s)) rows.push_back(rowOf(s));
    return rows;
}

void recountStampRows(std::vector<StampListRow>& rows) {
    for (StampListRow& row : rows) {
        OBJ** stamp = getStampWithNameNoSetNowStamp(row.name.c_str());
        // The stamp is looked up again by name and the row's handle replaced. A row whose name
        // finds no stamp keeps its old handle and counts.
        if (!stamp) continue;
        row.stamp = stamp;
        countStamp(row, true, gIsEuroOnlyStampMode != 0);
    }
}

long findStampRow(const std::vector<StampListRow>& rows, const std::string& name) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name == name) return long(i);
    return -1;
}

// The kind is tested first, so a kind in the general list gets the general picture even if it has
// one of its own. Both number ranges include their ends, and the slot capacity is checked before
// slot 0 is read.
StampListPicture stampListPicture(OBJ** stamp) {
    const SInt16 kind = (**stamp).kind;
    const bool general = (kind >= 200 && kind <= 208) || kind == kKindICGAP || (kind >= 9 && kind <= 13) ||
                         kind == kKindPTPCB || kind == kKindSLBL || kind == kKindFLXD;
    if (general) return StampListPicture::General;
    if (q7n::obj::picSlotCapacity(stamp) > 0 && q7n::obj::picSlotId(stamp, 0) != 0 && (**stamp).picNum != 0)
        return StampListPicture::Own;
    return StampListPicture::None;
}

void rememberSearch(std::vector<std::string>& recent, const std::string& name) {
    if (std::find(recent.begin(), recent.end(), name) == recent.end()) recent.push_back(name);
}

// Changes the flags alone: the caller redraws the map, and the rows' sel fields stay as they are.
long resetOnlyStampShapes() {
    long shown = 0;
    forBoardSides([&](OBJ** o, long) {
        if (!((**o).flags & kModeHidden)) return;
        showByMode(o);
        ++shown;
    });
    return shown;
}

// Selecting a row toggles it, and rows outside the selection are dropped. With rows 0 and 1 shown
// and 1 and 2 selected, row 1 goes off, row 2 comes on and row 0 is dropped, leaving row 2 alone.
// Each index should occur once, since a second occurrence toggles the row back.
long OnlySelectedStamp(std::vector<StampListRow>& rows, const std::vector<long>& selected) {
    clearUndo(nullptr);
    // The scratch list is cleared while its head can still be reached; only then is the head set
    // to null.
    clearObj(getHeadObjSide(kScratchSide));
    setHeadObjSide(nullptr, kScratchSide);
    q7n::hooks::Hooks<StampCursorHooks>::get().closeVLList2();

    long chosen = 0;
    for (long i : selected) {
        // A row skipped here keeps selNew false, so the next loop switches it off. The count in
        // ttl is that of the current side, as of the last counting.
        if (i < 0 || std::size_t(i) >= rows.size() || rows[std::size_t(i)].ttl == 0) continue;
        StampListRow& row = rows[std::size_t(i)];
        row.sel = !row.sel;
        row.selNew = true;
        if (row.sel) ++chosen;
    }
    for (StampListRow& row : rows) {
        if (!row.selNew) row.sel = false;
        row.selNew = false;
    }
    // What an earlier round hid must be shown before the hiding below; otherwise hiddenFlag would
    // take it for hidden beforehand and its mark would be lost.
    resetOnlyStampShapes();
    if (chosen == 0) return showEverything();

    forBoardSides([](OBJ** o, long) {
        if ((**o).kind < 0) return;
        if (hiddenFlag(o))
            (**o).flags &= ~kModeHidden; // hidden before: stays hidden after the mode
        else
            (**o).flags |= kObjFlagHidden | kModeHidden;
    });
    long shown = 0;
    for (const StampListRow& row : rows) {
        if (!row.sel) continue;
        const SInt16 number = (**row.stamp).stampNo;
        forBoardSides([&](OBJ** o, long side) {
            if ((**o).stampNo != number) return;
            // The whole group instance becomes visible, but the count rises just for the object
            // with the stamp's number: two such objects in a group of three add 2.
            for (OBJ** m : instanceOf(o, side)) showByMode(m);
            ++shown;
        });
    }
    // The counts may be older than the board, so chosen rows can match nothing; showing everything
    // avoids leaving the board blank.
    if (shown == 0) return showEverything();
    showCellAidsOfShown();
    q7n::model::boardDisplay::updateMap();
    return shown;
}

void SwitchOnlyStampForEuroStamp(std::vector<StampListRow>& rows, const std::vector<long>& selected,
                                 OBJ** followed) {
    auto showAll = [] {
        forBoardSides([](OBJ** o, long) {
            // Objects with the placement point flag keep their present visibility.
            if (!((**o).flags & kObjFlagPlacementPoint)) showByMode(o);
        });
    };
    if (gIsEuroOnlyStampMode) {
        showAll();
        // OnlySelectedStamp toggles, so a selected row that is already on would go off. Clearing
        // sel first makes the toggle switch it on again.
        for (long i : selected)
            if (i >= 0 && std::size_t(i) < rows.size()) rows[std::size_t(i)].sel = false;
        OnlySelectedStamp(rows, selected);
    } else if (followed && (**followed).kind == kKindPACK) {
        showAll();
    }
}

} // namespace q7n::model
