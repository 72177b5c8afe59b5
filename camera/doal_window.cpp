// The DOAL window's logic. Main thread only: the pane's controls, the live frames and the light
// commands all arrive there.
#include "camera/doal_window.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "camera/camera_kind.h"
#include "camera/camera_worlds.h"
#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/picture_worlds.h"
#include "imaging/pixels/side_led.h"
#include "imaging/tasks/mp_tasks.h"
#include "imaging/tasks/world_copies.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "machine/side_lamp.h"
#include "machine/side_white_led.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_hooks.h"
#include "platform/system/clock.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

Q7N_HOOK_BAG(q7n::camera::DOALPaneHooks)
Q7N_HOOK_BAG(q7n::camera::DOALWindowHooks)

namespace q7n::camera {

namespace {

// Null until the constructor has returned, so the entry points at the end of the file do nothing
// while a window is still being built, even if a frame arrives meanwhile.
TDOALWin* gTDOALWin = nullptr;
// Owns the open window; gTDOALWin is its plain view for the frame path. At the process's end the
// lamps' quit sequence has put the lights back already, and the controller line may be gone: the
// window is then let go without its closing steps.
struct DOALWinHolder {
    std::unique_ptr<TDOALWin> window;
    ~DOALWinHolder() { (void)window.release(); }
};
DOALWinHolder gDOALWinOwner;
// Taken anew at each newDOALWin call, also when the window is already open. The constructor uses
// it to disable sliders 1 to 3 and box 31, and Save does nothing while it is set.
unsigned char gDOALOffline = 0;
// The colour correction controls are live.
UInt8 gDOALColorAidMode = 0;
// A reference is being written: the colour text stays off the frame.
UInt8 gDOALWritingUneven = 0;
// 0 off; else 1 + the pictures saved since the test was switched on.
long gDOALTimingCounter = 0;
// The timing test saves no more pictures than this per switch-on.
constexpr long kDOALTimingMaxPictures = 63;

const char* const kDOALTimingOff = "Trevasol Wrinkle mode was invalidated.";
const char* const kDOALTimingOn = "Trevasol Wrinkle mode was made effective.";
const char* const kDOALAskRegister = "Do you register present PWM value in the system?";
const char* const kDOALRegistered = "PWM of white LED and DOAL-LED was registered.";
const char* const kDOALAskReference =
    "Is the dark place where nothing is reflected, or an exclusive sheet reflected?";
const char* const kDOALAskErase = "Erase brightness unevenness compensation data.";

DOALWindowHooks& windowHooks() {
    return hooks::Hooks<DOALWindowHooks>::get();
}

bool sideLampIsOn() {
    return q7n::machine::gSideLampOnOff != 0;
}

void doalSend(const char* command) {
    sendToRobot(command);
}

// The board's form of a level command, sent as it is (no last-sent copy).
void doalSendForm(const char* wpwm, const char* pwm, long level) {
    char text[48];
    if (gHasMMCB_WPWM != 0)
        std::snprintf(text, sizeof text, wpwm, int(level));
    else
        std::snprintf(text, sizeof text, pwm, level);
    doalSend(text);
}

// Builds the control that a hit on slider n would deliver, so that code can run
// setLightnessWithControl without a user action.
DOALControl doalSlider(SInt32 n) {
    return {kDOALSlider, n, {}};
}

std::string doalNumber(long v) {
    return std::to_string(v);
}

// A null world gives an empty rectangle, so callers need no test of their own before asking for
// bounds.
Rect doalBounds(GWorldPtr w) {
    Rect r{};
    if (w != nullptr) GetPortBounds(w, &r);
    return r;
}

// The flip-flop off, as the window leaves separate mode or runs a manual frame.
void doalFlipFlopOff() {
    // The flag guard lets OperationDOAL call this on each frame outside separate mode: after the
    // first call nothing more is sent until the flip-flop is lit again.
    if (gDOAL_FF_Stat == 0) return;
    doalSend("O-21\r");
    if (isRGBDOAL2()) doalSend("O-23\r");
    gDOAL_FF_Stat = 0;
}

SInt32 doalCorrection(std::size_t offset) {
    return prefs::read<SInt32>(offset);
}

// The timing test's picture check: the selected object judged on the new frame.
void doalTimingTest(GWorldPtr world) {
    OBJ** obj = gSelObj;
    if (obj == nullptr) return;
    (**obj).flags &= ~UInt32(kObjFlagNG);
    (**obj).ngCode = 0;
    (**obj).inspected = 0;
    hooks::Hooks<model::PackHooks>::get().checkObjOne(obj);
    if (((**obj).flags & kObjFlagNG) == 0) return;
    char when[40] = "";
    time::formatMacSeconds(when, sizeof when, "%Y/%m/%d %H:%M:%S", time::macSecondsNow());
    std::fprintf(stderr, "timing error %s\n", when);
    // The counter starts at 1 and rises with each saved picture, so saving stops when it reaches
    // 64, after 63 pictures. Later failures are still logged and still beep.
    if (gDOALTimingCounter <= kDOALTimingMaxPictures) {
        windowHooks().SaveGWorldImage(world);
        ++gDOALTimingCounter;
    }
    SysBeep(1);
}

} // namespace

// ---- opening ------------------------------------------------------------------------------------

TDOALWin::TDOALWin() {
    // Entry i holds the control of slider number i, so entry 0 only keeps index and number equal:
    // setLightnessWithControl accepts 1 to 6.
    for (SInt32 i = 0; i < SInt32(sliders.size()); ++i) sliders[std::size_t(i)] = doalSlider(i);
    unevenness = UInt8(getDOALFlags() & kDOALUnevenness);
    videoWorld = gVDWorld;
    // White light is set before the pane opens, so the lamp flags read further down already
    // describe the state after the switch.
    SwitchWorld(0);

    pane = hooks::Hooks<DOALPaneHooks>::get().Open_DOALpane();
    // Without a pane the window still exists; value then answers 0 and ticked answers false, and
    // the pane writes in the other methods are guarded.
    if (pane == nullptr) return;
    pane->setValue(kDOALCheckBox, 1, 1);
    for (SInt32 box : {2, 3, 11, 12, 13, 20, 30, 31, 32}) pane->setValue(kDOALCheckBox, box, 0);
    pane->setText(34, doalNumber(doalCorrection(kPrefDOALGreenCorrection)));
    pane->setText(35, doalNumber(doalCorrection(kPrefDOALBlueCorrection)));

    const bool rgb = isRGBDOAL2();
    // The lamp is switched on once when its level reads -1. The plain board then puts it out
    // again, while the RGB board leaves it lit because it is the red part of white there.
    if (q7n::machine::getSideLampLevel() == -1) {
        q7n::machine::setSideLamp(1);
        if (rgb)
            gSideLampFF_Mode = 0;
        else
            q7n::machine::setSideLamp(0);
    }

    // The white LED.
    if (rgb) {
        // On the RGB board white has no level command of its own, so a fixed 128 is shown and the
        // slider is locked.
        gWLED_PWM = 128;
        pane->setEnabled(kDOALSlider, 1, false);
    }
    const bool sideOn = sideLampIsOn();
    bool whiteLit = gWLED_Stat != 0;
    // RGB white counts as lit only when all three parts are on; with green out, for example, box 1
    // is left unticked.
    if (rgb) whiteLit = sideOn && gHML_GREEN_STAT != 0 && gHML_BLUE_STAT != 0;
    if (whiteLit) {
        pane->setValue(kDOALCheckBox, 1, 1);
        // The bits of lights follow the boxes: 1 for white, 2 for DOAL, 4 for the side lamp.
        // OperationDOAL tests bit 2 before it corrects unevenness.
        lights |= 1;
    } else {
        pane->setValue(kDOALCheckBox, 1, 0);
    }
    pane->setText(1, doalNumber(gWLED_PWM));
    // Texts 11 to 13 keep the levels found at opening, until Save renews them. Restore and
    // RemoveParam read them back, so they must hold plain numbers.
    pane->setText(11, doalNumber(gWLED_PWM));
    pane->setValue(kDOALSlider, 1, gWLED_PWM);

    // The steady DOAL.
    if (gDOAL_Stat != 0) {
        pane->setValue(kDOALCheckBox, 2, 1);
        lights |= 2;
    }
    pane->setText(2, doalNumber(gDOAL_PWM));
    pane->setText(12, doalNumber(gDOAL_PWM));
    pane->setValue(kDOALSlider, 2, gDOAL_PWM);
    if (gDOAL_FF_Stat != 0) pane->setValue(kDOALCheckBox, 12, 1);

    // The side lamp.
    if (sideOn) {
        pane->setValue(kDOALCheckBox, 3, 1);
        lights |= 4;
    }
    const long sideLevel = q7n::machine::getSideLampLevel2();
    pane->setText(3, doalNumber(sideLevel));
    pane->setText(13, doalNumber(sideLevel));
    pane->setValue(kDOALSlider, 3, SInt32(sideLevel));
    // A disabled slider is also skipped by RemoveParam, so on this board levels 1 and 3 are not
    // put back from their texts at closing.
    if (rgb) pane->setEnabled(kDOALSlider, 3, false);

    pane->setValue(kDOALSlider, 4, gRestrainWhitePercent);

    // The unevenness reference, once per run unless it was written or erased here.
    if (videoWorld != nullptr && gDOALrefWorld == nullptr) {
        GWorldPtr ref = nullptr;
        const Rect bounds = doalBounds(videoWorld);
        // The new world passes to gDOALrefWorld only when the file loads and is disposed of
        // otherwise. Once kept it outlives the window, because the destructor does not release it,
        // and the next window finds it here.
        if (NewGWorld(&ref, 32, &bounds, nullptr, nullptr, 0) == noErr && ref != nullptr) {
            if (hooks::Hooks<DOALHooks>::get().OpenUnevenWorldFile(ref)) {
                gDOALrefWorld = ref;
            } else {
                DisposeGWorld(ref);
            }
        }
        setDOALReferenceTried(true);
    }
    if (gDOALrefWorld != nullptr) pane->setValue(kDOALCheckBox, 31, 1);

    if (gDOALOffline != 0) {
        for (SInt32 n : {1, 2, 3}) pane->setEnabled(kDOALSlider, n, false);
        pane->setEnabled(kDOALCheckBox, 31, false);
    }
    // The two radio groups matter only in separate mode; box 12 enables them and RemoveParam
    // disables them again.
    pane->setEnabled(kDOALRadioGroup, 1, false);
    pane->setEnabled(kDOALRadioGroup, 2, false);
    pane->setEnabled(kDOALCheckBox, 11, false);
    if (unevenness != 0) pane->setValue(kDOALCheckBox, 30, 1);

    if (rgb) {
        const SInt32 level = prefs::read<SInt32>(kPrefHMLOutputLevel);
        char text[32];
        std::snprintf(text, sizeof text, "DOAL %ld", long(level));
        pane->setText(100, text);
        pane->setValue(kDOALStepper, 100, level);
        pane->setVisible(kDOALText, 100, true);
        pane->setVisible(kDOALStepper, 100, true);
    } else {
        pane->setVisible(kDOALText, 100, false);
        pane->setVisible(kDOALStepper, 100, false);
    }
    // The correction steppers and their texts stay disabled until enterColourAid finds steady DOAL
    // burning alone.
    pane->setEnabled(kDOALStepper, 101, false);
    pane->setEnabled(kDOALStepper, 102, false);
    for (SInt32 t = 32; t <= 35; ++t) pane->setEnabled(kDOALText, t, false);
}

TDOALWin::~TDOALWin() {
    // Runs while the pane and the members are still whole, since it reads texts and sliders to put
    // the lights back.
    RemoveParam();
    gDOAL_ViewBy_MIX_RED = 0;
    gDOAL_ViewByColor = 0;
    if (gTDOALWin == this) gTDOALWin = nullptr;
}

long TDOALWin::windowClosed() {
    if (gDOALWinOwner.window.get() == this)
        gDOALWinOwner.window.reset(); // this object is gone after the reset
    return 0;
}

long TDOALWin::mouseMoved(WindowRef, void*) {
    if (helpShown != 0 && pane != nullptr) pane->hideHelpTag();
    helpShown = 0;
    return 0;
}

// ---- helpers over the pane ----------------------------------------------------------------------

SInt32 TDOALWin::value(OSType kind, SInt32 number) const {
    return pane ? pane->value(kind, number) : 0;
}

bool TDOALWin::ticked(SInt32 box) const {
    return value(kDOALCheckBox, box) != 0;
}

void TDOALWin::tick(SInt32 box, bool on) {
    if (pane) pane->setValue(kDOALCheckBox, box, on ? 1 : 0);
}

void TDOALWin::setSliderFromText(SInt32 slider, SInt32 text) {
    if (pane == nullptr) return;
    // The text goes through atol, so an empty or non-numeric text sets the slider to 0.
    pane->setValue(kDOALSlider, slider, SInt32(std::atol(pane->text(text).c_str())));
}

// The white lighting as box 1 asks for it.
void TDOALWin::whiteOn() {
    // The RGB board repeats output 20 off and the side lamp on at each call, while green and blue
    // go out only on a change of flag. The plain board lights nothing while the flip-flop is on,
    // so callers must put that out first.
    if (isRGBDOAL2()) {
        doalSend("O-20\r");
        q7n::machine::setSideLamp(1);
        if (gHML_GREEN_STAT == 0) {
            doalSend("O22\r");
            gHML_GREEN_STAT = 1;
        }
        if (gHML_BLUE_STAT == 0) {
            doalSend("O24\r");
            gHML_BLUE_STAT = 1;
        }
    } else if (gDOAL_FF_Stat == 0 && gWLED_Stat == 0 && gHasDOAL != 0) {
        sendWhiteLevel(gWLED_PWM);
        doalSend("O20\r");
        gWLED_Stat = 1;
    }
}

void TDOALWin::whiteOff() {
    // The counterpart of whiteOn: on the RGB board all three parts of white go dark, so the side
    // lamp goes out with it.
    if (isRGBDOAL2()) {
        doalSend("O-20\r");
        q7n::machine::setSideLamp(0);
        if (gHML_GREEN_STAT != 0) {
            doalSend("O-22\r");
            gHML_GREEN_STAT = 0;
        }
        if (gHML_BLUE_STAT != 0) {
            doalSend("O-24\r");
            gHML_BLUE_STAT = 0;
        }
    } else if (gWLED_Stat != 0) {
        doalSend("O-20\r");
        gWLED_Stat = 0;
    }
}

// The side lamp refuses to go off while a DOAL kind is wanted, so the kind is held at 0 meanwhile.
void TDOALWin::sideLampOff() {
    const UInt8 wanted = gWantsWorld;
    gWantsWorld = 0;
    q7n::machine::setSideLamp(0);
    gWantsWorld = wanted;
}

void TDOALWin::steadyDOALOn() {
    if (gDOAL_Stat != 0 || gHasDOAL == 0) return;
    // The level is sent before the output is switched on, so that the lamp does not light at an
    // older level.
    sendDOALLevel(gDOAL_PWM);
    doalSend("O19\r");
    gDOAL_Stat = 1;
}

// ---- sliders ------------------------------------------------------------------------------------

void TDOALWin::setLightnessWithControl(const DOALControl& slider) {
    if (pane == nullptr || slider.kind != kDOALSlider) return;
    const SInt32 n = slider.number;
    if (n < 1 || n > 6) return;
    const SInt32 v = pane->value(kDOALSlider, n);
    if (n <= 3) pane->setText(n, doalNumber(v));
    switch (n) {
    case 1:
        gWLED_PWM = v;
        // On the RGB board the value is only remembered, as white there consists of the side lamp,
        // green and blue.
        if (!isRGBDOAL2()) sendWhiteLevel(v);
        break;
    case 2:
        gDOAL_PWM = v;
        sendDOALLevel(v);
        break;
    case 3:
        q7n::machine::setSideLampLevel(v);
        break;
    case 4:
        gRestrainWhitePercent = v;
        break;
    case 5:
        darkLevel = v;
        break;
    default:
        hiLevel = v;
        break;
    }
    doSGIdle();
}

// ---- controls -----------------------------------------------------------------------------------

void TDOALWin::controlHit(const DOALControl& control) {
    if (pane == nullptr) return;
    if (control.kind == kDOALButton) {
        if (control.title == "UserSet") {
            // With the option key held, UserSet toggles the timing test and leaves the levels
            // alone. The counter starts at 1 because 0 means off.
            if (checkKey(kKeyMaskOption) != 0) {
                if (gDOALTimingCounter != 0) {
                    gDOALTimingCounter = 0;
                    myAlert(kDOALTimingOff);
                } else {
                    gDOALTimingCounter = 1;
                    myAlert(kDOALTimingOn);
                }
                return;
            }
            for (SInt32 n = 1; n <= 3; ++n) {
                // The typed number moves the slider first, and setLightnessWithControl then takes
                // the level from the slider and rewrites the text from it.
                setSliderFromText(n, n);
                setLightnessWithControl(doalSlider(n));
            }
        } else if (control.title == "Restore") {
            for (SInt32 n = 1; n <= 3; ++n) {
                // setLightnessWithControl overwrites text n, so the user's number is kept and put
                // back. With 90 in text 1 and 128 in text 11, the lamp goes to 128, text 1 still
                // reads 90, and UserSet can return to it.
                const std::string user = pane->text(n);
                setSliderFromText(n, 10 + n);
                setLightnessWithControl(doalSlider(n));
                pane->setText(n, user);
            }
        } else if (control.title == "Save") {
            if (gDOALOffline != 0) return;
            if (myAlert(kDOALAskRegister, "OK", "Cancel", nullptr) != 1) return;
            SetDOALSysLevel(gDOAL_PWM);
            SetWLEDSysLevel(gWLED_PWM);
            SetDOALSysRestrainLevel(gRestrainWhitePercent);
            // The side lamp level is registered only on a board with UV side lighting; elsewhere
            // text 13 keeps its old value.
            if (CMMCB::singleton != nullptr && CMMCB::singleton->hasUVSideLighting()) {
                const SInt32 side = pane->value(kDOALSlider, 3);
                prefs::write<SInt32>(kPrefSideLampLevel, side);
                q7n::machine::setSideLampLevelValue(side);
                pane->setText(13, doalNumber(side));
            }
            // The registered levels also become the ones that Restore and closing return to;
            // otherwise closing the window would bring back the levels from before the Save.
            pane->setText(11, doalNumber(gWLED_PWM));
            pane->setText(12, doalNumber(gDOAL_PWM));
            myAlertWithNSString(kDOALRegistered, 2);
        }
        return;
    }

    if (control.kind == kDOALStepper) {
        SInt32 v = pane->value(kDOALStepper, control.number);
        if (control.number == 100) {
            // The value is limited to 0 to 255 and written back, so that the stepper, the
            // preference, the text and the command all agree.
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            pane->setValue(kDOALStepper, 100, v);
            prefs::write<SInt32>(kPrefHMLOutputLevel, v);
            char text[32];
            std::snprintf(text, sizeof text, "DOAL %ld", long(v));
            pane->setText(100, text);
            doalSendForm("WPWM ,,,,,%d,,\r\n", "2PWM ,,%ld,7\r", v);
        } else if (control.number == 101 || control.number == 102) {
            // The stepper runs 50 above the stored correction: 70 is stored as 20. The usual range
            // 0 to 100 gives corrections of -50 to 50, and the wider one gives -100 to 100.
            const SInt32 low = isUSB3Video == 4 ? -50 : 0;
            const SInt32 high = isUSB3Video == 4 ? 150 : 100;
            v = v < low ? low : (v > high ? high : v);
            pane->setValue(kDOALStepper, control.number, v);
            const bool green = control.number == 101;
            prefs::write<SInt32>(green ? kPrefDOALGreenCorrection : kPrefDOALBlueCorrection, v - 50);
            pane->setText(green ? 34 : 35, doalNumber(v - 50));
        }
        return;
    }

    if (control.kind != kDOALCheckBox) return;
    const bool on = pane->value(kDOALCheckBox, control.number) != 0;
    switch (control.number) {
    case 1:
        if (on) {
            lights |= 1;
            whiteOn();
        } else {
            lights &= ~1u;
            whiteOff();
        }
        break;
    case 2:
        if (on) {
            lights |= 2;
            steadyDOALOn();
        } else {
            lights &= ~2u;
            if (gDOAL_Stat != 0) {
                doalSend("O-19\r");
                gDOAL_Stat = 0;
            }
        }
        break;
    case 3:
        if (on) {
            lights |= 4;
            // With the option key on a red and white side LED, the blue output is lit in place of
            // the side lamp. Slider 3 then shows the last blue level, unless that copy is
            // negative.
            if (gHasRedWhiteSideLED != 0 && checkKey(kKeyMaskOption) != 0) {
                if (gHML_BLUE_STAT == 0) {
                    doalSend("O24\r");
                    gHML_BLUE_STAT = 1;
                }
                if (gHML_BLUE_PWM >= 0) pane->setValue(kDOALSlider, 3, gHML_BLUE_PWM);
            } else {
                q7n::machine::setSideLamp(1);
            }
        } else {
            lights &= ~4u;
            // Which of the two lamps the box had lit is not remembered, so both are put out, the
            // blue output by its flag.
            sideLampOff();
            if (gHasRedWhiteSideLED != 0 && gHML_BLUE_STAT != 0) {
                doalSend("O-24\r");
                gHML_BLUE_STAT = 0;
            }
        }
        break;
    case 12:
        if (on) {
            lights |= 2;
            // doalOnSequence puts out white and steady DOAL but leaves boxes 1 and 2 ticked;
            // unticking box 12 uses those ticks to light them again.
            if (gDOAL_FF_Stat == 0 && gHasDOAL != 0) doalOnSequence();
            separate = 1;
            pane->setEnabled(kDOALRadioGroup, 1, true);
            pane->setEnabled(kDOALRadioGroup, 2, true);
        } else {
            // The DOAL bit is shared with box 2 and stays set while that box still asks for steady
            // DOAL.
            if (!ticked(2)) lights &= ~2u;
            // This must come before whiteOn, which lights nothing on the plain board while the
            // flip-flop flag is set.
            doalFlipFlopOff();
            separate = 0;
            if (ticked(1)) whiteOn();
            if (ticked(2)) steadyDOALOn();
            pane->setEnabled(kDOALRadioGroup, 1, false);
            pane->setEnabled(kDOALRadioGroup, 2, false);
        }
        break;
    case 13:
        if (on) {
            lights |= 4;
            // Mode 2 is what SwitchWorld sets for the DOAL kinds on the plain board, and what
            // OperationDOAL requires there before it blends in the side light.
            q7n::machine::setSideLamp(2);
        } else {
            lights &= ~4u;
            sideLampOff();
        }
        break;
    case 20:
        gray = on ? 1 : 0;
        break;
    case 32:
        priority = on ? 1 : 0;
        break;
    case 30:
        unevenness = on ? 1 : 0;
        // The choice is kept in the DOAL flags as well as in the member: the frame path tests the
        // flags, and the next window starts from them.
        setDOALFlags(on ? (getDOALFlags() | kDOALUnevenness) : (getDOALFlags() & ~kDOALUnevenness));
        break;
    case 31:
        uniformityBox(on);
        break;
    default:
        break;
    }
}

// Box 31: writes a new unevenness reference from a live frame, or erases the stored one.
void TDOALWin::uniformityBox(bool ticked) {
    if (ticked) {
        // An existing reference is not overwritten; it has to be erased by unticking the box
        // before a new one can be written.
        if (gDOALrefWorld != nullptr || videoWorld == nullptr) return;
        if (myAlert(kDOALAskReference, "OK", "Cancel", nullptr) != 1) {
            tick(31, false);
            return;
        }
        // Raised before the live step runs, so that a frame passing through OperationDOAL
        // meanwhile does not carry the G, B and L text into the reference.
        gDOALWritingUneven = 1;
        doSGIdleIdle();
        auto& h = windowHooks();
        const Rect bounds = doalBounds(gVDWorld);
        // The live frame is turned grey before the copy is taken, so the reference is made from
        // the grey picture.
        h.ToGray(gVDWorld, bounds, &meanColor);
        GWorldPtr ref = nullptr;
        if (NewGWorld(&ref, 32, &bounds, nullptr, nullptr, 0) == noErr && ref != nullptr) {
            CopyWorld(gVDWorld, ref);
            // The minimum is taken off the copy and not the live frame, and the saved file and
            // gDOALrefWorld come from that same adjusted copy.
            h.BrightnessUnevennessMinusMin(ref, bounds);
            h.SaveUnevenWorldFile(ref);
            gDOALrefWorld = ref;
        } else {
            tick(31, false);
        }
        setDOALReferenceTried(false);
        gDOALWritingUneven = 0;
        return;
    }
    if (gDOALrefWorld == nullptr) return;
    // "Yes" is the alternate button.
    if (myAlert(kDOALAskErase, "No", "Yes", nullptr) == 0) {
        DisposeGWorld(gDOALrefWorld);
        gDOALrefWorld = nullptr;
        setDOALReferenceTried(true);
        windowHooks().KillUnevenWorldFile();
    } else {
        // The user kept the data, so the tick that the click removed is put back to match the
        // reference still in use.
        tick(31, true);
    }
}

// ---- the colour aid -----------------------------------------------------------------------------

void TDOALWin::enterColourAid() {
    // OperationDOAL calls this on each frame with steady DOAL alone; the guard makes it act once,
    // so that the steppers are not reset under the user's hand.
    if (gDOALColorAidMode != 0 || pane == nullptr) return;
    const SInt32 g = doalCorrection(kPrefDOALGreenCorrection);
    const SInt32 b = doalCorrection(kPrefDOALBlueCorrection);
    // The inverse of the offset in controlHit, with a floor of -50: a correction of 20 shows as
    // 70, and one of -120 would give -70 and is raised to -50.
    pane->setValue(kDOALStepper, 101, g + 50 < -50 ? -50 : g + 50);
    pane->setValue(kDOALStepper, 102, b + 50 < -50 ? -50 : b + 50);
    pane->setText(34, doalNumber(g));
    pane->setText(35, doalNumber(b));
    pane->setEnabled(kDOALStepper, 101, true);
    pane->setEnabled(kDOALStepper, 102, true);
    for (SInt32 t = 32; t <= 35; ++t) pane->setEnabled(kDOALText, t, true);
    gDOALColorAidMode = 1;
}

void TDOALWin::RemoveDOALColor() {
    // Also called on each frame where the aid does not apply, so without an active aid it returns
    // before touching the pane.
    if (gDOALColorAidMode == 0) return;
    gDOALColorAidMode = 0;
    if (pane == nullptr) return;
    pane->setEnabled(kDOALStepper, 101, false);
    pane->setEnabled(kDOALStepper, 102, false);
    for (SInt32 t = 32; t <= 35; ++t) pane->setEnabled(kDOALText, t, false);
}

// ---- each live frame ----------------------------------------------------------------------------

void TDOALWin::OperationDOAL(GWorldPtr world) {
    const std::uint64_t start = time::microseconds();
    // Both globals are put back at the end, so a step called for this frame cannot leave them
    // changed for the code that follows.
    const UInt8 keptSSE = gHasSSE;
    const UInt32 keptProcessors = numProcessors;
    const Rect bounds = doalBounds(world);

    if (separate != 0) {
        RemoveDOALColor();
        // The radio column counts from 0 and the kinds from 1, so the first cell gives kind 1.
        gWantsWorld = UInt8(value(kDOALRadioGroup, 1) + 1);
        const UInt8 wanted = gWantsWorld;
        const long onOff = q7n::machine::gSideLampOnOff;
        // The size of blend tells the side LED colour, 2 for blue and 1 otherwise, and its sign
        // the chosen row. With a blue LED row 0 gives 2 and the other row -2; it is 0 when the
        // side lamp is not in a mode that takes part.
        long blend = gSideLedIsBlue != 0 ? -2 : -1;
        if (!(onOff == 2 || (onOff == 1 && isRGBDOAL2()))) blend = 0;
        if (blend != 0 && value(kDOALRadioGroup, 2) == 0) {
            blend = -blend;
            // This replacement comes before the saturation one, so a kind 3 that became 5 here is
            // not turned into 7 below.
            if (gWantsWorld == 3 && isDOAL_USE_NewLeaveSIDE() && gHasDOAL != 0) gWantsWorld = 5;
        }
        if (isDOAL_RejectSaturation() != 0 && gDOAL_ViewByColor != 0) {
            if (gWantsWorld == 3)
                gWantsWorld = 7;
            else if (gWantsWorld == 2)
                gWantsWorld = 6;
        } else if (gDOAL_ViewBy_MIX_RED != 0 && gWantsWorld == 1) {
            gWantsWorld = 8;
        }
        // The kind is not among the arguments. The replaced gWantsWorld holds just for this call,
        // and the next line puts back the kind that the radio group asked for.
        GetDOALWorld2(world, hiLevel, darkLevel, gray, blend, priority);
        gWantsWorld = wanted;
        if (gDOALTimingCounter != 0) doalTimingTest(world);
    } else {
        doalFlipFlopOff();
        if (gray != 0) MP_ToGray(world, bounds, 100);
        // Needs the stored flag, the DOAL bit and a loaded reference together; under white light
        // alone the frame is left uncorrected.
        if ((getDOALFlags() & kDOALUnevenness) && (lights & 2) && gDOALrefWorld != nullptr)
            MP_AdjustBrightnessUnevenness(world, gDOALrefWorld, bounds);
        // A setting of 100 means no change here, so both passes are skipped at that value.
        if (hiLevel != 100) MP_HiCut(world, bounds, hiLevel);
        if (darkLevel != 100) MP_MoreDark(world, bounds, darkLevel);
        if (ticked(2) && !ticked(1) && !ticked(3)) {
            enterColourAid();
            const long green = doalCorrection(kPrefDOALGreenCorrection);
            const long blue = doalCorrection(kPrefDOALBlueCorrection);
            auto& h = windowHooks();
            h.Aid_DOAL_Color(world, green, blue, 0);
            long greenMean = 0, blueMean = 0;
            Rect area = bounds;
            const long lightness = h.Aid_DOAL_Color_GetDiff(world, &area, &greenMean, &blueMean, 0);
            if (gDOALWritingUneven == 0 && world != nullptr) {
                char text[96];
                std::snprintf(text, sizeof text, "G = %ld  B = %ld L = %ld%%", greenMean, blueMean,
                              lightness);
                const short h0 = short(bounds.left + 24), v0 = short(bounds.top + 24);
                // The fields run top, left, bottom, right. For a frame starting at 0, 0 this is 0,
                // 24, 24, 264: the strip where the text will stand, measured so that the ink is
                // white on a dark picture and black otherwise.
                const Rect under{short(v0 - 24), h0, v0, short(h0 + 240)};
                const bool dark = GetLightness(world, under) < 0.2f;
                const q7n::qd::SavedGWorld saved(world);
                // Size and colour belong to the port and not to this method, so both are kept here
                // and put back after drawing.
                const short keptSize = GetPortTextSize(world);
                RGBColor keptColour{};
                GetForeColor(&keptColour);
                const RGBColor ink = dark ? RGBColor{0xFFFF, 0xFFFF, 0xFFFF} : RGBColor{0, 0, 0};
                RGBForeColor(&ink);
                TextSize(24);
                MoveTo(h0, v0);
                Str255 p;
                CopyCStringToPascal(text, p);
                DrawString(p);
                TextSize(keptSize);
                RGBForeColor(&keptColour);
            }
        } else {
            RemoveDOALColor();
        }
    }

    gHasSSE = keptSSE;
    numProcessors = keptProcessors;
    // Microseconds divided by 1000 give whole milliseconds, rounded down: a frame of 12,900 shows
    // as 12.
    if (pane != nullptr) pane->setText(20, doalNumber(long((time::microseconds() - start) / 1000)));
}

// ---- closing ------------------------------------------------------------------------------------

void TDOALWin::RemoveParam() {
    RemoveDOALColor();
    // The window may stay open after this (the lamps' sleep): out of separate mode, so that the
    // next live frame does not light the flip-flop again.
    if (separate != 0) {
        separate = 0;
        tick(12, false);
        if (pane != nullptr) {
            pane->setEnabled(kDOALRadioGroup, 1, false);
            pane->setEnabled(kDOALRadioGroup, 2, false);
        }
    }
    if (pane != nullptr) {
        for (SInt32 n = 1; n <= 3; ++n) {
            // Sliders locked by the RGB board or by offline mode are passed over, so their levels
            // stay as they are.
            if (!pane->isEnabled(kDOALSlider, n)) continue;
            setSliderFromText(n, 10 + n);
            setLightnessWithControl(doalSlider(n));
        }
    }
    if (gDOAL_Stat != 0) {
        doalSend("O-19\r");
        gDOAL_Stat = 0;
    }
    // Steady DOAL and the flip-flop go out before white comes on, because whiteOn refuses on the
    // plain board while the flip-flop flag is set.
    doalFlipFlopOff();
    sideLampOff();
    whiteOn();
    gWantsWorld = 0;
    // On the plain board this finds gWLED_Stat already set and sends nothing; on the RGB board it
    // repeats the side lamp step with the kind now at 0.
    whiteOn();
    if (gMMCBIsCLdeLED == 0 && gMyPosition == 4 && isLEDsleepIsOff() != 0) sleepLights();
}

// The LEDs put to sleep while the stage stands at the board put position.
void TDOALWin::sleepLights() {
    const bool rgb = isRGBDOAL2();
    if (gHasDOAL != 0 && !rgb) sendWhiteLevel(gWLED_Sleep_PWM);
    if (rgb) {
        gHML_RED_PWM2 = SInt32(q7n::machine::getSideLampLevel2());
        q7n::machine::setSideLampLevel(kSLEEP_R);
        struct Channel {
            // These are references to the machine's own variables, so changes made through a
            // Channel reach the lighting state directly.
            SInt32& level;
            SInt32& stat;
            SInt32& kept;
            SInt32 sleep;
            const char* on;
            const char* off;
            void (*send)(SInt32);
        } channels[] = {
            {gHML_GREEN_PWM, gHML_GREEN_STAT, gHML_GREEN_PWM2, kSLEEP_G, "O22\r", "O-22\r", sendGreenLevel},
            {gHML_BLUE_PWM, gHML_BLUE_STAT, gHML_BLUE_PWM2, kSLEEP_B, "O24\r", "O-24\r", sendBlueLevel},
        };
        for (Channel& c : channels) {
            // The level must be kept before the send: c.level is the last-sent copy, which
            // sendGreenLevel and sendBlueLevel overwrite with the sleep level.
            c.kept = c.level;
            // The output is made to fit the sleep level: lit if the level is above or below 0,
            // dark if it is 0, with a command only when the flag has to change.
            if (c.sleep != 0 && c.stat == 0) {
                doalSend(c.on);
                c.stat = 1;
            } else if (c.sleep == 0 && c.stat != 0) {
                doalSend(c.off);
                c.stat = 0;
            }
            c.send(c.sleep);
        }
    }
    gNowLEDSleep = 1;
    if (rgb) {
        q7n::machine::setSideLampLevel(0);
        sendGreenLevel(0);
        sendBlueLevel(0);
    } else {
        sendWhiteLevel(0);
    }
}

// ---- the C entry points -------------------------------------------------------------------------

TDOALWin* isOpendDOALWin() {
    return gTDOALWin;
}

void newDOALWin(unsigned char offline) {
    // Stored before the test for an open window, so a second call changes the offline state but
    // does not enable or disable the controls of the window already open.
    gDOALOffline = offline;
    if (gTDOALWin != nullptr) return;
    gDOALWinOwner.window = std::make_unique<TDOALWin>();
    gTDOALWin = gDOALWinOwner.window.get();
}

void closeDOALWin() {
    // Puts the lights back but keeps the window object; DOAL_windowClosed is the call that
    // destroys it.
    if (gTDOALWin != nullptr) gTDOALWin->RemoveParam();
}

void checkAction(const DOALControl& control) {
    if (gTDOALWin != nullptr) gTDOALWin->controlHit(control);
}

void buttonAction(const DOALControl& control) {
    if (gTDOALWin != nullptr) gTDOALWin->controlHit(control);
}

void sliderAction(const DOALControl& control) {
    if (gTDOALWin != nullptr) gTDOALWin->setLightnessWithControl(control);
}

void SliderFeedbackProc(const DOALControl& control, short) {
    if (gTDOALWin != nullptr) gTDOALWin->setLightnessWithControl(control);
}

void DOAL_windowClosed() {
    // The window deletes itself in this call and its destructor clears gTDOALWin, so the pointer
    // must not be kept across it.
    if (gTDOALWin != nullptr) gTDOALWin->windowClosed();
}

void OperationDOAL(GWorldPtr world) {
    if (gTDOALWin != nullptr) gTDOALWin->OperationDOAL(world);
}

long doalTimingTestCounter() {
    return gDOALTimingCounter;
}

} // namespace q7n::camera
