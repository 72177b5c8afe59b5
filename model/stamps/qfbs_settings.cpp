// The NG-count and continuous-NG settings between the preference record and their window.
#include "model/stamps/qfbs_settings.h"

#include <algorithm>

#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/qfbs_rules.h"
#include "model/stamps/stamp_store.h"
#include "platform/ui/alert_services.h"

namespace {

using q7n::prefs::read;
using q7n::prefs::write;

// Moves the NG-count and continuous-NG settings between the preference record, the stamp and the
// settings window. setUpQFBSSettings fills the window's values and turns a never-reached limit
// into 0 in the record itself, so reSetUpQFBSSettings must follow with whatever code the window
// gives, to bring the never value back through normaliseLimits. An accepted result goes to the
// preferences first and then to the records that use the stamp.
bool hasInlineConveyor() {
    return q7n::hooks::Hooks<q7n::ui::AlertServices>::get().GetVelkoraInlineType() != 0;
}

// Each record of sides 0 to 2, and each child instance of a pack there.
template <class F> void forProgramRecords(F&& f) {
    // A pack is handed to f before its children. f must leave the list intact, because the walk
    // goes on from the same record.
    for (long side : {long(kSideA), long(kSideB), long(kSideStamp)}) {
        for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o)) {
            f(o);
            if ((**o).kind != kKindPACK) continue;
            SymbolObjUni** rec = q7n::pack::record(o);
            if (!rec) continue;
            const long n = q7n::pack::packEntries(rec);
            for (long i = 0; i < n; ++i)
                if (OBJ** child = q7n::pack::instance(rec, i)) f(child);
        }
    }
}

void normaliseLimits() {
    for (std::size_t offset : {std::size_t(kPrefQFBSNGs), std::size_t(kPrefQFBSNGsTTL)})
        if (read<SInt32>(offset) < 1) write<SInt32>(offset, kQFBSNever);
    // countUpQFBSObj reads 0 as no many-NG limit.
    if (!hasInlineConveyor()) write<SInt32>(kPrefQFBManyNGStop, 0);
}

} // namespace

QFBSSettings setUpQFBSSettings(OBJ** selected) {
    for (std::size_t offset : {std::size_t(kPrefQFBSNGs), std::size_t(kPrefQFBSNGsTTL)})
        if (read<SInt32>(offset) == kQFBSNever) write<SInt32>(offset, 0);
    QFBSSettings s;
    s.onOff = read<SInt32>(kPrefQFBSOnOff) != 0;
    s.lineStop = read<SInt32>(kPrefQFBSLineStop);
    s.lineStopEN = s.manyNGStopEN = hasInlineConveyor();
    s.manyNGStop = read<SInt32>(kPrefQFBManyNGStop);
    s.ngs = read<SInt32>(kPrefQFBSNGs);
    s.ngsTTL = read<SInt32>(kPrefQFBSNGsTTL);
    s.continuousNGEN = read<SInt32>(kPrefContinuousNGShown);
    s.stampName = "( This is only a stamp )";
    if (!selected) return s;
    const SInt16 kind = (**selected).kind;
    // A limit can be edited for kinds 0 to 4 with a stamp number. A kind above 4 is named invalid,
    // while a negative kind keeps the text set above.
    if (kind > 4) s.stampName = "( This type is invalid )";
    OBJ** stamp =
        (**selected).stampNo != 0 && kind >= 0 && kind <= 4 ? getShapeObj2((**selected).stampNo) : nullptr;
    if (!stamp) return s;
    char name[kStampNameBufferSize] = {};
    getStampNameText(stamp, name);
    s.stamp = stamp;
    s.continuousNG = true;
    s.continuousNGNum = (**stamp).ngLimit;
    s.stampName = std::string("stamp: ") + name;
    return s;
}

void reSetUpQFBSSettings(const QFBSSettings& s, short code) {
    if (code == 1) {
        write<SInt32>(kPrefQFBSOnOff, s.onOff ? 1 : 0);
        write<SInt32>(kPrefQFBSLineStop, s.lineStop ? 1 : 0);
        write<SInt32>(kPrefQFBSNGs, SInt32(s.ngs));
        write<SInt32>(kPrefQFBSNGsTTL, SInt32(s.ngsTTL));
        write<SInt32>(kPrefQFBManyNGStop, SInt32(s.manyNGStop));
        write<SInt32>(kPrefContinuousNGShown, SInt32(s.continuousNGEN));
        // With the rule off, the limits and counts in the records stay as they are.
        if (s.continuousNGEN != 0) {
            if (s.stamp) {
                const SInt16 number = (**s.stamp).stampNo;
                // The limit is held in 8 bits: without the clamp 300 would wrap to 44, with it the
                // limit is 255.
                const auto limit = UInt8(std::clamp(s.continuousNGNum, 0L, 255L));
                forProgramRecords([&](OBJ** o) {
                    if ((**o).stampNo != number) return;
                    (**o).ngLimit = limit;
                    (**o).ngCount = 0;
                });
            } else {
                forProgramRecords([](OBJ** o) { (**o).ngCount = 0; });
            }
        }
        q7n::prefs::bumpUpdateFlag();
    }
    // Has to run after the writes above, so that a 0 from the window is stored as kQFBSNever.
    normaliseLimits();
}
