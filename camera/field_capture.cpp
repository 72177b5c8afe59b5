// The capture of one field.
//
// Invariant: the capture never grabs after a refused move.
#include "camera/field_capture.h"

#include <cmath>
#include <cstdint>

#include "camera/bulk_trigger.h"
#include "camera/camera_kind.h"
#include "camera/digital_zoom.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "camera/shell_port.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/world_copies.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/linear_encoder.h"
#include "machine/stage_moves.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/system/clock.h"

namespace q7n::camera {

namespace {

constexpr long kFieldMicros = 16'666;
constexpr long kSlowFieldMicros = 33'332;
constexpr int kMaxReCaptures = 6;
constexpr short kIdleWithCapture = 6;

UInt32 elapsedSince(std::uint64_t start) {
    return UInt32(time::microseconds() - start);
}

// One idle step with capture; how long it took.
UInt32 timedIdle(WindowRef window) {
    const std::uint64_t start = time::microseconds();
    doSGIdle(window, kIdleWithCapture);
    return elapsedSince(start);
}

} // namespace

void stageArrived(short grabs) {
    FWPtpWait();
    doSGUnPause(grabs);
}

bool Aptp(long x, long y) {
    if (!AptpPaused(x, y, 1)) return false;
    stageArrived(1);
    return true;
}

Boolean moveAndCaptre(WindowRef window, GWorldPtr world, LongPoint target) {
    if (CBulkTrigger::singleton->nowTriggerMode()) return CBulkTrigger::singleton->BulkCapture() != 0;
    const LongPoint from = getRealPos();
    if (!camera::Aptp(target.h, target.v)) return false;
    recordStagePosition(getRealPos(), target);
    // The chip capture delay that follows a grab is empty on every machine.
    const Boolean grabbed = capture() != 0;
    // With a DOAL world wanted, the DOAL worlds are sorted from this field's own pair, as the idle
    // step would; after a short move they would otherwise still hold the last long move's field.
    if (grabbed && gHasDOAL != 0 && gWantsWorld != 0) GetDOALWorld(gVDWorld);
    // The grab fills the camera's frame; the board world the run judges takes it here, since only
    // a long move runs the idle step that would copy it (a short move judged the last field's).
    if (grabbed && world == gWorld) VDWorld2World();
    if (gMMCBIs198) {
        const double dx = double(target.h) - from.h, dy = double(target.v) - from.v;
        if (float(std::sqrt(dx * dx + dy * dy) / 100.0) > 50.0f) doSGIdle(window, kIdleWithCapture);
    }
    return grabbed;
}

Boolean moveAndCaptre(WindowRef window, GWorldPtr world, LongPoint target, Boolean zoom) {
    DZoom2(zoom ? 1 : 0);
    return moveAndCaptre(window, world, target);
}

long captureDelayMicros(SInt32 setting, SInt32 frameRate) {
    const long fields = setting > 0 ? 6L * setting : setting < 0 ? -long(setting) : 1L;
    return fields * (frameRate == 15 ? kSlowFieldMicros : kFieldMicros);
}

void waitCaptreDelay(WindowRef window) {
    const SInt32 setting = prefs::read<SInt32>(kPrefCaptureWait);
    const long settle = captureDelayMicros(setting, gFrameRate);
    const bool boardGrabs = isPCIVideo == 2 || isPCIVideo == 4 || isPCIVideo == 8 || isPCIVideo == 16;
    if (isUSB3Video != 0 || boardGrabs) {
        capture();
        if (!isHasEncoder) capture();
        const bool corrected = AdjustPositionWithEncoder();
        if (settle == captureDelayMicros(0, gFrameRate) && !corrected && gWantsWorld == 0) capture();
    }
    const std::uint64_t start = time::microseconds();
    UInt32 last = 0;
    do {
        last = timedIdle(window);
    } while (elapsedSince(start) <= UInt32(settle));
    if (gFrameRate == 15) reCapture_Frame(last, 15.0f);
    shellPort().approvalDebugBuffer();
}

short reCapture_Frame(UInt32 lastMicros, float frameRate) {
    const auto limit = UInt32((1.0 / double(frameRate)) * 0.6 * 1'000'000.0);
    if (lastMicros >= limit) return 0;
    short within = 0;
    for (int i = 0; i < kMaxReCaptures; ++i) {
        if (timedIdle(gMainWin) > limit) break;
        ++within;
    }
    return within;
}

} // namespace q7n::camera
