// The error table and the handler of the controller's error reports. Every path that refuses the
// job ends with gIsSDXError set and result 0, so that the wait which received the report fails.
#include "machine/controller_errors.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/board_parameters.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/doors_signals.h"
#include "machine/extra_axis_unit.h"
#include "machine/loader_channel.h"
#include "machine/loader_panel.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/origin_return.h"
#include "machine/stage_moves.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alerts.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/line_peers.h"

UInt8 gHS_fromEmergency = 0;

// clang-format off
const SDXErrorRecord sdxerr[] = {
    {0, 0, 0, "undefined error"},
    {1, 0, 0, "system error in the motion controller"},
    {2, 0, 0, "command error in the motion controller"},
    {3, 0, 0, "move parameter error"},
    {4, 1, 0, "an origin return is needed"},
    {5, 1, 0, "X step-out while moving"},
    {6, 1, 0, "Y step-out while moving"},
    {7, 1, 0, "X step-out while stopped"},
    {8, 1, 0, "Y step-out while stopped"},
    {9, 0, 0, "move into the minus range ordered on X"},
    {10, 0, 0, "move into the minus range ordered on Y"},
    {11, 0, 0, "move beyond the travel ordered on X"},
    {12, 0, 0, "move beyond the travel ordered on Y"},
    {13, 0, 0, "macro syntax error"},
    {14, 0, 0, "too many macro statements"},
    {15, 0, 0, "controller memory was cleared"},
    {16, 0, 0, "emergency stop button pressed"},
    {17, 0, 0, "safety device active"},
    {18, 0, 0, "safety area sensor active"},
    {19, 0, 0, "cooling fan stopped; switch the power off"},
    {20, 0, 0, ""},
    {100, 0, 1, "extra-axis unit: syntax or setting range error"},
    {101, 0, 1, "extra-axis unit: setting or drive command received while driving"},
    {102, 0, 1, "extra-axis unit: no response"},
    {103, 0, 1, "extra-axis unit: NACK"},
    {104, 0, 1, "extra-axis unit: block check error in the response"},
    {kSDXErrorTableEnd, 0, 0, ""},
};
// clang-format on

namespace {

using q7n::hooks::Hooks;

constexpr short kEmergencyStop = 16;
constexpr short kSafetyStop = 17;
constexpr short kSafetyAreaSensor = 18;
constexpr short kRunCommand = 6;
constexpr long kErrorOutputEvent = 21;

q7n::machine::ErrorReportHooks& errorUpward() {
    return Hooks<q7n::machine::ErrorReportHooks>::get();
}

// The axis number after the report's first space; 0 when there is none.
long reportedAxis(const char* text) {
    // Text with no number after the space also gives 0, which resolveSDXErrorCode treats as no
    // known axis.
    const char* space = text ? std::strchr(text, ' ') : nullptr;
    return space ? std::strtol(space + 1, nullptr, 10) : 0;
}

void toPascal(const std::string& text, Str255 out) {
    CopyCStringToPascal(text.c_str(), out);
}

// The shown text: the extra-axis unit's or the numbered one; empty when there is none.
std::string errorText(const SDXErrorRecord& rec, short code, const char* report) {
    // A false result from the unit and a string missing from the list both end as empty text,
    // which makes doSDXError build a text of its own. For the numbered texts, code 5 reads string
    // 6, because code 0 has the first string.
    if (rec.extra) {
        char text[256] = {};
        if (!ePI04M_ErrorMessage(code, text, sizeof text, report)) return {};
        return text;
    }
    return q7n::res::indString(kErrorMessageList, code + 1).value_or("");
}

// The automatic recovery of a step-out: during a run, back to the origin and to where the stage
// stood.
short recoverStepOut() {
    if (q7n::ui::activeCommandJob() == kRunCommand) {
        // The position is copied before gotoOrigin, because the origin return moves the stage and
        // realPos would no longer hold the place to go back to.
        const LongPoint here = realPos;
        gotoOrigin(true);
        q7n::time::sleepTicks(30);
        Aptp(here.h, here.v);
    }
    gSerialEvent = 0;
    q7n::hooks::Hooks<q7n::machine::CameraKindHooks>::get().SwitchWorld(0);
    return 1;
}

void askOriginReturn(const std::string& text, bool withoutInline) {
    Str255 message, second;
    toPascal(text, message);
    second[0] = 0;
    if (doCaution2(message, second) == 1) {
        // Code 4 would tell the remote-control partner 'Z'; this system has no such partner, and
        // no remote server is ever connected, so the origin return always runs here.
        const bool dropInline = withoutInline && gVelkoraInlineType != 0;
        // Setting the loader type to 0 for the length of the return keeps the in-line loader out
        // of it. The saved value must be put back afterwards, or later code would take the machine
        // for one without a loader.
        const SInt32 savedInline = gVelkoraInlineType;
        if (dropInline) gVelkoraInlineType = 0;
        gotoOrigin(true);
        if (dropInline) gVelkoraInlineType = savedInline;
    }
    // Set whether the operator agreed or not: even after an origin return the interrupted job
    // counts as stopped.
    gSerialEvent = 1;
}

} // namespace

std::optional<SDXErrorRecord> findSDXError(short code) {
    // The loop ends before the end record is compared. A code of -1 becomes 65535 as UInt16, the
    // end record's own number, and still gives nothing.
    for (const SDXErrorRecord* r = sdxerr; r->code != kSDXErrorTableEnd; ++r)
        if (r->code == UInt16(code)) return *r;
    return std::nullopt;
}

bool sdxErrorOutputRuns(short code, bool textFound) {
    if (!textFound || code == kEmergencyStop) return false;
    const bool safety = code == kSafetyStop || code == kSafetyAreaSensor;
    return !(safety && (gContType == 0 || gContType == 1));
}

short resolveSDXErrorCode(short code, const char* text, bool* withoutInline) {
    if (withoutInline) *withoutInline = false;
    // The order of the status checks is their priority: with the emergency stop and the area
    // sensor both on, the result is 16. The axis and the reversal are then not looked at, and
    // withoutInline stays false.
    if (isEmergencyStopFromSerial()) return kEmergencyStop;
    if (isSafetyStopFromSerial()) return kSafetyStop;
    if (isSafetyAreaSensorOn()) return kSafetyAreaSensor;
    if (!gIsMicroStepMMCB) return code;
    const long axis = reportedAxis(text);
    // Step-outs arrive with the X code and the axis beside it: "7 4" becomes 8, while "7 3" stays
    // 7 and asks for a return without the loader. For the range codes just axis 2 counts, so "11
    // 2" becomes 12.
    if (code == 5 || code == 7) {
        if (axis == 2 || axis == 4)
            ++code;
        else if ((axis == 1 || axis == 3) && withoutInline)
            *withoutInline = true;
    } else if ((code == 9 || code == 11) && axis == 2) {
        ++code;
    }
    // Codes 5 to 12 are X/Y pairs with X odd, so an odd code goes up and an even one down. This
    // follows the axis step: "5 2" first becomes 6 and then, on a reversed board, 5.
    if (gMMCBIsXYAxisReversal && code >= 5 && code <= 12)
        code = (code % 2) ? short(code + 1) : short(code - 1);
    return code;
}

short doSDXError(short reported, const char* report) {
    const char* text = report ? report : "";
    bool withoutInline = false;
    const short code = resolveSDXErrorCode(reported, text, &withoutInline);
    if (code == kEmergencyStop) ::SetLoaderButton(1, 0);
    DebugPrintfWithTime("[SDXError] error code:%d[%d]", int(code), int(reported));

    const auto rec = findSDXError(code);
    // A code without a record gets no alert and no origin return, but still fails the wait that
    // received it.
    if (!rec) {
        gIsSDXError = 1;
        return 0;
    }

    std::string shown = errorText(*rec, code, text);
    if (!shown.empty()) {
        if (sdxErrorOutputRuns(code, true)) eventOut(kErrorOutputEvent);
    } else if (const char* space = std::strchr(text, ' ')) {
        shown = space;
    } else {
        shown = "No message error event";
    }

    errorUpward().eraseGlobalDp();
    errorUpward().SendErrorToLAN(shown);

    if (rec->action == short(SDXErrorAction::Stop)) {
        MMCBOriginSuccessSignal(false);
        q7n::ui::tellLineEvent(7);
        gHS_fromEmergency = 1;
        Str255 message;
        toPascal(shown, message);
        doErrorOut2NoIdle(message);
        // The remote-control partner would be told 'C'; this system has none.
        if (code >= kEmergencyStop && code <= kSafetyAreaSensor) needGotoOrigin = 1;
        gSerialEvent = 1;
    } else {
        // Automatic recovery covers the step-outs 5 to 8; code 4 always goes to the operator's
        // question. The early return passes over the line that sets gIsSDXError, and its result 1
        // lets the wait succeed.
        if (q7n::prefs::read<SInt32>(kPrefAutoStepOutRecovery) != 0 && code >= 5 && code <= 8)
            return recoverStepOut();
        askOriginReturn(shown, withoutInline);
    }

    q7n::hooks::Hooks<q7n::machine::CameraKindHooks>::get().SwitchWorld(0);
    q7n::ui::activeStopButton();
    gIsSDXError = 1;
    return 0;
}
