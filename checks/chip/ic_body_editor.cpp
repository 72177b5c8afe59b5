// The IC lead editor's trap list against an object and its stamp. The editor shows the traps in
// the object's orientation; stored lists keep the unturned part (the stamp's view), so loading
// turns rectangles and previews one way and storing turns rectangles and newly taken images back.
// Stored reference images are only turned for the time of a test.
#include "checks/chip/ic_body_editor.h"

#include <cstdlib>
#include <utility>

#include "checks/chip/ic_body.h"
#include "checks/chip/ic_body_hooks.h"
#include "checks/chip/lead_core.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "platform/system/typed_stream.h"

namespace q7n::chip {

namespace {

// The match a trap shows once it is stored: nothing found wrong, full match.
constexpr double kStoredMatchResult = 100.0;

// An image's "modify" flag; 0 when it has none.
long be_modify(const plist::Dict& image) {
    const auto it = image.find(kTrapModify);
    return it == image.end() ? 0 : long(it->second.number().value_or(0));
}

// Calls f for every reference-image dictionary of a trap.
template <class F> void be_forEachImage(plist::Dict& trap, F&& f) {
    const auto images = trap.find(kTrapVimDatas);
    if (images == trap.end() || !images->second.array()) return;
    for (plist::Value& image : *images->second.array())
        if (plist::Dict* d = image.dict()) f(*d);
}

const plist::Data* be_firstImageData(const plist::Value& trap) {
    const plist::Value* images = trap.find(kTrapVimDatas);
    if (!images || !images->array() || images->array()->empty()) return nullptr;
    const plist::Value* data = images->array()->front().find(kTrapVimData);
    return data ? data->data() : nullptr;
}

// Replaces the image's "vimData" by its turn; the original goes to "vimDataSave" when asked.
void be_turnImage(plist::Dict& image, int mode, bool keepOriginal) {
    const auto data = image.find(kTrapVimData);
    if (data == image.end() || !data->second.data()) return;
    std::optional<plist::Data> turned = turnedBodyImage(*data->second.data(), mode);
    if (!turned) return;
    if (keepOriginal) image[kTrapVimDataSave] = std::move(data->second);
    image[kTrapVimData] = std::move(*turned);
}

// The preview of the trap's first reference image, turned by the mode (none for mode -1).
std::optional<plist::Value> be_preview(const plist::Value& trap, int mode) {
    const plist::Data* data = be_firstImageData(trap);
    if (!data) return std::nullopt;
    if (mode < 0) {
        const vImage_Buffer view = leadImageView(*data);
        return view.data ? icBodyHooks().makePreviewImage(&view) : std::nullopt;
    }
    const std::optional<plist::Data> turned = turnedBodyImage(*data, mode);
    if (!turned) return std::nullopt;
    const vImage_Buffer view = leadImageView(*turned);
    return view.data ? icBodyHooks().makePreviewImage(&view) : std::nullopt;
}

void be_copyKey(plist::Dict& to, const plist::Value& from, const char* key) {
    if (const plist::Value* v = from.find(key)) to[key] = *v;
}

plist::Value be_zeroPoint() {
    return plist::Geometry{plist::Geometry::Kind::Point, 0, 0, 0, 0};
}

} // namespace

std::optional<std::vector<std::uint8_t>> GetBodyPaths(OBJ** obj, plist::Array& traps) {
    if (!obj || !*obj) return std::nullopt;
    if (traps.empty()) {
        disposeUniversalType(obj, kICLead2TypeUniversal);
        return std::nullopt;
    }
    for (plist::Value& v : traps)
        if (plist::Dict* trap = v.dict()) (*trap)[kTrapNG] = 0;
    std::vector<std::uint8_t> bytes = typedstream::archive(plist::Value(traps));
    update_unihandle_ICBody(obj, bytes);
    return bytes;
}

std::optional<plist::Array> SetBodyPaths(OBJ** obj) {
    if (!obj || !*obj) return std::nullopt;
    // A free object keeps its trap definitions in its own list, where the editor stores them on
    // OK: they are what it edits. (Loading only a stamp's list would give the editor none, and its
    // next store would drop the object's traps.)
    OBJ** stamp = (**obj).stampNo == 0 ? obj : getShapeObj2((**obj).stampNo);
    if (!stamp) return std::nullopt;
    std::optional<plist::Array> traps = bodyTrapsOf(stamp);
    if (!traps) return std::nullopt;
    const short angle = rollFlag2AngleNeg((**obj).rollFlag);
    const int mode = angle != 0 ? bodyTurnModeA(angle) : -1;
    for (plist::Value& v : *traps) {
        plist::Dict* trap = v.dict();
        if (!trap) continue;
        if (angle != 0) (*trap)[kTrapRect] = bodyRectValue(icBodyHooks().rollLogicalRect(*trap, angle));
        if (std::optional<plist::Value> preview = be_preview(v, mode))
            (*trap)[kTrapImage] = std::move(*preview);
        (*trap)[kTrapModify] = 0;
    }
    // The object's own list holds its last results only while it matches the stamp's trap by trap.
    if (std::optional<plist::Array> own = stamp != obj ? bodyTrapsOf(obj) : std::nullopt;
        own && own->size() == traps->size()) {
        for (std::size_t i = 0; i < traps->size(); ++i) {
            plist::Dict* trap = (*traps)[i].dict();
            if (!trap) continue;
            for (const char* key : {kTrapNG, kTrapMatchResult, kTrapOffPt}) be_copyKey(*trap, (*own)[i], key);
        }
    }
    return traps;
}

void ZeroAngleBodyPaths(OBJ** obj, plist::Array& traps) {
    if (!obj || !*obj || traps.empty()) return;
    const short angle = rollFlag2Angle((**obj).rollFlag);
    const int mode = bodyTurnModeA(angle);
    for (plist::Value& v : traps) {
        plist::Dict* trap = v.dict();
        if (!trap) continue;
        if (angle != 0) (*trap)[kTrapRect] = bodyRectValue(icBodyHooks().rollLogicalRect(*trap, angle));
        be_forEachImage(*trap, [&](plist::Dict& image) {
            if (angle != 0 && be_modify(image) == 1) be_turnImage(image, mode, false);
            image[kTrapModify] = 0;
        });
        (*trap)[kTrapNG] = 0;
        (*trap)[kTrapOffPt] = be_zeroPoint();
        (*trap)[kTrapMatchResult] = kStoredMatchResult;
        (*trap)[kTrapModify] = 0;
    }
}

void dietBodyParam_OH(OBJ** obj, std::size_t editorTrapCount) {
    if (!obj || !*obj) return;
    if (editorTrapCount == 0) {
        disposeUniversalType(obj, kICLead2TypeUniversal);
        return;
    }
    std::optional<plist::Array> own = bodyTrapsOf(obj);
    if (!own) return;
    for (plist::Value& v : *own)
        if (plist::Dict* trap = v.dict()) dietBodyParam(*trap, false);
    update_unihandle_ICBody(obj, typedstream::archive(plist::Value(*own)));
}

int checkBodyForTEST(OBJ** obj, plist::Array& traps, const vImage_Buffer* checkImage) {
    if (!obj || !*obj || !checkImage) return 0;
    const short angle = rollFlag2Angle((**obj).rollFlag);
    const int mode = bodyTurnModeB(angle);
    const CGSize size{float(checkImage->width), float(checkImage->height)};
    int count = 0;
    for (plist::Value& v : traps) {
        plist::Dict* trap = v.dict();
        if (!trap) continue;
        // Images taken in the editor's view already lie as the object does; stored ones are turned
        // for the match and given back afterwards.
        if (angle != 0)
            be_forEachImage(*trap, [&](plist::Dict& image) {
                if (be_modify(image) == 0) be_turnImage(image, mode, true);
            });
        vImage_Buffer image{};
        get_kindOfWorld_forBody(obj, *trap, &image);
        count += icBodyHooks().PathCheck(*trap, size, &image, 0);
        std::free(image.data);
        be_forEachImage(*trap, [](plist::Dict& reference) {
            const auto saved = reference.find(kTrapVimDataSave);
            if (saved == reference.end()) return;
            reference[kTrapVimData] = std::move(saved->second);
            reference.erase(kTrapVimDataSave);
        });
    }
    for (std::size_t i = 0; i < traps.size(); ++i) count = matchOR(traps, i, count);
    return count;
}

} // namespace q7n::chip
