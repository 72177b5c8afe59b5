/*
 * Collects the settings of the block finders and of the solder paint pattern from the stored
 * records into plain structs, and gives the imaging code access to them through hooks. Registering
 * stores the function and not its result, so each call through a hook reads the records afresh and
 * a changed value counts from the next call.
 */
#include "model/settings/block_finding_prefs.h"

#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"

namespace q7n::model {

q7n::imaging::BlockFindingSettings blockFindingSettings() {
    q7n::imaging::BlockFindingSettings s;
    // This switch comes from the system configuration, unlike the limits below; any value but 0
    // turns it on.
    s.useSecondFinder = q7n::config::get<std::uint8_t>(kConfigSecondBlockFinder) != 0;
    s.gapNarrow = q7n::prefs::read<SInt16>(kPrefBlockGapNarrow);
    s.gapWide = q7n::prefs::read<SInt16>(kPrefBlockGapWide);
    s.minArea = q7n::prefs::read<SInt32>(kPrefBlockMinArea);
    s.minSide = q7n::prefs::read<SInt32>(kPrefBlockMinSide);
    s.maxAspect = q7n::prefs::read<SInt32>(kPrefBlockMaxAspect);
    s.maxGapPercent = q7n::prefs::read<SInt32>(kPrefBlockMaxGapPercent);
    return s;
}

void registerBlockFindingSettings() {
    q7n::hooks::Hooks<q7n::imaging::BlockFindingHooks>::get().settings = blockFindingSettings;
}

q7n::imaging::SolderPaintSettings solderPaintSettings() {
    q7n::imaging::SolderPaintSettings s;
    s.saturationBoost = q7n::prefs::read<SInt32>(kPrefPasteSaturationBoost);
    s.smoothingPasses = q7n::prefs::read<SInt32>(kPrefPasteSmoothing);
    s.longestStreak = q7n::prefs::read<SInt32>(kPrefPasteLongestStreak);
    s.joinDistance = q7n::prefs::read<SInt32>(kPrefPasteJoinDistance);
    return s;
}

void registerSolderPaintSettings() {
    q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::get().paintSettings = solderPaintSettings;
}

} // namespace q7n::model
