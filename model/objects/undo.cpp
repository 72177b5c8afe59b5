// The undo job, the undo copies in side 4 and the operation that undoes and redoes.
#include "model/objects/undo.h"

#include <utility>

#include "imaging/fill/solder_paint.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"

using q7n::HandleToId;
using namespace q7n::obj;

long undoJob = kUndoNone;
UInt8 undoswitch = 1;
long undoJobSave = kUndoNone;
LongPoint undoRobotPosition{0, 0};
long sideUndoSide = 0;
OBJ** gHitObj = nullptr;

namespace {

// The sides whose objects may carry undo marks and partners.
constexpr long kMarkedSides[] = {kSideA, kSideB, kSideStamp};
// Room kept beside a whole-side undo copy, on top of the allocation reserve.
constexpr long kSideUndoMargin = 10240;

// Forgets the registered job: marks and partners of sides 0..2, the undo copies of side 4.
void forgetJob() {
    for (long side : kMarkedSides) {
        SideScope scope(side);
        for (OBJ** o = getHeadObj(); o; o = next(o)) {
            (**o).undoMark = kUndoMarkNone;
            (**o).undoPartner = 0;
        }
        updatePrevious();
    }
    SideScope scope(kSideUndo);
    clearObjHiSpeed();
    undoJob = kUndoNone;
}

void swapSides(long a, long b) {
    if (a == b || a < 0 || b < 0 || a >= kSideCount || b >= kSideCount) return;
    std::swap(gObj[a], gObj[b]);
}

// Exchanges every mark-2 object of sides 0..2 with its undo copy. A failed exchange ends the walk
// of its side; the last stamp exchanged is shown again.
void exchangeClones() {
    OBJ** lastStamp = nullptr;
    for (long side : kMarkedSides) {
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) {
            if ((**o).undoMark != kUndoMarkClone) continue;
            OBJ** copy = undoPartner(o);
            if (!copy) continue;
            if (!swapObj(o, copy)) break;
            if (side == kSideStamp) lastStamp = o;
        }
    }
    if (lastStamp) q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get().refreshStamp(lastStamp);
}

} // namespace

Boolean copyObjHasUnDo(OBJ** obj, OBJ** copy) {
    if (!obj || !copy || !copyObj(obj, copy)) return false;
    // The copy is the object as it was, not a new object: what a placed copy starts without
    // stays, so that undo gives back the machine number, run words and original centre.
    copyClearedValues(obj, copy);
    (**obj).undoPartner = HandleToId(asHandle(copy));
    (**copy).undoPartner = HandleToId(asHandle(obj));
    (**obj).undoMark = kUndoMarkClone;
    (**copy).undoMark = kUndoMarkClone;
    return true;
}

Boolean makeClone(OBJ** obj) {
    if (!obj) return false;
    if ((**obj).flags204 & kObjFlags204NoUndo) {
        clearUndo(nullptr);
        return true;
    }
    if (!undoswitch) return true;
    // The first copy of this edit already holds the state before it; a second would hide it.
    if (undoJob == kUndoClone && (**obj).undoMark == kUndoMarkClone && undoPartner(obj)) return true;
    // Undo is single-level: a job of another kind is forgotten before this edit's copies start.
    if (undoJob != kUndoClone && undoJob != kUndoNone) clearUndo(nullptr);
    OBJ** copy = newObj(&gObj[kSideUndo]);
    if (!copy) return false;
    if (!copyObjHasUnDo(obj, copy)) {
        SideScope scope(kSideUndo);
        disposeObj(copy);
        return false;
    }
    undoJob = kUndoClone;
    return true;
}

void clearUndo(OBJ** keep) {
    gHitObj = nullptr;
    if (!undoswitch) return;
    // Hidden objects exist only to be undone and go with the undo state.
    disposeHideObj(keep);
    if (undoJob == kUndoNone) return;
    forgetJob();
    q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get().clearCalcSheetUndo();
}

short doUnDo() {
    gHitObj = nullptr;
    if (!undoswitch || undoJob == kUndoNone) return 0;
    auto& hooks = q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get();
    switch (undoJob) {
    case kUndoHideShow:
        for (OBJ** o = getHeadObj(); o; o = next(o))
            if ((**o).undoMark == kUndoMarkHideShow) (**o).flags ^= kObjFlagHidden;
        break;
    case kUndoClone:
        exchangeClones();
        break;
    case kUndoAdded:
        for (OBJ** o = getHeadObj(); o; o = next(o)) {
            if ((**o).undoMark != kUndoMarkAdded) continue;
            (**o).flags |= kObjFlagHidden;
            (**o).undoMark = kUndoMarkHideShow;
        }
        undoJob = kUndoHideShow;
        break;
    case kUndoStagePosition: {
        const LongPoint here = q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::get().stagePosition();
        // The position left is remembered only once the stage got to the other one.
        if (hooks.moveStage(undoRobotPosition.h, undoRobotPosition.v)) undoRobotPosition = here;
        break;
    }
    case kUndoSideCopy:
        swapSides(kSideUndo, sideUndoSide);
        undoJob = kUndoSideCopyUndone;
        break;
    case kUndoSideCopyUndone:
        swapSides(sideUndoSide, kSideUndo);
        undoJob = kUndoSideCopy;
        break;
    case kUndoCalcSheet:
        hooks.calcSheetUndo();
        break;
    default:
        return 0;
    }
    q7n::model::boardDisplay::updateDropFrame(true);
    ++upeddata;
    return 1;
}

void SetSideAllUndo() {
    if (!undoswitch) return;
    clearUndo(nullptr);
    auto& hooks = q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get();
    const long long room = static_cast<long long>(getLeftMemorySize()) - kSideUndoMargin;
    if (room > 2 * static_cast<long long>(hooks.sideObjSize(gSide)) &&
        q7n::model::plainCopySideToSide(gSide, kSideUndo)) {
        // The copies stand for the side as it is: they keep what a placed copy starts without.
        if (countObj(short(gSide)) == countObj(kSideUndo)) {
            OBJ** copy = getHeadObjSide(kSideUndo);
            for (OBJ** o = getHeadObj(); o && copy; o = next(o), copy = next(copy))
                copyClearedValues(o, copy);
        }
        sideUndoSide = gSide;
        undoJob = kUndoSideCopy;
        return;
    }
    // Whatever part of the side reached side 4 is no undo state.
    SideScope scope(kSideUndo);
    clearObjHiSpeed();
}

void setPosUndo(long x, long y) {
    if (!undoswitch || undoJob == kUndoStagePosition) return;
    clearUndo(nullptr);
    undoRobotPosition = LongPoint{SInt32(x), SInt32(y)};
    undoJob = kUndoStagePosition;
}

void setCalcSheetUndo() {
    if (!undoswitch) return;
    // The sheet has just recorded its own undo: the model's state of an earlier job goes, the
    // sheet's stays.
    if (undoJob != kUndoCalcSheet && undoJob != kUndoNone) {
        gHitObj = nullptr;
        disposeHideObj(nullptr);
        forgetJob();
    }
    undoJob = kUndoCalcSheet;
}

void EraseUndoFlag() {
    for (long side : {kSideA, kSideB}) {
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) {
            (**o).undoMark = kUndoMarkNone;
            (**o).undoPartner = 0;
        }
    }
}

void EnableUndo() {
    if (undoswitch) return;
    undoJob = undoJobSave;
    undoswitch = 1;
}

void DisableUoDo() {
    if (!undoswitch) return;
    undoJobSave = undoJob;
    undoswitch = 0;
}
