// Magic-wand masks: the 8-connected region of similar colour around a clicked point of a 32-bit
// image world, cut out as a mask image.
//
// One two-pass labelling marks every region of pixels whose red, green and blue lie inside a
// tolerance box around the clicked colour; the outermost rows and columns are never labelled, so a
// click on them (or outside the world) selects nothing. At most kWandLabelLimit - 2 provisional
// labels are made per call; pixels that would need more count as unselected, so the record array
// and the table of kWandLabelLimit entries are never written past.
#pragma once

#include <cstdint>

#include "imaging/iutil/iutil_buffer.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/vimage_buffer.h"

enum MakeWandType : short {
    kMakeWandGun = 0,       // the colour-range wand
    kMakeWandGradation = 1, // no mask
};

struct MakeWand_LabelingRec {
    SInt16 top, left, bottom, right; // first and last row and column of the region (inclusive)
    SInt32 count;                    // pixels
    UInt16 label;                    // 0 ends a record list
    UInt32 reserved1, reserved2;     // cleared when the list is packed
};

inline constexpr UInt16 kWandLabelLimit = 60000;

// The pixel count of the region at (h, v), 0 when nothing was selected; the mask record receives an
// Iutil_ARGB8888 image of the region's box (origin its top-left) with 0xFFFF0000 on the region's
// pixels and 0 elsewhere. tolerance 0 to 1 spans 0 to 255 per channel.
long MakeWandMask(GWorldPtr world, Iutil_BufferRec* mask, short h, short v, MakeWandType type,
                  float tolerance);
long MakeWandMask_Gun32(GWorldPtr world, Iutil_BufferRec* labels, short h, short v, float tolerance,
                        Rect* box);
long MakeWandMask_Gradation32(GWorldPtr world, Iutil_BufferRec* labels, short h, short v, float tolerance,
                              Rect* box);
// The number of provisional labels; label words are 0xFF000000 | label.
UInt16 MakeWandMask_Labeling(const vImage_Buffer* src, const vImage_Buffer* labels,
                             MakeWand_LabelingRec* records, UInt16 limit, RGBColor low, RGBColor high);
// Merges label old (and every label leading to it) into label neww; labels 0..count are searched.
void MakeWandMask_TableUpdate(UInt16* table, UInt16 count, UInt16 neww, UInt16 old);
void MakeWandMask_LabelingRenumber(const vImage_Buffer* labels, const void* unused, const UInt16* table);
void MakeWandMask_LabelUpdate(MakeWand_LabelingRec* records, UInt16* table, UInt16 count);
long MakeWandMask_PackLabel(MakeWand_LabelingRec* records);
MakeWand_LabelingRec* MakeMaskWand_FoundLabel(MakeWand_LabelingRec* records, UInt16 label);
