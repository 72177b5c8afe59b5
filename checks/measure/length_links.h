// Making and keeping the length-measurement links: the board view's link-edit mode, which objects
// can be linked, the one way an entry is added to an object, and the upkeep that keeps both ends
// of every link consistent when objects are deleted, replaced by another stamp or duplicated.
//
// All link data is the object's length-measurement attachment (checks/measure/length_measure.h):
// a fiducial holds one setting entry per target, a target one result entry per fiducial, each
// naming its partner by the partner's 16-byte identifier. Invariants kept here:
//  - addParamToObj never leaves two entries of the same data type naming the same partner; a
//    setting entry and a result entry naming the same partner are different links (two objects
//    may each be the other's fiducial).
//  - Removing an object's links removes every entry naming it from its partners first, so that no
//    surviving object names an object that is gone.
//  - Copies made by one duplicating operation into the same cell are linked among themselves
//    exactly as their sources are; links that leave the cell are dropped from the copies; the
//    sources keep theirs.
// Partners that no longer exist are skipped silently. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/system/property_list.h"

namespace q7n::measure {

// What the links ask of the layers above them.
struct LengthLinkHooks {
    static constexpr const char* kHookBag = "checks.measure.lengthLinks";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Runs the link editor on the pair modally: true when the operator confirmed. Without the
    // editor nothing is edited.
    Slot<bool(OBJ** fiducial, OBJ** target)> openEditorWithFiducialObj{"openEditorWithFiducialObj",
                                                                       [](OBJ**, OBJ**) { return false; }};
};

LengthLinkHooks& lengthLinkHooks();

// The first object of the current side whose identifier is id, hidden objects included (the upkeep
// must reach partners that are hidden, such as the objects of an undoable cut); null for none.
OBJ** findLinkPartner(const std::array<std::uint8_t, 16>& id);

} // namespace q7n::measure

// The process-wide link-edit switch, off at start; isLinkEditMode is how it is read.
extern Boolean isLinkEdit;

// The switch, but false whenever the main window is in a mode other than 0.
Boolean isLinkEditMode();
void setLinkEditMode(Boolean on);

// An object that can take part in a link: kind 0 to 4, or an ordinary pack (kind 14 whose
// exclusion word, byte 392, is 0).
Boolean isLengthMeasureTargetType(OBJ** obj);
// ... and holds no result entry yet: the board view gives an object at most one fiducial.
Boolean isLengthMeasureTarget(OBJ** obj);

// Opens the link editor for the pair; target equal to fiducial edits the link in which that
// object is the target. True when the operator confirmed.
Boolean setLinkObject(OBJ** fiducial, OBJ** target);

// Adds entry to the object's links, replacing the first entry of the same data type that names the
// same partner (when both name one), and writes the attachment.
void addParamToObj(OBJ** obj, const q7n::plist::Dict& entry);

// Removes every link of a deleted object, at its partners and its own attachment.
void LengthMeasure_RejectData(OBJ** obj);
// The links of old move to replacement, which takes old's place; a replacement that cannot be
// linked drops them on both sides.
void LengthMeasure_ReplaceObject(OBJ** old, OBJ** replacement);

// A duplicating operation registers each copy of a linked object with the number of the cell it
// was duplicated into (after clearing the copy's identifier), then renumbers once all exist.
void appendDuplicateLMObject(OBJ** source, OBJ** copy, long cell);
void renumberingDuplicateLMObject();

extern template class q7n::hooks::Hooks<q7n::measure::LengthLinkHooks>;
