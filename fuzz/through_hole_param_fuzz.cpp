// A through-hole object's parameter attachment (type 23) as a program file brings it: the input is
// the payload, the keyed archive of the parameter dictionary. Whatever it holds, the readers give
// a dictionary or nothing; what the panel and the check read is whole (every top-level key, an item
// list), stores again and reads back the same; no handle is left behind.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "checks/stampkinds/through_hole_params.h"
#include "fuzz/fuzz_support.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "platform/system/keyed_archive.h"

namespace {

using q7n::plist::Dict;
using namespace q7n::stampkinds;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "q7n fuzz through_hole_param: %s\n", what);
    std::abort();
}

bool hasItemList(const Dict& d) {
    const auto it = d.find(kTHParamArray);
    return it != d.end() && it->second.isArray();
}

void readAll(OBJ** obj) {
    const std::optional<Dict> stored = ThroughHole_paramFromObj(obj, kThroughHoleTypeUniversal);
    const std::optional<Dict> check = ThroughHole_checkParam(obj);
    const std::optional<Dict> panel = ThroughHole_objectToParam(obj, kThroughHoleTypeUniversal);
    if (stored.has_value() != check.has_value() || stored.has_value() != panel.has_value())
        fail("the readers disagree on whether the archive is readable");
    ThroughHole_MinimumLeadSize(obj, stored ? &*stored : nullptr);
    if (!stored) return;
    if (!hasItemList(*check) || !hasItemList(*panel)) fail("an item list is missing");
    for (const char* key :
         {kTHBlowholeMinimumSize, kTHLeadSensitivity, kTHLeadMinimumSize, kTHLeadIncludeBright})
        if (!panel->contains(key)) fail("the panel's parameters are not complete");
    ThroughHole_MinimumLeadSize(obj, &*panel);
    // What the panel edits stores and reads back the same (compared as archives: a NaN read is a
    // value unequal to itself).
    if (!ThroughHole_setParamToObj(obj, &*panel)) return;
    const std::optional<Dict> back = ThroughHole_paramFromObj(obj, kThroughHoleTypeUniversal);
    if (!back ||
        q7n::keyed::archive(q7n::plist::Value(*back)) != q7n::keyed::archive(q7n::plist::Value(*panel)))
        fail("stored parameters do not read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    const std::size_t before = q7n::fuzz::liveHandles();
    if (OBJ** obj = newObj()) {
        (**obj).rect = Rect{0, 0, 80, 120};
        if (setUniversalPayload(obj, kThroughHoleTypeUniversal, {data, size})) readAll(obj);
        disposeObj(obj);
    }
    q7n::fuzz::expectHandlesBack(before, "through_hole_param");
    return 0;
}
