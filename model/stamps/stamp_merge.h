// Merging stamps that came in from outside (another program, a stamp-library file, the stamp
// database) with the stamps the program already has.
//
// The readers append the incoming stamps to the stamp side with a merge code in the reference
// value (+88):
//   0 an existing stamp, not part of the merge
//   1 incoming, stays beside the existing stamp of its name under a new name ("+" appended)
//   2 incoming and selected: replaces the existing stamp of its name in place (keeping its number)
//   3 incoming and not selected: discarded
//   5 incoming, used by an existing pack as a child: not selectable, turned into 3
// After doStampToStamp every remaining stamp has code 0 and the stamps are renumbered.
//
// The stamp update panel lets the operator choose which existing stamps are replaced. Its state
// and actions live in UpDateStamp below; the window that shows it is reached through a hook, so
// the loaders and the tests run without one (the default answers OK to the preset choice).
#pragma once

#include <string>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"

// Every candidate was selected in the last panel run (cleared when any was left out or the merge
// was ignored); the readers ask it afterwards.
extern Boolean gUpdateStampAll;

// Every stamp of that name with a code above 1 gets the code, then packStampAddIsKill(3).
void setStampRefConByname(const char* name, long code);
// Every stamp with a code above 1 gets the code, then packStampAddIsKill(3), whose count is
// returned.
long setStampRefConToNoZero(long code);
// Removes every stamp whose code is not 0.
void disposeStampRef1Obj();
// Spreads codes through packs: an incoming pack (code 1 or 2) hands the code to its incoming
// children that are packs or group stamps; an existing pack hands it to the incoming (code 2 or
// 3) children of that kind. The number of children changed.
long packStampAddIsKill(long code);

// The panel's rows and actions, independent of any window.
class UpDateStamp {
public:
    struct Row {
        std::string name;
        bool select = false;  // the stamp's code is 2
        bool invalid = false; // a child of an existing pack: cannot be chosen
        OBJ** oh = nullptr;
    };
    enum Tag : short { kOK = 1, kIgnore = 2, kSelectAll = 3, kSelectNone = 4 };

    // Builds the rows (sorted by name); false, with no rows, when no stamp has code 2.
    bool setUp();
    // A click on a row toggles its choice (invalid rows stay as they are).
    void click(std::size_t row);
    // A control by tag; the modal result when the action ends the run (1 OK, 2 ignore), else 0.
    short myAction(short tag);
    // Closing the window counts as ignore.
    short windowShouldClose() { return myAction(kIgnore); }
    void close() { rows_.clear(); }

    const std::vector<Row>& rows() const { return rows_; }
    bool hideIgnoreItem = false;
    bool radioAll = false;  // radio 3
    bool radioNone = false; // radio 4

private:
    void refreshSelection();
    std::vector<Row> rows_;
};

namespace q7n::model {

struct StampMergeHooks {
    static constexpr const char* kHookBag = "model.stampMerge";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The stamp update window: shows the panel modally and gives the modal result (1 OK,
    // 2 ignore). Without a window the preset choice is taken as it stands (OK).
    Slot<short(UpDateStamp& panel)> runUpDateStamp{
        "runUpDateStamp", [](UpDateStamp& p) { return p.myAction(UpDateStamp::kOK); }};
    // Inspection run: the centre of an object converted to the zoomed (true) or plain board
    // scale. The camera field of an object (GetVDClip) is asked of DupHooks
    // (model/objects/dup_hooks.h).
    Slot<Point(Point centre, bool toZoomed)> convertZoomPoint{"convertZoomPoint",
                                                              [](Point p, bool) { return p; }};
    // Inspection run: the finished marks of the last inspection cleared; the editing cursor
    // reset.
    Slot<void()> clearFinishedMarks{"clearFinishedMarks", [] {}};
    Slot<void()> resetCursor{"resetCursor", [] {}};
};

} // namespace q7n::model

extern template class q7n::hooks::Hooks<q7n::model::StampMergeHooks>;

// Shows the panel when some incoming stamp replaces an existing one; 0 only when the operator
// ignored the merge, else 1 (also when nothing was shown).
short Open_UpDateStamp(unsigned char hideIgnore);
short checkSwapStampList(unsigned char hideIgnore);

// The merge: the panel, then replacements in place, renames of kept duplicates, removal of the
// rest, and in every case the renumbering. useTable keeps the sorted name table up to date.
void doStampToStamp(unsigned char hideIgnore, unsigned char useTable);

// Rebuilds one object from the stamp keeping its position, orientation, group membership and
// state; inside is 0 when the object had to be pushed back into its camera field. The object, or
// null when the working record cannot be made.
OBJ** doEqualToStamp(OBJ** stamp, OBJ** obj, unsigned char* inside, int noClip);
OBJ** doEqualToStamp(OBJ** stamp, OBJ** obj, unsigned char* inside);

// Fits the copy's outline to the object's rectangle.
void sizeObj(OBJ** obj, OBJ** copy);
// Moves the copy onto the object's centre, and back into its camera field unless noClip; 0 when
// it had to be pushed back, else 1.
int moveObj(OBJ** obj, OBJ** copy, int noClip);
int moveObj(OBJ** obj, OBJ** copy);
// Moves the copy's rectangle, second rectangle (rotated rectangles), mask and polygon.
void moveObjSub(OBJ** obj, OBJ** copy, short dh, short dv);

// Lays out again every pack of sides A and B whose pack rectangle is all zero.
void doAllPackStampToDrawSymbolObj();
