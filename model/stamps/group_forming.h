// Forming a group from the selected objects of one board side, adding ungrouped objects to an
// existing group, and dissolving an instance.
//
// A new group gets the next group number; its members move to the tail of the side in list
// order before the side is arranged by blocks, so that the instance is one run of adjacent
// records whatever lay between the selected objects. Each member gets a group stamp named in the
// group's folder ("GP_<n>") and every member and group stamp its own copy of the group record.
#pragma once

#include "model/objects/obj_record.h"

// Groups the selected objects of the current side, or adds the ungrouped selected objects to the
// group of the selected grouped ones. The new group number; 0 after a refusal (an error alert
// of list 156) or after adding.
short doGrouping();
// Adds the marked ungrouped candidates to the group of the marked grouped ones, in every
// instance of it on sides A and B.
void AddObjToGroup();
// The group record and the group stamps of the instance that starts at first (group gGroupID).
void ResistGroupingInformation(OBJ** first);
// Dissolves the object's instance: undo copies, records removed, group and stamp fields cleared.
// The group stamps stay.
void doUnGroup(OBJ** obj);

// The message list of the grouping refusals and its items.
constexpr short kGroupingErrors = 156;
enum GroupingRefusal : short {
    kRefuseOpenInstance = 1,
    kRefuseTooFew = 2,
    kRefuseOneInstance = 3,
    kRefuseSeveralInstances = 4,
    kRefuseMixedZoom = 7,
    kRefuseMixedGainSets = 8,
};
