// The end of a board: what it leaves for the cell images, the printout and the next board.
#pragma once

#include <cstddef>

#include "inspection/run/end_of_board_hooks.h"
#include "inspection/run/end_of_result_line.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The board barcode kept for the cell images of the board just ended.
inline constexpr std::size_t kBarCodeNumberForCellSize = 256;
extern char gBarCodeNumberForCell[kBarCodeNumberForCellSize];
// The LAN output and the printout deferred while the NG cell list is on.
extern UInt8 gHaveToDataSend;
extern UInt8 gHaveToDataPrint;

// Closes the board once nothing is left to do: counts, review, marking, reports, the next side.
// True keeps the idle step in its running branch for this tick (the next side, a delayed
// inspection or a repeat run follows); false lets it leave the run.
Boolean endOfInspects(WindowRef window);
