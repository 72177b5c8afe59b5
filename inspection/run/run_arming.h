// Arming a run, and the run, stop and eject commands of the command row.
//
// CommandOperationStopRunEject turns a command into its action: eject moves the stage out by the
// eject tool; run arms a board (or lets a paused one go on); stop pauses a running board or, when
// idle, clears the results and stops the in-line conveyor. setContRun arms a board: it refuses
// while the machine, the network or the board barcode is not ready (every refusal lights the stop
// button and answers false), resets the run state, prepares the objects (CleanUpStartTimeObjs)
// and tells the controller (events 25, 23 and 6) and the line that the board is inspected.
//
// What arming asks of the shell, of the line links and of the subsystems not built here goes
// through ArmingHooks; each slot answers as a machine without that feature. The controller events
// and the move to the put position are the board counts' and the end of board's slots, the
// program opened by barcode the board counts' and the automatic handling check the variation
// menu's.
#pragma once

#include <string>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

// 1 while a run is being armed.
extern UInt8 setContRun_Busy;
// Boards armed since start-up.
extern SInt32 gRunCount;
// Seconds the computer must have been up before a board is armed (90, or 60 with a side camera and
// the angle camera). One writer: the application's idle step, once it knows the cameras.
extern SInt32 gStartupWait;
// The LAN link's reconnection count at the last arming.
extern SInt32 lastReconnectedCount;
// Absolute time (seconds) of the last arming; time-out of the side camera.
extern double debugstarttime;
extern SInt32 gSideCamTimeOut;
// 1 in a repeat run started with Shift held on a DOAL machine.
extern SInt32 gDOAL_Demo_Mode;
// A new board's working figures, reset when it is armed.
extern SInt32 gSpentTime;
// The run's stop-and-clear sets it; a drawing pass reads it.
extern UInt8 gDrawCellByBlueAtLeastOneFinsh;
// The last confirmed camera calibration left the standard gain over its limit: arming asks whether
// to start anyway. One writer: the calibration panel's OK job (calibration/fw_calib.h).
extern bool gFWGainOver;
// The second-shutter flag last applied (the configuration table's copy is the wanted one). One
// writer: the application's switchForUseShutter, which the idle step and arming call only while the
// two differ.
extern SInt8 gMyUseShutter2;
// The side camera takes part in the inspection (its angled objects are then counted on their own).
// One writer: the side camera's start-up (not built yet: no side camera).
extern bool gSideCameraInspection;

namespace q7n::inspection {

struct ArmingHooks {
    static constexpr const char* kHookBag = "inspection.arming";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The shell: the one-character trace mark, the command buttons
    // (the run button is the marker search's slot, markers/marker_picture.h),
    // the last-run and screen-stop marks, the run button's timer, the eject tool and its move to the origin.
    Slot<void(const char* mark)> xc_printf{"xc_printf", [](const char*) {}};
    Slot<void()> unlightEjectButton{"unlightEjectButton", [] {}};
    Slot<void(short command)> lightCommandButton{"lightCommandButton", [](short) {}};
    Slot<SInt32()> JobIsLastRun{"JobIsLastRun", [] { return SInt32(0); }};
    Slot<void()> clearJobIsLastRun{"clearJobIsLastRun", [] {}};
    Slot<short()> isScreenButtonIsStop{"isScreenButtonIsStop", [] { return short(0); }};
    Slot<void()> clearScreenButtonIsStop{"clearScreenButtonIsStop", [] {}};
    Slot<long()> runButtonTimer{"runButtonTimer", [] { return 1L; }};
    Slot<SInt32()> gEjectTool{"gEjectTool", [] { return SInt32(0); }};
    Slot<void()> switchForUseShutter{"switchForUseShutter", [] {}};
    // (The editors closed when a board is armed are closeEditorsForArming's below and the board
    // listeners', board_listeners.h, as are the DLS check's data folder and the inspection-area
    // window when the run state is reset.)

    // Lighting at eject: the white LED is to be switched off (not switched off: the plain world
    // is selected).
    Slot<bool()> whiteLedOffAtEject{"whiteLedOffAtEject", [] { return false; }};

    // The remote partner machine's packets are the code reading's slot (judge/code_reading.h).
    // The review server's link and its reconnection count, message 013 to the review server (the
    // LAN link's connection check is asked of the board listeners, board_listeners.h).
    Slot<bool()> reviewLinkUp{"reviewLinkUp", [] { return false; }};
    Slot<long()> reviewReconnectedCount{"reviewReconnectedCount", [] { return 0L; }};
    Slot<void()> Send_013{"Send_013", [] {}};
    // Barcode services of the line (which links the machine has is machine/line_links.h): the
    // trace system's reset request, the QMB reading check, the Dova link's in-line inquiry, the
    // automatic start file (no such link: checks pass, no file). The MES's start notice is the
    // board listeners'.
    Slot<long()> BTQ_resetRequest{"BTQ_resetRequest", [] { return 0L; }};
    Slot<bool()> BarcodeReading_CheckBarcode{"BarcodeReading_CheckBarcode", [] { return true; }};
    Slot<bool()> dovaInlineBarcodeInquiry{"dovaInlineBarcodeInquiry", [] { return true; }};
    Slot<long(std::string* code, std::string* fixtureId)> xml_read_autostart{
        "xml_read_autostart", [](std::string*, std::string*) { return -1L; }};
    // The board barcode's other sources: the last number, several block barcodes and their list
    // (a code is added to that list through the barcode input's slot, files/barcode_change.h). The
    // wild-match number, an extra barcode read, the sheet string and the block barcodes' reset are
    // the board listeners' (the multi-block barcode is the serial reader's, machine/barcode_reader.h).
    Slot<void()> clearLastBarcodeNumber{"clearLastBarcodeNumber", [] {}};
    Slot<long(short block, std::string* code)> blockBarcode{"blockBarcode",
                                                            [](short, std::string*) { return 0L; }};
    Slot<long()> multiBarcodeCount{"multiBarcodeCount", [] { return 0L; }};
};

inline ArmingHooks& armingHooks() {
    return hooks::Hooks<ArmingHooks>::get();
}

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::ArmingHooks>;

// command 4 eject, 6 run, 7 stop; previous: the command row's command before this one. Answers
// command, or 0 for any other command.
short CommandOperationStopRunEject(short command, short previous);
// Arms a run in the start mode (0 plain, 1 Option held, 2 repeat run); true when armed.
Boolean setContRun(short mode);
Boolean setContRun_(short mode);
// Prepares every object of the side for a new board; the number of objects to inspect (0:
// nothing to inspect, or the operator stopped).
long CleanUpStartTimeObjs();
Boolean notFirstRun();
// A run never starts under an open editor: the editors that listen to the boards close (the code
// picture editor without saving), the replace-colour editor writes only what its OK accepted, and
// the histogram samples of the last run go.
void closeEditorsForArming();
void turboSwOff();
void removeRobotParam();
