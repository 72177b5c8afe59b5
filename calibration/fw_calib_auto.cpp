// The loops keep the camera's own ranges as their bounds: each reads its range from the camera's
// inquiry register before it steps, and a range the camera does not answer, or one too narrow to
// form a step, ends the loop with the camera as it was. The side lamp's levels stay within 1..255.
#include "calibration/fw_calib_auto.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "calibration/fw_calib.h"
#include "calibration/temp_gain.h"
#include "camera/camera_kind.h"
#include "camera/doal_worlds.h"
#include "camera/fhd_ctl_api.h"
#include "camera/field_capture.h"
#include "camera/live_capture.h"
#include "camera/rgb_led.h"
#include "camera/up_down_cam.h"
#include "camera/vd_video.h"
#include "checks/color/pick_up_color.h"
#include "files/variation_menu.h"
#include "imaging/filters/hsl.h"
#include "imaging/filters/red_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/run/run_arming.h"
#include "machine/board_parameters.h"
#include "machine/camera_kind_flag.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "machine/robo_mk_edit.h"
#include "machine/side_lamp.h"
#include "machine/stage_moves.h"
#include "model/objects/board_display.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/date_wrappers.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

Q7N_HOOK_BAG(q7n::calibration::CalibrationPanelHooks)

namespace q7n::calibration {

namespace {

// Shift held: the full sequence beeps and pauses after its long steps.
constexpr int kShiftKeyCode = 0x38;

// A stored value read back within its limits, so that a damaged record never steers a loop.
long prefWithin(long offset, long lo, long hi) {
    return std::clamp<long>(prefs::read<SInt32>(offset), lo, hi);
}
// The clamp also settles an unset record: a stored 0 reads as 100 here, as 150 for the second
// sheet and as 50 for the third.
long virtualSheet1() {
    return prefWithin(kPrefFWVirtualSheet1, 100, 200);
}
long virtualSheet2() {
    return prefWithin(kPrefFWVirtualSheet2, 150, 250);
}
long virtualSheet3() {
    return prefWithin(kPrefFWVirtualSheet3, 50, 100);
}
long shutterWait() {
    return std::clamp<long>(prefs::read<UInt8>(kPrefFWShutterWait), 0, 30);
}

bool path8or16() {
    return isPCIVideo == 8 || isPCIVideo == 16;
}

bool doal2RGB() {
    return gHasDOAL2 && gMMCBIs198_RGB;
}

bool rgbLedMachine() {
    return gMMCBIs198_RGB != 0;
}

// The loops whose meter the RGB LEDs' adjustment redraws between its steps.
FWCalibLoops* gDrawnLoops = nullptr;

// A plain function carries no object, so it finds the loops through gDrawnLoops, which
// FWAutoCalib() sets around AutoRGB_LED() and clears afterwards. With a null pointer it draws
// nothing.
void drawFWCalibIdle() {
    if (gDrawnLoops != nullptr) gDrawnLoops->Draw();
}

bool shiftHeld() {
    return input::inputState().keyDown(kShiftKeyCode);
}

// The error code is dropped; s starts at 0, so a read that stores nothing gives 0.
long rowShutter(VDVideo* cam) {
    long s = 0;
    cam->GetRowShutter(&s);
    return s;
}

} // namespace

// True only with a camera object present. AutoLightness(target, startGain) and AutoWhiteBarance()
// rely on this and use the camera without a null check of their own.
bool adjustableCamera() {
    return GetFrontWindowVideoClass() != nullptr && (isFWVideo != 0 || isIIDC != 0);
}

// For these cameras AutoLightness() may trade shutter against gain and look for second shutters;
// for the others it moves the gain alone.
bool rowShutterCamera() {
    return isUSB3Video != 0 || isPCIVideo == 2 || isPCIVideo == 4 || path8or16();
}

bool pipelinedCamera() {
    return isUSB3Video != 0 || path8or16();
}

// --- the panel's questions, answered without a panel ---------------------------------------------

void FWCalibLoops::Draw() {
    calibMeter().getRGB_HSL();
}

// Measures anew and gives the lightness on the 16-bit scale, so 128 becomes 0x8000 and the top
// value 255.996 becomes 65535, which still fits the UInt16 the callers cast to. The meter keeps
// this sample, and sampleColour() and GetSampleSaturation() read it afterwards.
float FWCalibLoops::doCalib() {
    CalibMeter& meter = calibMeter();
    meter.getRGB_HSL();
    return meter._lightness * 256.0f;
}

// Every call counts the objects again. The array has nine entries so that a set number 1..8 is its
// own index; any other number gives 0.
long FWCalibLoops::useN(int n) {
    if (n < 1 || n > 8) return 0;
    long counts[9] = {};
    CountFwTempGainObj(counts);
    return counts[n];
}

// Takes no measure of its own: the value belongs to the last doCalib() or Draw(), so one of them
// must have run on the picture in question.
UInt16 FWCalibLoops::GetSampleSaturation() {
    if (GetFrontWindowVideoClass() == nullptr) return 0;
    return UInt16(std::clamp(calibMeter()._saturation * 256.0f, 0.0f, 65535.0f));
}

// Channels 1 to 3 move one needle; any other number sets all three, which is how AutoSideLamp()
// centres them again with channel 0 and offset 128.
void FWCalibLoops::setNeedleOffset(int channel, long offset) {
    CalibMeter& meter = calibMeter();
    const float v = float(offset);
    switch (channel) {
    case 1:
        meter.offsetR = v;
        break;
    case 2:
        meter.offsetG = v;
        break;
    case 3:
        meter.offsetB = v;
        break;
    default:
        meter.offsetR = meter.offsetG = meter.offsetB = v;
        break;
    }
}

// Runs frames through so that the next measure sees a setting just made. The extra frames count
// only for pipelined cameras: grab(2, 3) takes 2 frames on a plain camera and 5 on a pipelined
// one.
void FWCalibLoops::grab(int n, int pipelinedExtra) {
    VDVideo* cam = GetFrontWindowVideoClass();
    if (cam == nullptr) return;
    const int count = n + (pipelinedCamera() ? pipelinedExtra : 0);
    for (int i = 0; i < count; ++i) cam->CaptureCapture();
}

// --- automatic lightness -------------------------------------------------------------------------

short FWCalibLoops::AutoLightness() {
    // Works in rounds: each round moves the gain until the lightness is near the middle, and if
    // the gain then lies too low or too high in its range, the shutter moves by 50 and a new round
    // starts. The result is the gain found, or 0 without a camera, an adjustable path or a gain
    // range.
    if (isPCIVideo == 8) HS_switchNeutralLightness(1);
    VDVideo* cam = GetFrontWindowVideoClass();
    if (cam == nullptr) return 0;
    short result = 0;
    if (adjustableCamera()) {
        gShutterSpeedTempSheet = 0;
        const bool rowShutterKind = rowShutterCamera();
        const SInt8 rememberedSwitch = config::get<SInt8>(kConfigSecondShutter);
        int shutterChanges = 0;
        if (rowShutterKind) {
            shutterChanges = 16;
            // The standard gain must be found with the standard shutter, so an active second
            // shutter is switched off first, in the settings and in the camera.
            if (rememberedSwitch != 0) {
                config::set<SInt8>(kConfigSecondShutter, 0);
                gMyUseShutter2 = 0;
                SetTempShutter(0);
            }
        }
        // Every way out below this point has to call this, or the stored switch stays off. It puts
        // back the setting only; gMyUseShutter2 stays 0, and the free FWAutoCalib() compares the
        // two at its end and applies the setting again.
        auto restoreSwitch = [&] {
            if (rowShutterKind) config::set<SInt8>(kConfigSecondShutter, rememberedSwitch);
        };

        long gain = 0;
        long lastReading = 0;
        bool shutterChanged = false;
        for (;;) {
            int passLimit = 32;
            if (isFWVideo == 1) {
                UInt16 brightness = 0x8800;
                cam->setVDBrightness(&brightness);
                passLimit = 8;
            }
            long min = 0, max = 0;
            const OSErr rangeErr = cam->getMinMaxValue(kRegGainInquiry, &min, &max);
            if (rangeErr != 0 || max <= min) {
                DebugPrintf("AutoLightness: no gain range (err %d, %ld..%ld)\n", int(rangeErr), min, max);
                restoreSwitch();
                return 0;
            }
            const long range = max - min;
            // One gain step is taken as an equal share of the lightness scale. With a range of
            // 0..255 the step is 257, half 128 and the tolerance 385, so a reading of 30000 gives
            // (32768 - 30000) / 257 = 10 and the gain rises by 10.
            const long step = 65536 / range;
            const long half = step / 2;
            const long tolerance = step + half;
            gain = cam->getVDRealGain();
            for (int pass = 0; pass < passLimit; ++pass) {
                cam->flushVDBuffer();
                grab(2, 3);
                showScreen();
                const long reading = UInt16(doCalib());
                Draw();
                lastReading = reading;
                const bool within = isFWVideo == 1 ? std::labs(reading - 0x8000) < 417
                                                   : std::labs(reading - 0x7FFF) < tolerance;
                if (within) break;
                long delta = (0x8000 - reading) / step;
                // Matters for a coarse range under the fixed limit of 417. With a range of 100 the
                // step is 655 and half is 327: a reading 500 too dark gives 0 by the full step but
                // 1 by the half, so the gain still moves.
                if (delta == 0 && half != 0) delta = (0x8000 - reading) / half;
                if (delta == 0) break;
                gain = SInt16(gain + delta);
                // A gain past the range is not sent to the camera, but it stays in the variable,
                // and the choice of shutter direction below works from it.
                if (gain > max || gain < min) break;
                cam->setVDRealGain(gain);
                delay(5);
            }
            // Zero from the start for cameras without a row shutter, so they leave after one
            // round; the others get at most 16 shutter changes.
            if (shutterChanges <= 0) break;
            // A larger shutter number gives a darker picture. A gain within 16 of the bottom means
            // too much light, so the shutter goes up; a gain above the limit means too little, so
            // it goes down. With a range of 0..255 and a limit of 30, a gain of 80 is at 0.31 and
            // the shutter drops by 50.
            int direction = 0;
            if (gain - min < 16)
                direction = 1;
            else if (double(gain - min) / double(range) >
                     double(prefs::read<SInt32>(kPrefFWGainOverPercent)) / 100.0)
                direction = -1;
            if (direction == 0) break;
            long shutter = 0;
            if (cam->GetRowShutter(&shutter) != 0) break;
            long shutterMin = 0, shutterMax = 0;
            cam->getMinMaxValue(kRegShutterInquiry, &shutterMin, &shutterMax);
            // Reaching either end stops the search before the value is sent: from 280 downwards
            // the result is limited to 250, and the camera stays at 280.
            const long next = std::max(250L, std::min(shutter + 50 * direction, shutterMax));
            if (next == 250 || next == shutterMax) break;
            --shutterChanges;
            cam->SetRowShutter(next);
            grab(2, 3);
            shutterChanged = true;
        }

        setSliderValue(kCalibGainSlider, double(gain));
        if (shutterChanged) {
            char text[64];
            std::snprintf(text, sizeof text, "Shutter speed was set up with %d.", int(rowShutter(cam)));
            model::boardDisplay::drawMsg(text);
        }
        // Zero means that no standard shutter is known yet, so the present one is recorded once
        // and later runs leave it alone.
        if (gShutterSpeed == 0) {
            gShutterSpeed = SInt32(rowShutter(cam));
            prefs::write<SInt32>(kPrefRowShutter, gShutterSpeed);
        }
        // This runs while the stored second-shutter switch is still off and only when no second
        // shutter is known. FWAutoCalib() clears gShutterSpeed2 to ask for a new search.
        if (rowShutterKind && gShutterSpeed2 == 0)
            findSecondShutters(UInt16(lastReading), rowShutter(cam), true);
        restoreSwitch();
        result = SInt16(gain);
    }

    // A fine trim by brightness once the gain stands. The error is added one to one: a brightness
    // of 34816 with a reading of 33000 becomes 34816 + 32767 - 33000 = 34583.
    if (isFWVideo == 1) {
        for (int pass = 0; pass < 5; ++pass) {
            grab(1, 0);
            const long reading = UInt16(doCalib());
            Draw();
            if (reading == 0x7FFF) break;
            UInt16 brightness = 0;
            cam->getVDBrightness(&brightness);
            UInt16 next = UInt16(std::clamp<long>(long(brightness) + 0x7FFF - reading, 0, 0xFFFF));
            cam->setVDBrightness(&next);
            // Kind 0 is kept within 0x6000..0xA000: a value outside is replaced at once by the
            // nearer end.
            if (cam->fwKind() == 0 && (next < 0x6000 || next > 0xA000)) {
                UInt16 inside = next > 0xA000 ? 0xA000 : 0x6000;
                cam->setVDBrightness(&inside);
            }
        }
    }
    return result;
}

// The three second shutters of the virtual sheets, searched from the shutters stored for them.
void FWCalibLoops::findSecondShutters(UInt16 target, long standard, bool pathLevels) {
    VDVideo* cam = GetFrontWindowVideoClass();
    if (cam == nullptr) return;
    // The capture boards of kinds 8 and 16 search the first two sheets at fixed levels.
    const bool fixedLevels = path8or16() && pathLevels;
    // Each of the first two searches starts from the shutter its sheet had last time and stores
    // what it finds, so later searches start close. The third starts from the standard shutter.
    // The camera is left at the standard shutter, while gShutterSpeed2 keeps the third result.
    cam->SetRowShutter(prefs::read<SInt32>(kPrefFWShutterRowSpeed1));
    gShutterSpeed2 = SInt32(GetSecondShutter(target, short(fixedLevels ? 190 : virtualSheet1())));
    prefs::write<SInt32>(kPrefFWShutterRowSpeed1, gShutterSpeed2);
    cam->SetRowShutter(prefs::read<SInt32>(kPrefFWShutterRowSpeed2));
    gShutterSpeed2 = SInt32(GetSecondShutter(target, short(fixedLevels ? 230 : virtualSheet2())));
    prefs::write<SInt32>(kPrefFWShutterRowSpeed2, gShutterSpeed2);
    cam->SetRowShutter(standard);
    gShutterSpeed2 = SInt32(GetSecondShutter(target, short(virtualSheet3())));
    // The lower limit of 125 applies to the stored value only; gShutterSpeed2 keeps the figure
    // that was found.
    prefs::write<SInt32>(kPrefFWShutterRowSpeed3, std::max<SInt32>(gShutterSpeed2, 125));
    cam->SetRowShutter(standard);
    if (gShutterBegin != 0) delay(30);
    grab(2, 2);
}

// --- lightness to a stored target ----------------------------------------------------------------

short FWCalibLoops::AutoLightness(UInt16 target, short startGain) {
    // Finds the gain at which the picture has the lightness stored for a set. It counts in steps
    // above the range's minimum, makes one jump close to the target when the range is wide, and
    // then moves by single steps. The result is an absolute gain, and 0 means that no search took
    // place.
    if (!adjustableCamera()) return 0;
    VDVideo* cam = GetFrontWindowVideoClass();
    long min = 0, max = 0;
    if (const OSErr err = cam->getMinMaxValue(kRegGainInquiry, &min, &max); err != 0 || max < min) {
        DebugPrintf("AutoLightness:startgain: no gain range (err %d, %ld..%ld)\n", int(err), min, max);
        return 0;
    }
    const long range = max == min ? 1 : max - min;
    const long step = 65536 / range;
    long offset = std::clamp<long>(startGain, min, max) - min;
    const long t = target;
    cam->setVDRealGain(min + offset);
    delay(3);
    cam->flushVDBuffer();
    grab(2, 0);
    delay(3);
    long reading = UInt16(doCalib());

    const bool wide = range > 20;
    const int passLimit = wide ? 16 : 8;
    if (wide) {
        // With a range of 100 the step is 655, so a reading of 20000 against a target of 32768
        // jumps 12768 / 655 = 19 steps up. A jump that would not land inside the range is left
        // out, and the single steps start from the given gain.
        const long jump = std::labs(reading - t) / step;
        if (jump != 0) {
            const long next = reading > t ? offset - jump : offset + jump;
            if (next > 0 && min + next < max) {
                cam->setVDRealGain(min + next);
                delay(3);
                grab(2, 0);
                delay(2);
                reading = UInt16(doCalib());
                offset = next;
            }
        }
    }
    // The slider follows the trial gains during the search and gets this value back at the end,
    // since a set's gain is not the one it should go on showing.
    const double keptSlider = sliderValue(kCalibGainSlider);
    const long tolerance = step + step / 2;
    long result = offset;
    int passes = 0;
    for (int pass = 0; pass < passLimit; ++pass) {
        ++passes;
        const long previous = reading;
        const long next = previous < t ? offset + 1 : previous > t ? offset - 1 : offset;
        cam->setVDRealGain(min + next);
        delay(2);
        cam->flushVDBuffer();
        grab(2, 0);
        showScreen();
        setValue(kCalibGainSlider, double(min + next));
        delay(3);
        const long now = UInt16(doCalib());
        Draw();
        result = next;
        // A wide range ends within one and a half steps of the target. A narrow one ends when a
        // step makes things worse and goes back by one: for a target of 30000, offset 4 reading
        // 29000 and offset 5 reading 33000 miss by 1000 and 3000, so 4 is kept.
        if (wide) {
            if (std::labs(now - t) < tolerance) break;
        } else if (std::labs(previous - t) < std::labs(now - t)) {
            result = offset;
            break;
        }
        if (next < 0 || min + next > max) break;
        reading = now;
        offset = next;
    }
    cam->setVDRealGain(min + result);
    if (passes == 1) {
        Button85();
        delay(15);
    }
    setSliderValue(kCalibGainSlider, keptSlider);
    return SInt16(min + result);
}

// --- white balance -------------------------------------------------------------------------------

namespace {

struct SampleColour {
    long red = 0, green = 0, blue = 0;
    UInt16 saturation = 0;
};

// Brings the meter's values back to the 16-bit scale, where the balance registers are counted. The
// channels are long so that their differences can be negative.
SampleColour sampleColour(const CalibMeter& meter) {
    SampleColour c;
    c.red = long(meter._red * 256.0f);
    c.green = long(meter._green * 256.0f);
    c.blue = long(meter._blue * 256.0f);
    RGBColor rgb{UInt16(std::clamp(c.red, 0L, 65535L)), UInt16(std::clamp(c.green, 0L, 65535L)),
                 UInt16(std::clamp(c.blue, 0L, 65535L))};
    HSLColor hsl{};
    RGB2HSL(&rgb, &hsl);
    c.saturation = hsl.saturation;
    return c;
}

// The two values follow the order of writing: with whiteFirst the first one is the white value,
// without it the black value. A caller that changes the flag must also swap the arguments.
void writeBalance(VDVideo* cam, long first, long second, bool whiteFirst) {
    UInt16 a = UInt16(first), b = UInt16(second);
    if (whiteFirst) {
        cam->setVDWhite(&a);
        cam->setVDBlack(&b);
    } else {
        cam->setVDBlack(&a);
        cam->setVDWhite(&b);
    }
}

// The lights of a DOAL2 RGB machine while it balances: the DOAL alone.
void balanceLightsOn() {
    if (gDOAL_Stat == 0 && gHasDOAL) {
        // The level is sent only when it differs from the one sent last, which gDOAL_PWM0
        // remembers, and it goes out before the light is switched on.
        if (gDOAL_PWM != gDOAL_PWM0) {
            gDOAL_PWM0 = gDOAL_PWM;
            char cmd[48];
            if (gHasMMCB_WPWM)
                std::snprintf(cmd, sizeof cmd, "WPWM ,%d,,,,,,\r\n", int(gDOAL_PWM));
            else
                std::snprintf(cmd, sizeof cmd, "PWM,%ld,,7\r", long(gDOAL_PWM));
            sendToRobot(cmd);
        }
        sendToRobot("O19\r");
        gDOAL_Stat = 1;
    }
    sendToRobot("O-20\r");
    machine::setSideLamp(0);
    if (gHML_GREEN_STAT) {
        sendToRobot("O-22\r");
        gHML_GREEN_STAT = 0;
    }
    if (gHML_BLUE_STAT) {
        sendToRobot("O-24\r");
        gHML_BLUE_STAT = 0;
    }
}

// Sets a fixed state and not the one found before balancing: DOAL off, side lamp, green and blue
// on. The status flags keep a command from being sent for a light already in that state.
void balanceLightsOff() {
    if (gDOAL_Stat != 0 && gHasDOAL) {
        sendToRobot("O-19\r");
        gDOAL_Stat = 0;
    }
    sendToRobot("O-20\r");
    machine::setSideLamp(1);
    if (!gHML_GREEN_STAT) {
        sendToRobot("O22\r");
        gHML_GREEN_STAT = 1;
    }
    if (!gHML_BLUE_STAT) {
        sendToRobot("O24\r");
        gHML_BLUE_STAT = 1;
    }
}

} // namespace

void FWCalibLoops::AutoWhiteBarance(bool reset) {
    // Green is the reference: the black value moves by green minus blue and the white value by
    // green minus red until both moves are small. With reset the search starts from the neutral
    // 0x8000, otherwise from what the camera holds now. An RGB-LED machine without the second DOAL
    // unit is left untouched.
    if (gMMCBIs198_RGB && !gHasDOAL2) return;
    if (isPCIVideo == 8) HS_switchNeutralLightness(1);
    if (!adjustableCamera()) return;
    VDVideo* cam = GetFrontWindowVideoClass();
    if (doal2RGB()) balanceLightsOn();

    UInt16 black = 0x8000, white = 0x8000;
    if (!reset) {
        // The balancing lights are already on here, so this way out has to switch them back too.
        if (cam->getVDBlack(&black) != 0 || cam->getVDWhite(&white) != 0) {
            DebugPrintf("AutoWhiteBarance: the balance cannot be read\n");
            if (doal2RGB()) balanceLightsOff();
            return;
        }
    }
    long b = black, w = white;
    writeBalance(cam, b, w, false);

    // The tolerance is compared with the move, which is the colour difference already divided.
    // With a divisor of 3, a limit of 417 accepts a difference of up to 1250.
    const long tolerance = isPCIVideo == 2 ? 104 : 417;
    const int passLimit = isUSB3Video != 0 ? 32 : doal2RGB() ? 24 : isPCIVideo == 2 ? 12 : 7;
    auto measure = [&] {
        cam->flushVDBuffer();
        grab(3, 0);
        showScreen();
        doCalib();
        Draw();
        return sampleColour(calibMeter());
    };
    for (int pass = 0; pass < passLimit; ++pass) {
        SampleColour c = measure();
        // A strongly coloured sample takes half the difference, a weak one a third. Green 33000
        // and blue 30000 at low saturation give a move of 1000, so black goes from 32768 to 33768
        // and another pass follows.
        long divisor = c.saturation < 0x4000 ? 3 : 2;
        const long dB = (c.green - c.blue) / divisor;
        b = std::clamp(b + dB, 0L, 0xFFFFL);
        writeBalance(cam, b, w, false);
        // The second measure is needed because the black value has just changed the picture; white
        // is worked out from the new colours.
        c = measure();
        divisor = c.saturation < 0x4000 ? 3 : 2;
        const long dW = (c.green - c.red) / divisor;
        w = std::clamp(w + dW, 0L, 0xFFFFL);
        writeBalance(cam, w, b, true);
        if (std::labs(dB) < tolerance && std::labs(dW) < tolerance) break;
    }
    MemorizeCurrentlyWhiteBalance(UInt16(w), UInt16(b));
    // The sliders have their own scales: for isPCIVideo 2 the full 65535 shows as 83 and 0x8000 as
    // 41, elsewhere they show as 255 and 128.
    auto shown = [](long v) { return isPCIVideo == 2 ? double((v * 1329) >> 20) : double(v / 256); };
    setSliderValue(kCalibWhiteSlider, shown(w));
    setSliderValue(kCalibBlackSlider, shown(b));
    if (doal2RGB()) balanceLightsOff();
}

// --- second shutters -----------------------------------------------------------------------------

long FWCalibLoops::GetSecondShutter(UInt16 target, short level) {
    // Moves the shutter until the lightness meets the target and returns the shutter found. The
    // level stands in gShutterSpeedTempSheet while the pictures are taken and is cleared on the
    // way out.
    VDVideo* cam = GetFrontWindowVideoClass();
    if (cam == nullptr) return 0;
    gShutterSpeedTempSheet = level;
    long shutterMin = 0, shutterMax = 0;
    const OSErr rangeErr = cam->getMinMaxValue(kRegShutterInquiry, &shutterMin, &shutterMax);
    long s = 0;
    const OSErr readErr = cam->GetRowShutter(&s);
    const long range = shutterMax - shutterMin;
    // Sets how far one correction goes. For a shutter range of 10000, parts is 100 and the divisor
    // 655, so a reading 6550 too dark lowers the shutter by 10. At the second sheet's level parts
    // is 50, the divisor 1310, and the same reading moves it by 5.
    const long parts = level == virtualSheet2() ? range / 200 : range / 100;
    if (rangeErr != 0 || readErr != 0 || parts <= 0) {
        // Too narrow a range gives no step: the shutter stays where it is.
        DebugPrintf("GetSecondShutter: shutter range %ld..%ld gives no step (err %d, %d)\n", shutterMin,
                    shutterMax, int(rangeErr), int(readErr));
        gShutterSpeedTempSheet = 0;
        return s;
    }
    const long divisor = 65536 / parts;
    for (int pass = 0; pass < 32; ++pass) {
        if (gShutterBegin != 0) delay(gShutterBegin);
        cam->flushVDBuffer();
        grab(2, 2);
        showScreen();
        const long reading = UInt16(doCalib());
        Draw();
        if (std::abs(int(SInt16(UInt16(target - reading)))) < 64) break;
        const long w = (0x8000 - reading) / divisor;
        if (w == 0) break;
        s = std::clamp(s - w, shutterMin, shutterMax);
        // A value at either end is returned without being sent to the camera; findSecondShutters()
        // sets the shutter itself after each search.
        if (s == shutterMin || s == shutterMax) break;
        cam->SetRowShutter(s);
    }
    gShutterSpeedTempSheet = 0;
    return s;
}

short FWCalibLoops::AutoLightness_3DRedWhiteSideLED() {
    // The stereo unit of the 3D capture is not part of this machine: its calibration never counts as
    // registered, so the low-angle light has no shutter of its own to find.
    return 0;
}

// --- side lamp -----------------------------------------------------------------------------------

void FWCalibLoops::AutoSideLamp() {
    // Searches for the side lamp level at which the measured channel meets its target: red
    // normally, blue when a colour effect is set. Each pass takes fresh frames, works out the
    // difference and moves the level the other way. The level found is stored and is where the
    // next run begins.
    if (isPCIVideo == 8) HS_switchNeutralLightness(HS_getExceptSidelamp() ? 0 : 1);
    VDVideo* cam = GetFrontWindowVideoClass();
    if (cam == nullptr) return;
    const bool fastPath = isUSB3Video != 0 || path8or16();
    machine::setSideLamp(1);
    delay(2);
    if (fastPath) delay(2);

    enum class Variant { simple, repeatedZeros, fine };
    // The simple search ends at the first exact hit after the opening pass. The other two go on
    // and end at the sixth hit in total, which need not be in a row.
    const Variant variant = isUSB3Video == 8 ? Variant::fine
                            : fastPath       ? Variant::repeatedZeros
                                             : Variant::simple;
    const bool ownTarget = isUSB3Video == 4 || isUSB3Video == 8 || path8or16();
    long stored = prefs::read<SInt32>(kPrefSideLampTarget);
    stored = stored == 0 ? 128 : std::clamp(stored, 1L, 255L);
    const long shownTarget = ownTarget ? stored : 128;
    // Here the stored target enters the red difference. In the other cases, and for blue, the loop
    // aims at 128.
    const bool targetInDifference = (isUSB3Video == 4 || path8or16()) && !doal2RGB();
    const long colourEffect = prefs::read<SInt32>(kPrefSideLedIsBlue);
    const int passLimit = variant == Variant::fine ? 64 : 24;
    const int extraGrabs = path8or16() ? 6 : isUSB3Video == 4 ? 3 : 0;

    // One entry for each pass, so its size must not fall below the largest passLimit, which is 64.
    SInt16 history[64] = {};
    int sign = 1, lastMove = 0, zeros = 0, against = 0, resonance = 0, topHits = 0, bottomHits = 0;
    bool fine = false;
    long level = 0;
    for (int p = 0; p < passLimit; ++p) {
        for (int i = 0; i < 3 + extraGrabs; ++i) cam->CaptureCapture();
        // Both worlds are copied because the meter reads gWorld at a ratio of 1.0 or more and
        // gVDWorld below it.
        if (GetRedWorld(Boolean(true)) == gVDWorld2 && gVDWorld2 != nullptr) {
            CopyWorld(gVDWorld2, gVDWorld);
            CopyWorld(gWorld2, gWorld);
        }
        if (GWorldPtr world = cam->world()) {
            // The cut level is shared with other code, so it is changed for this one call and put
            // back straight after.
            const SInt16 keptCut = gWhiteCutLevelBase;
            gWhiteCutLevelBase = 31;
            Rect bounds{};
            GetPortBounds(world, &bounds);
            PickUpColorEffect(world, bounds, SInt16(colourEffect & 0xFFFF), 0, 0);
            gWhiteCutLevelBase = keptCut;
        }
        showScreen();
        // The offset serves the drawing only: with a target of 140 a red level of 140 is drawn at
        // 128, straight up. The difference below uses the meter's own value, which the offset does
        // not touch.
        setNeedleOffset(1, shownTarget);
        Draw();
        setNeedleOffset(0, 128);
        const CalibMeter& meter = calibMeter();
        long d = 0;
        if (colourEffect != 0)
            d = long(meter._blue - 128.0f);
        else
            d = long(meter._red - float(targetInDifference ? shownTarget : 128));
        history[p] = SInt16(d);
        if (p == 0) level = SInt16(prefs::read<SInt32>(kPrefSideLampLevel) & 0xFFFF);

        if (p >= 1 && d == 0) {
            if (variant == Variant::simple) break;
            if (zeros > 4) break;
            ++zeros;
            continue;
        }
        long next = level;
        bool stop = false;
        const long magnitude = std::labs(d);
        if (variant != Variant::fine) {
            // Half the difference is taken off or added: 20 too bright at level 100 gives 90. A
            // difference of 1 would halve to 0 and never move, so it counts as 1.
            long q = magnitude / 2;
            if (magnitude == 1) q = 1;
            next = d >= 0 ? level - q : level + q;
            if (next > 254) {
                next = 255;
                stop = true;
            } else if (next <= 0) {
                next = 1;
                stop = true;
            }
        } else {
            if (p >= 1) {
                // Counts moves after which the reading lies on the side moved to: up and now too
                // bright, or down and now too dark. Six in a row turn sign, which reverses all
                // later steps; any other outcome starts the count again.
                if ((lastMove > 0 && d > 0) || (lastMove < 0 && d < 0)) {
                    if (++against >= 6) {
                        sign = -sign;
                        against = 0;
                    }
                } else {
                    against = 0;
                }
                // A crossing means that the difference changed sign since the last pass. Growth
                // compares with two passes back, on the same side of the swing. Once the swing
                // stops growing, from pass 7 on, the single steps begin; in that mode eleven
                // crossings without real growth end the search, as the level only swings about the
                // target.
                const bool crossing = (d > 0 && history[p - 1] < 0) || (d < 0 && history[p - 1] > 0);
                const long growth = magnitude - (p >= 2 ? std::abs(int(history[p - 2])) : 0);
                if (crossing) {
                    if (!fine && p >= 7 && growth < 2) {
                        resonance = 0;
                        fine = true;
                    }
                    if (fine && growth <= 1 && ++resonance >= 11) {
                        DebugPrintfWithTime("resonanceCnt over 10:diff:%d\n", int(d));
                        break;
                    }
                }
            }
            // Below 64 a third of the difference is taken, so 60 moves the level by 20, while 100
            // moves it by 50. The first pass takes half in any case.
            const long divisor = p == 0 ? 2 : magnitude < 64 ? 3 : 2;
            if (!fine) {
                // Single steps also begin once the difference is 9 or less in the normal direction
                // at a level up to 199. Above 200 the larger steps come back.
                if (p >= 2 && magnitude <= 9 && sign == 1 && level <= 199) fine = true;
            } else if (level > 200) {
                fine = false;
            }
            if (fine)
                next = d >= 0 ? level - sign : level + sign;
            else
                next = d >= 0 ? level - sign * (magnitude / divisor) : level + sign * (magnitude / divisor);
            lastMove = d >= 0 ? -sign : sign;
            // The first five hits on a limit hold the level there; the sixth sends it to 127 so
            // that the search can start afresh from the middle, and the count begins again.
            if (next >= 255) {
                next = ++topHits >= 6 ? 127 : 255;
                if (topHits >= 6) topHits = 0;
            } else if (next <= 0) {
                next = ++bottomHits >= 6 ? 127 : 1;
                if (bottomHits >= 6) bottomHits = 0;
            }
        }
        setValue(kCalibSideLampSlider, double(next));
        // The limit is not sent here, since the same level goes to the lamp after the loop.
        if (stop) {
            level = next;
            break;
        }
        machine::setSideLampLevel(next);
        delay(2);
        level = next;
    }

    prefs::write<SInt32>(kPrefSideLampLevel, SInt32(level));
    setValue(kCalibSideLampSlider, double(level));
    machine::setSideLampLevel(level);
    if (isPCIVideo == 8 && HS_getExceptSidelamp()) HS_switchNeutralLightness(1);
    if (doal2RGB())
        gSideLampFF_Mode = false;
    else
        machine::setSideLamp(0);
    delay(fastPath ? 4 : 2);
    for (int i = 0; i < (fastPath ? 6 : 3); ++i) cam->CaptureCapture();
    showScreen();
}

// --- the full sequence ---------------------------------------------------------------------------

void FWCalibLoops::FWAutoCalib() {
    // Finds the standard settings first, then the side lamp level, then the gain of each user set
    // in use. The order matters: the sets are worked out under the standard shutter and balance,
    // and the standard gain found first is what the camera returns to at the end.
    VDVideo* cam = GetFrontWindowVideoClass();
    if (cam == nullptr) return;
    const bool shift = shiftHeld();
    auto pauseWithShift = [shift] {
        if (!shift) return;
        sysbeep();
        delay(30);
    };
    long standardShutter = 0;
    if (rgbLedMachine()) {
        cam->SetShutter(prefs::read<SInt32>(kPrefFWShutter));
        delay(2);
        grab(3, 3);
        standardShutter = rowShutter(cam);
        gMyUseShutter2 = 0;
    }

    long standardGain = 0;
    if (rgbLedMachine()) {
        if (gHasDOAL2) {
            standardShutter = rowShutter(cam);
            prefs::write<SInt32>(kPrefRowShutter, SInt32(standardShutter));
            grab(2, 2);
            AutoWhiteBarance(false);
        } else if (isUSB3Video != 0) {
            standardShutter = rowShutter(cam);
            prefs::write<SInt32>(kPrefRowShutter, SInt32(standardShutter));
        }
        gDrawnLoops = this;
        AutoRGB_LED(drawFWCalibIdle);
        gDrawnLoops = nullptr;
        standardGain = cam->getVDRealGain();
        drawFWCalibIdle();
        if (gHasDOAL2) {
            // Lives as long as the program and counts its runs: the first three leave a known
            // second shutter alone, the fourth clears it and forces a new search, and then the
            // count starts over.
            static int shutterCheckCount = 0;
            gShutterBegin = 1;
            const int n = shutterCheckCount++;
            if (n >= 3) {
                gShutterSpeed2 = 0;
                shutterCheckCount = 0;
            }
            if (gShutterSpeed2 == 0) findSecondShutters(0x7FFF, standardShutter, false);
        }
        SetTempShutter(0);
        grab(2, 2);
    } else {
        standardGain = AutoLightness();
        // 21846 is just over a third of the full scale. Such a strong cast is first balanced from
        // neutral values, and the lightness is found again because the new balance has changed the
        // picture.
        if (GetSampleSaturation() >= 21846) {
            AutoWhiteBarance(true);
            standardGain = AutoLightness();
        }
        AutoWhiteBarance(false);
        // The last balancing may have moved the lightness, so it is measured once more, and the
        // gain is searched again only if it is 418 or more from the middle.
        const long reading = UInt16(doCalib());
        if (std::labs(reading - 0x8000) >= 418) standardGain = AutoLightness();
        AutoLightness_3DRedWhiteSideLED();
    }

    if ((GetMMCBVersion() & 0x2) != 0 && gHasSideLamp && !doal2RGB() &&
        !CMMCB::singleton->hasUVSideLighting()) {
        CalibMeter& meter = calibMeter();
        const float keptRatio = meter._ratio;
        // The lamp is judged on the largest centred area and on gWorld, which the meter reads from
        // this ratio on. The former ratio comes back afterwards.
        meter._ratio = 1.0f;
        AutoSideLamp();
        pauseWithShift();
        meter._ratio = keptRatio;
    }

    // A camera the loops cannot adjust has no gain to find for the sets: they keep theirs.
    int counted = 0;
    if (adjustableCamera()) {
        for (int n = 1; n <= 8; ++n) {
            TempGain set = userTempGain(n);
            // A set that no object uses, or one marked for low gain, keeps its values.
            if (useN(n) == 0 || (set.flag & kTempGainLowGain) != 0) continue;
            if (set.mylightness != 0) {
                SetLampIcon(kCalibLampIconItem, n);
                set.gain = AutoLightness(set.mylightness, short(std::max<SInt32>(set.gain, 0)));
                storeUserTempGain(n, set);
                ++counted;
                pauseWithShift();
                continue;
            }
            const std::string format = res::localizedString("STR129_79", "FWCalibVuzo")
                                           .value_or("The lightness of %s (0: measure it)");
            char message[512];
            std::snprintf(message, sizeof message, format.c_str(),
                          config::customSetName(std::size_t(n - 1)).c_str());
            const long answer = openSheetWindow(message);
            // A negative answer leaves the set as it is, a positive one is taken as its lightness,
            // limited to 16 bits, and 0 measures it now.
            if (answer < 0) continue;
            if (answer > 0) {
                set.mylightness = UInt16(std::min(answer, 65535L));
            } else {
                // The picture is taken at the set's own gain, and the standard gain returns before
                // the next set. A result of 0 would count as unknown, so the question would come
                // again in the next run.
                cam->setVDRealGain(set.gain);
                delay(6);
                grab(4, 4);
                showScreen();
                set.mylightness = UInt16(doCalib());
                cam->setVDRealGain(standardGain);
                delay(2);
                grab(3, 3);
                showScreen();
            }
            storeUserTempGain(n, set);
        }
    }
    // The search for a set leaves the camera at that set's gain, so the standard gain must be put
    // back once at least one set was searched.
    if (counted > 0) {
        SetLampIcon(kCalibLampIconItem, 0);
        setValue(kCalibGainSlider, double(standardGain));
        cam->setVDRealGain(standardGain);
        delay(2);
        grab(3, 3);
        doCalib();
        Button85();
        grab(2, 3);
    }
    SetupDOALCaptureCount();
    delay(15);
    RenewDOALCaptureCount();
    MainSideCamera_CaptureTimingCalibration();
    gShutterBegin = 0;
    gRedWorldPtr = nullptr;
}

// --- the scheduled calibration -------------------------------------------------------------------

long AutoCalibrate(long ticks) {
    CalibrationPanelHooks& panel = calibrationPanelHooks();
    gShutterBegin = SInt32(shutterWait());
    panel.Open_FWCalibVuzo(1);
    // Stands in when no panel is open: its own methods answer in place of the panel's. It lives on
    // the stack, so the pointer must not be kept beyond this call.
    FWCalibLoops plain;
    FWCalibLoops* loops = panel.IsOpenedFWCalib();
    if (loops == nullptr) loops = &plain;
    loops->stopTimer();
    const bool light = prefs::read<SInt32>(kPrefFWCalibAutoLight) != 0;
    const bool white = prefs::read<SInt32>(kPrefFWCalibAutoWhite) != 0;
    // With automatic light off, the white balance runs whatever the white setting says; both on
    // give the full sequence, and light alone gives the lightness only.
    if (!light) {
        loops->AutoWhiteBarance(false);
        SetupDOALCaptureCount();
    } else if (white) {
        loops->FWAutoCalib();
    } else {
        loops->AutoLightness();
        SetupDOALCaptureCount();
    }
    loops->close();
    if (ticks != 0) delay(ticks);
    hooks::Hooks<machine::RoboMKEditHooks>::get().doUpdate(nullptr);
    return 1;
}

void doCalibrate() {
    calibrationPanelHooks().Open_FWCalibVuzo(0);
}

void doCalibrateAuto() {
    AutoCalibrate(30);
}

// Returns 0 only when the move to the calibration position fails. Every other way out gives 1,
// also when nothing had to be done.
UInt8 FWAutoCalib(unsigned char dueOnly) {
    const CalibIdleHold hold;
    if (GetFrontWindowVideoClass() == nullptr) return 1;
    if (prefs::read<SInt32>(kPrefFWCalibAutoLight) == 0 && prefs::read<SInt32>(kPrefFWCalibAutoWhite) == 0)
        return 1;
    UInt32 now = 0;
    xGetDateTime(&now);
    const bool arrangeable = files::possibleAutoDeal();
    const bool logging = (prefs::read<UInt8>(kPrefCalibOptionFlags) & kCalibLogFlag) != 0;
    if (logging)
        DebugPrintf("FWAutoCalib::%u:%u,%d(%ld)\n", unsigned(now),
                    unsigned(prefs::read<UInt32>(kPrefFWCalibNextTime)), int(dueOnly), long(gRunCount));
    if (dueOnly != 0) {
        const bool due = prefs::read<UInt32>(kPrefFWCalibNextTime) < now;
        // While no automatic arrangement is possible, a timed call passes only as long as
        // gCalibCount4NC is 0. The line below raises it, so the next timed calls stop here.
        if (!due || (gCalibCount4NC != 0 && !arrangeable)) return 1;
    }
    if (!arrangeable) ++gCalibCount4NC;
    // The interval is in minutes and the clock in seconds: 1440 adds 86400. The time is stored
    // before the move, so after a failed move or without a position a timed call waits for the
    // next interval.
    const UInt32 next = now + UInt32(prefs::read<SInt32>(kPrefFWCalibMinuteStr)) * 60u;
    prefs::write<UInt32>(kPrefFWCalibNextTime, next);

    const long x = prefs::read<SInt32>(kPrefCalibPosX), y = prefs::read<SInt32>(kPrefCalibPosY);
    if (x == 0 && y == 0) return 1;
    if (!AptpNoAid(x, y, nullptr)) return 0;
    if (logging)
        DebugPrintf("FWAutoCalib::EXEC:%u:%u,%d(%ld)\n", unsigned(now), unsigned(next), int(dueOnly),
                    long(gRunCount));
    moveUpDownCamCalibrationPosition();
    VDVideo* cam = GetFrontWindowVideoClass();
    // Frames taken before the move still show the old place, so 3 are run through, 6 on a
    // pipelined camera, and one more at a frame rate of 15.
    for (int i = 0; i < 3 + (pipelinedCamera() ? 3 : 0); ++i) cam->CaptureCapture();
    if (gFrameRate == 15) cam->CaptureCapture();
    camera::reCapture_Frame(0, float(gFrameRate));

    cantScreenBack = true;
    if (adjustableCamera())
        AutoCalibrate(0);
    else
        doCalibrateAuto();
    cantScreenBack = false;
    // AutoLightness() may have switched the second shutter off in the camera while the setting
    // stayed on; here the camera follows the setting again.
    if (config::get<SInt8>(kConfigSecondShutter) != gMyUseShutter2) {
        gMyUseShutter2 = config::get<SInt8>(kConfigSecondShutter);
        SetTempShutter(0);
        delay(2);
    }
    return 1;
}

} // namespace q7n::calibration
