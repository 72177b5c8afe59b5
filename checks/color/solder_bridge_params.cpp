// A solder-bridge object's defaults and the stored form of its colour list.
#include "checks/color/solder_bridge_params.h"

#include <vector>

#include "checks/color/solder_bridge.h"
#include "machine/lighting_state.h"
#include "model/objects/universal_handle.h"
#include "platform/system/keyed_archive.h"

using namespace q7n::color;

namespace {

constexpr UInt8 kOwnLighting = 1;
constexpr UInt8 kLampColourChannel = 3;
constexpr SInt8 kDefaultLessSensitive = 16;
constexpr UInt8 kDoalDetectionLighting = 4;
constexpr UInt8 kDoalReductionLighting = 1;

} // namespace

void initSolderBridgeObj(OBJ** obj) {
    if (!obj || !*obj) return;
    const bool doal = gHasDOAL != 0 || gHasDOAL2 != 0;
    (**obj).kind = kKindSBRG;
    q7n::obj::set<UInt8>(obj, kObjWorldNo, kOwnLighting);
    q7n::obj::set<UInt8>(obj, kSBRgbLevel, kLampColourChannel);
    q7n::obj::set<SInt8>(obj, kSBExpandPixelH, 0);
    q7n::obj::set<SInt8>(obj, kSBLessSensitive, kDefaultLessSensitive);
    q7n::obj::set<UInt8>(obj, kSBExpandPixelV, 0);
    q7n::obj::set<UInt8>(obj, kSBKindOfWorld, doal ? kDoalDetectionLighting : 0);
    q7n::obj::set<UInt8>(obj, kSBKindOfWorld2, doal ? kDoalReductionLighting : 0);
}

bool SolderBridge_storeColourList(OBJ** obj, const q7n::plist::Value& list) {
    if (!obj || !*obj || !list.array()) return false;
    const std::vector<std::uint8_t> bytes = q7n::keyed::archive(list);
    if (bytes.empty()) return false;
    return setUniversalPayload(obj, kSolderBridgeTypeUniversal, bytes);
}
