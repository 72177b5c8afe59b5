// The block queue of the inspection run: the pending and skipped marks through which the run takes
// a divided panel one block at a time, the repeat of the NG blocks and the bad-mark tests at the
// end of a board.
//
// The marks live in the block flags of the objects of the current side, so the queue has no state
// of its own: the run is its one writer, and the board view reads the flags when it draws. The
// object list is in block order, so the objects of one block follow each other and several
// operations walk only the consecutive objects of a block.
#pragma once

#include <cstddef>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

namespace q7n::inspection {

// word: bit 2 a skipped block keeps its code readers
constexpr std::size_t kPrefRunOptions2062 = 2062;

OBJ** pushBlock(long block, Boolean on);
OBJ** popBlock();
OBJ** popZFocusWithBlock();
OBJ** getRemainBlock();
void pushNGBlock();
OBJ** popNGBlock(short block);
short ignoreThisBlock(short block, Boolean on);
void ignoreBlock(int block, Boolean on);
Boolean isBlockIgnored(int block);
short blockInMark(OBJ** obj);
short blockInMark2(OBJ** obj);

} // namespace q7n::inspection
