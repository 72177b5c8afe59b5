/*
 * Applies stored sets of gain, sharpness, saturation and lighting to the camera and the lamps,
 * either the standard set or a numbered user set. A call for an object picks the set from the
 * object's record and settles world and side lamp first. The numbered call loads the set, converts
 * its scale to the connected camera kind, and passes it on to be sent as lamp commands and camera
 * values. The number applied last is remembered, and a request for the same number returns early,
 * so code that alters a stored set must take that memory into account. Lamp commands are likewise
 * skipped when the status globals already show the wanted state.
 */
#include "calibration/temp_gain.h"

#include "calibration/fw_calib.h"

#include <algorithm>

#include "camera/camera_kind.h"
#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/doal_window.h"
#include "camera/live_capture.h"
#include "camera/vd_video.h"
#include "files/file_hooks.h"
#include "machine/camera_kind_flag.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/side_lamp.h"
#include "machine/wanted_world.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_store.h"
#include "platform/base/not_yet.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/events.h"

namespace q7n::calibration {

namespace {

// Main thread only.
long gSetUserTempGain = -1; // the set applied last: -1 none yet, 0 standard, 1..8
bool gEditorOpen = false;

// The object asks for a capture with the side lamp.
constexpr UInt32 kObjFlagSideLampCapture = 0x0200;
// The world of the DOAL mixed-red picture.
constexpr UInt8 kMixedRedWorld = 8;

VDVideo* openCamera() {
    return GetFrontWindowVideoClass();
}

// With both flags set, rgbChannels alone decides the lamps of a set, and the white LED and side
// lamp steps of SetTempCalibrate are passed over.
bool rgbDoal2() {
    return gMMCBIs198_RGB != 0 && gHasDOAL2 != 0;
}

void send(const char* command) {
    ::sendToRobot(command);
}

// On a board with the second DOAL unit only the mode word is cleared here; no lamp call is made.
void sideLampOff() {
    if (rgbDoal2())
        gSideLampFF_Mode = 0;
    else
        machine::setSideLamp(0);
}

void doalOn() {
    if (gDOAL_Stat != 0) return;
    // The level goes out before the switch command. While the lamp is on, a changed gDOAL_PWM is
    // not sent, because the function returns at the status check.
    camera::sendDOALLevel(gDOAL_PWM);
    send("O19\r");
    gDOAL_Stat = 1;
}
void doalOff() {
    if (gDOAL_Stat == 0) return;
    send("O-19\r");
    gDOAL_Stat = 0;
}
void whiteOn() {
    // The white LED is also refused while gDOAL_FF_Stat is set; rgbChannels clears that status on
    // boards with both DOAL units before it switches channels.
    if (gWLED_Stat != 0 || gDOAL_FF_Stat != 0) return;
    camera::sendWhiteLevel(gWLED_PWM);
    send("O20\r");
    gWLED_Stat = 1;
}
void whiteOff() {
    if (gWLED_Stat == 0) return;
    send("O-20\r");
    gWLED_Stat = 0;
}
void greenOf2(bool on) {
    // Normalises the status word to a bool first, so any non-zero status counts as on and no
    // repeated command is sent.
    if ((gHML_GREEN_STAT != 0) == on) return;
    send(on ? "O22\r" : "O-22\r");
    gHML_GREEN_STAT = on ? 1 : 0;
}
void blueOf2(bool on) {
    if ((gHML_BLUE_STAT != 0) == on) return;
    send(on ? "O24\r" : "O-24\r");
    gHML_BLUE_STAT = on ? 1 : 0;
}

// The RGB lighting board's channels for a set.
void rgbChannels(UInt32 flag) {
    const UInt32 chosen = flag & kTempGainChannelBits;
    bool r = true, g = true, b = true;
    // All channel bits and no channel bits mean the same: every channel on. The exception is a
    // DOAL set on a board with the second unit, which turns red, green and blue off.
    if (chosen == kTempGainChannelBits || chosen == 0) {
        if (gHasDOAL2 != 0 && (flag & kTempGainDOAL) != 0) r = g = b = false;
    } else {
        r = (flag & kTempGainRed) != 0;
        g = (flag & kTempGainGreen) != 0;
        b = (flag & kTempGainBlue) != 0;
    }
    if (gHasDOAL2 != 0) {
        gWantsWorld = 0;
        if (gDOAL_FF_Stat != 0 && gHasDOAL != 0) {
            send("O-21\r");
            send("O-23\r");
            gDOAL_FF_Stat = 0;
        }
        // Every channel on first, then each to its switch.
        whiteOff();
        machine::setSideLamp(1);
        greenOf2(true);
        blueOf2(true);
        machine::setSideLamp(r ? 1 : 0);
        greenOf2(g);
        blueOf2(b);
        if (gHasDOAL != 0) {
            if ((flag & kTempGainDOAL) != 0)
                doalOn();
            else
                doalOff();
        }
        return;
    }
    // Without the second DOAL unit red is the side lamp, green the DOAL, blue the white LED; the
    // board has neither lamp of its own once the channels are set.
    gHasSideLamp = gHasDOAL = 1;
    machine::setSideLamp(r ? 1 : 0);
    if (g)
        doalOn();
    else
        doalOff();
    if (b)
        whiteOn();
    else
        whiteOff();
    // Leaving gHasDOAL at 0 also makes SetTempCalibrate skip its white LED steps, so the blue
    // choice made here survives.
    gHasSideLamp = gHasDOAL = 0;
}

// A camera value within the range the camera gave for it (index 0 gain, 1 sharpness, 2
// saturation); as it is when the camera gave none.
long clipped(VDVideo& video, short index, long value) {
    long min = 0, max = 0;
    video.GetRealMinMaxValue(index, &min, &max);
    // The limits start at 0, so a camera that leaves them untouched gives an empty range and the
    // value passes unchanged.
    if (max <= min) return value;
    return std::clamp(value, min, max);
}

void applyCameraValues(VDVideo& video, const TempGain& set) {
    // A negative gain is raised to 0 before the camera's own range is applied.
    video.setVDRealGain(clipped(video, 0, std::max<long>(set.gain, 0)));
    video.setVDRealValue(kRegSharpness, clipped(video, 1, set.sharp));
    capture();
    video.setVDRealValue(kRegSaturation, clipped(video, 2, set.satu));
    capture();
    capture();
    video.CaptureCapture();
}

// Fills a set that holds no values of its own from the standard set: no side lamp, its own
// lowered-lighting bits kept.
void fillFromStandard(TempGain* set) {
    // Saved before the assignment below overwrites the flags. The own-values bit is then set, so
    // the set is not filled again the next time it is used.
    const UInt32 kept = set->flag & kTempGainLowGainBits;
    const TempGain standard = standardTempGain();
    *set = standard;
    set->sideLamp = 0;
    set->flag = (standard.flag & ~UInt32(kTempGainLowGainBits)) | kTempGainOwnValues | kept;
}

bool validUserSet(long n) {
    return n >= 1 && n <= kUserTempGainCount;
}

// The sets an object needs: its own and those of its pack children's stamps.
long setsInUse(OBJ** o) {
    long n = (**o).gainSet != 0 ? 1 : 0;
    if ((**o).kind != kKindPACK) return n;
    SymbolObjUni** rec = q7n::pack::record(o);
    if (!rec) return n;
    for (long i = 0; i < q7n::pack::packEntries(rec); ++i) {
        // Copied into a string because the lookup below may move the record the name was read
        // from.
        const std::string name(q7n::pack::stampName(rec, i));
        OBJ** stamp = findStampName(name.c_str());
        rec = q7n::pack::record(o); // the lookup may have moved memory
        if (stamp && (**stamp).gainSet != 0) ++n;
        // If the record is gone after the lookup, counting stops with the total reached so far.
        if (!rec) break;
    }
    return n;
}

} // namespace

TempGain standardTempGain() {
    return prefs::read<TempGain>(kPrefTempGain);
}

void storeStandardTempGain(const TempGain& set) {
    prefs::write<TempGain>(kPrefTempGain, set);
}

TempGain userTempGain(int n) {
    // A number outside the user sets yields a default set, and the matching store ignores it, so
    // neither touches the configuration.
    if (!validUserSet(n)) return {};
    return config::get<TempGain>(userTempGainOffset(n));
}

void storeUserTempGain(int n, const TempGain& set) {
    if (validUserSet(n)) config::set<TempGain>(userTempGainOffset(n), set);
}

// Rescales a set between camera kinds, with flag bits marking the scale it is in so that it is not
// converted twice. A true result tells SetTempCalibrate to put the stored numbers back after
// sending.
bool Convert500to700or(TempGain* set) {
    const UInt32 g = UInt32(set->gain), s = UInt32(set->sharp), t = UInt32(set->satu);
    const UInt32 flag = set->flag;
    bool result = false;
    if (isFWVideo == 4 && (flag & kTempGainScaleKind4) == 0) {
        result = true;
        if (isPCIVideo == 2) {
            // Integer arithmetic: gain 36 becomes 382, and the reverse branch gives 36 again.
            // Small values are lost on the way back: 1 becomes 10, and 10 * 18 / 191 is 0.
            set->gain = SInt32(g * 191 / 18);
            set->sharp = SInt32(s * 7 / 255);
            set->satu = SInt32(t * 256);
            set->flag |= kTempGainScaleKind4;
        }
    }
    if (isFWVideo == 1 && (flag & kTempGainScaleKind4) != 0) {
        set->gain = SInt32(g * 18 / 191);
        set->sharp = SInt32(s * 255 / 7);
        set->satu = SInt32(t / 256);
        set->flag &= ~UInt32(kTempGainScaleKind4);
        result = true;
    }
    if (isFWVideo == 3 && (flag & kTempGainScaleKind3) == 0) {
        // Gain 100 becomes 3048 and returns as 100, but sharpness 100 becomes 3 and returns as 96.
        set->gain = SInt32(g * 10 + 2048);
        set->sharp = SInt32(s / 32);
        set->satu = SInt32(t);
        set->flag |= kTempGainScaleKind3;
        result = true;
    }
    if (isFWVideo == 1 && (flag & kTempGainScaleKind3) != 0) {
        // A gain below the kind-3 offset has no base-scale value above 0.
        set->gain = g < 2048 ? 0 : SInt32((g - 2048) / 10);
        set->sharp = SInt32(s * 32);
        set->satu = SInt32(t);
        set->flag &= ~UInt32(kTempGainScaleKind3);
        result = true;
    }
    return result;
}

bool CompareTempGain(const TempGain* a, const TempGain* b) {
    return files::plainCompareTempGain(reinterpret_cast<const std::uint8_t*>(a),
                                       reinterpret_cast<const std::uint8_t*>(b));
}

void SetTempCalibrate(TempGain* set) {
    VDVideo* video = openCamera();
    if (!video) return;
    // The fill changes the caller's set, and the numbered overload stores that result afterwards.
    if ((set->flag & kTempGainOwnValues) == 0) fillFromStandard(set);
    if (gMMCBIs198_RGB != 0) rgbChannels(set->flag);
    if (!rgbDoal2()) {
        if ((set->flag & kTempGainWhiteOff) != 0) {
            if (gHasDOAL != 0) whiteOff();
        } else if (gHasDOAL != 0) {
            whiteOn();
        }
        machine::setSideLamp(set->sideLamp);
    }
    applyCameraValues(*video, *set);
}

bool SetTempCalibrate(short n) {
    // Nothing is sent when the number matches the last one applied, even if the stored set has
    // changed since. False therefore also means that no change was needed.
    if (n == gSetUserTempGain) return false;
    const CalibIdleHold hold; // while a set goes out
    if (!openCamera()) return false;
    if (n == 0) {
        TempGain standard = standardTempGain();
        SetTempCalibrate(&standard);
        // Written back because a standard set without own values gains the own-values bit and a
        // cleared side lamp on its way out.
        storeStandardTempGain(standard);
    } else if (validUserSet(n)) {
        TempGain set = userTempGain(n);
        if (set.gain < 0) set.gain = 0;
        // Taken after the negative gain is corrected but before the conversion, so the correction
        // is stored while the camera's scale is not.
        const TempGain stored = set;
        const bool restore = Convert500to700or(&set);
        SetTempCalibrate(&set);
        if (restore) {
            // The converted numbers were only for sending. Storing them would add rounding loss at
            // each use, as with the gain of 1 that comes back as 0.
            set.gain = stored.gain;
            set.sharp = stored.sharp;
            set.satu = stored.satu;
            set.flag = stored.flag;
        }
        storeUserTempGain(n, set);
    } else {
        doStopAlert2(q7n::PascalString("Error:Temp gain index over").p());
        return false;
    }
    // Reached only after a set was sent; a missing camera or a bad number leaves the memory as it
    // was.
    gSetUserTempGain = n;
    return true;
}

bool SetTempCalibrate(OBJ** obj) {
    if (camera::isOpendDOALWin() != nullptr) return false;
    const CalibIdleHold hold; // while a set goes out
    // The fields are copied before the world switch and the idle call, so the later steps do not
    // need the object's record again.
    const UInt8 world = (**obj).worldNo;
    const short n = (**obj).gainSet;
    const UInt32 objFlags = (**obj).flags;
    if (SwitchWorld(world) != 0) sgidle();
    if (n != 0 && gHasDOAL != 0 && validUserSet(n)) {
        TempGain set = userTempGain(n);
        if (world != 0) {
            // A DOAL world lights the object itself: the set's side lamp is dropped for good.
            if (set.sideLamp != 0) {
                set.sideLamp = 0;
                storeUserTempGain(n, set);
            }
        } else {
            // The lamp is switched only when the set asks for one and its state differs; a set
            // without a side lamp does not turn it off here.
            if (set.sideLamp != 0 && set.sideLamp != machine::getSideLampOnOff() && !rgbDoal2())
                machine::setSideLamp(set.sideLamp);
            if ((set.flag & kTempGainWhiteOff) != 0) {
                if (rgbDoal2()) {
                    whiteOff();
                    machine::setSideLamp(0);
                    greenOf2(false);
                    blueOf2(false);
                } else {
                    whiteOff();
                }
            }
        }
    }
    VDVideo* video = openCamera();
    if (!video) return false;
    // Such an object gets the standard set and the side lamp, and the function returns here
    // without applying the object's own set number.
    if ((objFlags & kObjFlagSideLampCapture) != 0) {
        const long before = machine::getSideLampOnOff();
        bool result = ResetTempCalibrate();
        if (machine::getSideLampOnOff() == 0) result = false;
        if (!(::isDOAL_USE_MIX_RED() && world == kMixedRedWorld)) machine::setSideLamp(1);
        // The extra captures are skipped only if the lamp read 1 beforehand and the reset
        // succeeded with the lamp still on; otherwise the picture has to catch up with the new
        // light.
        if (!(before == 1 && result)) {
            capture();
            capture();
            video->CaptureCapture();
        }
        return result;
    }
    // Handled separately because SetTempCalibrate returns early when the standard set is already
    // the current one, which would leave the lamp on.
    if (world == 0 && n == 0 && machine::getSideLampOnOff() != 0) {
        sideLampOff();
        capture();
        video->CaptureCapture();
    }
    return SetTempCalibrate(n);
}

void SetTempShutter(long) {
    // The display-mode word that gates the sets' row shutters has no place in the preference
    // record yet.
    Q7N_NOT_YET("SetTempShutter");
}

bool ResetTempCalibrate() {
    // No set has been applied yet, so there is none to replace and only the lamp is put out.
    if (gSetUserTempGain == -1) {
        sideLampOff();
        return false;
    }
    // The cast selects the numbered overload; a plain 0 would also convert to either pointer type
    // and make the call ambiguous.
    if (SetTempCalibrate(short(0))) return true;
    // Reached when the standard set was already current or no camera is open. A true result then
    // means that only the lamp changed.
    if (machine::getSideLampOnOff() == 0) return false;
    sideLampOff();
    return true;
}

void GetTempCalibrate(TempGain* set) {
    VDVideo* video = openCamera();
    if (!video) return;
    // A set without own values takes the standard numbers; the camera is read only for a set that
    // has its own.
    if ((set->flag & kTempGainOwnValues) == 0) {
        fillFromStandard(set);
        return;
    }
    set->gain = SInt32(video->getVDRealGain());
    set->sharp = SInt32(video->getVDRealValue(kRegSharpness));
    set->satu = SInt32(video->getVDRealValue(kRegSaturation));
}

long GetUserTempGainNumber() {
    // Callers cannot tell "none applied yet" from the standard set, as both read as 0.
    return gSetUserTempGain == -1 ? 0 : gSetUserTempGain;
}

void SetUserTempGainNumber(short n) {
    // Changes only the memory and sends nothing, so a following request for the same number is
    // skipped.
    gSetUserTempGain = n;
}

void CountFwTempGainObj(long* counts) {
    files::plainCountFwTempGainObj(counts);
}

void CountFwTempGainObjMySide(long* counts) {
    files::plainCountFwTempGainObjMySide(counts);
}

// Clears mygain in every user set whatever the result. It then returns the number of sets with a
// non-zero mylightness or, if there are none, the count from the first object found using a set,
// not a total over all objects. Zero means neither was found.
long ClearFWTempGainMyGain() {
    long measured = 0;
    for (int n = 1; n <= kUserTempGainCount; ++n) {
        TempGain set = userTempGain(n);
        set.mygain = 0;
        storeUserTempGain(n, set);
        if (set.mylightness != 0) ++measured;
    }
    if (measured != 0) return measured;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        const long used = setsInUse(o);
        if (used != 0) return used;
    }
    return 0;
}

void InitFWTempCalibrate() {
    storeStandardTempGain(TempGain{});
    prefs::write<SInt32>(kPrefSideLampLevel, 8);
    prefs::write<SInt32>(kPrefSideLedIsBlue, 0);
    prefs::write<SInt32>(kPrefTempGainSpare, 0);
}

void SetRealVDvalueToSyscon2() {
    VDVideo* video = openCamera();
    if (!video) return;
    // Starts from the stored set so that fields not read from the camera, such as the side lamp,
    // keep their values.
    TempGain standard = standardTempGain();
    standard.gain = SInt32(video->getVDRealGain());
    standard.sharp = SInt32(video->getVDRealValue(kRegSharpness));
    standard.satu = SInt32(video->getVDRealValue(kRegSaturation));
    standard.flag |= kTempGainOwnValues;
    storeStandardTempGain(standard);
    video->ReadRealMinMaxValue();
}

bool isTempCalibEdit() {
    return gEditorOpen;
}

void setTempCalibEditOpen(bool open) {
    gEditorOpen = open;
}

void resetTempGainState() {
    // With -1 in place the next request for any valid set is sent in full, and ResetTempCalibrate
    // only puts out the side lamp until then.
    gSetUserTempGain = -1;
    gShutterSpeedMem = 0;
    gEditorOpen = false;
}

} // namespace q7n::calibration
