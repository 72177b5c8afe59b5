// Deep copies of object records and the paste buffer (side 3).
//
// A copy owns copies of everything its source owns: pictures, NG picture, polygon, mask region,
// data record, block marker, past-result record and universal handles. What only makes sense
// for the source is cleared in the copy: run-time handles of the caches, the machine number of
// separated inspection, run words and picture slot 0 of the base record (the picture count
// restarts and the pictures are added again). A copy keeps its source's object id; code that
// places a copy as a new object gives it a fresh one (the paste buffer does so for what it
// holds).
//
// An information record travels with the object, but its note and OK picture are the source's
// alone: the copy has neither and the source keeps both.
//
// Failures return to the caller: a copy that cannot get memory for a handle answers -2 (false
// from copyObj) and leaves the target holding only what was copied so far, owned by it alone.
#pragma once

#include "model/objects/obj_record.h"

// Appends a copy of each of the source's pictures to the target (empty slots stay empty); for a
// PACK the target's count then equals the source's. false when a picture cannot be copied or
// added (the pictures added so far stay).
Boolean dupPicture(OBJ** from, OBJ** to);

// 0 on success, -1 when the pictures cannot be duplicated, -2 when another handle cannot.
short copyObjSub(OBJ** from, OBJ** to);
// true on success; a failed copy is logged and reported as false.
Boolean copyObj(OBJ** from, OBJ** to);
// Takes over from the source the plain value fields that a copy clears (kind words +202, +380
// and +382, run words +220, +224, +264 and +462, the original centre +394 and +398, the machine
// number +463). An undo copy needs them: undoing must bring the object back as it was.
void copyClearedValues(OBJ** from, OBJ** to);
// Copies the data record, block marker and past-result record and the block fields +186, +188
// and +440; 0 or -2.
short copyStateHandle(OBJ** from, OBJ** to);
// Exchanges the contents of two records from +8 on, their sizes included; the next link, the
// undo partner and the previous link stay with their handles. false when memory is short (both
// records unchanged).
Boolean swapObj(OBJ** a, OBJ** b);

// A whole copy of one object, taken while a window edits it so that Cancel can give the object
// back as it was. Besides what copyObj takes, the copy keeps the values a copy clears, the NG hole
// list (point memory, +166) and duplicates of the information record's note and OK picture, so
// that restore() leaves the object's record and everything it owns equal byte for byte to the
// moment of the backup (handle ids aside; the object's own links stay). The copy is a record of
// no list; it is erased when the backup goes, whether restore() ran or not.
class ObjectBackup {
public:
    // Takes the copy; ok() is false when the object is missing or memory is short (nothing kept).
    explicit ObjectBackup(OBJ** obj);
    ~ObjectBackup();
    ObjectBackup(const ObjectBackup&) = delete;
    ObjectBackup& operator=(const ObjectBackup&) = delete;

    bool ok() const { return copy_ != nullptr; }
    // The object the backup belongs to, and the kept record (a caller may correct a field of it
    // that it changed on the object before the backup was taken).
    OBJ** object() const { return obj_; }
    OBJ** copy() const { return copy_; }
    // Gives the object back as it was; the backup stays and can restore again. false when there
    // is no copy or memory is short (the object then holds what could be copied).
    bool restore();

private:
    OBJ** obj_ = nullptr;
    OBJ** copy_ = nullptr;
};

// The paste buffer.
Boolean toPasteObj(OBJ** obj);
void clearPasteObj();
OBJ** getPasteObj();
void getPasteRect(Rect* r);
