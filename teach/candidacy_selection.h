// A new stamp from a rectangle drawn on the board, or from an NC part placed in NC teaching: a
// new object is made there, the candidates window decides what it becomes, and the stamp is made
// (named after the NC part, wrapped in a pack when wanted, turned to the part's angle). Also the
// pack-folder name that stamps made inside packs carry in front of the part name.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::teach {

// zData of a caller that gives no stamp number.
inline constexpr SInt32 kNoZData = SInt32(0x80000000);
// The user default holding the pack-folder name.
inline constexpr const char* kFolderNameOfStampInPackKey = "folderNameOfStampInPack";
inline constexpr const char* kDefaultFolderNameOfStampInPack = "_Body";
// The buffer getFolderNameOfStampInPack fills.
inline constexpr std::size_t kFolderNameBufferSize = 128;

// The rectangle of the object the last successful selection produced, in the coordinates of the
// current zoom state; reading it clears it.
Rect getLastSelectionRect();

// The stamp's turn for a part taught at angle (degrees): 90 -> -90, 180 or -180 -> 180,
// 270 -> 90, -90 -> 90, -270 -> -90, anything else 0.
short candidacyStampTurn(int angle);
// The stamp cursor's quarter-turn code for a part taught at a right angle: ((-angle) mod 360) / 90.
short candidacyCursorCode(int angle);

// A rectangle dragged on the board: CandidancySelectionSub without NC part, with the idle step held
// meanwhile; solder-ball objects are marked for arranging afterwards.
long CandidancySelection(Rect& r);
// The new object at the rectangle and its stamp (see the header comment). 0 nothing made; 1 or 3 a
// stamp was made or chosen; 2 or 4 the object was kept after its editor. NC teaching relies on
// 0 = abort, 1 = place the part at its own rectangle, else at getLastSelectionRect().
long CandidancySelectionSub(Rect& r, int nc, const char* name, SInt32 zData, int angle);

// The pack-folder name as UTF-8 in buffer (at least kFolderNameBufferSize bytes), empty when none
// is stored; the buffer.
char* getFolderNameOfStampInPack(char* buffer);
// Stores the name; null removes it.
void setFolderNameOfStampInPack(const char* name);

} // namespace q7n::teach
