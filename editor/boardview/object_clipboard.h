// Objects brought into the current side's list and taken out again: a new object from a drawn
// frame, a copy of a stamp or of another object at a new frame, the size checks of a drawn frame,
// the edit menu's copy, cut and paste of the selection, and the clearing of a side, of the whole
// program, or of the results and pictures of all objects. Every creation registers an undo job so
// that the edit menu's undo removes what was made; a cut hides objects so that undo can show them
// again. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

OBJ** addNewObj(Rect* frame);
OBJ** dupStampObj(Rect* frame, OBJ** source);
OBJ** dupNewObj(Rect* frame, OBJ** source);
void RejectParamFromObj(OBJ** obj);
short checkObjSizeTVFrame2(Rect* frame);
short checkObjSizeTVFrame(Rect* frame);
short checkObjSize(Rect* frame);
Rect* fitRectCorner(Rect* frame);
void setAutoContrast(GWorldPtr world, OBJ** obj);
void copy_movePointZ_Block(OBJ** obj);
bool doCopy();
void doCut(OBJ** obj);
void doPaste();
void clearSideObj();
void clearObjWithOutStamp();
void clearAllObj();
void resetBlance(long mode);

// Fills the slots of the layers below that the object creation, clipboard and clearing answer.
void registerObjectClipboard();

} // namespace q7n::boardview
