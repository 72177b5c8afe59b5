// Counting the objects of the current board side by inspection kind, by camera gain set and by
// item kind, and showing or hiding them group-wise, for the show/hide panel and the program list's
// switch that shows again what the panel hid; the open, close and refresh entry points of that
// panel; and the plain entry points of the stamp list.
//
// Hiding here always sets bit 0 (hidden) and bit 19 (the show/hide mark, kObjFlagHiddenForMoment)
// of the flags together, and showing clears both: the mark tells objects hidden through the panel
// from objects hidden otherwise. Objects whose undo state keeps them hidden (undo mark 1) are left
// out of every count and change, except as children of a pack. Main thread only.
#pragma once

#include <cstddef>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

namespace q7n::globalview {

// One row of the kind table: a code and its English name.
struct ObjTypeName {
    SInt32 code;
    char name[128];
};
static_assert(sizeof(ObjTypeName) == 132);

// Codes below 900 (and 206) are object kinds; 900 to 903 derived classes; 1001 to 1008 camera gain
// sets 1 to 8, whose names come from the configuration table. The last row has code -1.
constexpr SInt32 kKindCodePosition = 900;
constexpr SInt32 kKindCodeTheta = 901;
constexpr SInt32 kKindCodeFilletMatch = 902;
constexpr SInt32 kKindCodeFilletWave = 903;
constexpr SInt32 kKindCodeGainSet = 1000; // + gain set number 1 .. 8
constexpr UInt32 kShowHideBits = kObjFlagHidden | kObjFlagHiddenForMoment;

extern const ObjTypeName objTypeNameUS[];
// Rows before the end row.
std::size_t objTypeNameCount();

// Whether the object is counted under the code (not looking at the undo mark).
bool matchesKindCode(OBJ** obj, SInt32 code);

// Objects of the current side matching the code; a pack with children in the gain set counts
// once per such child.
long getCountForVuzoShowHide(SInt32 code);
// Objects of the current side, and children of its packs, with the item-kind number.
long getCountForVuzoShowHide2(long itemKind);
// Row index of the kind table: false (count 0) at the end row; else its code, its name (for the
// gain sets the configured set name; name holds 128 bytes) and its count.
bool getParamForVuzoShowHide(long index, char* name, SInt32* code, long* count);

// Shows or hides the objects matching the code, with the whole group of a grouped one; the number
// of matching objects (a group once). Redraws the board map.
long showHideForVuzoShowHide(SInt32 code, bool show);
// Shows or hides the objects and the pack children with the item-kind number; how many. Redraws
// the board map when asked.
long showHideForVuzoShowHide2(long itemKind, bool show, bool redraw);
// Shows again the objects and pack children of the current side that the panel hid; how many.
// Objects hidden otherwise stay hidden.
long resetDontDelete();

// The panel's refresh stamp: -1 asks it to rebuild its kind lists and recount.
extern SInt16 gVLListUpdate;
void VLListUpdate();
// Opens (true) or hides the show/hide panel; whether it is open.
void OpenVLList(bool show);
bool isVLListVisible();
// Hides the panel, resets it and shows every object of both board sides; the side stays.
void CloseVLList2();

} // namespace q7n::globalview
