// The candidates window's sources other than the program's own stamps and the object types
// (teach/type_select.h): the stamp database and the template store. Their owners register here;
// until then each answers as a machine without it: no entries, no search thread to stop, nothing
// done for the object.
#pragma once

#include <string>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/system/hooks.h"

namespace q7n::teach {

// One entry of the database or template list.
struct CandidacyListEntry {
    std::string name;
    NSImagePtr image;
    long id = 0;
};

struct CandidacySourceHooks {
    static constexpr const char* kHookBag = "teach.candidacySources";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The templates of the template store, sorted for this machine.
    Slot<std::vector<CandidacyListEntry>()> init_New_Controller{
        "init_New_Controller", [] { return std::vector<CandidacyListEntry>(); }};
    // Adds the object as a template under the name; false when nothing was stored.
    Slot<bool(OBJ** obj, const std::string& name)> add_TemplateObj{
        "add_TemplateObj", [](OBJ**, const std::string&) { return false; }};
    // Stops the database search: 1 when none runs.
    Slot<short()> stopPickupStampsThread{"stopPickupStampsThread", [] { return short(1); }};
    // The chosen source's work on the object, with its result code (0: nothing done).
    Slot<long(OBJ** obj, const CandidacyListEntry* chosen)> replaceObj_formDB{
        "replaceObj_formDB", [](OBJ**, const CandidacyListEntry*) { return 0L; }};
    Slot<long(OBJ** obj, const CandidacyListEntry* chosen)> replaceObj_formTemplate{
        "replaceObj_formTemplate", [](OBJ**, const CandidacyListEntry*) { return 0L; }};
};

inline CandidacySourceHooks& candidacySources() {
    return hooks::Hooks<CandidacySourceHooks>::get();
}

} // namespace q7n::teach

extern template class q7n::hooks::Hooks<q7n::teach::CandidacySourceHooks>;
