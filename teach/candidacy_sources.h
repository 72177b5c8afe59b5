// The candidates window's source other than the program's own stamps, the templates and the object
// types: the stamp database. Its owner registers here; until then it answers as a machine without
// it: no search thread to stop, nothing done for the object.
#pragma once

#include <string>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/system/hooks.h"

namespace q7n::teach {

// One entry of the database list.
struct CandidacyListEntry {
    std::string name;
    NSImagePtr image;
    long id = 0;
};

struct CandidacySourceHooks {
    static constexpr const char* kHookBag = "teach.candidacySources";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Stops the database search: 1 when none runs.
    Slot<short()> stopPickupStampsThread{"stopPickupStampsThread", [] { return short(1); }};
    // The chosen entry's work on the object, with its result code (0: nothing done).
    Slot<long(OBJ** obj, const CandidacyListEntry* chosen)> replaceObj_formDB{
        "replaceObj_formDB", [](OBJ**, const CandidacyListEntry*) { return 0L; }};
};

inline CandidacySourceHooks& candidacySources() {
    return hooks::Hooks<CandidacySourceHooks>::get();
}

} // namespace q7n::teach

extern template class q7n::hooks::Hooks<q7n::teach::CandidacySourceHooks>;
