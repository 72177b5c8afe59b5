#include "machine/machine_registration.h"

#include <string>
#include <string_view>

#include "files/file_hooks.h"
#include "imaging/fill/solder_paint.h"
#include "machine/board_parameters.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/doors_signals.h"
#include "machine/linear_encoder.h"
#include "machine/loader_channel.h"
#include "machine/loader_sequencer.h"
#include "machine/loader_width.h"
#include "machine/modem_line.h"
#include "machine/pcb_sensor.h"
#include "machine/side_white_led.h"
#include "machine/stage_moves.h"
#include "model/objects/edit_hooks.h"
#include "model/settings/settings_hooks.h"
#include "ui/services/machine_services.h"

namespace q7n::machine {

void registerServices() {
    auto& files = hooks::Hooks<files::MachineFileHooks>::get();
    files.inlineLoaderType = [] { return GetVelkoraInlineType(); };
    files.controllerType = [] { return gContType; };
    hooks::Hooks<files::CameraFileHooks>::get().getDOALSysRestrainLevel = [] {
        return GetDOALSysRestrainLevel();
    };
    auto& settings = hooks::Hooks<model::SettingsHooks>::get();
    settings.readMMCBMoveLimit = [](short axis) { return readMMCBMoveLimit(axis); };
    settings.initVelkoraInlineParam = [] { InitVelkoraInlineParam(); };
    settings.setAllowTeliScreenOver = [](bool allow) { gAllowTeliScreenOver = allow ? 1 : 0; };

    auto& edit = hooks::Hooks<model::ObjectEditHooks>::get();
    edit.moveStage = [](long x, long y) { return Aptp(x, y); };
    edit.stagePosition = [] { return getRealPos(); };
    // The paint pattern's view paints the components placed where the stage stands.
    hooks::Hooks<imaging::SolderPaintHooks>::get().stagePosition = [] { return getRealPos(); };

    auto& s = services::machineServices();
    s.sendToRobot = [](std::string_view command) { return sendToRobot(std::string(command).c_str()) != 0; };
    s.sendDatas = [](std::string_view text) { return sendDatas(std::string(text).c_str()); };
    // The slot's callers hand over buffers of ModemLine::kBytes bytes, as the slot says.
    s.GetModemLine = [](char* line) {
        return GetModemLine(std::span<char, ModemLine::kBytes>(line, ModemLine::kBytes));
    };
    s.cutPrompt = [](const char* text) { cutPrompt(text); };
    s.clearModemBuffer = [] { clearModemBuffer(); };
    s.SerialEventOccurs = [] { SerialEventOccurs(); };
    s.GetModemLen = [] { return GetModemLen(); };
    s.GetModemLenLen = [] { return GetModemLenLen(); };
    s.openControllerLine = [] { return newModemPort(kModemBufferSize, 0); };
    s.CloseModemPort = [] { CloseModemPort(); };
    s.SetVelkoraInlineType = [](long type) { SetVelkoraInlineType(type); };
    s.GetVelkoraInlineType = [] { return GetVelkoraInlineType(); };
    s.writeErrorSignal = [](bool on) { return writeErrorSignal(on); };
    s.sendLoaderFrame = [](const char* frame) { return sendLoaderFrame(frame); };
    s.OpenDoor = [] { return OpenDoor(); };
    s.CloseDoor = [] { return CloseDoor(); };
    s.setCloseDoorAllowed = [](unsigned char allow) { CloseDoor(allow); };
    s.sensor_I = [](short input) { return sensor_I(input); };
    s.InspectionFinish = [] { InspectionFinish(); };
    s.SetPCBSensor = [] { SetPCBSensor(); };
    s.DetectPCB = [](short letter) { return DetectPCB(letter); };
    s.PCBSensor_ShowPCBInspectionStartMessage = [] { PCBSensor_ShowPCBInspectionStartMessage(); };
    s.PCBSensor_PushedStartButton = [] { return PCBSensor_PushedStartButton(); };
    s.PCBCheckAvailable = [](bool show) { return PCBCheckAvailable(show); };
    s.PCBSensor_IsWaitingInspection = [] { return PCBSensor_IsWaitingInspection(); };
    s.PatrolLightBuzzerON = [] { PatrolLightBuzzerON(); };
    s.PatrolLightBuzzerOFF = [] { PatrolLightBuzzerOFF(); };
    s.signTower = [](bool on) { return signTower(on); };
    s.MMCBReadySignal = [](bool on) { return MMCBReadySignal(on); };
    s.MMCBErrorSignal = [](bool on) { return MMCBErrorSignal(on); };
    s.isEmergencyStopFromSerial = [] { return isEmergencyStopFromSerial(); };
    s.isSafetyStopFromSerial = [] { return isSafetyStopFromSerial(); };
    s.isSafetyAreaSensorOn = [] { return isSafetyAreaSensorOn(); };
    s.moveLoaderWidth = [](long width, bool check) { return moveLoaderWidth(width, check); };
    s.ClearLastLoaderWidthMem = [] { ClearLastLoaderWidthMem(); };
    s.setControlerType = [](long type) { setControlerType(type); };
    s.getControlerType = [] { return getControlerType(); };
    s.SIDE_WLED_PWM = [] { return SIDE_WLED_PWM(); };
    s.SIDE_WLED_ON = [] { return SIDE_WLED_ON(); };
    s.SIDE_WLED_FF_OFF = [] { return SIDE_WLED_FF_OFF(); };
    s.WriteEncoderCommand = [] { return WriteEncoderCommand(); };
    s.SetCameraOffsetWithReading = [](short apply) { SetCameraOffsetWithReading(apply != 0); };
}

} // namespace q7n::machine
