// Board blocks: the block numbers and block flags of the objects of the current side. Making and
// dissolving blocks, renumbering them, the block order of the object list, showing and hiding a
// block, the block menu, the block numbers others ask for, the block colours and the enclosed
// bad-mark frame.
//
// Every function works on the list of the current side; none keeps state apart from the
// block-selection flag and the loaded colour table.
#pragma once

#include <span>

#include "inspection/block_queue.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// Preference switches the blocks read.
constexpr std::size_t kPrefBlockOrderOptions = 1826; // byte: bit 2 the bad mark before the markers
using inspection::kPrefRunOptions2062;               // the block queue's, inspection/block_queue.h

// The order key of a kind inside a block (smaller first); badMarkFirst picks the second column.
SInt16 blockOrderKey(SInt16 kind, UInt16 groupNo, bool badMarkFirst);

short arrangeBlock();
Boolean doBlocking();
Boolean doUnBlocking(short block);
Boolean blockEdit(OBJ** obj);
void blockShowHide(short block, Boolean show);
void setBlockNo(int from, int to);
short getNewBlockNo();
int getMaxBlockNo();
// counts must hold 32768 entries.
int getExistingBlockNo(std::span<int> counts);
OBJ** getMarkerInBlock(short kind, OBJ** obj);
void insertBlockObj(OBJ** obj, short block);
RGBColor blockBackground(short block, const Rect* frame);
void enableBlockSel(Boolean on);
Boolean getBlockCellFlag();
// Renumbers the blocks by distance from the board's own marker (the block menu's request).
void renumberBlocksByDistance();

} // namespace q7n::boardview
