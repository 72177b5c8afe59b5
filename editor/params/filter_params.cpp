// The shared operations on an object's filter parameters.
//
// The last-filter memory is never filled: the filter editor's entry discards it each time the
// editor returns, so applying it leaves every object as it is.
#include "editor/params/filter_params.h"

#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "checks/matching/replace_color.h"
#include "editor/boardview/take_pictures.h"
#include "editor/params/filter_params_hooks.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alerts.h"
#include "platform/ui/sounds.h"

namespace q7n::params {

namespace {

// The last edited filter's record. Nothing fills it; the filter editor's entry erases whatever it
// holds each time the editor returns.
OBJ** gFilterMemObj = nullptr;

// The sound of a picture taken, and the new-picture question: its message and its first button.
constexpr short kNewPictureSound = 131;
constexpr short kNewPictureMessageList = 129;
constexpr short kNewPictureMessage = 68;
constexpr short kNewPictureButtonList = 136;
constexpr short kNewPictureButton = 23;

template <typename T> void copyField(OBJ** from, OBJ** to, std::size_t offset) {
    obj::set<T>(to, offset, obj::get<T>(from, offset));
}

// A new picture taken for the destination travels with its filter: the source's pictures replace
// the destination's, and the destination's replace-colour list is made anew from them.
void handOverNewPicture(OBJ** from, OBJ** to) {
    using namespace obj;
    if (get<UInt16>(from, kObjEditState) != kObjEditNewPicture || get<UInt32>(from, kObjRefCon) != toId(to))
        return;
    if (get<SInt16>(from, kObjPicNum) != 0) {
        disposePicHandle(to);
        dupPicture(from, to);
        set<UInt16>(to, kObjEditState, kObjEditNewPicture);
    }
    if (UpdateReplacePicture(to)) set<UInt16>(to, kObjEditState, kObjEditReplacePicture);
}

} // namespace

void copyFilterParam(OBJ** from, OBJ** to) {
    if (!from || !to || !*from || !*to) return;
    using namespace obj;
    // Brightness and contrast, colour emphasis, the brightness check's levels.
    copyField<UInt32>(from, to, kObjLightContrast);
    copyField<UInt8>(from, to, kObjEmphasisBits);
    copyField<UInt8>(from, to, kObjEmphasisLevel);
    copyField<UInt8>(from, to, kObjVolumeStandard);
    copyField<SInt8>(from, to, kObjVolumeUpper);
    copyField<SInt8>(from, to, kObjVolumeLower);
    // Only the brightness check's bits of +206 travel; the other bits are the destination's own.
    UInt8 volume = get<UInt8>(to, kObjVolumeBits) & static_cast<UInt8>(~kObjVolumeCheckBits);
    set<UInt8>(to, kObjVolumeBits, volume | (get<UInt8>(from, kObjVolumeBits) & kObjVolumeCheckBits));
    copyField<UInt16>(from, to, kObjGrid);
    copyField<UInt16>(from, to, kObjBlur);
    copyField<SInt16>(from, to, kObjHue);
    copyField<SInt16>(from, to, kObjSaturation);
    copyField<SInt16>(from, to, kObjOwnPercent);
    copyField<SInt8>(from, to, kObjBump);
    copyField<SInt8>(from, to, kObjSeek);
    const UInt32 fromFlags = get<UInt32>(from, kObjFlags);
    const UInt32 toFlags = get<UInt32>(to, kObjFlags);
    set<UInt16>(to, kObjFindVH, (fromFlags & kObjFlagFindVH) ? get<UInt16>(from, kObjFindVH) : UInt16(0));
    UInt32 flags = ((toFlags & kObjFlagsKeptByFilterCopy) | fromFlags) & ~kObjFlagSelected;
    flags = (flags & ~kObjFlagZoomed) | (toFlags & kObjFlagZoomed);
    set<UInt32>(to, kObjFlags, flags);
    set<UInt16>(to, kObjEditState, kObjEditFiltered);
    copyField<SInt16>(from, to, kObjFwGainIndex);
    copyField<UInt16>(from, to, kObjLimitVH);
    copyField<UInt16>(from, to, kObjFilletWord184);
    copyField<UInt16>(from, to, kObjFilletWord198);
    copyField<UInt16>(from, to, kObjFilletWord200);
    copyField<UInt16>(from, to, kObjStampWord);
    copyField<UInt8>(from, to, kObjKindOfWorld);
    copyField<UInt8>(from, to, kObjKindOfItem);
    copyField<UInt8>(from, to, kObjLetterRGB);
    copyField<UInt16>(from, to, kObjGammaStep);
    copyField<UInt16>(from, to, kObjGammaWord414);
    set<UInt32>(to, kObjFilterRunWord, 0);
    handOverNewPicture(from, to);
    disposeExpHandle(to);
}

void doSameLastFilter(OBJ** obj) {
    if (OBJ** memory = getFilterMemObj()) copyFilterParam(memory, obj);
}

OBJ** getFilterMemObj() {
    return gFilterMemObj;
}

void TakeNewPicture(OBJ** obj) {
    if (!obj || !*obj) return;
    disposePicHandle(obj);
    boardview::doCapture(nullptr, obj);
    doSound(kNewPictureSound);
    // The object's own camera and lighting set: a frame under it replaces the one grabbed before.
    if (hooks::Hooks<camera::PictureGrabHooks>::get().SetTempCalibrateForObj(obj)) capture();
    obj::set<UInt16>(obj, kObjEditState, kObjEditNewPicture);
}

bool TakeNewPicture2(OBJ** obj) {
    Str255 message{}, takeButton{};
    GetIndString(message, kNewPictureMessageList, kNewPictureMessage);
    GetIndString(takeButton, kNewPictureButtonList, kNewPictureButton);
    const Str255 empty{};
    if (doCaution22(message, empty, takeButton, empty) != 1 || !obj || !*obj) return false;
    TakeNewPicture(obj);
    return true;
}

void ChangeToWaveAnalyzer(OBJ** obj) {
    if (!obj || !*obj) return;
    using namespace obj;
    UInt32 flags = get<UInt32>(obj, kObjFlags);
    flags &= ~(kObjFlagFilletFilter | kObjFlagEdge | kObjFlagBrightContrast | kObjFlagLetter);
    set<UInt32>(obj, kObjFlags, flags);
    constexpr UInt16 kWaveBlur = 48;
    set<UInt16>(obj, kObjBlur, static_cast<UInt16>((get<UInt16>(obj, kObjBlur) & 0xFF00) | kWaveBlur));
    set<UInt32>(obj, kObjLightContrast, 0);
    set<UInt8>(obj, kObjEmphasisBits, 0);
    set<UInt8>(obj, kObjEmphasisLevel, 0);
    set<UInt8>(obj, kObjVolumeStandard, 0);
    set<SInt8>(obj, kObjVolumeUpper, 0);
    set<SInt8>(obj, kObjVolumeLower, 0);
    set<UInt8>(obj, kObjVolumeBits,
               get<UInt8>(obj, kObjVolumeBits) & static_cast<UInt8>(~kObjVolumeCheckBits));
    set<SInt16>(obj, kObjHue, 0);
    constexpr SInt16 kWaveSaturation = 0x0202;
    set<SInt16>(obj, kObjSaturation, kWaveSaturation);
    set<SInt8>(obj, kObjBump, 1);
    set<SInt16>(obj, kObjFwGainIndex, 0);
    set<UInt32>(obj, kObjFlags, get<UInt32>(obj, kObjFlags) | kObjFlagWaveAnalyzer | kObjFlagFilletFilter);
}

short doSetObjFilter(WindowPtr /*window*/, OBJ** obj, short mode) {
    const int result = filterParamsHooks().Open_EidtFilter(obj, mode);
    if (gFilterMemObj) {
        EraseObj(gFilterMemObj);
        gFilterMemObj = nullptr;
    }
    return result == 1 ? 1 : 0;
}

} // namespace q7n::params
