// Editing a pack as temporary objects.
//
// Opening a pack puts one temporary object per child on the current side (edit flags 0x100 when
// made, 0x80 while it stands for a child) with a type-8 reference record naming the pack and the
// instance, and hides every other object (flag bit 19 remembers which were visible). Finishing
// rebuilds the pack record from the temporary objects and passes the layout to the pack's stamp
// and to every other pack of its stamp number; cancelling throws the temporary objects away.
#pragma once

#include "model/objects/obj_record.h"

constexpr UInt16 kObjFlags204EditChild = 0x80;  // stands for a child while its pack is open
constexpr UInt16 kObjFlags204TempChild = 0x100; // a temporary object made from a pack child

// Opens the pack for editing, or finishes the open edit; a temporary object stands for its pack.
// Opening returns the number of objects left shown (0: nothing opened, the side as it was);
// finishing returns the number of objects shown again.
int SymbolEdit(OBJ** obj);
// Opening (makes the temporary objects, marks the pack) or finishing (rebuilds every open pack
// and puts the temporary objects back); a null obj means the first edit child of the side.
int doSymbolEdit(OBJ** obj);
// Closes the open pack without changing it; returns the number of temporary objects discarded.
int CancelSymbolEdit(OBJ** obj);
// Makes the temporary objects of the pack's children that have instances; returns how many.
int MakeTempSymbolObj(OBJ** pack, unsigned char select);
// Puts the temporary objects of the pack (every pack when null) back and hides them.
int RemoveTempSymbolObj(OBJ** pack);
// Rebuilds the pack from its edit children; the number of children, 0 when there are none.
int ReNewSymbolObj(OBJ** pack);
// Shows the objects that opening hid; the number of objects that had not been hidden by it.
int SymbolEdit_OUT();
// -1 when a save must be refused because a pack is open, else 0. The board sides are walked only
// once this process has marked objects for editing (no object can carry a mark before that).
int CheckSymbolEditingBeforeSave();
// obj when it may be deleted, null when it is the last shown child of its open pack.
OBJ** isCanCutChildrenObj(OBJ** obj, unsigned char tell);
