// The rules that act on a loaded program's objects from one inspected board to the next:
//
// - The NG-count line stop: each counted object keeps its NG boards in a row (+154) and its boards
//   since the last OK (+158); reaching a limit marks it (+140: 1 the NG count, 2 the total) so that
//   the end of inspection may stop the line and the whole-board view may blink it. A board with
//   too many NG objects stops the line as well.
// - Continuous NG: an object with a limit N reports NG only on its N-th NG board in a row.
// - The board size check: a program made for another board size is shifted, when the operator
//   agrees, to the machine's board.
//
// Counted kinds: 0 to 31 except PACK, a PACK only when its +392 word is 0, 134 to 136 and EP;
// hidden objects are never counted. A limit below 1 is kept as 2,147,483,647 (never reached).
#pragma once

#include <string>

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"

// The stored form of an NG-count limit: below 1 means never.
constexpr SInt32 kQFBSNever = 2147483647;

// After a board: counts every object of the current side and tests its limits. 1 when the line
// should stop (an object marked, or the many-NG limit reached, which also clears every mark and
// count); 0 at once when the rules are off.
long countUpQFBSObj();
// The counting of one object without the limit test: NG adds to both counts, anything else
// clears the mark and both counts.
void countUpQFBS(OBJ** obj);
// The limit test of one object; returns its new mark (0, 1 or 2).
short checkQFBCountOver(OBJ** obj);
// 1 when an object of the current side carries a mark.
long getQFBSResult();
// A handle of the 32-bit ids of the marked objects from first to the end of its list; null when
// the rules are off, first is null, nothing is marked or memory is short.
Handle getBlinkList(OBJ** first);

// The mark icon of an object centred, at its own size, in r of the current port: colour icon 135
// for the NG-count mark (1, and 3 as the same), 136 for the total mark (2), nothing for 0. Each
// icon is read once and kept; a missing or damaged icon draws nothing.
void putQFBSFlags(OBJ** obj, Rect* r);
// The colour icon putQFBSFlags draws for a mark; 0 for none.
short qfbsMarkIcon(short mark);

// Continuous NG (checkContinuousNG lives in continuous_ng.h). clearContinuousNG resets the
// count, of a pack also its children's; the cell-mode clear resets only counts that reached the
// limit, and only while the rule is on.
void clearContinuousNG(OBJ** obj);
void clearContinuousNGForCellMode(OBJ** obj);
// "count/N" 2 pixels right of r's left edge, its baseline 2 pixels above r's bottom, while the
// rule is on and the object has a limit.
void drawContinuousNG(OBJ** obj, Rect r);
// The text drawContinuousNG shows; empty when it shows nothing.
std::string continuousNGText(OBJ** obj);

// The board size check of an opened program, with the motion controller's type.
void checkPCBsize(long type);
// The shift checkPCBsize applies for the board size difference (dx, dy) and controller type.
LongPoint boardSizeShift(long dx, long dy, long type);

namespace q7n::model {

// What the board size check needs of the layers above the model.
struct BoardSizeHooks {
    static constexpr const char* kHookBag = "model.boardSize";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The global view of a side takes the smallest x and y of the side's move points
    // (getMoveAreaRect) as its start; nothing when the side has no move points, and nothing
    // without global view records, which live above the model.
    Slot<void(long side)> storeMoveAreaStart{"storeMoveAreaStart", [](long) {}};
};

} // namespace q7n::model
