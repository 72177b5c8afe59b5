// What the window toolkit and the application shell ask of the machine controller, the loader and
// the serial devices. The machine layer fills the bag at start-up; until then each entry answers
// as a machine without a controller link does.
#pragma once

#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"

#include <string_view>

struct OBJ;

namespace q7n::services {

struct MachineServices {
    static constexpr const char* kHookBag = "services.machine";
    // Sends one command line to the controller; false when it was not sent.
    hooks::Slot<bool(std::string_view command)> sendToRobot{"sendToRobot",
                                                            [](std::string_view) { return false; }};
    // The side white LED following the main level, switching on, and leaving full field; each
    // answers 0 and sends nothing unless the side LED is lit with the main light.
    hooks::Slot<long()> SIDE_WLED_PWM{"SIDE_WLED_PWM", [] { return 0L; }};
    hooks::Slot<long()> SIDE_WLED_ON{"SIDE_WLED_ON", [] { return 0L; }};
    hooks::Slot<long()> SIDE_WLED_FF_OFF{"SIDE_WLED_FF_OFF", [] { return 0L; }};
    // Stores the controller type; detects and answers it (-1: no controller, moves simulated).
    hooks::Slot<void(long type)> setControlerType{"setControlerType", [](long) {}};
    hooks::Slot<long()> getControlerType{"getControlerType", [] { return -1L; }};
    // Stores the in-line loader type and clears the controller's receive buffer; the type in use
    // (0 none).
    hooks::Slot<void(long type)> SetVelkoraInlineType{"SetVelkoraInlineType", [](long) {}};
    hooks::Slot<long()> GetVelkoraInlineType{"GetVelkoraInlineType", [] { return 0L; }};
    // Opens the loader panel.
    hooks::Slot<void()> OpenCLoaderWindow{"OpenCLoaderWindow", [] {}};
    // Whether the barcode reader is a USB-serial adapter; copies the two barcode setting words.
    hooks::Slot<bool()> isUSBSerial{"isUSBSerial", [] { return false; }};
    hooks::Slot<void()> setBarcodePort{"setBarcodePort", [] {}};
    // Close the controller's serial port and the printer port (none open: nothing to do).
    hooks::Slot<void()> CloseModemPort{"CloseModemPort", [] {}};
    hooks::Slot<void()> closePrinterPort{"closePrinterPort", [] {}};
    // Asks the system to shut the computer down after the program ended (no shut-down command
    // configured: nothing is asked).
    hooks::Slot<void()> doShutDown{"doShutDown", [] {}};
    // Sends a text on the controller line without waiting for the prompt; false when not sent.
    hooks::Slot<bool(std::string_view text)> sendDatas{"sendDatas", [](std::string_view) { return false; }};
    // Copies the next complete controller line (at most 256 bytes, line holds 257) and answers true;
    // false when none is there (line then holds the partial data, or is empty).
    hooks::Slot<bool(char* line)> GetModemLine{"GetModemLine", [](char* line) {
                                                   line[0] = 0;
                                                   return false;
                                               }};
    // Removes the leading '>' prompts of text from the receive buffer.
    hooks::Slot<void(const char* text)> cutPrompt{"cutPrompt", [](const char*) {}};
    // Discards the pending controller input.
    hooks::Slot<void()> clearModemBuffer{"clearModemBuffer", [] {}};
    hooks::Slot<void()> SerialEventOccurs{"SerialEventOccurs", [] {}};
    // Bytes waiting on the controller line (0 while a loader frame is collected); the same plus the
    // put-back text.
    hooks::Slot<long()> GetModemLen{"GetModemLen", [] { return 0L; }};
    hooks::Slot<short()> GetModemLenLen{"GetModemLenLen", [] { return short(0); }};
    // Opens the controller line (before the controller is identified); 0 opened.
    hooks::Slot<short()> openControllerLine{"newModemPort", [] { return short(-1); }};
    // With on, marks the error signal; with off, sends the board's error output when it was marked.
    hooks::Slot<bool(bool on)> writeErrorSignal{"writeErrorSignal", [](bool) { return true; }};
    // Prepares the controller's parameters for the remote-control link; true on success.
    hooks::Slot<bool(short flag)> SetupMMCBParameterForFWEM_Open{"SetupMMCBParameterForFWEM_Open",
                                                                 [](short) { return true; }};
    // Writes one loader frame through the machine's one sender, which keeps frames 28 ms apart.
    hooks::Slot<bool(const char* frame)> sendLoaderFrame{"sendLoaderFrame",
                                                         [](const char*) { return false; }};
    // Opens the marking pen's lift-up stroke panel for the object; its result (0 not changed).
    hooks::Slot<long(OBJ** object)> Open_SetMarkPenLiftUpStroke{"Open_SetMarkPenLiftUpStroke", [](OBJ**) {
                                                                    Q7N_NOT_YET(
                                                                        "Open_SetMarkPenLiftUpStroke");
                                                                    return 0L;
                                                                }};
    // The stage position kind and whether an aging run is going on.
    // Whether the motion board steps in micro steps (else stage offsets go by 5 units).
    hooks::Slot<bool()> isMicroStepMMCB{"isMicroStepMMCB", [] { return false; }};
    hooks::Slot<long()> gMyPosition{"gMyPosition", [] { return 0L; }};
    hooks::Slot<bool()> gAgingRunning{"gAgingRunning", [] { return false; }};
    // Writes the encoder command (true when it did) and applies the camera offset of its reading.
    hooks::Slot<bool()> WriteEncoderCommand{"WriteEncoderCommand", [] { return false; }};
    hooks::Slot<void(short flag)> SetCameraOffsetWithReading{"SetCameraOffsetWithReading", [](short) {}};
    // Whether the barcode reader's offset editor is open.
    hooks::Slot<bool()> isOpenBarcodeReaderOffsetEdit{"isOpenBarcodeReaderOffsetEdit", [] { return false; }};
    // One turn of the roll printer's thread; true asks for more turns.
    hooks::Slot<bool()> RollPrintingThread{"RollPrintingThread", [] { return false; }};
    // The calibration suggestions' idle.
    hooks::Slot<void()> SuggestCalib_Idle{"SuggestCalib_Idle", [] {}};
    // The doors, the board-presence sensor, the signal tower and the outputs. Without a controller
    // link there is no door (opening and closing succeed), an input reads 1 (no answer), the sensor
    // is absent (a board may always be put, no letter moves it) and no output is switched.
    hooks::Slot<bool()> OpenDoor{"OpenDoor", [] { return true; }};
    hooks::Slot<bool()> CloseDoor{"CloseDoor", [] { return true; }};
    hooks::Slot<void(unsigned char allow)> setCloseDoorAllowed{"CloseDoor(allow)", [](unsigned char) {}};
    hooks::Slot<short(short input)> sensor_I{"sensor_I", [](short) { return short(1); }};
    hooks::Slot<void()> InspectionFinish{"InspectionFinish", [] {}};
    hooks::Slot<void()> SetPCBSensor{"SetPCBSensor", [] {}};
    hooks::Slot<short(short letter)> DetectPCB{"DetectPCB", [](short) { return short(0); }};
    hooks::Slot<void()> PCBSensor_ShowPCBInspectionStartMessage{"PCBSensor_ShowPCBInspectionStartMessage",
                                                                [] {}};
    hooks::Slot<bool()> PCBSensor_PushedStartButton{"PCBSensor_PushedStartButton", [] { return false; }};
    hooks::Slot<bool(bool show)> PCBCheckAvailable{"PCBCheckAvailable", [](bool) { return true; }};
    hooks::Slot<bool()> PCBSensor_IsWaitingInspection{"PCBSensor_IsWaitingInspection", [] { return false; }};
    hooks::Slot<void()> PatrolLightBuzzerON{"PatrolLightBuzzerON", [] {}};
    hooks::Slot<void()> PatrolLightBuzzerOFF{"PatrolLightBuzzerOFF", [] {}};
    hooks::Slot<bool(bool on)> signTower{"signTower", [](bool) { return false; }};
    hooks::Slot<bool(bool on)> MMCBReadySignal{"MMCBReadySignal", [](bool) { return false; }};
    hooks::Slot<bool(bool on)> MMCBErrorSignal{"MMCBErrorSignal", [](bool) { return false; }};
    // The serial barcode reader: reads a code into the board barcode; true when one was read.
    hooks::Slot<bool()> GetBarCodeFromSerialPort{"GetBarCodeFromSerialPort", [] {
                                                     Q7N_NOT_YET("GetBarCodeFromSerialPort");
                                                     return false;
                                                 }};
    // The board's emergency stop, safety stop and safety area sensor (none without a controller).
    hooks::Slot<bool()> isEmergencyStopFromSerial{"isEmergencyStopFromSerial", [] { return false; }};
    hooks::Slot<bool()> isSafetyStopFromSerial{"isSafetyStopFromSerial", [] { return false; }};
    hooks::Slot<bool()> isSafetyAreaSensorOn{"isSafetyAreaSensorOn", [] { return false; }};
    // The in-line conveyor's width (no in-line loader: nothing to move).
    hooks::Slot<bool(long width, bool check)> moveLoaderWidth{"moveLoaderWidth",
                                                              [](long, bool) { return true; }};
    hooks::Slot<void()> ClearLastLoaderWidthMem{"ClearLastLoaderWidthMem", [] {}};
    // The robot marker editor panel; true when the operator accepted it.
    hooks::Slot<bool(WindowRef window)> Open_RoboMKEdit{"Open_RoboMKEdit", [](WindowRef) {
                                                            Q7N_NOT_YET("Open_RoboMKEdit");
                                                            return false;
                                                        }};
};

inline MachineServices& machineServices() {
    return hooks::Hooks<MachineServices>::get();
}

} // namespace q7n::services
