#include "inspection/fillet/fillet_lighting.h"

#include <algorithm>
#include <cstdio>

#include "camera/camera_worlds.h"
#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_hooks.h"
#include "imaging/filters/red_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/fillet/calibration_port.h"
#include "inspection/fillet/fillet_hooks.h"
#include "inspection/view_zoom.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/machine_events.h"
#include "machine/side_lamp.h"
#include "machine/side_white_led.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/pack_judge.h"
#include "platform/qd/view_ports.h"
#include "platform/services/c_strings.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr SInt32 kGainSetFillet = 2; // gain-set mode: fillet lighting
constexpr SInt32 kGainSetFreeFlashOffOnly = 0x1000;

bool rgbMachine() {
    return gHasDOAL2 && gMMCBIs198_RGB;
}

bool sideWhiteWithMain() {
    return ::IsSideWLEDSimultaneousLighting() != 0;
}

// One output command; true when the controller took it. A mirror follows only a taken command.
bool output(int number, bool on) {
    char text[16];
    // Number 21 gives "O21" to switch on and "O-21" to switch off, each ended by a carriage
    // return.
    std::snprintf(text, sizeof text, on ? "O%d\r" : "O-%d\r", number);
    return sendToRobot(text) == 1;
}

void sideLampForFillet() {
    if (rgbMachine()) {
        q7n::machine::setSideLamp(1);
        gSideLampFF_Mode = true;
    } else {
        q7n::machine::setSideLamp(2);
    }
}

// The free-flash lighting off (machines with DOAL only).
void freeFlashOff() {
    if (!gHasDOAL || !gDOAL_FF_Stat) return;
    bool taken = output(21, false);
    // The command stands before && so that output 23 is switched even when 21 was refused. The
    // mirror changes only if both were taken, and otherwise the next call tries again.
    if (rgbMachine()) taken = output(23, false) && taken;
    if (sideWhiteWithMain()) SIDE_WLED_FF_OFF();
    if (taken) gDOAL_FF_Stat = 0;
}

// The free-flash lighting on, the steady lamps off first.
void freeFlashOn() {
    if (!gHasDOAL || gDOAL_FF_Stat) return;
    // A refused command leaves the mirror set, so the lamp still counts as lit.
    if (gDOAL_Stat && output(19, false)) gDOAL_Stat = 0;
    if (rgbMachine()) {
        output(20, false);
        q7n::machine::setSideLamp(0);
        if (gHML_GREEN_STAT && output(22, false)) gHML_GREEN_STAT = 0;
        if (gHML_BLUE_STAT && output(24, false)) gHML_BLUE_STAT = 0;
    } else if (gWLED_Stat) {
        if (output(20, false)) gWLED_Stat = 0;
        if (sideWhiteWithMain()) SIDE_WLED_OFF();
    }
    bool taken = output(21, true);
    if (rgbMachine()) {
        q7n::machine::setSideLamp(1);
        taken = output(23, true) && taken;
    }
    if (sideWhiteWithMain()) SIDE_WLED_FF_ON();
    if (taken) gDOAL_FF_Stat = 1;
}

void whiteLEDOn() {
    // Nothing is done while the free flash counts as on, which is also the case after its off
    // command was refused.
    if (gDOAL_FF_Stat || gWLED_Stat || !gHasDOAL) return;
    // The brightness goes out before the lamp is lit, and only when it differs from the last
    // accepted value. For 40 the text is "WPWM ,,40,,,,," or "PWM,,40,7", depending on the
    // controller.
    if (gWLED_PWM != gWLED_PWM0) {
        char text[64];
        if (gHasMMCB_WPWM)
            std::snprintf(text, sizeof text, "WPWM ,,%d,,,,,\r\n", int(gWLED_PWM));
        else
            std::snprintf(text, sizeof text, "PWM,,%ld,7\r", long(gWLED_PWM));
        if (sendToRobot(text) == 1) gWLED_PWM0 = gWLED_PWM;
        if (sideWhiteWithMain()) SIDE_WLED_PWM();
    }
    if (output(20, true)) gWLED_Stat = 1;
    if (sideWhiteWithMain()) SIDE_WLED_ON();
}

SInt32 gainSetWord(long number, long word) {
    return q7n::inspection::fillet::calibrationPort().tempGainSetWord(filletGainSetIndex(number), word);
}

} // namespace

// Numbers 1 to 8 become 0 to 7, so 3 gives 2; anything else, such as 0 or 9, falls back to the
// first set.
long filletGainSetIndex(long number) {
    return number >= 1 && number <= 8 ? number - 1 : 0;
}

// Returns the first object that needs the DOAL worlds, else the fillet object, else null. The DOAL
// object decides the lighting even when a fillet object is present.
OBJ** SetFilletObjCondition(LongPoint position, short /*block*/) {
    OBJ** fillet = nullptr;
    OBJ** doal = nullptr;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if ((**o).moveX != position.h || (**o).moveY != position.v) continue;
        if ((**o).inspected || q7n::obj::isHidden(o)) continue;
        // A later flagged object replaces an earlier one, while a pack asking for fillet lighting
        // counts only as long as none was found.
        if ((**o).flags & kObjFlagFillet)
            fillet = o;
        else if (!fillet && SymObject(o, kSymFilletFirst, nullptr) != 0)
            fillet = o;
        if ((**o).gainSet != 0 && gainSetWord((**o).gainSet, 0) == kGainSetFillet) fillet = o;
        // A chip is measured on the DOAL worlds whatever world it is judged on, so its field is
        // captured in the flip-flop as well.
        if (gHasDOAL && !doal &&
            ((**o).worldNo != 0 || (**o).kind == kKindCHIP ||
             SymObject(o, kSymCountGainWorlds, nullptr) != 0))
            doal = o;
    }
    if (fillet) sideLampForFillet();

    if (doal) {
        gWantsWorld = 1;
        sideLampForFillet();
        freeFlashOn();
        return doal;
    }

    const long userSet = q7n::hooks::Hooks<q7n::machine::MachineEventHooks>::get().GetUserTempGainNumber();
    if (rgbMachine()) {
        // With a gain set chosen by the user, the lamps other than the side lamp and gWantsWorld
        // stay as they are.
        if (userSet > 0) return fillet;
        gWantsWorld = 0;
        freeFlashOff();
        // The white output is switched off on every call, whatever its mirror says.
        output(20, false);
        q7n::machine::setSideLamp(1);
        if (!gHML_GREEN_STAT && output(22, true)) gHML_GREEN_STAT = 1;
        if (!gHML_BLUE_STAT && output(24, true)) gHML_BLUE_STAT = 1;
        return fillet;
    }
    gWantsWorld = 0;
    // This bit of the gain set's second word asks for the free flash to go off without the white
    // LED being lit.
    if (userSet > 0 && gainSetWord(userSet, 0) != 0 && (gainSetWord(userSet, 1) & kGainSetFreeFlashOffOnly)) {
        freeFlashOff();
        return fillet;
    }
    // The order matters, because whiteLEDOn returns at once while the free-flash mirror is set.
    freeFlashOff();
    whiteLEDOn();
    return fillet;
}

GWorldPtr redCaptureViewWorld(bool demonstration) {
    if (demonstration && gHasDOAL && gDOAL_FF_Stat) {
        // one of the first five stored targets
        const int k = std::clamp(Randomize(10), 1, 5);
        return GetTargetWorld(UInt8(k), 0);
    }
    return gRedWorldPtr == gVDWorld2 ? gWorld : gWorld2;
}

GWorldPtr CaptureRedScreen(WindowRef window) {
    // The companions are made on the first capture whichever lighting it takes: a machine whose
    // fields are all lit by the DOAL flip-flop never takes the two-grab path that would make them.
    if (!q7n::camera::makeSecondWorlds()) return nullptr;
    GWorldPtr red = nullptr;
    if (gHasDOAL && gDOAL_FF_Stat) {
        red = MakeRedWorldByDOAL(gVDWorld2, gWorld2);
        if (red) gRedWorldPtr = red;
    } else {
        red = GetRedWorld(Boolean(false));
    }
    if (!window || !red) return red;
    // The live view shows the field as the operator knows it, not its red emphasis.
    GWorldPtr shown = redCaptureViewWorld(q7n::inspection::fillet::filletHooks().doalDemonstration());
    CGrafPtr port = GetWindowPort(window);
    PixMapHandle to = port ? GetPortPixMap(port) : nullptr;
    if (shown && to) {
        const Rect tv = q7n::inspection::viewZoomState().tvRect;
        CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(shown)),
                 reinterpret_cast<const BitMap*>(*to), &tv, &tv, srcCopy, nullptr);
    }
    return red;
}
