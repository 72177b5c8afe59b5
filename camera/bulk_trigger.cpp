/*
 * Keeps the positions, flags and stop request of the trigger mode in one process-wide object. A
 * position of (-1, -1) means unset, and initBulkTrigger supplies the start position that the last
 * position falls back on.
 */
#include "camera/bulk_trigger.h"

#include "camera/camera_hooks.h"
#include "machine/controller_identity.h"
#include "machine/stage_moves.h"
#include "model/settings/prefers.h"
#include "platform/system/clock.h"
#include "platform/system/run_loop.h"

namespace {

constexpr std::int64_t kTickMicros = 16666;

bool unset(LongPoint p) {
    return p.h == -1 && p.v == -1;
}

CBulkTrigger gBulkTrigger;

} // namespace

CBulkTrigger* const CBulkTrigger::singleton = &gBulkTrigger;

CBulkTrigger::CBulkTrigger() {
    initMembers();
}

void CBulkTrigger::initMembers() {
    startPosition_ = lastPosition_ = inspectionPosition_ = LongPoint{-1, -1};
    inspectionObject_ = nullptr;
    triggerMode_ = flagB_ = stopRequest_ = underInspection_ = 0;
}

CBulkTrigger* CBulkTrigger::endOfTriggerMode() {
    underInspection_ = 0;
    return this;
}

// With flagB_ set the request stays at 1 and may be repeated; a request of 2 refuses further ones
// until the members are reset.
UInt8 CBulkTrigger::StopTrigger() {
    if (!triggerMode_ || stopRequest_ == 2) return 0;
    stopRequest_ = flagB_ ? 1 : 2;
    return 1;
}

void CBulkTrigger::WaitCapture() {
    // A value of 2 sleeps 2 x 6 x 16,666 = 199,992 µs, and -3 sleeps 49,998 µs.
    const SInt32 w = q7n::prefs::read<SInt32>(kPrefCaptureWait);
    std::int64_t micros = kTickMicros;
    if (w > 0) micros = std::int64_t(w) * 6 * kTickMicros;
    if (w < 0) micros = -std::int64_t(w) * kTickMicros;
    q7n::time::sleepMicros(micros);
}

bool CBulkTrigger::SetTriggerPWM(long) {
    unsigned set[8] = {};
    CMMCB::singleton->setupTPWMParam(set, 0);
    return CMMCB::singleton->setTPWMCommand(set);
}

void CBulkTrigger::initBulkTrigger() {
    // The reset must come first, as it also clears the start position; it turns the trigger mode
    // off too.
    initMembers();
    LongPoint p = getRealPos();
    q7n::camera::boardPositionHooks().unAidPosition(&p);
    startPosition_ = p;
    stopRequest_ = 0;
}

LongPoint CBulkTrigger::getLastPosition() {
    if (unset(lastPosition_)) lastPosition_ = startPosition_;
    return lastPosition_;
}

void CBulkTrigger::setCurrentPosition(LongPoint p) {
    if (unset(lastPosition_)) lastPosition_ = startPosition_;
    lastPosition_ = p;
}

UInt8 StopTriggerSequence() {
    const UInt8 stopped = CBulkTrigger::singleton->StopTrigger();
    if (stopped) q7n::runloop::RunLoop::main().addTimer(0, 0, false, [] {});
    return stopped;
}
