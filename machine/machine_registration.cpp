#include "machine/machine_registration.h"

#include <string>
#include <string_view>

#include "files/file_hooks.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/loader_channel.h"
#include "machine/modem_line.h"
#include "ui/services/machine_services.h"

namespace q7n::machine {

void registerServices() {
    auto& files = hooks::Hooks<files::MachineFileHooks>::get();
    files.inlineLoaderType = [] { return GetVelkoraInlineType(); };
    files.controllerType = [] { return gContType; };

    auto& s = services::machineServices();
    s.sendToRobot = [](std::string_view command) { return sendToRobot(std::string(command).c_str()) != 0; };
    s.sendDatas = [](std::string_view text) { return sendDatas(std::string(text).c_str()); };
    s.GetModemLine = [](char* line) { return GetModemLine(line); };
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
}

} // namespace q7n::machine
