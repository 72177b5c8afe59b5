// The memory guard. The check's test runs after every calculation; the loader's guard before
// every program load while programs are kept in memory. Both read the one process probe.
#include "checks/learndiff/ep_memory.h"

#include <cstdio>
#include <string>

#include "imaging/sharedmem/sharemem.h"
#include "machine/controller_events.h"
#include "machine/loader_channel.h"
#include "machine/modem_line.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/hooks.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alerts.h"
#include "platform/ui/command_buttons.h"

namespace q7n::learndiff {

SInt32 checkEPMem = kEPMemWarnings;

namespace {

EPMemoryLimits gLimits;

constexpr std::uint64_t kMiB = 1ULL << 20;
constexpr double kGiB = double(1ULL << 30);

constexpr char kFrameNG2[] = "\x02"
                             "NG2\r\n";
constexpr char kFrameNGDone[] = "\x02"
                                "NG-2\r\n";

// Zero sizes when the system cannot tell, so that an unreadable probe never reads as short.
memory::ProcessMemory readSizes() {
    return memory::processMemory().value_or(memory::ProcessMemory{});
}

void sendToInlineLoader(const char* frame) {
    if (gVelkoraInlineType != 0) machine::sendLoaderFrame(frame);
}

} // namespace

EPMemoryLimits epMemoryLimits() {
    return gLimits;
}

void setEPMemoryLimits(const EPMemoryLimits& limits) {
    gLimits = limits;
}

short EPMemoryTest(const ULearnDiff* node, short result) {
    const memory::ProcessMemory sizes = readSizes();
    if (ShareMem_Error() != 0) ShareMem_ErrorClear();
    const bool calcFailed = node && node->GetdoCalcError() != 0;
    if (sizes.resident / kMiB <= gLimits.checkResidentMiB && !calcFailed) {
        checkEPMem = kEPMemWarnings;
        return result;
    }
    if (checkEPMem <= 0) return result;
    // The run stops and the operator is told, but the object keeps its real judgement: judging it
    // good here would let a defect through on a machine short of memory.
    q7n::ui::activeStopButton();
    will_crash_message_out();
    --checkEPMem;
    return result;
}

Boolean will_crash() {
    const memory::ProcessMemory sizes = readSizes();
    if (sizes.resident <= gLimits.loadResidentBytes) return false;
    char text[256];
    std::snprintf(text, sizeof text, kWillCrashFormat, double(sizes.resident) / kGiB,
                  double(sizes.virtualSize) / kGiB);
    sendToInlineLoader(kFrameNG2);
    Write2Log(text);
    will_crash_message_out();
    sendToInlineLoader(kFrameNGDone);
    clearModemBuffer();
    return true;
}

void will_crash_message_out() {
    const std::string text = res::localizedString(kWillCrashMessageKey).value_or(kWillCrashMessageKey);
    Str255 message;
    CopyCStringToPascal(text.c_str(), message);
    doErrorOut2(message);
}

} // namespace q7n::learndiff
