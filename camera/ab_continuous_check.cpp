// The A/B continuous check: the stored flag's tests, the side-button gesture and the side
// button's A/B picture flag.
#include "camera/ab_continuous_check.h"

#include <string>

#include "camera/live_capture.h"
#include "machine/loader_channel.h"
#include "machine/robo_mk_edit.h"
#include "machine/run_flag.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/command_buttons.h"

UInt8 isSwitchSide_AB = 0;

namespace q7n::camera {

void ABContinuousSideButtonHooks::defaultSwitchSide(short side) {
    gSide = side;
}

} // namespace q7n::camera

Q7N_HOOK_BAG(q7n::camera::ABContinuousSideButtonHooks)

namespace {

constexpr char kABContinuousQuestion[] = "Run side B immediately after side A?";

// Only bit 1 of the word is the mode's; the others keep what other settings stored.
void abStoreBit(bool on) {
    UInt32 word = q7n::prefs::read<UInt32>(kPrefABContinuousFlags);
    word = on ? (word | kABContinuousBit) : (word & ~kABContinuousBit);
    q7n::prefs::write<UInt32>(kPrefABContinuousFlags, word);
}

// Switching on needs the operator's OK; reply 1 is the default button.
bool abOperatorAgrees() {
    const std::string text = q7n::res::localizedString(kABContinuousQuestion).value_or(kABContinuousQuestion);
    return Caution(text.c_str(), "OK", "Cancel", nullptr, nullptr) == 1;
}

} // namespace

short ABContinuousCheckSide() {
    if (!IsABContinuousCheckMode()) return -1;
    return short(gSide);
}

Boolean ABContinuousPutPCBPosition() {
    if (!abSwitchBackDue()) return false;
    q7n::camera::abSideButtonHooks().switchProgramSide(0);
    return true;
}

Boolean ABContinuousCheckButton() {
    const short wasLit = q7n::ui::getHilite(q7n::camera::kSideButtonNumber);
    if (abInlineLoaderForbids()) return false;
    const auto& keys = q7n::input::inputState();
    if (!keys.keyDown(q7n::camera::kABGestureKeyA) || !keys.keyDown(q7n::camera::kABGestureKeyB))
        return false;

    if (abStoredBitSet())
        abStoreBit(false);
    else if (abOperatorAgrees())
        abStoreBit(true);

    // The button's state turns over after Cancel too: the click was the gesture's.
    q7n::ui::hiliteButton(q7n::camera::kSideButtonNumber, wasLit ? 0 : 1);
    DrawABContinuousButton(nullptr, nullptr);
    return true;
}

void DrawABContinuousButton(GrafPtr, const Rect*) {
    isSwitchSide_AB = (IsABContinuousCheckMode() && gEditMode == 0 && gSide == 0) ? 1 : 0;
    q7n::camera::abSideButtonHooks().displaySwitchSideButton();
}

bool faceIsFHD2() {
    return isRenewalWindowFace == q7n::camera::kFaceValueFHD2;
}
