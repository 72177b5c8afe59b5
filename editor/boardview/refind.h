// The board view's repositioning: the pass that finds every selected object again and moves it
// onto its part (inspection/reposition.h) run field by field, taking neighbour-field objects into
// the field on screen, select-all of that field, and the cell-map frames of the good objects. (The
// strip search that aligns a frame in its capture is the inspection layer's,
// inspection/strip_search.h.)
#pragma once

#include "inspection/reposition.h"
#include "model/objects/group_object.h"
#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

using group::isMarkedPicture;
using inspection::FindObjsOffset;
using inspection::RepositionSelectObjs;

// What the repositioning asks of the parts above it. Until the application registers, no cell map
// is shown.
struct RefindHooks {
    static constexpr const char* kHookBag = "editor.refind";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The cell map's area in the main window (empty: no cell map is shown).
    Slot<Rect()> cellMapArea{"cellMapArea", [] { return Rect{0, 0, 0, 0}; }};
};

inline RefindHooks& refindHooks() {
    return hooks::Hooks<RefindHooks>::get();
}

// Moving every selected object onto its found place is the inspection layer's RepositionSelectObjs
// (inspection/reposition.h); this does it field by field, for every object whose move point is
// not (0, 0).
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
