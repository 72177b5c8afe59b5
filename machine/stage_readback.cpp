/*
 * Asks the controller where the stage stands and turns the reply into system coordinates, taking
 * back the steps of the move command in reverse order: mirroring, then distortion, then offsets.
 * The result goes to realPos, and a position near the put point sets gMyPosition. A ring of
 * earlier targets lets moveToPointBuffer step back through them by way of Aptp, which itself
 * writes to the ring. The area where the up-down camera may stand raised is also kept here;
 * setZdeMovableLimit must fill it before checkMovableZAxis is asked.
 */
#include "machine/stage_readback.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/doors_signals.h"
#include "machine/loader_channel.h"
#include "machine/modem_line.h"
#include "machine/origin_return.h"
#include "machine/run_port.h"
#include "machine/serial_ports.h"
#include "machine/stage_moves.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"

long zaxis_movable_min_X = 0;
long zaxis_movable_max_X = 0;
long zaxis_movable_min_Y = 0;
long zaxis_movable_max_Y = 0;

namespace {

long readbackPref(std::size_t offset) {
    return q7n::prefs::read<SInt32>(offset);
}

constexpr std::size_t kPutX = 48;
constexpr std::size_t kPutY = 52;
constexpr std::size_t kOffsetX = 1330;
constexpr std::size_t kOffsetY = 1334;
constexpr std::size_t kZAreaC = kPrefZLimitLeft;
constexpr std::size_t kZAreaD = kPrefZLimitRight;
constexpr std::size_t kZAreaA = kPrefZLimitFront;
constexpr std::size_t kZAreaB = kPrefZLimitRear;

// The same test as the second Y mirroring in mmcbOrientation; the two must stay alike or positions
// read back would no longer match the commands.
bool mirrorsY() {
    return (GetVelkoraInlineType() & 0x10) || (gMachineFlags & 0x10);
}

constexpr int kHistory = 24;
LongPoint movePointBuffer[kHistory] = {};
// The count keeps growing past the 24 slots and serves mainly to tell an empty history from a used
// one. The offset tells how far back the last step went, 0 meaning that none was made since the
// newest target.
long movePointBufferCount_ = 0;
int movePointBufferWritePtr = 0;
long movePointBufferOffset = 0;

// Parses "first,second" of the position reply (further fields after a comma are the board's own);
// false for a reply without two numbers, or with other text run into the second, as noise on the
// line leaves it: a damaged reply must not be taken for a position.
bool parseTwo(const char* line, long& first, long& second) {
    char* end = nullptr;
    errno = 0;
    first = std::strtol(line, &end, 10);
    if (end == line || errno == ERANGE) return false;
    const char* comma = end;
    while (*comma == ' ') ++comma;
    if (*comma != ',') return false;
    const char* p = comma + 1;
    second = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE) return false;
    while (*end == ' ') ++end;
    // "1200,3400,0" passes because a comma follows the second number; "1200,34x0" is refused.
    return *end == 0 || *end == ',';
}

// The position line of the "E" reply within `ticks`. A line that is no position (a garbage line
// the line's noise made) is passed over up to the prompt; a prompt without a position before it
// ends the read.
bool readPositionLine(ModemLine& line, long ticks, long& first, long& second) {
    const std::uint32_t start = q7n::time::ticks();
    for (;;) {
        // All lines share one time budget, so a stream of noise cannot prolong the read. The
        // unsigned subtraction stays right when the tick counter wraps.
        const long left = ticks - long(std::uint32_t(q7n::time::ticks() - start));
        if (left <= 0 || waitProm(line, left, delayProm) != 1) return false;
        if (parseTwo(line.c_str(), first, second)) return true;
        if (std::strchr(line.c_str(), '>')) return false;
        DebugPrintfWithTime("[E] not a position, passed over: %s", line.c_str());
    }
}

} // namespace

// For 247 this gives 123 * 10 + 5 = 1235, the counterpart of the division by 5 in
// buildMoveCommand.
long sdxReplyToStage(long n) {
    return (n / 2) * 10 + (n % 2 != 0 ? 5 : 0);
}

// Besides returning the point it stores the controller's own coordinates in gRealRobotPos, in X, Y
// order even if the board reports Y first. Distortion and offsets are still in the result. An
// unknown controller type returns the raw numbers and stores nothing.
LongPoint positionFromReply(long first, long second) {
    const long travelX = readbackPref(kPrefStageTravelX);
    const long travelY = readbackPref(kPrefStageTravelY);
    LongPoint p{SInt32(first), SInt32(second)};
    switch (gContType) {
    case 1:
        p = {SInt32(sdxReplyToStage(first)), SInt32(sdxReplyToStage(second))};
        gRealRobotPos = p;
        break;
    case 2: {
        long x = first, y = second;
        if (gMMCBIsXYAxisReversal) {
            x = second;
            y = first;
            gRealRobotPos = {SInt32(x), SInt32(y)};
            p.h = SInt32(travelX - x);
        } else {
            gRealRobotPos = {SInt32(x), SInt32(y)};
            p.h = SInt32(gMMCBIsXAxisReversal ? x : travelX - x);
        }
        p.v = SInt32(y);
        if (GetVelkoraInlineType() & 4) p.v = SInt32(travelY - p.v);
        if (mirrorsY()) p.v = SInt32(travelY - p.v);
        break;
    }
    case 3:
        gRealRobotPos = p;
        p.h = SInt32(gInlineOrigin == 1 ? travelX - first : first);
        p.v = SInt32(travelY - second);
        break;
    default:
        break;
    }
    return p;
}

bool getRobotPosition(bool identify) {
    ModemLine line;
    if (identify) {
        gContType = getControlerType();
        if (gContType == 0) {
            doError(128, 46);
            setSerialBitRate(10);
        } else if (gContType == -1) {
            q7n::machine::alertNoAnswer("its identification");
        } else if (gContType >= 1 && gContType <= 3) {
            // Takes up the prompt left by the identification, so it is not mistaken for part of
            // the position reply.
            waitProm(line, 30, delayProm);
        }
    }
    // What an earlier command left in the buffer would otherwise be read as the answer to "E".
    clearModemBuffer();
    sendDatas("E\r\n");
    long first = 0, second = 0;
    // A garbled reply leaves the position as it was.
    if (!readPositionLine(line, gContType == 3 ? 180 : 60, first, second)) return false;
    const LongPoint saved = gRealRobotPos;
    LongPoint p = positionFromReply(first, second);
    // Without a known controller type the numbers cannot be converted, so both positions stay as
    // they were.
    if (gContType < 1 || gContType > 3) {
        gRealRobotPos = saved;
        return false;
    }
    // Type 1 moves are sent without the distortion correction, so there is none to take back.
    if (gContType != 1) ::UnAidDistortion(&p);
    ModemLine prompt;
    // The prompt follows the position line and is taken up here, or the next command would find it
    // and think itself finished.
    waitProm(prompt, 10, delayProm);
    p.h = SInt32(p.h - readbackPref(kOffsetX) - gRazuRuvOffsetX);
    p.v = SInt32(p.v - readbackPref(kOffsetY) - gRazuRuvOffsetY);
    realPos = p;

    const long putX = readbackPref(kPutX), putY = readbackPref(kPutY);
    // Within 300 units on both axes counts as the put position; a put point of (0, 0) means that
    // none is set. This function only ever sets 4, it does not clear it.
    if ((putX != 0 || putY != 0) && std::labs(p.h - putX) < 300 && std::labs(p.v - putY) < 300)
        gMyPosition = 4;
    if (gMMCBIsMQ7NF && GetVelkoraInlineType() == 0 && !(gMachineFlags & 0x10)) {
        // Here Y alone decides: with a put Y of 20000, each position above 19700 counts.
        if (putY < p.v + 300) gMyPosition = 4;
    } else if ((gMachineFlags & 0x40) && gMyPosition != 4 && sensor_I(6) == 1) {
        gMyPosition = 4;
    }
    return true;
}

// Gives the numbers as the board sent them, without any conversion. The result is how many of the
// four were read, or -1 when no line came; reading stops at the first field that is no 32-bit
// number.
int readRawRoboPosition(int values[4]) {
    clearModemBuffer();
    sendDatas("E\r\n");
    ModemLine line;
    const short r = waitProm(line, 60, delayProm);
    int n = 0;
    const char* p = line.c_str();
    while (r == 1 && n < 4 && *p) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE || v < -2147483647L - 1 || v > 2147483647L) break;
        values[n++] = int(v);
        p = end;
        while (*p == ' ') ++p;
        if (*p != ',') break;
        ++p;
    }
    clearModemBuffer();
    return r == 1 ? n : -1;
}

// Null pointers are allowed, and an output whose field was absent keeps its value. True means that
// a line came, even one with fewer than four numbers.
bool getRealRoboPosition(int* x, int* y, int* z, int* w) {
    int values[4] = {};
    const int n = readRawRoboPosition(values);
    int* out[4] = {x, y, z, w};
    for (int i = 0; i < n; ++i)
        if (out[i]) *out[i] = values[i];
    return n >= 0;
}

void setMovePointBuffer(LongPoint p) {
    // The put position is not kept, so stepping back goes only through working positions.
    if (p.h == readbackPref(kPutX) && p.v == readbackPref(kPutY)) return;
    if (movePointBufferCount_ == 0) {
        // Old entries must be wiped, since moveToPointBuffer takes (0, 0) as an empty slot.
        std::fill(std::begin(movePointBuffer), std::end(movePointBuffer), LongPoint{0, 0});
        movePointBufferWritePtr = 0;
    }
    movePointBuffer[movePointBufferWritePtr] = p;
    movePointBufferWritePtr = (movePointBufferWritePtr + 1) % kHistory;
    ++movePointBufferCount_;
    movePointBufferOffset = 0;
}

void cutMovePointBuffer() {
    if (movePointBufferCount_ == 0) return;
    movePointBufferWritePtr = (movePointBufferWritePtr + kHistory - 1) % kHistory;
    --movePointBufferCount_;
    movePointBuffer[movePointBufferWritePtr] = {0, 0};
}

void clearMovePointBuffer() {
    movePointBufferCount_ = 0;
    movePointBufferOffset = 0;
}

// The step counts from the last one made: after A, B and C, a step of -1 goes to C, another -1 to
// B, and then +1 back to C.
bool moveToPointBuffer(long step) {
    const long total = step + movePointBufferOffset;
    if (total < -kHistory || total > -1 || movePointBufferCount_ == 0) return false;
    const int index = int(((movePointBufferWritePtr + total) % kHistory + kHistory) % kHistory);
    const LongPoint target = movePointBuffer[index];
    if (target.h == 0 && target.v == 0) return false;
    const bool r = Aptp(target.h, target.v, 1);
    // Aptp has just stored this target as a new entry and set the offset to 0. The copy is removed
    // and the offset set again, so the history keeps its order while it is stepped through.
    cutMovePointBuffer();
    movePointBufferOffset = total;
    return r;
}

long movePointBufferCount() {
    return movePointBufferCount_;
}

LongPoint movePointBufferEntry(int i) {
    return i >= 0 && i < kHistory ? movePointBuffer[i] : LongPoint{0, 0};
}

// The point must be in the controller's orientation, and the edges belong to the area. While an
// origin return is due the position is not relied on and the answer is no.
bool checkMovableZAxis(const LongPoint* p) {
    if (!gZdeMovableLimit) return true;
    if (needGotoOrigin) return false;
    return p->h >= zaxis_movable_min_X && p->h <= zaxis_movable_max_X && p->v >= zaxis_movable_min_Y &&
           p->v <= zaxis_movable_max_Y;
}

bool checkMovableZAxisAtRealPos() {
    LongPoint p = realPos;
    if (mirrorsY()) p.v = SInt32(readbackPref(kPrefStageTravelY) - p.v);
    if (!gMMCBIsXAxisReversal) p.h = SInt32(readbackPref(kPrefStageTravelX) - p.h);
    return checkMovableZAxis(&p);
}

void setZdeMovableLimit() {
    const long travelX = readbackPref(kPrefStageTravelX);
    const long travelY = readbackPref(kPrefStageTravelY);
    // Done before the early return below because buildMMCB uses these maxima too, with or without
    // a camera area.
    if (gMMCBIsTHT) {
        if (mmcb_max_X == 0) mmcb_max_X = travelX;
        if (mmcb_max_Y == 0) mmcb_max_Y = travelY;
    }
    if (!gZdeMovableLimit) return;
    const long c = readbackPref(kZAreaC), d = readbackPref(kZAreaD);
    // On THT boards the two side preferences change places. On the others, with a travel of 40000,
    // c = 35000 gives a minimum of 5000 and d = 8000 a maximum of 32000. A preference of 0 is
    // unset and leaves the board's limit.
    if (gMMCBIsTHT) {
        zaxis_movable_min_X = d == 0 ? mmcb_min_X : travelX - d;
        zaxis_movable_max_X = c == 0 ? mmcb_max_X : travelX - c;
    } else {
        zaxis_movable_min_X = c == 0 ? mmcb_min_X : travelX - c;
        zaxis_movable_max_X = d == 0 ? mmcb_max_X : travelX - d;
    }
    // The value is first brought inside the board's range; 0 then means no limit of its own. With
    // a travel of 30000 and mirrored Y, 20000 becomes 10000.
    auto yLimit = [&](long v, long boardLimit) {
        v = std::min(std::max(v, mmcb_min_Y), mmcb_max_Y);
        if (v == 0) return boardLimit;
        return mirrorsY() ? travelY - v : v;
    };
    zaxis_movable_max_Y = yLimit(readbackPref(kZAreaA), mmcb_max_Y);
    zaxis_movable_min_Y = yLimit(readbackPref(kZAreaB), mmcb_min_Y);
}
