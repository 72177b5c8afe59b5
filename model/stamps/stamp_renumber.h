// Stamp renumbering: the stamps get the numbers 1 ... N again, in the order of their present
// numbers (number 0 last), and every reference by number follows in the same pass.
//
// References rewritten: the stamp number (+58) of side A and side B records, the source stamp
// number (+170) and the group-record member entries of grouped records, the +170 and member
// entries of group stamps on the stamp side, and (in a second pass, by name) the stampNumber of
// every pack child entry of sides A, B and the stamp side with its instance's number.
//
// The first pass sorts the stamps once and then walks sides A and B once, looking every record's
// number up in a map from old number to the stamp that renumbers it; the outcome is the one of
// renumbering stamp by stamp in sorted order, each stamp walking the sides.
//
// Numbers stay unique: a stamp that shares its number with the stamp sorted before it (which took
// that number's references) gets the next free number and takes no references; lookups by number
// already resolved those references to the first stamp of the number.
#pragma once

#include <cstddef>
#include <span>

#include "model/objects/obj_record.h"

// Group record (attachment type 4): the member count and the 36-byte member entries, each
// beginning with its 32-bit stamp number.
constexpr std::size_t kGroupMemberCount = 164;
constexpr std::size_t kGroupMembers = 168;
constexpr std::size_t kGroupMemberSize = 36;

// Renumbers; the number of rewritten member entries plus the stamps whose own number changed,
// plus the count of the pack pass. 0 without stamps. A progress flag not 0 shows the progress
// bar ("Correct Stamps...", "Correct Packs...") once a pass runs longer than a second.
long CleanupZData(unsigned long progress);
long CleanupZData();

// The pack pass alone: every pack child entry of sides 0, 1 and 2 takes the number of the stamp
// its name names; the number of entries changed. A child whose name no stamp bears keeps its
// number, and the first such child of the pass is written to the debug log.
long CleanupZData_ForPack(unsigned long progress);
long CleanupZData_ForPack();

// The ordering of stamps by ascending number (qsort form on OBJ** elements).
int sortZData(const void* a, const void* b);

// Rewrites, in the group record of obj (when it has one), every member entry that holds `from`
// to `to`; the number of entries rewritten.
long rewriteGroupMembers(OBJ** obj, long from, long to);
