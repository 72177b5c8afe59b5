// A solder-bridge object's defaults and the stored form of its colour list.
#include "checks/color/solder_bridge_params.h"

#include <vector>

#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "checks/color/solder_bridge.h"
#include "checks/color/spuit_tool.h"
#include "machine/lighting_state.h"
#include "model/objects/universal_handle.h"
#include "platform/system/keyed_archive.h"

using namespace q7n::color;

namespace {

// Sets up a new object record and carries picked colours into it in two stages. A pick switches
// the lighting, samples the object's picture and appends a dictionary to a list held by the
// caller. The object changes only when SolderBridge_storeColourList archives that whole list into
// its attachment.
constexpr UInt8 kOwnLighting = 1;
constexpr UInt8 kLampColourChannel = 3;
// As a percentage of 256 this is a level of about 41 on the 0..255 channel scale.
constexpr SInt8 kDefaultLessSensitive = 16;
constexpr UInt8 kDoalDetectionLighting = 4;
constexpr UInt8 kDoalReductionLighting = 1;
// The pick blurs the picture before it samples it.
constexpr int kPickBlurFirst = 4;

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
    // Without DOAL both kinds are stored as 0, which is read as lighting 1, so detection and
    // reduction then share one lighting.
    q7n::obj::set<UInt8>(obj, kSBKindOfWorld, doal ? kDoalDetectionLighting : 0);
    q7n::obj::set<UInt8>(obj, kSBKindOfWorld2, doal ? kDoalReductionLighting : 0);
}

void SolderBridge_switchWorld(int kind, bool update) {
    if (SwitchWorld(UInt8(kind)) != 0) doSGIdleIdle();
    if (update) doSGIdle();
}

UInt8 SolderBridge_pickLighting(OBJ** obj) {
    const UInt8 reduction = q7n::obj::get<UInt8>(obj, kSBKindOfWorld2);
    return reduction == 0 ? 1 : reduction;
}

q7n::plist::Value SolderBridge_colourEntry(int red, int green, int blue, int range) {
    return q7n::plist::Value(
        q7n::plist::Dict{{"red", red}, {"green", green}, {"blue", blue}, {"group", range}});
}

bool SolderBridge_pickColour(OBJ** o, q7n::plist::Array& list, Point click, Point release) {
    if (!o || !*o) return false;
    const UInt8 kind = SolderBridge_pickLighting(o);
    // Switched before the sampling and with the same kind, so the colour is taken in the lighting
    // that the reduction later reads.
    SolderBridge_switchWorld(kind, true);
    // Static, because spuit is handed only its address.
    static const SpuitProc kScratchProc{scratch_rgb2hsl};
    SpuitColor spuit;
    spuit.setMyProc(&kScratchProc);
    const bool zoomed = ((**o).flags & kObjFlagZoomed) != 0;
    if (!spuit.spuitInPicture((**o).rect, (**o).rollAngle, kind, zoomed, kPickBlurFirst, click, release))
        return false;
    list.push_back(SolderBridge_colourEntry(spuit.red(), spuit.green(), spuit.blue(), spuit.range()));
    return true;
}

bool SolderBridge_storeColourList(OBJ** obj, const q7n::plist::Value& list) {
    if (!obj || !*obj || !list.array()) return false;
    const std::vector<std::uint8_t> bytes = q7n::keyed::archive(list);
    // An empty archive means failure; returning here keeps the attachment the object already has.
    if (bytes.empty()) return false;
    return setUniversalPayload(obj, kSolderBridgeTypeUniversal, bytes);
}
