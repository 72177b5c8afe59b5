// Whole-side copies and swaps of the object lists, and the A/B alternating sequence, in which
// successive boards are inspected alternately on side A and side B and the barcodes read on side
// A are carried over to the side-B inspection of the same board.
//
// Every operation here works on the current side through gSide and gives it back as it found it.
// A swap of the board sides keeps the lists as they were aside until every copy is made, so a
// copy that runs out of memory puts both sides back unchanged. Main thread only.
#pragma once

#include <cstdint>

#include "platform/geometry/geometry_types.h"

namespace q7n::boardview {

// Replaces the objects of side `to` by copies of those of side `from`; from's object size, 0 when
// a copy failed (side `to` is then empty).
std::int64_t CopySideToSide(long from, long to);
// Exchanges the objects of two sides through the scratch side; the larger of their sizes (a's when
// equal). A failed copy leaves both sides as they were.
std::int64_t SwapSideToSide(long a, long b);
// The edit menu's commands: swap sides A and B with their global views; copy the current side to
// the other board side.
void SwapABSide();
void CopyABSide();

// The A/B alternating sequence (its steps at arming and at the end of a board are the run's,
// inspection/run/ab_sequence.h): the side button's press (true when it took the press), the
// barcodes of side A kept at the end of a board, the main window opening, a new preference version.
bool ABABsequenceButton();
void StartUpABAB();
void InitABABsequence();
void prepareABABBarcode();
void DrawABABsequenceX(Rect r);

// Fills the slots of the layers below that the side copies and the A/B sequence answer.
void registerBoardSides();

} // namespace q7n::boardview
