#include "camera/doal_item_selector.h"

#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "model/settings/sys_config.h"

UInt8 gkindOfWorld = 0;

namespace q7n::camera {

namespace {
// Ticks the live view is left alone after the lights were switched, so that the next picture
// shows the new lighting.
constexpr SInt32 kTicksAfterSwitch = 2;
constexpr SInt32 kColourItems = 4;
} // namespace

const char* const kDOALColourMenuItems[] = {"NON", "RED", "GREEN", "BLUE", "-", "(only system", nullptr};

UInt8 getDOALColourItem() {
    return config::get<UInt8>(kConfigDoalColourItem);
}

void setDOALColourItem(UInt8 item) {
    config::set<UInt8>(kConfigDoalColourItem, item);
}

void DOALItemSelector::open(UInt8 kind) {
    openingKind_ = kind;
    gkindOfWorld = kind;
    switchedCounter_ = 0;
    const bool saturation = isDOAL_RejectSaturation() != 0;
    face_.setEnabled(kSelectDOALSaturationRow2, saturation);
    face_.setEnabled(kSelectDOALSaturationRow3, saturation);
    face_.setEnabled(kSelectDOALColourButton, saturation);
    face_.setVisible(kSelectDOALSaturationLabel, saturation);
    face_.setVisible(kSelectDOALColourLabel, saturation);
    // The boxes say what the opening kind is, not what an earlier opening left in them.
    face_.setTicked(kSelectDOALSaturationRow2, kind == 6);
    face_.setTicked(kSelectDOALSaturationRow3, kind == 7);
    face_.selectRow(kind == 7 ? 3 : kind == 6 ? 2 : kind);
    face_.showColourItem(getDOALColourItem());
    SwitchWorld(kind);
}

void DOALItemSelector::applyKind() {
    SInt32 kind = face_.selectedRow();
    if (kind < 0) return;
    // A box counts only while saturation rejection makes kinds 6 and 7 (its box is live then);
    // otherwise rows 2 and 3 stay kinds 2 and 3 even when the opening kind ticked a box.
    const bool saturation = isDOAL_RejectSaturation() != 0;
    if (saturation && kind == 2 && face_.isTicked(kSelectDOALSaturationRow2)) kind = 6;
    if (saturation && kind == 3 && face_.isTicked(kSelectDOALSaturationRow3)) kind = 7;
    gkindOfWorld = UInt8(kind);
    SwitchWorld(gkindOfWorld);
    switchedCounter_ = kTicksAfterSwitch;
}

int DOALItemSelector::handleItemHit(SInt32 tag) {
    switch (tag) {
    case kSelectDOALOK:
        return kSelectDOALEndOK;
    case kSelectDOALCancel:
        return kSelectDOALEndCancel;
    case kSelectDOALKindMatrix:
    case kSelectDOALSaturationRow2:
    case kSelectDOALSaturationRow3:
        applyKind();
        break;
    case kSelectDOALColourLabel:
    case kSelectDOALColourButton: {
        const SInt32 chosen = face_.popUpMenu(kDOALColourMenuItems, getDOALColourItem());
        if (chosen >= 1 && chosen <= kColourItems) setButtonText(chosen);
        // Applied again either way, so that the live view shows the colour item in force.
        applyKind();
        break;
    }
    default:
        break;
    }
    return kSelectDOALRunning;
}

void DOALItemSelector::setButtonText(SInt32 n) {
    if (n < 1 || n > kColourItems) return;
    setDOALColourItem(UInt8(n - 1));
    face_.showColourItem(UInt8(n - 1));
}

void DOALItemSelector::tick() {
    if (!face_.isVisible()) return;
    if (switchedCounter_ == 0)
        doSGIdle();
    else
        --switchedCounter_;
}

UInt8 DOALItemSelector::finish(int code) {
    if (code != kSelectDOALEndOK) {
        gkindOfWorld = openingKind_;
        SwitchWorld(gkindOfWorld);
        doSGIdle();
    }
    gWantsWorld = gkindOfWorld;
    return gkindOfWorld;
}

} // namespace q7n::camera
