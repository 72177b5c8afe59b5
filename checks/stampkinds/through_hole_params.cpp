// The parameters of a through-hole object: the type-23 attachment, the defaults of a new object
// and of its detection items, and the reading of older attachments.
//
// An attachment is never trusted: its payload is read through the keyed archive's checked reader,
// its root must be a dictionary, and a value of the wrong kind or out of range reads as absent
// (numbers are clamped before they become integers), so that a damaged program gives defaults,
// never a crash. Reading never changes the object; only ThroughHole_setParamToObj does, and only
// once the new attachment exists.
#include "checks/stampkinds/through_hole_params.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/objects/dup_hooks.h"
#include "model/objects/universal_handle.h"
#include "model/settings/board_units.h"
#include "platform/system/keyed_archive.h"
#include "platform/ui/alerts.h"

using q7n::plist::Array;
using q7n::plist::Dict;
using q7n::plist::Value;
using namespace q7n::stampkinds;

namespace {

// One item's defaults: threshold and its limits, step and its limits.
struct ItemDefaults {
    int threshold, thresholdMin, thresholdMax;
    int step, stepMin, stepMax;
    const char* flatThreshold; // the older flat form's keys of the item
    const char* flatStep;
};

constexpr ItemDefaults kItemDefaults[] = {
    {100, 20, 150, 20, 1, 50, kTHFlatDarkThreshold, kTHFlatDarkStep},
    {130, 100, 200, 10, 1, 50, kTHFlatBrightThreshold, kTHFlatBrightStep},
    {80, 50, 150, 50, 0, 100, kTHFlatRedThreshold, kTHFlatRedStep},
};

// The lighting image a new through-hole object is judged in.
constexpr UInt8 kNewObjectLighting = 1;
constexpr bool kDefaultDarkLowerLevel = true;
constexpr int kDefaultDarkLevel = 55;
constexpr int kDefaultDarkRate = 40;
constexpr bool kDefaultIncludeBright = true;
constexpr double kMissingBlowholeMinimumMM = 0;
// A new object's minimum lead size is this fraction of its shorter side.
constexpr int kLeadSizeDivisor = 8;
constexpr double kBoardUnitsPerMM = 100.0;
// Beyond any board: keeps a damaged length within the 32-bit product of the pixel conversion.
constexpr double kLargestBoardUnits = 1'000'000.0; // 10 m

const char* const kFlatKeys[] = {kTHFlatDarkThreshold, kTHFlatDarkStep,     kTHFlatBrightThreshold,
                                 kTHFlatBrightStep,    kTHFlatRedThreshold, kTHFlatRedStep};

// The member of the dictionary under the key, or null.
const Value* member(const Dict& d, const char* key) {
    const auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

const ItemDefaults* defaultsOf(int item) {
    if (item < kDarkHole || item > kRedHole) return nullptr;
    return &kItemDefaults[item];
}

// The integer a stored number stands for (truncated, as an integer value of a number reads);
// nothing for a missing or non-numeric value or one no int can hold.
std::optional<int> intOf(const Value* v) {
    if (!v) return std::nullopt;
    const std::optional<double> n = v->number();
    if (!n || !std::isfinite(*n) || *n <= double(INT32_MIN) - 1 || *n >= double(INT32_MAX) + 1)
        return std::nullopt;
    return int(*n);
}

bool zoomed(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) != 0;
}

// min(W, H) / 8 of the object rectangle, whole pixels.
int defaultLeadPixels(OBJ** obj) {
    const Rect& r = (**obj).rect;
    return std::min(int(r.right) - int(r.left), int(r.bottom) - int(r.top)) / kLeadSizeDivisor;
}

// The default "lead_minimum_size": the board length of the default pixel size, in millimetres.
double defaultLeadMinimumMM(OBJ** obj) {
    const long board = q7n::model::pixelToRealZoom(long(defaultLeadPixels(obj)), zoomed(obj) ? 1 : 0);
    return double(board) / kBoardUnitsPerMM;
}

Dict newObjectParam(OBJ** obj) {
    return Dict{{kTHBlowholeMinimumSize, Value(kTHDefaultBlowholeMinimumMM)},
                {kTHLeadSensitivity, Value(kTHDefaultSensitivity)},
                {kTHLeadMinimumSize, Value(defaultLeadMinimumMM(obj))},
                {kTHLeadIncludeBright, Value(kDefaultIncludeBright)},
                {kTHParamArray, Value(ThroughHole_MakeParamArrayFrom(nullptr))}};
}

// The item list brought up to date in memory: every item upgraded, or, without a list, the items
// made from the older flat keys. A list entry that is no dictionary is left as it is.
void updateItems(Dict& param) {
    auto list = param.find(kTHParamArray);
    if (list == param.end() || !list->second.isArray()) {
        param[kTHParamArray] = Value(ThroughHole_MakeParamArrayFrom(&param));
        return;
    }
    for (Value& entry : *list->second.array()) {
        Dict* item = entry.dict();
        if (!item) continue;
        if (const std::optional<int> number = intOf(member(*item, kTHItem)))
            ThroughHole_VerupParamOfItem(*number, *item);
    }
}

// The dictionary the object's attachment of the type holds; nothing when it has none or its
// archive cannot be read or holds no dictionary.
std::optional<Dict> readAttachment(OBJ** obj, long type) {
    const std::optional<std::vector<std::uint8_t>> payload = getUniversalPayload(obj, type);
    if (!payload) return std::nullopt;
    std::optional<Value> root = q7n::keyed::unarchive(*payload);
    if (!root || !root->isDict()) return std::nullopt;
    return std::move(*root->dict());
}

void setIfMissing(Dict& d, const char* key, Value v) {
    if (!d.contains(key)) d.emplace(key, std::move(v));
}

} // namespace

bool ThroughHole_setParamToObj(OBJ** obj, const Dict* param) {
    if (!obj || !*obj) return false;
    if (!param) {
        disposeUniversalType(obj, kThroughHoleTypeUniversal);
        return true;
    }
    const std::vector<std::uint8_t> bytes = q7n::keyed::archive(Value(*param));
    if (bytes.empty()) return false;
    return setUniversalPayload(obj, kThroughHoleTypeUniversal, bytes);
}

std::optional<Dict> ThroughHole_paramFromObj(OBJ** obj, long type) {
    if (!obj || !*obj) return std::nullopt;
    return readAttachment(obj, type);
}

Dict ThroughHole_InitialParamOfItem(int item, const Dict* older) {
    Dict d{{kTHItem, Value(item)}};
    const ItemDefaults* def = defaultsOf(item);
    if (!def) return d;
    int threshold = def->threshold;
    int step = def->step;
    if (older) {
        threshold = intOf(member(*older, def->flatThreshold)).value_or(threshold);
        step = intOf(member(*older, def->flatStep)).value_or(step);
    }
    d.emplace(kTHInspectionEnabled, Value(true));
    d.emplace(kTHThreshold, Value(threshold));
    d.emplace(kTHThresholdMin, Value(def->thresholdMin));
    d.emplace(kTHThresholdMax, Value(def->thresholdMax));
    d.emplace(kTHThresholdStep, Value(step));
    d.emplace(kTHThresholdStepMin, Value(def->stepMin));
    d.emplace(kTHThresholdStepMax, Value(def->stepMax));
    if (item == kDarkHole) ThroughHole_VerupParamOfItem(item, d);
    return d;
}

void ThroughHole_VerupParamOfItem(int item, Dict& itemDict) {
    if (item != kDarkHole || itemDict.contains(kTHDarkLowerLevel)) return;
    itemDict[kTHDarkLowerLevel] = Value(kDefaultDarkLowerLevel);
    itemDict[kTHDarkLevel] = Value(kDefaultDarkLevel);
    itemDict[kTHDarkRate] = Value(kDefaultDarkRate);
}

Array ThroughHole_MakeParamArrayFrom(const Dict* older) {
    Array items;
    for (int item : {kDarkHole, kBrightHole, kRedHole})
        items.emplace_back(ThroughHole_InitialParamOfItem(item, older));
    return items;
}

int ThroughHole_MinimumLeadSize(OBJ** obj, const Dict* param) {
    if (!obj || !*obj) return 0;
    const Value* size = param ? member(*param, kTHLeadMinimumSize) : nullptr;
    const std::optional<double> mm = size ? size->number() : std::nullopt;
    if (!mm || !std::isfinite(*mm)) return defaultLeadPixels(obj);
    // A length stored as a float (0.12 reads 0.1199999...) is a whole number of board units.
    const double board = std::clamp(std::round(*mm * kBoardUnitsPerMM), 0.0, kLargestBoardUnits);
    return int(q7n::model::realToPixelZoom(long(board), zoomed(obj) ? 1 : 0));
}

std::optional<Dict> ThroughHole_objectToParam(OBJ** obj, long type) {
    if (!obj || !*obj) return std::nullopt;
    UniObj** stored = getUniversalHandle(obj, type);
    if (!stored) {
        if (type != kThroughHoleTypeUniversal) return std::nullopt;
        return newObjectParam(obj);
    }
    if (UInt32((**stored).version) != kThroughHoleParamVersion) {
        _Q7N_NSRunAlertPanel("", kTHUnreadableVersionText, "OK", "", "");
        return std::nullopt;
    }
    std::optional<Dict> param = readAttachment(obj, type);
    if (!param) return std::nullopt;
    setIfMissing(*param, kTHBlowholeMinimumSize, Value(kMissingBlowholeMinimumMM));
    setIfMissing(*param, kTHLeadSensitivity, Value(kTHDefaultSensitivity));
    setIfMissing(*param, kTHLeadMinimumSize, Value(defaultLeadMinimumMM(obj)));
    setIfMissing(*param, kTHLeadIncludeBright, Value(kDefaultIncludeBright));
    updateItems(*param);
    for (const char* key : kFlatKeys) param->erase(key);
    return param;
}

std::optional<Dict> ThroughHole_checkParam(OBJ** obj) {
    if (!obj || !*obj) return std::nullopt;
    std::optional<Dict> param = readAttachment(obj, kThroughHoleTypeUniversal);
    if (param) updateItems(*param);
    return param;
}

void ThroughHole_Initialize(OBJ** obj) {
    if (!obj || !*obj) return;
    (**obj).kind = kKindThroughHole;
    q7n::obj::set<UInt8>(obj, kObjWorldNo, kNewObjectLighting);
    // An attachment this version cannot read is kept as it is rather than dropped: the check
    // still reads it, and the panel says why it cannot.
    if (const std::optional<Dict> param = ThroughHole_objectToParam(obj, kThroughHoleTypeUniversal))
        ThroughHole_setParamToObj(obj, &*param);
}
