// Group numbers and sub-numbers: the counters that hand them out, the renumbering after a load,
// and selecting a group instance as one unit.
//
// The counters are 16-bit: gGroupID is the last group number handed out, gGroupSubID the last
// sub-number; IDMem and SubIDMem remember the group and sub-number of the last object passed to
// AutoIncrementGroupSubNum, so that every member of one source instance gets the same new
// sub-number. Only this file and the group code write them.
#pragma once

#include "model/objects/obj_record.h"

extern SInt16 gGroupID;
extern SInt16 gGroupSubID;
extern SInt16 IDMem;
extern SInt16 SubIDMem;

short GetGroupNum();
// Raises gGroupID to the value when it is larger.
void SetGroupNum(short n);
short GetGroupSubNum();
// Raises gGroupSubID to the value when it is larger.
void SetGroupSubNum(short n);
// Adds n to gGroupSubID; the new value.
short AddMaxGroupSubNum(long n);
// Sets the four counters to 0.
void ClearGroupID();
// The sub-number of a newly pasted or duplicated member's instance, given to it: the same
// number for consecutive members of one source instance; 0 (and the memory cleared) for an
// ungrouped or null object.
short AutoIncrementGroupSubNum(OBJ** obj);

// After a load: every group number and sub-number of the three sides moved above the counters,
// names blocks dropped, members without a record given their group's record, and the counters
// set above the largest numbers in use.
void ReGroupNumber();
// The same when the caller knows which sides have objects with a group number, sub-number or
// names block (`grouped`, one flag per side; null: every side): the other sides are sorted into
// their blocks but not walked.
void ReGroupNumber(const bool* grouped);
// The repair of ReGroupNumber on one side alone, for a step after it that moves objects into
// other groups: every member without a group record takes a copy of the record of its group's
// first member (in list order) that has one.
void RepairGroupMemberRecords(long side);
// On the stamp side: group numbers below gGroupID raised by it; gGroupID becomes the largest
// group number found.
void ReGroupStampSideNumber();

// Selection of an instance; an open instance (bit 0 of +172) acts on the single object.
void groupSelect(OBJ** obj);
void groupInOneSelect(OBJ** obj);
void groupUnSelect(OBJ** obj);
void UnSelectoGroupMember(OBJ** obj);
