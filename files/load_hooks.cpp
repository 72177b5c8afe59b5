// The loader's hooks and their "not configured" defaults.
#include "files/load_hooks.h"

namespace q7n::files {

LoadHooks defaultLoadHooks() {
    // Empty slots: the loader skips them, or does the program-model part itself (clearing all
    // objects, clearing side B).
    return LoadHooks{};
}

LoadHooks& loadHooks() {
    static LoadHooks hooks = defaultLoadHooks();
    return hooks;
}

RepairHooks& repairHooks() {
    static RepairHooks hooks;
    return hooks;
}

StampDatabaseHooks defaultStampDatabaseHooks() {
    StampDatabaseHooks h;
    h.checkDBUpdate = [] { return 0L; };
    return h;
}

StampDatabaseHooks& stampDatabaseHooks() {
    static StampDatabaseHooks hooks = defaultStampDatabaseHooks();
    return hooks;
}

} // namespace q7n::files
