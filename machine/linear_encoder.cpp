/*
 * Turns the measured stage position into a pixel shift of the capture window. WriteEncoderCommand
 * sends the request, the reading functions pick the reply out of the controller lines and hand
 * other text back, and SetCameraOffset turns the difference from the commanded position into the
 * two offsets. A reading needs a request before it: GetEncoderValue does both in a row, while
 * AdjustPositionWithEncoder captures the frame in between. With isHasEncoder cleared, the request,
 * the point reading and the offset calculation all return false.
 */
#include "machine/linear_encoder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/filters/red_world.h"
#include "machine/camera_kind_flag.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/loader_channel.h"
#include "machine/loader_hooks.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/serial_ports.h"
#include "machine/stage_moves.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/message_strings.h"
#include "platform/system/clock.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

UInt8 isHasEncoder = 1;
SInt16 gCamWidthOffset = 8;
SInt16 gCamHeightOffset = 8;
UInt8 gAllowTeliScreenOver = 1;
long gEncoderWait = 0;
std::uint64_t gSendEnCom_uSec = 0;
SInt16 gEncoderErrorCount = 0;

namespace {

constexpr SInt16 kCentred = 8;
constexpr std::uint32_t kFollowTicks = 6;

SInt32 encoderPref(std::size_t offset) {
    return q7n::prefs::read<SInt32>(offset);
}

bool encoderSwitch() {
    return (encoderPref(1694) & 1) != 0;
}

void centreOffsets() {
    gCamWidthOffset = kCentred;
    gCamHeightOffset = kCentred;
}

bool captureBackEnd() {
    return isPCIVideo != 0 || isUSB3Video != 0;
}

std::uint32_t ticksSince(std::uint32_t start) {
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFFE to 3 it gives
    // 5.
    return std::uint32_t(q7n::time::ticks() - start);
}

// The next complete controller line within `ticks`, calling idle on every pass. The text waiting
// when none came (often the bare prompt) is left in `line`.
bool nextLine(std::span<char, ModemLine::kBytes> line, std::uint32_t ticks, void (*idle)()) {
    const std::uint32_t start = q7n::time::ticks();
    for (;;) {
        if (idle) idle();
        // Tested before the timeout, so a line that is already complete is returned even when
        // ticks is 0.
        if (GetModemLine(line)) return true;
        if (ticksSince(start) >= ticks) return false;
        q7n::machine::waitModemInput();
    }
}

bool isReplyChar(char c) {
    // The cast is needed because isdigit is undefined for negative char values, which a garbled
    // line can contain.
    return std::isdigit(static_cast<unsigned char>(c)) || c == ',' || c == '-';
}

} // namespace

short checkComma3(const char* text) {
    if (text == nullptr) return 0;
    // "10,20,0,0" gives 3, while "10,20" or a line with four commas gives 0 and is treated as
    // someone else's text.
    return std::count(text, text + std::strlen(text), ',') == 3 ? 3 : 0;
}

bool WriteEncoderCommand() {
    if (!isHasEncoder) {
        centreOffsets();
        return false;
    }
    if (!encoderSwitch()) {
        isHasEncoder = 0;
        return false;
    }
    gSendEnCom_uSec = q7n::time::microseconds();
    // Set before sending and taken back when the send fails, so no request is shown as outstanding
    // that never went out.
    gEncoderWait = 1;
    if (!sendDatas("f\r")) {
        gEncoderWait = 0;
        return false;
    }
    return true;
}

// Success needs two things: a line with three commas, and the prompt '>' after it. If the prompt
// does not come, the result is false even though text already holds the numbers.
bool ReadEncoderValue(char* text, long ticks, void (*idle)()) {
    text[0] = 0;
    if (gContType == -1) return true;
    std::string foreign;
    bool result = false;
    char line[257];
    bool found = false;
    // A negative wait is raised to 0 first; cast to unsigned as it stands, it would become an
    // enormous timeout.
    if (nextLine(line, std::uint32_t(std::max(ticks, 0L)), idle)) {
        found = checkComma3(line) == 3;
        if (!found) {
            foreign += line;
            foreign += '\r';
            // One more line may follow; a second one without three commas is no reply.
            if (nextLine(line, kFollowTicks, idle)) {
                found = checkComma3(line) == 3;
                if (!found) {
                    foreign += line;
                    foreign += '\r';
                }
            }
        }
    }
    if (found) {
        std::size_t n = 0;
        std::string other;
        // Splits the line by character: "x100,200,0,0" leaves "100,200,0,0" in text and puts "x"
        // aside to be handed back.
        for (const char* p = line; *p; ++p) {
            if (isReplyChar(*p))
                text[n++] = *p;
            else
                other += *p;
        }
        text[n] = 0;
        // Other text of the reply line goes back as a line of its own, so that it never runs
        // into the next line the board sends.
        if (!other.empty()) foreign += other + '\r';
        char follow[257];
        const std::uint32_t followStart = q7n::time::ticks();
        for (;;) {
            if (idle) idle();
            if (GetModemLine(follow)) {
                bool prompt = false;
                for (const char* p = follow; *p; ++p) {
                    // Only the first '>' is taken as the prompt. A following line ">AB" completes
                    // the reading and returns "AB" to the buffer; a line without '>' ends the wait
                    // as a failure.
                    if (*p == '>' && !prompt)
                        prompt = true;
                    else
                        foreign += *p;
                }
                foreign += '\r';
                result = prompt;
                break;
            }
            // The prompt can arrive without a line end, in which case GetModemLine does not
            // deliver it as a line and it has to be recognised in the waiting text.
            if (follow[0] == '>') {
                cutModemBuffer(1);
                result = true;
                break;
            }
            if (ticksSince(followStart) >= kFollowTicks) break;
            q7n::machine::waitModemInput();
        }
    }
    // Handed back only once the reading is over; returned earlier, the same text could be picked
    // up again by the loops above.
    if (!foreign.empty()) RemoveModemLine(foreign.c_str());
    return result;
}

bool ReadEncoderValue(LongPoint* p) {
    if (!isHasEncoder) return false;
    char text[257];
    const bool ok = ReadEncoderValue(text, 15, delayProm2);
    bool result = false;
    if (ok) {
        const char* comma = std::strchr(text, ',');
        if (comma != nullptr || text[0] == 0) {
            // atol stops at the first comma, so "1200,-350,0,0" gives h 1200 and v -350. The empty
            // text of a machine without controller gives 0, 0.
            p->h = SInt32(std::atol(text));
            p->v = comma ? SInt32(std::atol(comma + 1)) : 0;
            result = true;
        } else {
            gEncoderErrorCount = 0;
        }
    } else if (++gEncoderErrorCount >= kEncoderFailuresAsked) {
        // Reached when the failure count hits the limit. Answer 1 takes the encoder out of use;
        // with any other answer it stays in use, and the count starts again from 0.
        clearModemBuffer();
        const q7n::PascalString message(getCStrings(129, 82));
        const q7n::PascalString empty;
        if (doCaution2(message.p(), empty.p()) == 1) isHasEncoder = 0;
        clearModemBuffer();
        gEncoderErrorCount = 0;
        if (checkKey(4)) reBootSerial();
    }
    // Cleared after success and failure alike, since the request has been dealt with either way.
    gEncoderWait = 0;
    return result;
}

long EncoderScalableX(long v) {
    const float factor = q7n::prefs::read<float>(1698);
    // The factor counts only for controller types 2 and 3 with bit 2 of the preference set. The
    // product is cut toward zero, so 1001 times 1.5 gives 1501; a factor of exactly 1 skips the
    // trip through float, which cannot hold every large integer.
    if ((gContType == 2 || gContType == 3) && (encoderPref(1694) & 2) && factor != 1.0f)
        return long(float(v) * factor);
    return v;
}

long EncoderScalableY(long v) {
    const float factor = q7n::prefs::read<float>(1702);
    if ((gContType == 2 || gContType == 3) && (encoderPref(1694) & 2) && factor != 1.0f)
        return long(float(v) * factor);
    return v;
}

bool GetEncoderValue(LongPoint* p, bool scaling) {
    if (!WriteEncoderCommand()) return false;
    if (!ReadEncoderValue(p)) return false;
    if (scaling) {
        p->h = SInt32(EncoderScalableX(p->h));
        p->v = SInt32(EncoderScalableY(p->v));
    }
    return true;
}

bool SetCameraOffset(LongPoint machinePos, LongPoint encoderPos, bool apply) {
    if (!isHasEncoder) return false;
    const long ex = EncoderScalableX(encoderPos.h);
    const long ey = EncoderScalableY(encoderPos.v);
    const long dx = ex - machinePos.h;
    const bool mirrored = (gVelkoraInlineType & 0x14) != 0 || (gMachineFlags & 0x10) != 0;
    // On mirrored machines the y difference is taken the other way round, so its sign matches the
    // image direction; x is the same on both.
    const long dy = mirrored ? ey - machinePos.v : machinePos.v - ey;
    const long px = q7n::machine::plainRealToPixelZoom(dx);
    const long py = q7n::machine::plainRealToPixelZoom(dy);
    const long lo = gAllowTeliScreenOver ? -12 : 0;
    const long hi = gAllowTeliScreenOver ? 28 : 16;
    // Example: at resolution 200 a difference of 15 is 3 pixels, giving an offset of 11. A shift
    // of 25 would give 33 and is cut to 28, or to 16 when reading beyond the frame is not allowed.
    const long w = std::clamp(px + kCentred, lo, hi);
    const long h = std::clamp(py + kCentred, lo, hi);
    // With apply false the offsets go back to the centre, and the call still returns true.
    gCamWidthOffset = apply ? SInt16(w) : kCentred;
    gCamHeightOffset = apply ? SInt16(h) : kCentred;
    return true;
}

bool SetCameraOffset(LongPoint machinePos, bool apply) {
    LongPoint e{0, 0};
    // Read unscaled because SetCameraOffset applies the factors itself; scaling here as well would
    // apply them twice.
    if (!GetEncoderValue(&e, false)) return false;
    return SetCameraOffset(machinePos, e, apply);
}

bool SetCameraOffset(bool apply) {
    return SetCameraOffset(gRealRobotPos, apply);
}

bool SetCameraOffsetWithReading(bool apply) {
    LongPoint e{0, 0};
    if (!ReadEncoderValue(&e)) return false;
    return SetCameraOffset(gRealRobotPos, e, apply);
}

bool AdjustPositionWithEncoder() {
    if (!captureBackEnd() || !isHasEncoder) return false;
    const bool sent = WriteEncoderCommand();
    q7n::hooks::Hooks<q7n::filters::RedWorldHooks>::get().capture();
    // Tested only after the capture, so a request that could not be sent costs the correction but
    // not the frame.
    if (!sent) return false;
    return SetCameraOffsetWithReading(true);
}

bool linearEncoder(bool on) {
    centreOffsets();
    if (!captureBackEnd()) return false;
    if (!on)
        isHasEncoder = 0;
    else if (encoderSwitch())
        isHasEncoder = 1;
    // True means that a capture back end exists, not that the encoder is now in use.
    return true;
}
