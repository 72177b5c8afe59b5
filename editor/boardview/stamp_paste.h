// Stamps placed on the board: one stamp, or every member of a group stamp around a point, turned
// by the stamp cursor's angle; every object of one stamp replaced by pastes of another; names
// carried between grouped objects; the outline dragged from the stamp list; the snapping that
// follows the mouse with the stamp tool; and the gold-stamp icon of an object whose settings
// differ from its stamp's. Main thread only.
//
// Paste points are view points of the TV picture, converted to the coordinates of the object's
// field where the board world is not the live frame, except while gStampLock is set (the points
// are then object coordinates already) and for the members of a group stamp (the caller placed
// them).
#pragma once

#include <exception>
#include <string>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// Set while the objects of one stamp are replaced: pasted objects show their stamp's pictures and
// paste points are object coordinates. Written only by doReplaceStamp.
extern UInt8 gStampLock;
// Select and show each pasted object; the stamp cursor's push clears it and its pop sets it.
extern UInt8 gShowStampPastePreview;
// Set by the stamp tool: each pasted group member gets a picture of its own. StampPastes clears it.
extern UInt8 gPutNewScreen;
// Pastes may lie outside the TV picture.
extern UInt8 gNoCheckArea;

namespace q7n::boardview {

// The core paste: a copy of the stamp centred on the point, turned by angle (the rotation
// routines' sense), its filter state 0. None when it would leave the TV picture (a beep; unless
// allowOutside) or could not be made.
OBJ** doShapePaste(OBJ** stamp, DoublePoint point, short angle, Boolean allowOutside, Boolean forGroup);
OBJ** doShapePaste(OBJ** stamp, DoublePoint point, short angle, Boolean allowOutside);
OBJ** doShapePasteForGroup(OBJ** stamp, DoublePoint point, short angle, Boolean allowOutside);
// One stamp at the stamp cursor's angle, placed in the field shown and selected when the paste
// preview is on; the object or none.
OBJ** StampPaste(OBJ** stamp, DoublePoint point);
// A stamp or every member of a group stamp (a member whose stamp is gone is left out); the first
// object pasted, or none. point is a view point when inView is set, else object coordinates.
OBJ** StampPastes(OBJ** stamp, DoublePoint point, Boolean inView);

// Why a stamp may not replace an object's stamp: the message of list 128, as a Pascal string the
// caller shows in a stop alert (doStopAlert2).
class StampReplaceRefused : public std::exception {
public:
    explicit StampReplaceRefused(short index);
    short index() const { return index_; }
    ConstStr255Param pascal() const { return text_; }
    const char* what() const noexcept override { return plain_.c_str(); }

private:
    short index_;
    Str255 text_{};
    std::string plain_;
};
// Returns when stamp may replace obj's stamp; throws StampReplaceRefused otherwise (message 65:
// the same stamp, 66: the same group).
void CanReplaceStamp(OBJ** obj, OBJ** stamp);
// Replaces every visible object of the current side that uses old's stamp by a paste of the new
// stamp at its place, turn, field and block; a failed replacement leaves the object and is told
// once at the end.
void doReplaceStamp(OBJ** old, OBJ** newStamp);
// Names of the source (or of its group's member nearest in frame area) to each member of the
// target's group.
void SetObjName2ObjName(OBJ** source, OBJ** target);
// The outline of the stamp, or of every member of a group stamp, centred on the TV picture (the
// caller disposes it); none for none.
RgnHandle MakeStampFrame(OBJ** stamp);
// One idle step of the stamp tool: the stamp snapping follows the mouse over the world.
void AbsorptionStamp(GWorldPtr world);
// The gold-stamp icon at the preview strip's top-right corner for a selected object that differs
// from its stamp.
void ShowGoldStamp();

// The preview strip of the main window.
Rect getPreviewRect();
// Selects the object and shows its first picture in the drop frame; counts one change.
void selAndUpdateDropFrame(OBJ** obj);

// Fills the slots of the layers below that the stamp pastes answer.
void registerStampPaste();

} // namespace q7n::boardview
