// Repositioning objects by finding them again: after a board or its fixture has shifted, each
// selected object's reference picture is found in the current capture and the object is moved
// onto it. Also taking neighbour-field objects into the field on screen, select-all of that field,
// and the cell-map frames of the good objects. (The strip search that aligns a frame in its capture
// is the inspection layer's, inspection/strip_search.h.)
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// What the repositioning asks of the parts above it. Until the application registers, the stop
// button is never pressed and a borrowed stamp picture is not there.
struct RefindHooks {
    static constexpr const char* kHookBag = "editor.refind";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The button is down over the main window's stop-button area.
    Slot<bool()> stopPressed{"checkStopButtonArea2", [] { return false; }};
    // The cell map's area in the main window (empty: no cell map is shown).
    Slot<Rect()> cellMapArea{"cellMapArea", [] { return Rect{0, 0, 0, 0}; }};
};

inline RefindHooks& refindHooks() {
    return hooks::Hooks<RefindHooks>::get();
}

// Whether a picture is marked: a version-2 header (bytes 10..17 00 11 02 FF 0C 00 FF FE or FF)
// whose byte 39 has bit 0 set. Marked pictures are no search reference.
bool isMarkedPicture(PicHandle picture);

// Finds obj's reference picture in world around its frame; point holds the margins (h, v) on
// entry and the found offset (h, v) on success. False when no search could be made.
bool FindObjsOffset(GWorldPtr world, OBJ** obj, Point* point);

// Moves every selected object onto its found place; false when stopped or an object could not be
// searched.
Boolean RepositionSelectObjs();
// The same, field by field, for every object whose move point is not (0, 0).
Boolean RepositionObjsFullAuto();
// Gives the neighbour-field objects drawn on screen whose frames lie in rect the stage position
// as move point, keeping their board positions; true when any moved.
Boolean IncludeOutSideObj(Rect rect);
// Selects the objects of the field on screen; the count of the field's objects.
long SelectAll();
// Frames on the cell map, in frame colour 0, every object that is neither hidden nor NG.
void drawOKInckudeCell();

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::RefindHooks>;
