// The state of a running inspection that the step machine, the arming commands, the field order,
// the deferred queues and the end of a board share. Everything here lives on the main thread.
#pragma once

#include "machine/modem_line.h" // gPendProm: the prompt a pipelined move still awaits
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The run interlock: raised by the inspection's finish step (its one writer upward); while above 0
// a new Run request of the idle step becomes Stop, and the idle step drains it by one at most
// every 1/30 s; the arming and the end of a board clear it. The loader's channel below the run
// reads it too, so it is kept below, with the shell's state.
extern SInt32 clearFinshed;
// Start mode of the run: 0 plain, 1 started with Option held (NG objects that stay NG in the
// repeat pass re-learn their picture), 2 repeat run. Cleared by a broken field, a failed move
// and the stop command.
extern SInt16 runContFlag;
// Retries left for NG objects on this board; 1 while the NG objects are repeated; how often a
// field with an NG object is captured again in the repeat pass.
extern SInt16 gTryCount;
extern SInt16 gNowReTry;
extern SInt32 gLoopCapture;
// The one further retry count for area-type NG objects hidden for a re-check after the board.
extern SInt32 gTryCountForAreaCheck;
extern SInt32 gTryTempCount;
// Whether the global view window is shown over the main window: written by the window as it is
// set up and as it goes (editor/globalview/panels), read by the checks, which then frame no result
// in the main window behind it.
extern bool gGlobalViewShown;
// Pipelined moves on for this tick, and the target of the move started without waiting
// (gPendProm holds the prompt it awaits).
extern SInt32 turboSw;
extern LongPoint gNextNearRecoveryPoint;
// The camera-setup index whose deferred objects are worked off; 1 once the Brevander-block pass
// has been entered on this board.
extern SInt32 gFwGainIndex;
extern SInt32 gBrevanderblockRunCount;
// Set when a repeat pass or a loop capture starts; read by the checks.
extern UInt8 gRechekStart10;
extern UInt8 gRechekStart20;
// Bit 0 set on the first tick of every board.
extern UInt8 hasFirstMovePoint;
// The view-map rectangle of the last drawn field, and whether it held Brevander-block objects.
extern Rect lastViewCellRect;
extern UInt8 lastCellIsBrevanderBlock;
// Start ticks (1/60 s) of the board's inspection, set when the run is armed.
extern UInt32 gWorkingTick;
extern UInt32 gWorkingTick2;
// Forces pipelining off for the board (slow capture).
extern UInt8 gMoreMoreSlowCapture;

// Objects deferred by the Z-focus and the autofocus checks of this board.
extern SInt32 gzFocusCount;
extern SInt32 gzAutoFocusCount;
// Sum of the judgement times of the board, microseconds.
extern SInt32 gTTLInspectTime;
// A re-check of NG objects from the review editor is running.
extern UInt8 gRechekStart;
// The solder-paste area totals: 1 once an area check ran, and the taught and found paste pixels of
// every judgement (the area check adds to them; arming a board resets them).
extern UInt8 gSendSolderRate;
extern float gSolderAreaOrigin;
extern float gSolderAreaResult;

// Values the run reads on every field or object that change only when the operator changes them;
// each has one writer above the run, which sets it at that moment.
// The step toggle of the command row (one field per press; 0 in high-speed mode): written by the
// command row (app/command_row.cpp) when the toggle changes.
extern SInt32 gRunMode;
// A check started from the stamp debugger panel is running (its analysis): written by the filter
// panel (editor/params/panels/edit_filter.cpp and its actions) when it starts and ends one.
extern int analyzeFromVuzo;
// Not 0 while the stamp list window's only-selected-stamps mode is on (the objects it hid keep
// their verdict between boards): written by that window (model/panels/euro_stamp_list.cpp) as the
// mode goes on and off.
extern SInt16 gIsEuroOnlyStampMode;

SInt16 getContRun();
void resetContRun();
UInt32 getWorkingTick();
UInt32 getWorkingTick2();
// Always 0.
UInt32 getWorkingTick2s();
