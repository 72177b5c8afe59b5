// The side lists of the inspection program in memory and the life of object records.
//
// Seven lists, one per side: 0 board side A, 1 board side B, 2 stamps, 3 paste buffer, 4 undo
// copies, 5 scratch list, 6 copy of a side for the global result view. Operations without a side
// argument act on gSide; code that needs another side saves gSide, sets it and restores it.
//
// Invariants of a list:
//  - records are linked by next (+0) and previous (+174); the head's previous and the tail's next
//    are null. appendObj leaves the previous links to updatePrevious, so readers rebuild them;
//  - every handle a record holds (+80, +84, +92, +98, +120, +124, +162, +166 and the pictures)
//    is owned by it: erasing frees them;
//  - gSelObj and gLastCellAidObj never name an erased record.
#pragma once

#include <cstddef>

#include "model/objects/obj_record.h"

constexpr int kSideCount = 7;
enum : long {
    kSideA = 0,
    kSideB = 1,
    kSideStamp = 2,
    kSidePaste = 3,
    kSideUndo = 4,
    kSideScratch = 5,
    kSideGlobalView = 6,
};

// List heads, one per side.
extern OBJ** gObj[kSideCount];
// The current side.
extern long gSide;
// The selected object of the current side and the last object that ran a cell aid.
extern OBJ** gSelObj;
extern OBJ** gLastCellAidObj;
// Counter of unsaved changes of the objects (0: nothing to save).
extern short upeddata;

// Heads and walking.
OBJ** getHeadObj();

// Clears the NG-count marks and counts of every object of the current side and of the
// global-view copy.
void clearQFBS();
// The run data the totals are cleared with: clearQFBS, and the per-run word +264 of every object
// of the current side.
void clearObjectRunData();
OBJ** getHeadObjSide(long side);
void setHeadObj(OBJ** head);
void setHeadObjSide(OBJ** head, int side);
OBJ** getTailObj();
OBJ** getTailObj(long side);
OBJ** getTailObj(OBJ** first);
void updatePrevious();
long countObj(short side);
long countObjNoHidden(short side);
Boolean hasABSideObj();

// Creation.
OBJ** newObj();
OBJ** newObj(OBJ*** head);
// As newObj, behind tail, which the caller knows to be the current side's last object (null: the
// side is empty), so that making many objects one after another does not walk the list each time.
OBJ** newObjBehind(OBJ** tail);
OBJ** appendObj(OBJ** after);
// As appendObj, for a reader that fills the record's first `filled` bytes itself at once: only the
// rest is cleared.
OBJ** appendObj(OBJ** after, std::size_t filled);
OBJ** newDefaultObj(long size);

// Reordering.
void moveToTopObj(OBJ** obj);
void moveToTailObj(OBJ** obj);
void reJointObj(OBJ** a, OBJ** b);
OBJ** InsertObj(OBJ** after, OBJ** tail);

// Removal.
OBJ** disposeObj(OBJ** obj);
// How many object records the process has erased so far. Handles of objects gathered while it
// stays the same still name live records.
unsigned long objectsErased();
void EraseObj(OBJ** obj);
Boolean disposeHideObj(OBJ** keep);
void clearObj();
void clearObjHiSpeed();
void clearObj(OBJ** head);
void clearRefcon(OBJ** head);

// Owned handles.
void disposePicHandle(OBJ** obj);
void disposeMaskHandle(OBJ** obj);
void disposeDataHandle(OBJ** obj);
void disposePolyHandle(OBJ** obj);
void disposeErrPic(OBJ** obj);
void disposeErrPicSaveHandle(OBJ** obj);
void disposeBlockMarkerHandle(OBJ** obj);
void disposeUniversalHandle(OBJ** obj);
void disposePointMemHandle(OBJ** obj);
void disposePast(OBJ** obj);
void resetRollRectType(OBJ** obj);
Boolean addErrPic(OBJ** obj, PicHandle picture);

// Saves gSide, sets it, and restores it at scope end.
class SideScope {
public:
    explicit SideScope(long side) : saved_(gSide) { gSide = side; }
    ~SideScope() { gSide = saved_; }
    SideScope(const SideScope&) = delete;
    SideScope& operator=(const SideScope&) = delete;

private:
    long saved_;
};
