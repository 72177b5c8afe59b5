// The switches that steer the DOAL image processing: the flag word of the preference record, the
// saturation level, the LED-sleep switch, the two view switches of the DOAL window, and the DOAL
// menu as a headless item model (the DOAL pane shows it; tests drive it by tag).
//
// The "use" queries answer false on a machine without DOAL, whatever the stored bits say; the
// setters write the stored word without looking at the machine. The two leave-side bits (3 and 4)
// survive a cleared program: the first clear (or the first choice of menu item 7 or 8) keeps a copy
// of the word, and later clears restore those two bits from it.
#pragma once

#include <functional>
#include <optional>

#include "platform/base/mac_types.h"

// The DOAL flag word's masks.
enum : SInt32 {
    kDOALUnevenness = 0x01,        // correct DOAL frames for brightness unevenness
    kDOALRejectSaturation = 0x02,  // world kinds 6 and 7 are made (else 2 and 3 stand in)
    kDOALMixRed = 0x04,            // the mixed red world
    kDOALNewLeaveSide = 0x08,      // subtract the main white in slot 5
    kDOALNewLeaveSideColor = 0x10, // keep the side colour in that subtraction
    kDOALCheckByPic = 0x20,        // verify the capture phase by picture
};

// A copy of the flag word kept to restore the leave-side bits (-1: nothing kept yet).
extern SInt32 gSaveDOAL_flag;
// View switches of the DOAL window.
extern UInt8 gDOAL_ViewBy_MIX_RED;
extern UInt8 gDOAL_ViewByColor;

SInt32 getDOALFlags();
void setDOALFlags(SInt32 flags);

long isDOAL_RejectSaturation();
void setDOAL_RejectSaturation();
void resetDOAL_RejectSaturation();
bool isDOAL_USE_MIX_RED();
void setDOAL_USE_MIX_RED();
void resetDOAL_USE_MIX_RED();
bool isDOAL_USE_NewLeaveSIDE();
bool isDOAL_USE_NewLeaveSIDE_Color();
bool isDOAL_USE_CheckByPic();
// The side white LED is never lit together with the main light.
long IsSideWLEDSimultaneousLighting();

// Copies bits 3 and 4 of value into the flag word (a program's own leave-side setting).
void setRestDOAL_USE_NewLeaveSIDE_FromConfig(long value);
// The program was cleared: keep the word the first time, else restore bits 3 and 4 from the copy.
void ClearDOALFlags();

SInt32 getDOALSaturationLevel();
void setDOALSaturationLevel(SInt32 level);

long isLEDsleepIsOff();
void setLEDsleepIsOff();
void resetLEDsleepIsOff();

namespace q7n::camera {

// One item of the DOAL menu as the pane shows it: its tag, tick mark and whether it can be chosen.
struct DOALMenuItem {
    int tag = 0;
    bool checked = false;
    bool enabled = true;
};

// Asks the operator for a number, starting from `start`; none when cancelled. Without a panel the
// question is a cancel.
using NumberQuestion = std::function<std::optional<long>(long start)>;
void setDOALNumberQuestion(NumberQuestion question);

} // namespace q7n::camera

// Sets the item's tick mark (and for item 6 on an RGB DOAL2 machine, its action) from the switches.
void DOAL_setUpMenuItem(q7n::camera::DOALMenuItem* item);
// Carries out the item by its tag; other tags are ignored.
void DOAL_ActionMenuItem(q7n::camera::DOALMenuItem* item);
