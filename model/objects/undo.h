// Single-level undo of program edits.
//
// The last edit registers one undo job; undoing performs the job's action, and since every
// action restores the state before it when applied again, undoing twice redoes.
//
//   job  registered by                 action of doUnDo
//   0    nothing to undo               none
//   1    hide / show of objects        toggles the hidden flag of the current side's mark-1 objects
//   2    makeClone before an edit      exchanges every mark-2 object of sides 0..2 with its copy
//   3    objects added by an edit      hides the current side's mark-3 objects, gives them mark 1;
//                                      the job becomes 1
//   4    setPosUndo before a stage     moves the stage to the remembered position and remembers
//        move                          the one it left
//   5    SetSideAllUndo                exchanges side 4 with the remembered side; job becomes 6
//   6    after job 5 ran               exchanges them back; job becomes 5
//   7    setCalcSheetUndo              the calculation sheet's own undo
//
// Records take part through two fields: the undo mark (+8: 1 hidden or shown, 2 has an undo
// copy, 3 added) and the undo partner (+4: an object's copy in side 4, the copy's object).
// Partners stay with their handles through every exchange. Undo copies are deep copies that keep
// every program field; the results of the last run that no copy carries (an information record's
// note and OK picture, the point memory) are not part of the undo state.
//
// While undo is suspended (DisableUoDo .. EnableUndo) nothing is registered, cleared or undone;
// EnableUndo brings back the job that was registered before the suspension.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"

enum UndoJob : long {
    kUndoNone = 0,
    kUndoHideShow = 1,
    kUndoClone = 2,
    kUndoAdded = 3,
    kUndoStagePosition = 4,
    kUndoSideCopy = 5,
    kUndoSideCopyUndone = 6,
    kUndoCalcSheet = 7,
};

enum : SInt16 {
    kUndoMarkNone = 0,
    kUndoMarkHideShow = 1,
    kUndoMarkClone = 2,
    kUndoMarkAdded = 3,
};

extern long undoJob;
extern UInt8 undoswitch;
extern long undoJobSave;
extern LongPoint undoRobotPosition;
extern long sideUndoSide;
// The object under the last hit test of the board view; every undo operation clears it.
extern OBJ** gHitObj;

Boolean makeClone(OBJ** obj);
Boolean copyObjHasUnDo(OBJ** obj, OBJ** copy);
void clearUndo(OBJ** keep);
short doUnDo();
void SetSideAllUndo();
void setPosUndo(long x, long y);
void setCalcSheetUndo();
void EraseUndoFlag();
void EnableUndo();
void DisableUoDo();
