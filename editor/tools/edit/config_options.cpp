// The configuration options. The table is read when the panel opens and written only by OK, in
// the order the fields stand, so that Cancel and the close box leave the program as it was.
#include "editor/tools/edit/config_options.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/filters/contrast.h"
#include "inspection/run_state.h"
#include "machine/camera_kind_flag.h"
#include "machine/controller_flags.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/ui/command_buttons.h"

namespace q7n::edit {
namespace {

// Carries the configuration table into the panel's form and back. CSetConfig fills the form and
// sets up the model's own state, myAction follows the clicks, and its OK case alone calls store.
// The signed bump level lives in hiconLevel_, because two controls, the matrix and the sign box,
// change it together. useShutter2_ records whether the second-shutter control is offered and
// guards both its clicks and its storing, so CSetConfig has to run first.
constexpr std::size_t kEntryMatchLevel = 0, kEntryFirstBox = 3, kEntryBumpLevel = 4, kEntryRetryLoop = 41;
constexpr SInt32 kMaxRetryLoop = 9999, kMaxRetry = 99;
constexpr SInt32 kMixed = 2;
constexpr SInt32 kDisplayFlagMixedSpeed = 0x40;
constexpr SInt32 kRunButton = 5;
constexpr SInt32 kConfigVersionWithDefaults = 20;
constexpr std::size_t kTableEntries = 50;

bool secondShutterVideo() {
    return isUSB3Video != 0 || isPCIVideo == 2 || isPCIVideo == 4 || isPCIVideo == 8 || isPCIVideo == 16;
}

} // namespace

bool highSpeedMixedAllowed() {
    return gIsHeadFixedType == 0 &&
           (isUSB3Video == 18 || (prefs::read<SInt32>(kPrefDisplayFlags) & kDisplayFlagMixedSpeed) != 0);
}

// 305 is shown as retry 5 and loop 3; 0 becomes 1 and 0, and 12000 becomes 99 and 99. An entry of
// 300 shows retry 0, which retryPairStored raises to 1.
RetryPair retryPairShown(SInt32 entry41) {
    const SInt32 e = std::clamp<SInt32>(entry41, 1, kMaxRetryLoop);
    return {e % 100, e / 100};
}

// The retry count is held within two digits so that it cannot spill into the hundreds: retry 150
// with loop 3 gives 399, not 450.
SInt32 retryPairStored(SInt32 retry, SInt32 loop) {
    return std::clamp<SInt32>(retry, 1, kMaxRetry) + 100 * loop;
}

void MyConfigModel::CSetConfig(TagForm& form) {
    hiconLevel_ = 2;
    const SInt32 highSpeed = myConfig[kConfigHiSpeed];
    form.setNumber(kCfgMatchLevel, myConfig[kEntryMatchLevel]);
    for (SInt32 tag = kCfgRetryMode; tag <= kCfgHighSpeed; ++tag) {
        // Box and entry run in step, three apart: box 6 reads entry 3, box 13 entry 10. store uses
        // the same sum, so the two must change together.
        const SInt32 entry = myConfig[kEntryFirstBox + std::size_t(tag - kCfgRetryMode)];
        // Entry 4 holds a signed level and not a switch; its box is set further down from the
        // sign.
        if (tag == kCfgBumpNegative) continue;
        if (tag == kCfgHighSpeed) {
            // The mixed state (on without loop capture) only where the machine offers it.
            const SInt32 shown =
                entry == kMixed && !highSpeedMixedAllowed() ? 1 : std::clamp<SInt32>(entry, 0, 2);
            form.setState(tag, shown);
        } else {
            form.setState(tag, entry != 0 ? 1 : 0);
        }
    }
    form.setHidden(kCfgLoopCapture, highSpeed == kMixed);

    const SInt32 bump = myConfig[kEntryBumpLevel];
    const SInt32 magnitude = bump < 0 ? -bump : bump;
    // A magnitude outside 1 to 4 selects column 0 in the matrix only. hiconLevel_ keeps the stored
    // value, so OK without a click on the bump controls writes it back unchanged.
    form.setColumn(kCfgBumpMatrix, magnitude >= 1 && magnitude <= 4 ? magnitude - 1 : 0);
    hiconLevel_ = bump;
    form.setState(kCfgBumpNegative, bump < 0 ? 1 : 0);

    if (myConfig[kEntryRetryLoop] < 1) myConfig[kEntryRetryLoop] = 1;
    const RetryPair pair = retryPairShown(myConfig[kEntryRetryLoop]);
    form.setNumber(kCfgRetryCount, pair.retry);
    form.setNumber(kCfgLoopCapture, pair.loop);

    // -2 matches no control tag, which makes secondShutterOffered false until the branch below
    // sets the tag.
    useShutter2_ = -2;
    useShutter2Count_ = 0;
    form.setState(kCfgSecondShutter, 0);
    if (secondShutterVideo()) {
        const SInt8 stored = config::get<SInt8>(kConfigSecondShutter);
        form.setState(kCfgSecondShutter, std::clamp<SInt32>(stored, 0, 2));
        // Clicks count on from the stored mode: with 1 stored, the first click shows 2 and the
        // next 0.
        if (stored != 0) useShutter2Count_ = stored;
        useShutter2_ = kCfgSecondShutter;
        form.setEnabled(kCfgSecondShutter, true);
    } else {
        form.setEnabled(kCfgSecondShutter, false);
    }
}

void MyConfigModel::store(TagForm& form) {
    myConfig[kEntryMatchLevel] = SInt32(std::atol(form.text(kCfgMatchLevel).c_str()));
    for (SInt32 tag = kCfgRetryMode; tag <= kCfgHighSpeed; ++tag) {
        const std::size_t entry = kEntryFirstBox + std::size_t(tag - kCfgRetryMode);
        // The sign box's entry takes the signed level instead of the box's state.
        myConfig[entry] = tag == kCfgBumpNegative ? hiconLevel_ : form.state(tag);
    }
    updateBumpPic(short(hiconLevel_ < 0 ? -hiconLevel_ : hiconLevel_));
    myConfig[kEntryRetryLoop] = retryPairStored(form.number(kCfgRetryCount), form.number(kCfgLoopCapture));
    if (secondShutterOffered())
        config::set<SInt8>(kConfigSecondShutter, SInt8(form.state(kCfgSecondShutter)));
    // Runs after the entries above are set, so the preferences receive the new values. Entries lie
    // 4 bytes apart: entry 41 goes to offset 164.
    if (prefs::read<SInt32>(kPrefSettingsVersion) >= kConfigVersionWithDefaults)
        for (std::size_t i = 0; i < kTableEntries; ++i)
            prefs::write<SInt32>(kPrefConfigSys + 4 * i, myConfig[i]);
    ++upedconfig;
}

int MyConfigModel::myAction(TagForm& form, SInt32 tag) {
    switch (tag) {
    case kCfgOK:
        store(form);
        return 1;
    case kCfgCancel:
        return 2;
    case kCfgBumpNegative:
        hiconLevel_ = -hiconLevel_;
        break;
    case kCfgHighSpeed: {
        const SInt32 state = form.state(kCfgHighSpeed);
        if (state != 0) {
            ui::hiliteButton(kRunButton, 0);
            gRunMode = 0;
        }
        form.setHidden(kCfgLoopCapture, state == kMixed);
        break;
    }
    case kCfgSecondShutter:
        if (secondShutterOffered()) {
            ++useShutter2Count_;
            form.setState(kCfgSecondShutter, useShutter2Count_ % 3);
        }
        break;
    default:
        if (tag >= kCfgBumpColumn0 && tag <= kCfgBumpColumn3) {
            // Tag 19 is column 2 and gives level 3, or -3 while the sign box is on.
            hiconLevel_ = tag - kCfgBumpColumn0 + 1;
            if (form.state(kCfgBumpNegative)) hiconLevel_ = -hiconLevel_;
        }
        break;
    }
    return 0;
}

} // namespace q7n::edit
