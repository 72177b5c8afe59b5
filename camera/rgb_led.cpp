/*
 * Drives the board light as three colour channels and steers them until the camera picture
 * averages to mid-grey. Channel calls go through rgbChannelLight, which picks the physical light
 * from the machine's globals, so level, switch and stored preference belong to the light and not
 * to the colour. The balance loop measures a picture, reads the levels back, moves them one step
 * and measures again. RgbLedLights keeps the window's copy of the values over the same setters,
 * while a shared open flag ties together opening, meter refresh and closing. Set2NowRGBLevel
 * bypasses the channel mapping and reads the lights directly.
 */
#include "camera/rgb_led.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "camera/camera_kind.h"
#include "camera/camera_worlds.h"
#include "camera/doal_lighting.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/vd_video.h"
#include "imaging/filters/color_stats.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/side_led.h"
#include "imaging/tasks/world_copies.h"
#include "machine/command_channel.h"
#include "machine/lighting_state.h"
#include "machine/side_lamp.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

Q7N_HOOK_BAG(q7n::camera::RgbLedWindowHooks)

namespace q7n::camera {

namespace {

// Both text tables are indexed by channel, not by light, so the alert names the colour that hit
// its limit whichever lamp drives it.
constexpr const char* kShortOf[3] = {"short of the Red level. ", "short of the Green level. ",
                                     "short of the Blue level. "};
constexpr const char* kTooSmall[3] = {"Red level is too small.", "Green level is too small.",
                                      "Blue level is too small."};

// Takes the hook's answer when the window is opened and is cleared by rgbLedWindowClosed; while it
// is set, a second open does nothing and the meters are refreshed.
bool gWindowOpen = false;
std::uint32_t gLastMeterTicks = 0;
bool gMeterImageMade = false;

void send(const char* command) {
    sendToRobot(command);
}

// Switches an RGB DOAL2 LED output to follow its level: on for a level other than 0, off for 0.
void followLevel(long level, SInt32& stat, const char* on, const char* off) {
    // The stat flag remembers the last switch sent, so moving from level 10 to 11 sends no switch
    // command, while 0 to 1 sends one. An output switched off by hand has stat 0 and is therefore
    // lit again by the next level other than 0.
    if (level != 0 && stat == 0) {
        send(on);
        stat = 1;
    } else if (level == 0 && stat != 0) {
        send(off);
        stat = 0;
    }
}

void switchOutput(bool on, SInt32& stat, const char* onText, const char* offText) {
    if (on == (stat != 0)) return;
    send(on ? onText : offText);
    stat = on ? 1 : 0;
}

// Because the preference field follows the light, the side lamp uses the same field whether it
// serves as the red or the blue channel.
std::size_t storedOffset(RgbLight light) {
    switch (light) {
    case RgbLight::sideLamp:
        return kPrefSideLampLevel;
    case RgbLight::greenLED:
        return kPrefHMLGreenLevel;
    case RgbLight::blueLED:
        return kPrefHMLBlueLevel;
    case RgbLight::doalSteady:
        return kPrefDOALSysLevel;
    case RgbLight::whiteLED:
        return kPrefWLEDSysLevel;
    }
    return kPrefSideLampLevel;
}

// Both bounds are excluded: a fraction of exactly 0.495 still counts as outside the target band.
bool strictlyInside(double v, double low, double high) {
    return v > low && v < high;
}

// The watch cursor's frame n of eight: the watch (cursor 4), then its hand turned by 45 degrees a
// frame (cursors 201 to 207), as the job cursor turns.
void showRGBWatchFrame(long n) {
    const short frame = short(n % 8);
    setCursor(frame == 0 ? 4 : short(200 + frame));
}

// The arrow comes back however the balance ends.
struct RGBArrowOnExit {
    // Copying is barred so that the arrow is set once, when the one guard in the balance goes out
    // of scope on success, error or running out of passes.
    RGBArrowOnExit() = default;
    RGBArrowOnExit(const RGBArrowOnExit&) = delete;
    RGBArrowOnExit& operator=(const RGBArrowOnExit&) = delete;
    ~RGBArrowOnExit() { setCursor(0); }
};

} // namespace

// A blue side LED swaps the lights of channels 0 and 2 and leaves green alone. With a blue side
// LED on an RGB DOAL2 machine, the channels 0, 1, 2 give blue LED, green LED, side lamp. Any
// channel other than 0 and 1 is treated as blue.
RgbLight rgbChannelLight(int channel) {
    const bool blueSide = gSideLedIsBlue != 0;
    const bool rgb = isRGBDOAL2();
    const RgbLight otherLED = rgb ? RgbLight::blueLED : RgbLight::whiteLED;
    switch (channel) {
    case 0:
        return blueSide ? otherLED : RgbLight::sideLamp;
    case 1:
        return rgb ? RgbLight::greenLED : RgbLight::doalSteady;
    default:
        return blueSide ? RgbLight::sideLamp : otherLED;
    }
}

// Only the green and blue LEDs are also switched on or off by their level; for these the switch
// goes out before the level. The steady DOAL and white lights keep their switch state here, and
// their level variable is what rgbChannelLevel reads back.
void applyRGBChannelLevel(int channel, long level) {
    switch (rgbChannelLight(channel)) {
    case RgbLight::sideLamp:
        q7n::machine::setSideLampLevel(level);
        break;
    case RgbLight::greenLED:
        followLevel(level, gHML_GREEN_STAT, "O22\r", "O-22\r");
        sendGreenLevel(SInt32(level));
        break;
    case RgbLight::blueLED:
        followLevel(level, gHML_BLUE_STAT, "O24\r", "O-24\r");
        sendBlueLevel(SInt32(level));
        break;
    case RgbLight::doalSteady:
        gDOAL_PWM = SInt32(level);
        sendDOALLevel(gDOAL_PWM);
        break;
    case RgbLight::whiteLED:
        gWLED_PWM = SInt32(level);
        if (!isRGBDOAL2()) sendWhiteLevel(gWLED_PWM);
        break;
    }
}

void applyRGBChannelOn(int channel, bool on) {
    switch (rgbChannelLight(channel)) {
    case RgbLight::sideLamp:
        q7n::machine::setSideLamp(on ? 1 : 0);
        break;
    case RgbLight::greenLED:
        switchOutput(on, gHML_GREEN_STAT, "O22\r", "O-22\r");
        break;
    case RgbLight::blueLED:
        switchOutput(on, gHML_BLUE_STAT, "O24\r", "O-24\r");
        break;
    case RgbLight::doalSteady:
        // The level goes out ahead of the switch, so the light comes on with the current setting.
        // Unlike the other outputs here, this one sends its switch command even when the state is
        // unchanged.
        sendDOALLevel(gDOAL_PWM);
        send(on ? "O19\r" : "O-19\r");
        gDOAL_Stat = on ? 1 : 0;
        break;
    case RgbLight::whiteLED:
        if (on) {
            // White is refused while gDOAL_FF_Stat is set: nothing is sent, and rgbChannelOn goes
            // on answering false for the channel.
            if (gWLED_Stat == 0 && gDOAL_FF_Stat == 0) {
                if (!isRGBDOAL2()) sendWhiteLevel(gWLED_PWM);
                send("O20\r");
                gWLED_Stat = 1;
            }
        } else if (gWLED_Stat != 0) {
            send("O-20\r");
            gWLED_Stat = 0;
        }
        break;
    }
}

long rgbChannelLevel(int channel) {
    switch (rgbChannelLight(channel)) {
    case RgbLight::sideLamp:
        return q7n::machine::getSideLampLevel2();
    case RgbLight::greenLED:
        return gHML_GREEN_PWM;
    case RgbLight::blueLED:
        return gHML_BLUE_PWM;
    case RgbLight::doalSteady:
        return gDOAL_PWM;
    case RgbLight::whiteLED:
        return gWLED_PWM;
    }
    return 0;
}

bool rgbChannelOn(int channel) {
    switch (rgbChannelLight(channel)) {
    case RgbLight::sideLamp:
        return q7n::machine::gSideLampOnOff != 0;
    case RgbLight::greenLED:
        return gHML_GREEN_STAT != 0;
    case RgbLight::blueLED:
        return gHML_BLUE_STAT != 0;
    case RgbLight::doalSteady:
        return gDOAL_Stat != 0;
    case RgbLight::whiteLED:
        return gWLED_Stat != 0;
    }
    return false;
}

std::array<double, 3> rgbFractionsOf(GWorldPtr world) {
    // No world reads as black, which the balance would take as a reason to raise all three levels.
    if (world == nullptr) return {0, 0, 0};
    Rect bounds = worldBounds(world);
    RGBColor mean{};
    getAverageRGB(GetGWorldPixMap(world), &bounds, &mean);
    return {mean.red / 65535.0, mean.green / 65535.0, mean.blue / 65535.0};
}

// Each pass moves a channel by at most one level, so reaching mid-grey from far away takes many
// passes. It ends on success, on a channel stuck at a limit, or when the passes run out; in the
// last two cases the best near hit, if there was one, is put back.
AutoRGBResult runAutoRGB(const RGBMeasure& measure, void (*idle)()) {
    AutoRGBResult result;
    RGBArrowOnExit arrow;
    long limit = 255;
    int extra = 0;
    std::array<long, 3> best{128, 128, 128};
    std::array<double, 3> bestDeviation{1.0, 1.0, 1.0};
    bool hasBest = false;
    std::array<int, 3> at255{}, below4{};
    for (long i = 0; i < limit; ++i) {
        // One frame is grabbed normally and four after a counted near hit, when extra is 3.
        const std::array<double, 3> f = measure(1 + extra);
        ++result.iterations;
        std::array<long, 3> level{rgbChannelLevel(0), rgbChannelLevel(1), rgbChannelLevel(2)};
        result.levels = level;
        bool allIn = true, allNear = true;
        for (double v : f) {
            allIn = allIn && strictlyInside(v, 0.495, 0.505);
            allNear = allNear && strictlyInside(v, 0.48, 0.52);
        }
        // The levels just measured are the ones in use, so success leaves them as they are and
        // skips the best-hit step at the end.
        if (allIn) {
            result.success = true;
            return result;
        }
        if (allNear && result.nearHits < 5) {
            ++result.nearHits;
            // A near hit replaces the pass limit, which may shorten or lengthen the run: a hit at
            // pass 40 sets it to 64, so 63 is the last pass. Only five hits are counted, which
            // keeps hits from extending the run without end.
            limit = i + 24;
            bool better = true;
            // All three deviations must shrink together. After a best of 0.010, 0.010, 0.010, a
            // hit of 0.001, 0.001, 0.010 does not replace it, because the third is not smaller.
            for (int c = 0; c < 3; ++c) better = better && std::fabs(f[c] - 0.5) < bestDeviation[c];
            if (better) {
                best = level;
                for (int c = 0; c < 3; ++c) bestDeviation[c] = std::fabs(f[c] - 0.5);
                hasBest = true;
            }
            extra = 3;
        } else {
            extra = 0;
        }
        for (int c = 0; c < 3; ++c) {
            // A channel already inside the narrow band stays put while the others move; a fraction
            // of 0.52 lowers its level by 1 and 0.48 raises it by 1.
            if (!strictlyInside(f[c], 0.495, 0.505)) level[c] += f[c] > 0.5 ? -1 : 1;
            level[c] = std::clamp(level[c], 0L, 255L);
            // The limit counters add up over the whole run and are not reset when a level
            // recovers. The ninth pass at 255, or the ninth below 4, ends the balance.
            if (level[c] == 255) ++at255[c];
            if (level[c] < 4) ++below4[c];
        }
        const char* error = nullptr;
        for (int c = 0; c < 3 && !error; ++c)
            if (at255[c] >= 9) error = kShortOf[c];
        for (int c = 0; c < 3 && !error; ++c)
            if (below4[c] >= 9) error = kTooSmall[c];
        if (error) {
            result.error = error;
            myAlert(error);
            break;
        }
        // Levels are sent only after the limit check, so the step that raised an error never
        // reaches the lights.
        for (int c = 0; c < 3; ++c) applyRGBChannelLevel(c, level[c]);
        result.levels = level;
        time::sleepTicks(1);
        if (isRGBDOAL2()) capture();
        showRGBWatchFrame(i);
        if (idle) {
            idle();
            (void)Button();
        }
    }
    if (hasBest) {
        for (int c = 0; c < 3; ++c) applyRGBChannelLevel(c, best[c]);
        result.levels = best;
        result.bestApplied = true;
    }
    return result;
}

RgbLedLights::RgbLedLights() {
    for (int c = 0; c < 3; ++c) {
        state_.stored[std::size_t(c)] = int(prefs::read<SInt32>(storedOffset(rgbChannelLight(c))));
        state_.level[std::size_t(c)] = int(rgbChannelLevel(c));
    }
    refresh();
}

// Levels and stored values are left alone here. The gain keeps its last value when there is no
// front video window.
void RgbLedLights::refresh() {
    for (int c = 0; c < 3; ++c) state_.enabled[std::size_t(c)] = rgbChannelOn(c);
    if (VDVideo* video = GetFrontWindowVideoClass()) state_.gain = int(video->getVDRealGain());
}

panels::RgbLedState RgbLedLights::state() const {
    return state_;
}

void RgbLedLights::setLevel(panels::RgbChannel channel, int level) {
    state_.level[std::size_t(channel)] = level;
    applyRGBChannelLevel(channel, level);
    doSGIdle();
}

void RgbLedLights::setEnabled(panels::RgbChannel channel, bool on) {
    state_.enabled[std::size_t(channel)] = on;
    applyRGBChannelOn(channel, on);
}

// The gain is kept and written to the preferences even when no video window is there to take it.
void RgbLedLights::setGain(int gain) {
    state_.gain = gain;
    if (VDVideo* video = GetFrontWindowVideoClass()) video->setVDRealGain(gain);
    doSGIdle();
    prefs::write<SInt16>(kPrefCameraGain, SInt16(gain));
}

void RgbLedLights::buttonAction(int tag) {
    switch (tag) {
    case 2:
        for (int c = 0; c < 3; ++c) {
            state_.stored[std::size_t(c)] = state_.level[std::size_t(c)];
            prefs::write<SInt32>(storedOffset(rgbChannelLight(c)), state_.level[std::size_t(c)]);
        }
        // Saving runs on into restoring, which sends the levels just stored to the lights again.
        [[fallthrough]];
    case 1:
        for (int c = 0; c < 3; ++c) setLevel(panels::RgbChannel(c), state_.stored[std::size_t(c)]);
        break;
    case 3: {
        AutoRGB_LED(nullptr);
        const auto f = rgbFractionsOf(gWorld);
        hooks::Hooks<RgbLedWindowHooks>::get().showLevels(f[0], f[1], f[2]);
        // The balance sets the lights without going through setLevel, so the window's copy must be
        // read back. The stored levels stay as they were until button 2 saves the new ones.
        for (int c = 0; c < 3; ++c) state_.level[std::size_t(c)] = int(rgbChannelLevel(c));
        break;
    }
    default:
        break;
    }
}

AutoRGBResult autoRGBOnCamera(void (*idle)()) {
    return runAutoRGB(
        [](int frames) {
            // Every grab but the last only lets time pass for the picture; the measurement uses
            // what VDWorld2World puts into gWorld after the final one.
            for (int k = 0; k < frames; ++k) capture();
            VDWorld2World();
            return rgbFractionsOf(gWorld);
        },
        idle);
}

void rgbLedWindowClosed() {
    gWindowOpen = false;
}

} // namespace q7n::camera

short Open_VuzoRGB_LED_Win(void*) {
    using namespace q7n::camera;
    if (gWindowOpen) return 0;
    // The model is built on the first open and lives until the program ends, so the window may
    // hold a reference to it. Later opens only refresh it.
    static std::unique_ptr<RgbLedLights> model;
    if (!model)
        model = std::make_unique<RgbLedLights>();
    else
        model->refresh();
    gWindowOpen = q7n::hooks::Hooks<RgbLedWindowHooks>::get().openRgbLedWindow(*model);
    return 0;
}

bool idle_Open_VuzoRGB_LED_Win(GWorldPtr world) {
    using namespace q7n::camera;
    if (!gWindowOpen) return false;
    const std::uint32_t now = q7n::time::ticks();
    // The unsigned difference survives the counter wrapping round: a last value of 0xFFFFFFFE and
    // a present one of 4 give 6, and the meters are redrawn.
    if (now - gLastMeterTicks >= 6) {
        gLastMeterTicks = now;
        const auto f = rgbFractionsOf(world);
        q7n::hooks::Hooks<RgbLedWindowHooks>::get().showLevels(f[0], f[1], f[2]);
    }
    return true;
}

void AutoRGB_LED(void (*idle)()) {
    // The result is dropped here; a caller that needs the success flag or error text uses
    // autoRGBOnCamera.
    q7n::camera::autoRGBOnCamera(idle);
}

void Set2NowRGBLevel() {
    using namespace q7n::camera;
    // While the LEDs sleep nothing is recorded, so the stored levels are not replaced by the
    // sleeping ones.
    if (gNowLEDSleep != 0) return;
    const bool rgb = isRGBDOAL2();
    const long side = q7n::machine::getSideLampLevel2();
    const long green = rgb ? gHML_GREEN_PWM : gDOAL_PWM;
    const long blue = rgb ? gHML_BLUE_PWM : gWLED_PWM;
    q7n::prefs::write<SInt32>(kPrefSideLampLevel, SInt32(side));
    q7n::prefs::write<SInt32>(rgb ? kPrefHMLGreenLevel : kPrefDOALSysLevel, SInt32(green));
    q7n::prefs::write<SInt32>(rgb ? kPrefHMLBlueLevel : kPrefWLEDSysLevel, SInt32(blue));
    // A level equal to its sleep constant is not copied, so the PWM2 value keeps what it held
    // before; the log line below then reports the three kept values.
    if (side != kSLEEP_R) gHML_RED_PWM2 = SInt32(side);
    if (green != kSLEEP_G) gHML_GREEN_PWM2 = SInt32(green);
    if (blue != kSLEEP_B) gHML_BLUE_PWM2 = SInt32(blue);
    if (side == kSLEEP_R || green == kSLEEP_G || blue == kSLEEP_B)
        DebugPrintfWithTime2(false, "LED PUSHED DARK:2[%ld:%ld:%ld]\n", long(gHML_RED_PWM2),
                             long(gHML_GREEN_PWM2), long(gHML_BLUE_PWM2));
}

GWorldPtr GetRGBMeterImage() {
    using namespace q7n::camera;
    if (gMeterImageMade) return nullptr;
    PicHandle face = GetPicture(149);
    if (face == nullptr) return nullptr;
    // Set only once the picture is found, so a call that fails to find it can be repeated.
    gMeterImageMade = true;
    Rect faceRect{0, 0, 40, 67};
    Rect stripRect{0, 0, 31, 153};
    GWorldPtr faceWorld = nullptr, strip = nullptr;
    if (NewGWorld(&faceWorld, 32, &faceRect, nullptr, nullptr, 0) != noErr) faceWorld = nullptr;
    if (NewGWorld(&strip, 32, &stripRect, nullptr, nullptr, 0) != noErr) strip = nullptr;
    if (faceWorld && strip) {
        {
            const q7n::qd::SavedGWorld saved(faceWorld);
            DrawPicture(face, &faceRect);
        }
        PixMapHandle from = GetGWorldPixMap(faceWorld), to = GetGWorldPixMap(strip);
        const auto* src = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(from));
        auto* dst = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(to));
        for (int copy = 0; copy < 3; ++copy)
            for (int y = 0; y < 31; ++y) {
                const int x0 = copy * 51;
                // The copies start at 0, 51 and 102 with widths 67, 67 and 51, the last cut at the
                // strip's edge. Each later copy overwrites the 16 columns where it overlaps the
                // one before, so the left-to-right order matters. Only the top 31 of the face's 40
                // rows are used.
                const int width = std::min(67, 153 - x0);
                // Each world's own row bytes are used because rows may be padded; a pixel takes 4
                // bytes at 32-bit depth.
                std::memcpy(dst + std::ptrdiff_t(y) * GetPixRowBytes(to) + std::ptrdiff_t(x0) * 4,
                            src + std::ptrdiff_t(y) * GetPixRowBytes(from), std::size_t(width) * 4);
            }
    }
    if (faceWorld) DisposeGWorld(faceWorld);
    KillPicture(face);
    return strip;
}
