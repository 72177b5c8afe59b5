/*
 * Keeps the DOAL switches as bits of one stored preference word and lets the menu items show and
 * change them. Every change to a single bit reads the whole word, alters it and writes it back, so
 * the other bits survive. Most queries also look at the fitted hardware, while the setters do not.
 * The menu is used in two passes: one fills in an item's state from the switches, the other acts
 * on its tag.
 */
#include "camera/doal_flags.h"

#include "camera/camera_kind.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "machine/lighting_state.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"

SInt32 gSaveDOAL_flag = -1;
UInt8 gDOAL_ViewBy_MIX_RED = 0;
UInt8 gDOAL_ViewByColor = 0;

namespace {

// The function-local static is built on first use, so a question can be installed at any point of
// start-up. Until then it is empty, which the menu action tests for.
q7n::camera::NumberQuestion& numberQuestion() {
    static q7n::camera::NumberQuestion question;
    return question;
}

bool fitted(SInt32 mask) {
    return gHasDOAL != 0 && (getDOALFlags() & mask) != 0;
}

void setMask(SInt32 mask, bool on) {
    const SInt32 f = getDOALFlags();
    setDOALFlags(on ? (f | mask) : (f & ~mask));
}

} // namespace

SInt32 getDOALFlags() {
    return q7n::prefs::read<SInt32>(kPrefDOALOptions);
}

void setDOALFlags(SInt32 flags) {
    q7n::prefs::write<SInt32>(kPrefDOALOptions, flags);
}

// Answers the masked bit itself, 2 or 0 rather than 1 or 0, and does not depend on gHasDOAL.
// Callers should compare it with 0.
long isDOAL_RejectSaturation() {
    return getDOALFlags() & kDOALRejectSaturation;
}
void setDOAL_RejectSaturation() {
    setMask(kDOALRejectSaturation, true);
}
void resetDOAL_RejectSaturation() {
    setMask(kDOALRejectSaturation, false);
}
bool isDOAL_USE_MIX_RED() {
    return fitted(kDOALMixRed);
}
void setDOAL_USE_MIX_RED() {
    setMask(kDOALMixRed, true);
}
void resetDOAL_USE_MIX_RED() {
    setMask(kDOALMixRed, false);
}
bool isDOAL_USE_NewLeaveSIDE() {
    return fitted(kDOALNewLeaveSide);
}
bool isDOAL_USE_NewLeaveSIDE_Color() {
    return fitted(kDOALNewLeaveSideColor);
}
// With isPCIVideo at 2 the answer is false even when the bit is stored.
bool isDOAL_USE_CheckByPic() {
    return fitted(kDOALCheckByPic) && isPCIVideo != 2;
}
long IsSideWLEDSimultaneousLighting() {
    return 0;
}

void setRestDOAL_USE_NewLeaveSIDE_FromConfig(long value) {
    constexpr SInt32 kLeaveSide = kDOALNewLeaveSide | kDOALNewLeaveSideColor;
    // Both bits are cleared before the new ones are merged in, so a bit that is 0 in value is
    // switched off too. With a word of 0x0D and a value of 0x12 the result is 0x15: bit 3 goes,
    // bit 4 comes, and bit 1 of value is ignored.
    setDOALFlags((getDOALFlags() & ~kLeaveSide) | (SInt32(value) & kLeaveSide));
}

void ClearDOALFlags() {
    // The first clear only takes the copy and leaves the word as it is. From then on the copy
    // stays fixed until menu item 7 or 8 renews it.
    if (gSaveDOAL_flag == -1) {
        gSaveDOAL_flag = getDOALFlags();
        return;
    }
    setRestDOAL_USE_NewLeaveSIDE_FromConfig(gSaveDOAL_flag);
}

SInt32 getDOALSaturationLevel() {
    return q7n::prefs::read<SInt32>(kPrefDOALSaturation);
}
void setDOALSaturationLevel(SInt32 level) {
    q7n::prefs::write<SInt32>(kPrefDOALSaturation, level);
}

long isLEDsleepIsOff() {
    return q7n::prefs::read<SInt32>(kPrefSleepLevelOption);
}
void setLEDsleepIsOff() {
    q7n::prefs::write<SInt32>(kPrefSleepLevelOption, 1);
}
void resetLEDsleepIsOff() {
    q7n::prefs::write<SInt32>(kPrefSleepLevelOption, 0);
}

namespace q7n::camera {

void setDOALNumberQuestion(NumberQuestion question) {
    numberQuestion() = std::move(question);
}

} // namespace q7n::camera

void DOAL_setUpMenuItem(q7n::camera::DOALMenuItem* item) {
    if (item == nullptr) return;
    switch (item->tag) {
    case 3:
        item->checked = isDOAL_RejectSaturation() != 0;
        break;
    case 4:
        item->checked = gDOAL_ViewBy_MIX_RED != 0;
        break;
    case 5:
        // On the RGB DOAL2 machine the mixed red world is always used.
        if (q7n::camera::isRGBDOAL2()) setDOAL_USE_MIX_RED();
        break;
    case 6:
        item->checked = isDOAL_USE_MIX_RED();
        if (q7n::camera::isRGBDOAL2()) item->enabled = false;
        break;
    case 7:
        item->checked = isDOAL_USE_NewLeaveSIDE();
        break;
    case 8:
        item->checked = isDOAL_USE_NewLeaveSIDE_Color();
        break;
    case 10:
        item->checked = isDOAL_USE_CheckByPic();
        break;
    case 11:
        item->checked = isLEDsleepIsOff() != 0;
        break;
    default:
        break;
    }
}

void DOAL_ActionMenuItem(q7n::camera::DOALMenuItem* item) {
    if (item == nullptr) return;
    switch (item->tag) {
    case 1:
        // Swaps 0 and 1 only. After item 2 has stored -2, this item leaves the value alone.
        if (gPCI_CaptureCountFlag == 0 || gPCI_CaptureCountFlag == 1) {
            gPCI_CaptureCountFlag = 1 - gPCI_CaptureCountFlag;
            DebugPrintfWithTime("menuitem1");
        }
        break;
    case 2:
        gPCI_CaptureCountFlag = -2;
        DebugPrintfWithTime("menuitem2");
        break;
    case 3:
        setMask(kDOALRejectSaturation, isDOAL_RejectSaturation() == 0);
        break;
    case 4:
        // Each switch is flipped from its own value, so the two stay equal only if they were equal
        // before.
        gDOAL_ViewBy_MIX_RED = gDOAL_ViewBy_MIX_RED ? 0 : 1;
        gDOAL_ViewByColor = gDOAL_ViewByColor ? 0 : 1;
        break;
    case 5:
        // Both an empty question and a cancelled one leave the stored level unchanged.
        if (auto& ask = numberQuestion()) {
            if (const auto level = ask(getDOALSaturationLevel())) setDOALSaturationLevel(SInt32(*level));
        }
        break;
    case 6:
        setMask(kDOALMixRed, !isDOAL_USE_MIX_RED());
        // Without DOAL the query above is false whatever is stored, so the toggle would set the
        // bit each time; this clears it again.
        if (gHasDOAL == 0) resetDOAL_USE_MIX_RED();
        break;
    case 7:
        setMask(kDOALNewLeaveSide, !isDOAL_USE_NewLeaveSIDE());
        // The copy is renewed after the toggle, so a later clear brings back this choice and not
        // the earlier one.
        gSaveDOAL_flag = getDOALFlags();
        break;
    case 8:
        setMask(kDOALNewLeaveSideColor, !isDOAL_USE_NewLeaveSIDE_Color());
        gSaveDOAL_flag = getDOALFlags();
        break;
    case 10:
        setMask(kDOALCheckByPic, !isDOAL_USE_CheckByPic());
        break;
    case 11:
        if (isLEDsleepIsOff() != 0)
            resetLEDsleepIsOff();
        else
            setLEDsleepIsOff();
        break;
    default:
        break;
    }
}
