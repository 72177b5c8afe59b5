// Teaching a through-hole object without its setting panel's window.
#include "editor/params/through_hole_teach.h"

#include "checks/stampkinds/through_hole_params.h"
#include "editor/params/stamp_sharing.h"
#include "model/objects/universal_handle.h"
#include "platform/log/debug_log.h"

namespace q7n::params {

// A dictionary that is refused is only logged, and the object still goes on to storeEditedObject.
// That call comes last so that it meets the object with its new parameters already attached.
void storeThroughHoleOK(OBJ** o, const plist::Dict* content) {
    if (content && !ThroughHole_setParamToObj(o, content))
        DebugPrintfWithTime("ThroughHole: the parameters could not be stored; the earlier ones are kept");
    storeEditedObject(o, kThroughHoleTypeUniversal);
}

void teachThroughHoleObj(OBJ** o, const ThroughHoleEdits& edits) {
    if (!o || !*o) return;
    using namespace q7n::stampkinds;
    // The defaults must be in place before the dictionary is read, because each field without an
    // edit keeps what is read here.
    ThroughHole_Initialize(o);
    // When nothing can be read the edits are dropped, and storeThroughHoleOK gets a null pointer.
    std::optional<plist::Dict> content = ThroughHole_objectToParam(o, kThroughHoleTypeUniversal);
    if (content) {
        // The panel opens with no result shown.
        (*content)[kTHResultSize] = plist::Value(0.0);
        // These tests ask whether a value was given, not what it is, so an edit of 0 or false is
        // written too.
        if (edits.blowholeMinimumMM)
            (*content)[kTHBlowholeMinimumSize] = plist::Value(*edits.blowholeMinimumMM);
        if (edits.leadSensitivity) (*content)[kTHLeadSensitivity] = plist::Value(*edits.leadSensitivity);
        if (edits.leadMinimumMM) (*content)[kTHLeadMinimumSize] = plist::Value(*edits.leadMinimumMM);
        if (edits.leadIncludeBright)
            (*content)[kTHLeadIncludeBright] = plist::Value(*edits.leadIncludeBright);
        // The items are changed in place inside content, so the array needs no writing back.
        if (plist::Array* items = (*content)[kTHParamArray].array())
            for (plist::Value& item : *items) {
                plist::Dict* d = item.dict();
                if (!d) continue;
                const auto at = d->find(kTHItem);
                if (at == d->end() || !at->second.number()) continue;
                // A row is recognised by its item number, not by its position, so the order of the
                // table does not matter. Dark and bright holes keep their thresholds under the
                // same key, and only this number tells them apart.
                const int kind = int(*at->second.number());
                if (kind == kDarkHole && edits.darkHoleThreshold)
                    (*d)[kTHThreshold] = plist::Value(*edits.darkHoleThreshold);
                if (kind == kDarkHole && edits.darkHoleStep)
                    (*d)[kTHThresholdStep] = plist::Value(*edits.darkHoleStep);
                if (kind == kBrightHole && edits.brightHoleThreshold)
                    (*d)[kTHThreshold] = plist::Value(*edits.brightHoleThreshold);
                if (kind == kRedHole && edits.redHoleInspected)
                    (*d)[kTHInspectionEnabled] = plist::Value(*edits.redHoleInspected);
            }
    }
    storeThroughHoleOK(o, content ? &*content : nullptr);
}

} // namespace q7n::params
