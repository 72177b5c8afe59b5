/*
 * Moves the conveyor's width axis by a controller command and remembers the width reached, so a
 * repeated request sends nothing. With check set, checkLoaderWidth decides first; it reads the
 * axis only when the sensor reports a board and leaves the comparison to checkLoaderWidthAt.
 */
#include "machine/loader_width.h"

#include <cstdio>
#include <cstdlib>

#include "machine/command_channel.h"
#include "machine/loader_channel.h"
#include "machine/stage_readback.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"

long gLastLoaderWidth = 0;

namespace {

constexpr long kWidthMoveTicks = 300;
constexpr short kBoardInConveyor = 0x0F;

long widthPref(std::size_t offset) {
    return long(q7n::prefs::read<SInt32>(offset));
}

} // namespace

bool moveLoaderWidth(long width, bool check) {
    // With no width remembered the stored value is 0, so a request for width 0 also ends here.
    if (GetVelkoraInlineType() == 0 || width == gLastLoaderWidth) return true;
    if (check && !checkLoaderWidth(width)) return false;
    char cmd[64];
    std::snprintf(cmd, sizeof cmd, "J,,,%ld\r\n", width - widthPref(kPrefLoaderWidthOffset));
    const UInt8 saved = gCallFromThread;
    gCallFromThread = 1;
    const short r = sendToRobot(cmd, kWidthMoveTicks);
    gCallFromThread = saved;
    if (r == 0) return false;
    // Noted only after the command succeeded, so a failed move is sent again on the next call.
    gLastLoaderWidth = width;
    return true;
}

long loaderWidthTolerance() {
    // An offset of -50 and an allowance of 500 give 650: a position 650 away still passes, 651 is
    // refused.
    return std::labs(widthPref(kPrefLoaderWidthOffset)) + std::labs(widthPref(kPrefLoaderClampAllowance)) +
           100;
}

bool checkLoaderWidthAt(long current, long width) {
    const long tolerance = loaderWidthTolerance();
    if (std::labs(current - width) <= tolerance) return true;
    DebugPrintfWithTime("[Loader] checkLoaderWidth position %ld != %ld param={%ld,%ld,%ld}", current, width,
                        tolerance, widthPref(kPrefLoaderWidthOffset), widthPref(kPrefLoaderClampAllowance));
    return false;
}

bool checkLoaderWidth(long width) {
    if ((GetVelkoraInlineSensor() & kBoardInConveyor) == 0) return true;
    int values[4] = {};
    // A reply without the width axis is no position: the conveyor must not move on a guess.
    if (readRawRoboPosition(values) < 4) return false;
    return checkLoaderWidthAt(values[3], width);
}

void ClearLastLoaderWidthMem() {
    gLastLoaderWidth = 0;
}
