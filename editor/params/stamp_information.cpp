/*
 * Collects what is shown about the stamp behind an object: its name line, optional programmer and
 * modification texts, whether it has a picture and, for a pack, the member stamps with pictures.
 * stampInformation first resolves the object to a stamp, then fills one StampInformation step by
 * step, returning early with what is known so far.
 */
#include "editor/params/stamp_information.h"

#include <cstring>
#include <set>

#include "editor/params/symbols.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_store.h"

namespace q7n::params {

namespace {

bool onStampList(OBJ** obj) {
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = obj::next(s))
        if (s == obj) return true;
    return false;
}

bool hasPicture(OBJ** stamp) {
    return (**stamp).picNum > 0 && obj::picSlot(stamp, 0) != nullptr;
}

std::string nameOf(OBJ** stamp) {
    char name[kStampNameBufferSize] = {};
    getStampNameText(stamp, name);
    return name;
}

} // namespace

StampInformation stampInformation(OBJ** obj) {
    StampInformation info;
    if (!obj || !*obj) return info;
    // An object that is itself on the stamp list stands for itself; any other is resolved through
    // its stamp number.
    OBJ** stamp = onStampList(obj) ? obj : getShapeObj2((**obj).stampNo);
    if (!stamp) return info;
    info.stamp = stamp;
    const bool pack = (**stamp).kind == kKindPACK;
    info.nameLine = nameOf(stamp) + " " + (pack ? "( Pack type )" : "");
    info.extraLines = (prefs::read<UInt8>(kPrefEditOptions) & kInfoExtraLinesBit) != 0;
    if (info.extraLines) {
        char text[kStampNameBufferSize] = {};
        if (getStampInfoUniversal(stamp, 0, text, sizeof text)) info.programmer = text;
        const OBJ& s = **stamp;
        // The length is bounded because a full time stamp field may lack a terminator.
        info.modified.assign(s.timeStamp, strnlen(s.timeStamp, sizeof s.timeStamp));
    }
    info.picture = hasPicture(stamp);
    if (!pack) return info;
    SymbolObjUni** rec = pack::record(stamp);
    if (!rec) return info;
    std::set<std::string, std::less<>> seen;
    for (long i = 0; i < pack::count(rec); ++i) {
        const std::string name(pack::stampName(rec, i));
        // A name is marked at its first member even when that one yields no child, so later
        // members of the same name are skipped too.
        if (!seen.insert(name).second) continue;
        OBJ** child = getShapeObj2(pack::stampNumber(rec, i));
        if (child && hasPicture(child)) info.children.emplace_back(name, child);
    }
    return info;
}

} // namespace q7n::params
