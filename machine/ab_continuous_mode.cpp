/*
 * Works out whether the A/B continuous mode is on from the in-line loader type and a stored
 * preference bit, reading both afresh on each call.
 */
#include "machine/ab_continuous_mode.h"

#include "machine/loader_channel.h"
#include "machine/run_flag.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"

bool abInlineLoaderForbids() {
    return (GetVelkoraInlineType() & 1) != 0;
}

bool abStoredBitSet() {
    return (q7n::prefs::read<UInt32>(kPrefABContinuousFlags) & kABContinuousBit) != 0;
}

Boolean IsABContinuousCheckMode() {
    return !abInlineLoaderForbids() && abStoredBitSet();
}

bool abSwitchBackDue() {
    return gNowRun == 0 && IsABContinuousCheckMode() && gSide == 1;
}
