/*
 * Three getters share one helper, so a getter can change the loaded record on its first call: a
 * word holding 0 is overwritten with that level's default before returning.
 */
#include "model/settings/system_levels.h"

namespace {

long storedLevel(std::size_t offset, long fallback) {
    SInt32 level = q7n::prefs::read<SInt32>(offset);
    if (level == 0) {
        level = SInt32(fallback);
        q7n::prefs::write<SInt32>(offset, level);
    }
    return level;
}

} // namespace

long GetWLEDSysLevel() {
    return storedLevel(kPrefWLEDSysLevel, kDefaultWLEDSysLevel);
}

long GetDOALSysLevel() {
    return storedLevel(kPrefDOALSysLevel, kDefaultDOALSysLevel);
}

long GetDOALSysRestrainLevel() {
    return storedLevel(kPrefDOALSysRestrainLevel, kDefaultDOALSysRestrainLevel);
}
