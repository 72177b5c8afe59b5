// The A/B alternating sequence as the run steps it: successive boards are inspected alternately on
// side A and side B, and the barcodes read on side A are carried over to the side-B inspection of
// the same board. The sequence's mode and the side wanted for the next board are preference words;
// the side shown is the side button's highlight. The editor's side button and the end of a board's
// barcode hand-over (editor/boardview/board_sides.h) step the same sequence.
#pragma once

#include "platform/base/mac_types.h"

namespace q7n::inspection::ab {

enum SequenceMode : SInt32 { kSequenceOff = 0, kSequenceArmed = 1, kSequenceFromSideA = 2 };
// Between the board barcode and each block barcode in the carried-over buffer.
constexpr char kBarcodeSeparator = ',';

SInt32 sequenceMode();
// 1: side B is wanted for the next board.
SInt32 wantedSide();
void setWantedSide(SInt32 side);
// The main window's side button: lit while side B is shown.
short sideButtonHilite();
void hiliteSideButton(short on);
long otherBoardSide(long side);

// A run being armed: the side shown becomes the wanted one (the board counts switch the side).
void SwitchABAB();
// A run being armed on side A after side A was read: the board barcode carried over goes to the
// roll printer's number.
void setABABPanelBarcode();
// The end of a board: the other side is wanted next.
void SwitchNextABAB();
// The sequence is on and side A is inspected: the end of a board keeps side A's barcodes for the
// side-B run of the same board.
bool keepsSideABarcodes();

} // namespace q7n::inspection::ab
