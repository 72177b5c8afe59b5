// What the application shell asks of printing, reports and the service tools: the hour meter, the
// robot link, the supervisor window, the barcode numbers, printing and the heat run. Their layer
// fills the bag at start-up; until then each entry answers as a machine without an hour meter, a
// robot or a supervisor key.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/date_wrappers.h"
#include "platform/toolbox/quickdraw_types.h"
#include <string>

namespace q7n::services {

struct ServiceToolsServices {
    static constexpr const char* kHookBag = "services.serviceTools";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The hour-meter window: opened (and counting) at start, then hidden.
    Slot<void()> StartUpHourMeterWindow{"StartUpHourMeterWindow", [] {}};
    Slot<void()> CloseHourMeterWindow{"CloseHourMeterWindow", [] {}};
    // Disposes of the hour-meter window (none made: nothing to do).
    Slot<void()> DisposeHourMeterWindow{"DisposeHourMeterWindow", [] {}};
    // Ends the robot link (no robot layout: nothing to end).
    Slot<void()> Quit_Robot{"Quit_Robot", [] {}};
    // Grants supervisor mode when its key medium is present (none present: nothing granted).
    Slot<void()> checkSupervisorMode{"checkSupervisorMode", [] {}};
    // Closes the supervisor window (none open: nothing to do).
    Slot<void()> closeSupervisorWindow{"closeSupervisorWindow", [] {}};
    // Disposes of the barcode number buffers (none made: nothing to do).
    Slot<void()> disposeBlockBarCodeNumber{"disposeBlockBarCodeNumber", [] {}};
    // Sets up printing.
    Slot<void()> setupPrint{"setupPrint", notYetSetupPrint};
    // Open and close the heat-run window.
    Slot<void()> Open_HeatRun{"Open_HeatRun", notYetOpenHeatRun};
    Slot<void()> Close_HeatRun{"Close_HeatRun", [] {}};

    static void notYetSetupPrint();
    static void notYetOpenHeatRun();
    // Counts the hour meter, once a tick of the idle timer (no meter: nothing).
    Slot<void()> CHourMeter_Idle{"CHourMeter_Idle", [] {}};
    // The roll printer's barcode number, and the wild-match number.
    Slot<void(const char* number)> SetRollPrinterBarCodeNumber{"SetRollPrinterBarCodeNumber",
                                                               [](const char*) {}};
    Slot<std::string()> GetRollPrinterBarCodeNumber{"GetRollPrinterBarCodeNumber",
                                                    [] { return std::string(); }};
    // Empties the last barcode (which a non-empty board barcode also becomes).
    Slot<void()> clearRollPrinterBarCodeNumberLast{"clearRollPrinterBarCodeNumberLast", [] {}};
    Slot<void(const char* number)> SetBarCodeNumber_wildMatch{"SetBarCodeNumber_wildMatch",
                                                              [](const char*) {}};
    // The robot's log-in and execution; false without a robot.
    Slot<bool()> RobotLogIn{"RobotLogIn", [] { return false; }};
    Slot<bool()> Robot_Execution{"Robot_Execution", [] { return false; }};

    // The board's results: registered in the past records, rewritten after review, whether OK
    // results are printed, the hour meter's lap (run, inspection and lamp times), the result
    // printout (kind 1 roll printout, 2 LAN printout; a null date for none), the board printout on
    // the USB mini printer, the roll printer's sheet string. Without printer or reports nothing is
    // written or printed.
    Slot<void()> registPast{"registPast", [] {}};
    Slot<void(OBJ** head)> reWriteOKPast{"reWriteOKPast", [](OBJ**) {}};
    Slot<void(long ng)> setIncludeOKNGForPrint{"setIncludeOKNGForPrint", [](long) {}};
    Slot<void(unsigned long run, unsigned long inspect, unsigned long lamp)> WriteRapTimeForHourMoter{
        "WriteRapTimeForHourMoter", [](unsigned long, unsigned long, unsigned long) {}};
    Slot<void(WindowRef window, short kind, long size, long side, const DateTimeRec* date)>
        doPrintToRollPaper{"doPrintToRollPaper", [](WindowRef, short, long, long, const DateTimeRec*) {}};
    Slot<bool()> hasUSBminPrinter{"hasUSBminPrinter", [] { return false; }};
    Slot<void()> doPrintSerialCode{"doPrintSerialCode", [] {}};
    Slot<std::string()> GetRollPrinterBarCodeSheetStr{"GetRollPrinterBarCodeSheetStr",
                                                      [] { return std::string(); }};
    Slot<void()> clearRollPrinterBarCodeSheetStr{"clearRollPrinterBarCodeSheetStr", [] {}};
    // The modal stamp snapping settings over the preference words 1082 to 1094; true when a value
    // was changed and accepted. Until the settings window is built it cannot be opened: no change.
    Slot<bool()> Open_SetNewton{"Open_SetNewton", [] {
                                    Q7N_NOT_YET("Open_SetNewton");
                                    return false;
                                }};
};

inline ServiceToolsServices& serviceToolsServices() {
    return hooks::Hooks<ServiceToolsServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::ServiceToolsServices>;
