// The filter and inspection parameters every object and stamp carries in its record, and the
// operations other editors share on them: the filter copy between two objects, the last-filter
// memory (which stays empty), a new picture for an object, the wave-analyser setting and the
// filter editor's entry for the board editor and the marker settings.
//
// The fields are the named offsets of the object record (model/objects/obj_record.h); this file
// adds only the rules between them. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::params {

// Copies the filter and inspection parameters from one object to another; nothing when either is
// null. The destination is left unselected, keeps its zoom bit, and takes the source's pictures
// when the source names it as the receiver of a new picture.
void copyFilterParam(OBJ** from, OBJ** to);

// Applies the last-filter memory to the object; the memory is never filled, so nothing changes.
void doSameLastFilter(OBJ** obj);
// The last-filter record: always null.
OBJ** getFilterMemObj();

// Replaces the object's pictures with one new grab and plays the picture sound; then applies the
// object's own camera and lighting set, grabbing a fresh frame when that changed anything, and
// marks the object as holding a new picture (edit state 8), which a later filter copy hands over.
void TakeNewPicture(OBJ** obj);
// Asks first (the new-picture caution); true only when the first button was chosen for an object
// and the picture was taken.
bool TakeNewPicture2(OBJ** obj);

// Turns the object's filter into the wave-analyser setting; doing it again changes nothing.
void ChangeToWaveAnalyzer(OBJ** obj);

// The filter editor for the board editor (mode 1) and the marker settings (mode 2): 1 only when a
// modal run of the editor ended with OK, else 0. The last-filter memory is discarded afterwards.
short doSetObjFilter(WindowPtr window, OBJ** obj, short mode);

} // namespace q7n::params
