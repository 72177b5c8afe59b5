// The live channel-pick view. The live-view refresh calls doRorGorB for each new frame; the first
// active request wins: the channel-pick window, then a calibration step, then a previewed object.
// Only the refreshed frame changes; nothing is stored.
#include "checks/color/channel_pick.h"

#include "camera/live_hooks.h"
#include "checks/color/color_hooks.h"
#include "checks/color/fillet_red.h"
#include "checks/color/fillet_spectrum.h"
#include "checks/color/gradation.h"
#include "checks/color/pick_up_color.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/mp_tasks.h"
#include "machine/side_lamp.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

Q7N_HOOK_BAG(q7n::color::ColorHooks)

namespace q7n::color {

ColorHooks& colorHooks() {
    return hooks::Hooks<ColorHooks>::get();
}

} // namespace q7n::color

namespace {

using q7n::color::colorHooks;

// The target colours of the channel-pick window and the pick modes they select.
constexpr SInt32 kTargetNone = 1, kTargetRed = 2, kTargetGreen = 3, kTargetBlue = 4, kTargetAny = 5;
constexpr SInt16 kPickNone = -1, kPickRed = 0, kPickBlue = 1, kPickGreen = 2, kPickAny = 3;
// The side lamp's state while it delivers two frames per refresh.
constexpr long kSideLampTwoFrames = 2;
// An object judged by its fillet spectrum with the colour pick on.
constexpr UInt32 kSpectrumFilletFlags = kObjFlagWaveAnalyzer | kObjFlagFilletFilter;

SInt16 pickMode(SInt32 target) {
    switch (target) {
    case kTargetRed:
        return kPickRed;
    case kTargetGreen:
        return kPickGreen;
    case kTargetBlue:
        return kPickBlue;
    case kTargetAny:
        return kPickAny;
    case kTargetNone:
    default:
        return kPickNone;
    }
}

// The side lamp delivers gWorld and gWorld2 on each refresh (the window's pick-up-red box ticked).
bool twoFrameMode() {
    using namespace q7n;
    return q7n::machine::gSideLampOnOff == kSideLampTwoFrames &&
           hooks::Hooks<camera::LiveOverlayHooks>::get().redFrameIsPrimary() && gWorld2 != nullptr;
}

bool rejectionSwitchesOn() {
    return q7n::prefs::read<SInt32>(kPrefRejectColorSwitches) != 0;
}

SInt16 lampColour() {
    return q7n::prefs::read<SInt16>(kPrefSideLedIsBlue);
}

// The colour rejection between the two side-lamp frames: into world from gWorld2 when world is the
// board world, otherwise into gWorld2 from gWorld.
struct RejectionPair {
    GWorldPtr dst;
    GWorldPtr src;
};
RejectionPair rejectionPair(GWorldPtr world) {
    return world == gWorld ? RejectionPair{world, gWorld2} : RejectionPair{gWorld2, gWorld};
}

short channelWindowEffect(GWorldPtr world, Rect rect) {
    q7n::color::RorGorBValues values;
    colorHooks().getRorGorB_CocoaValues(&values);
    const bool twoFrames = twoFrameMode();
    if (rejectionSwitchesOn() && values.rejectionOn != 0 && twoFrames) {
        const RejectionPair p = rejectionPair(world);
        MPRejectRed(p.dst, p.src, rect, rect);
    }
    PickUpColorEffect(world, rect, pickMode(values.target), SInt16(values.step), values.grayOutput);
    // The toolbox's own transfer: the copy emulation keeps no channel-maximum mode.
    if (values.mergeView != 0 && twoFrames && world == gWorld)
        CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(gWorld2)),
                 reinterpret_cast<const BitMap*>(*GetGWorldPixMap(gWorld)), &rect, &rect, addMax, nullptr);
    return 1;
}

// The spectra of the object's second rectangle, drawn into world from a copy of that rectangle
// (the drawing must not read what it has drawn).
void drawSpectra(GWorldPtr world, OBJ** obj) {
    const Rect area = q7n::obj::get<Rect>(obj, kObjViewRect);
    if (area.left >= area.right || area.top >= area.bottom) return;
    GWorldPtr copy = nullptr;
    if (NewGWorld(&copy, GetPixDepth(GetGWorldPixMap(world)), &area, nullptr, nullptr, 0) != noErr ||
        copy == nullptr)
        return;
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(copy)), &area, &area, srcCopy, nullptr);
    const q7n::qd::SavedGWorld saved;
    SetGWorld(world, nullptr);
    FilletSpectrumCheckView(obj, copy, nullptr, area, 0);
    DisposeGWorld(copy);
}

void filterObjectPreview(GWorldPtr world, Rect rect, OBJ** obj) {
    const bool spectrumFillet =
        (q7n::obj::get<UInt32>(obj, kObjFlags) & kSpectrumFilletFlags) == kSpectrumFilletFlags;
    const bool gray = !spectrumFillet;
    if (spectrumFillet && rejectionSwitchesOn() && twoFrameMode()) {
        const RejectionPair p = rejectionPair(world);
        RejectRed(p.dst, p.src, rect, rect);
    }
    PickUpColorEffect(world, rect, lampColour(), q7n::obj::get<SInt16>(obj, kObjFilterParam72), gray ? 1 : 0);
    if (!gray) q7n::color::doGrade(GetGWorldPixMap(world), &rect, obj);
    if (spectrumFillet) drawSpectra(world, obj);
}

} // namespace

SInt32 GetRorGorB() {
    return gRorGorB;
}

void SetRorGorBForCalib(SInt32 step) {
    gRorGorBForCalib = step;
}

SInt32 GetRorGorBForCalib() {
    return gRorGorBForCalib;
}

void SetRorGorBForFilterObj(OBJ** obj) {
    gRorGorBForFilterObj = obj;
}

OBJ** GetRorGorBForFilterObj() {
    return gRorGorBForFilterObj;
}

void openRorGorB() {
    if (colorHooks().Open_RorGorB()) gRorGorB = 1;
}

bool openedRorGorBWindow() {
    return colorHooks().isOpened_RorGorB();
}

short doRorGorB(GWorldPtr world, Rect rect) {
    if (gRorGorB != 0) {
        if (!openedRorGorBWindow()) {
            gRorGorB = 0;
            return 0;
        }
        return channelWindowEffect(world, rect);
    }
    if (gRorGorBForCalib != kNoRorGorBForCalib) {
        PickUpColorEffect(world, rect, lampColour(), SInt16(gRorGorBForCalib), 0);
        return 1;
    }
    if (gRorGorBForFilterObj != nullptr) filterObjectPreview(world, rect, gRorGorBForFilterObj);
    return 0;
}
