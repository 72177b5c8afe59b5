// The central idle step: one pass, run by the main window's timer, that polls in a fixed order
// everything that must happen while the application is up (palette and overlay, the special
// editing modes, the active command with its run interlock, the line links and remote keys, the
// controller line and start button, the live view, barcodes, the stamp dock, the loader, one step
// of the selected command, the roll printer and the error signal, the start-up wait and the
// deferred start-up). Other subsystems rely on that order: the inspection advances only inside a
// pass, and the controller's button lines are read only here.
//
// A pass never runs inside another: a pass entered while one runs (a redraw that the pass itself
// caused) returns at once. Main thread only.
#pragma once

#include "editor/boardview/draw_hooks.h"    // gPassRunIdle: an inner event loop runs
#include "editor/boardview/object_state.h"  // gDrawMsgDebugItem: the message line's debug item
#include "editor/boardview/preview_strip.h" // gGoldStampDrawed: the preview's gold-stamp mark
#include "imaging/cache/sleep_queue.h"      // gSleepWakeUp: the wake mark the idle step clears
#include "line/lan_link.h"                  // gLanCommandKey
#include "machine/loader_channel.h"         // gExtraBarcodeEraceReserve
#include "machine/run_flag.h"
#include "platform/base/mac_types.h"
#include "platform/ui/keyboard_mouse.h" // gCursorUse: a window holds its own cursor

// gNowRun (machine/run_flag.h) is set while an inspection step ran in this pass; the timer's
// throttle reads it.
// Set while an inner event loop reads the controller line itself; the idle step leaves it alone.
extern SInt32 gPassSerial;
// Passes since the start-up wait ended.
extern SInt32 gIdleCount;
// Message-line erase counter gExtraBarcodeEraceReserve (machine/loader_channel.h): set by the
// loader channel when it shows a line reader's barcode, cleared by every message-line write;
// counts passes while above 0, and from 6 on every pass clears the message line.
// Asks for a redraw of the live view (the camera path's flag, camera/live_capture.h).
extern SInt16 invalTv;
// A remote key received outside the idle step, consumed by the next poll: gLanCommandKey, the LAN
// link's (line/lan_link.h).
// Tick count until which the side-camera wait window may stay; 0 none.
extern UInt32 gReviewWaitStart;
// Cleared by every pass of the command step; the side-camera window may not open while it is set.
extern SInt32 gSideCamWindowOpenDisable;

namespace q7n::app {

// Command numbers of the button row.
enum : short {
    kJobNone = 0,
    kJobSelect = 1,
    kJobDraw = 2,
    kJobMove = 3,
    kJobEject = 4,
    kJobRunMode = 5,
    kJobRun = 6,
    kJobStop = 7,
    kJobPause = 8,
    kJobDock = 9,
};

// Remote keys: the event byte 0x14 and a letter.
enum : short {
    kRemoteKeyStop = 0x1443,
    kRemoteKeyPause = 0x1450,
    kRemoteKeyRun = 0x1447,
};

// One pass of the central idle step.
void CocoaMainWindowIdle();
// The passes run since program start; a pass entered while one runs is not counted (it does not
// run). What shows the idle timer's rate.
long idlePassCount();

// Puts the step's own memory (previous command, interlock time, remote-key poll time, loader
// state, once-only marks) back to the state at program start (tests).
void resetIdleStepState();

} // namespace q7n::app
