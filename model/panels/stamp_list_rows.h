// The rows of the stamp list panel and the only-selected-stamps mode, apart from the window so
// that they can be driven without one.
//
// One row per stamp of the stamp side, in list order, with how many objects of the current side
// use the stamp and how many of those are NG. The mode hides every object of sides A and B that
// does not belong to a selected stamp (or to a group instance holding such an object), marking
// what it hid with flag bit 19 so that it can show exactly those again; an object that was hidden
// before keeps its hidden flag when the mode ends.
#pragma once

#include <string>
#include <vector>

#include "inspection/run_state.h" // gIsEuroOnlyStampMode, which the stamp list window writes
#include "model/objects/obj_record.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"

namespace q7n::model {

struct StampListRow {
    OBJ** stamp = nullptr;
    std::string type; // the kind name, "Pack" for a pack that follows its parents
    int packFlag = 0; // 0 not a pack, 1 a pack, 2 a pack shown as "Pack"
    long ttl = 0;     // objects of the current side with the stamp's number
    long ng = 0;      // those found NG
    std::string name; // the stamp's name
    bool sel = false; // shown by the only-selected-stamps mode
    bool selNew = false;
};

constexpr long kStampListDefaultNgLimit = 5;

// One row per stamp, counted as when the panel opens: hidden objects are left out of both counts.
std::vector<StampListRow> buildStampRows();
// Recounts every row whose name names a stamp: "ttl" every object with the number, hidden or
// not; "ng" the NG ones, leaving hidden ones out unless the mode is on.
void recountStampRows(std::vector<StampListRow>& rows);
// Whether a row's NG count shows in red.
inline bool stampRowNgIsRed(const StampListRow& row, long ngLimit) {
    return row.ng >= ngLimit;
}
// The index of the first row of that name; -1 when none.
long findStampRow(const std::vector<StampListRow>& rows, const std::string& name);
// Which picture the row's image column shows: the general picture "200_.png" for kinds that have
// no picture of their own, the stamp's first picture, or "201_.png" when it has none.
enum class StampListPicture { General, Own, None };
StampListPicture stampListPicture(OBJ** stamp);
// Adds a name found by a search to the recent names unless it is there already.
void rememberSearch(std::vector<std::string>& recent, const std::string& name);

// Shows on sides A and B every object the mode hid (bit 19); how many.
long resetOnlyStampShapes();
// The only-selected-stamps mode for the rows selected in the table (indices); the number of
// objects shown, 0 when nothing was (then every object is visible again).
long OnlySelectedStamp(std::vector<StampListRow>& rows, const std::vector<long>& selected);
// Re-applies the mode after the board changed (follows gIsEuroOnlyStampMode); followed is the
// board object the panel follows.
void SwitchOnlyStampForEuroStamp(std::vector<StampListRow>& rows, const std::vector<long>& selected,
                                 OBJ** followed);

// What the stamp list needs of the layers above the model.
struct StampListHooks {
    static constexpr const char* kHookBag = "model.stampList";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The whole-board map redrawn after the visible objects changed is asked of the variation
    // shell's bag (files/variation_menu.h).
    // The shell: stamps imported from a program file (true when some were loaded), the stamp of
    // the selected board object deleted, the main window's buttons redrawn.
    Slot<bool()> openStampFile{"openStampFile", [] {
                                   Q7N_NOT_YET("openStampFile");
                                   return false;
                               }};
    Slot<void()> delStamp{"delStamp", [] { Q7N_NOT_YET("doDelStamp"); }};
    Slot<void()> drawButtons{"drawButtons", [] {}};
};

} // namespace q7n::model
