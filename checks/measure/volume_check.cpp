/*
 * Judges the mean brightness of an image area, in percent, against a standard with an upper and a
 * lower tolerance, and serves the live probe and the setting dialog. VolumeCheck reads the band
 * from the object, has areaBrightnessPercent measure the area and leaves verdict and score to
 * volumeBand. The probe functions work only on their arguments, while the preview depends on the
 * open dialog's object, set before it and cleared afterwards.
 */
#include "checks/measure/volume_check.h"

#include <algorithm>
#include <cstdio>

#include "checks/matching/color_emphasis.h"
#include "imaging/filters/color_stats.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"

namespace q7n::measure {

namespace {

// The dialog's state: the object it edits while it is open. The dialog is modal, so there is at
// most one.
bool gVolumeOpen = false;
OBJ** gVolumeObj = nullptr;

} // namespace

// Averages only the part of the area that lies in the world. The result -1 means nothing could be
// measured and stays distinct from 0, a black area.
long areaBrightnessPercent(GWorldPtr world, Rect area) {
    if (!world) return -1;
    PixMapHandle map = GetGWorldPixMap(world);
    if (!map || !*map) return -1;
    Rect inside{};
    if (!SectRect(&area, &(**map).bounds, &inside) || EmptyRect(&inside)) return -1;
    return brightnessPercent(getBrightLevel(map, &inside));
}

// A difference equal to a tolerance still passes, and a pass leaves the score untouched. The loss
// grows with the distance from the standard, not from the band's edge, so scores start just below
// floor: base 50, up 10, floor 60 and p 62 give 100 - 40 * 12 / 10 = 52.
short volumeBand(long base, long up, long low, long floor, long p, long* score) {
    const long diff = p - base;
    short code = 0;
    long s = 0;
    if (diff > up) {
        s = 100 - ((100 - floor) * diff) / (up == 0 ? 1 : up);
        code = kVolumeBrighter;
    }
    if (diff < low) {
        s = 100 - ((base - p) * (100 - floor)) / (low == 0 ? 1 : -low);
        code = kVolumeDarker;
    }
    if (code != 0 && score) *score = std::clamp(s, 0L, 100L);
    return code;
}

// Keeps the handle, not a copy, so each preview reads the object's current settings.
void setVolumeSettingOpen(OBJ** obj) {
    gVolumeOpen = true;
    gVolumeObj = obj;
}

void clearVolumeSettingOpen() {
    gVolumeOpen = false;
    gVolumeObj = nullptr;
}

bool volumeSettingIsOpen() {
    return gVolumeOpen;
}

OBJ** volumeSettingObject() {
    return gVolumeObj;
}

// True tells that the dialog is open, even when no emphasis bit is set and the picture stays as it
// was.
bool previewVolumeSetting(GWorldPtr world) {
    if (!gVolumeOpen) return false;
    if (gVolumeObj && *gVolumeObj && world) {
        const UInt8 bits = obj::get<UInt8>(gVolumeObj, kObjEmphasisBits);
        if (bits != 0) {
            Rect all{};
            GetPortBounds(world, &all);
            ::EmphasisColor(world, all, bits, obj::get<UInt8>(gVolumeObj, kObjEmphasisLevel),
                            prefs::read<SInt32>(kPrefColourEmphasisLevel));
        }
    }
    return true;
}

long clampEmphasisLevel(long value) {
    return std::clamp(value, 30L, 300L);
}

ProbeLabel volumeProbeLabel(long standard, long upper, long lower, long p) {
    const long d = p - standard;
    char text[64];
    std::snprintf(text, sizeof text, d == 0 ? "(%ld) %ld" : (d > 0 ? "(%ld) %ld+" : "(%ld) %ld-"), standard,
                  p);
    std::string s = text;
    if (d > upper) s += " upper";
    if (d < lower) s += " lower";
    // The colour steps lie at 30 % and 50 % of the tolerance, multiplied out to avoid integer
    // division. With upper 10, a difference of 2 is blue, 3 green, 5 magenta and 11 red. Lower is
    // negative, hence the reversed comparisons below.
    ProbeColour c = ProbeColour::magenta;
    if (d > upper || d < lower)
        c = ProbeColour::red;
    else if (d == 0)
        c = ProbeColour::blue;
    else if (d > 0)
        c = 10 * d < 3 * upper ? ProbeColour::blue
                               : (10 * d < 5 * upper ? ProbeColour::green : ProbeColour::magenta);
    else
        c = 10 * d > 3 * lower ? ProbeColour::blue
                               : (10 * d > 5 * lower ? ProbeColour::green : ProbeColour::magenta);
    return ProbeLabel{s, c};
}

namespace {

// Moves r by whole pixels so that it lies inside bounds, its top-left first where it is larger.
Rect keepInside(Rect r, Rect bounds) {
    short dh = 0;
    short dv = 0;
    if (r.right > bounds.right) dh = short(bounds.right - r.right);
    // Tests the edge as already shifted, so this side wins when both overhang.
    if (r.left + dh < bounds.left) dh = short(bounds.left - r.left);
    if (r.bottom > bounds.bottom) dv = short(bounds.bottom - r.bottom);
    if (r.top + dv < bounds.top) dv = short(bounds.top - r.top);
    OffsetRect(&r, dh, dv);
    return r;
}

} // namespace

Rect volumeProbeRect(Rect objectRect, Point mouse, bool turned, Rect bounds) {
    short w = short(objectRect.right - objectRect.left);
    short h = short(objectRect.bottom - objectRect.top);
    if (turned) std::swap(w, h);
    // Adding the full size to the halved offset keeps odd sizes exact: a height of 5 runs from -2
    // to +3.
    const Rect r{short(mouse.v - h / 2), short(mouse.h - w / 2), short(mouse.v - h / 2 + h),
                 short(mouse.h - w / 2 + w)};
    return keepInside(r, bounds);
}

Rect volumeLabelRect(short width, short height, Point mouse, Rect imageArea) {
    InsetRect(&imageArea, 5, 5);
    const short bottom = short(mouse.v - 40);
    const Rect r{short(bottom - height), short(mouse.h - width / 2), bottom,
                 short(mouse.h - width / 2 + width)};
    return keepInside(r, imageArea);
}

} // namespace q7n::measure

short VolumeCheck(OBJ** obj, GWorldPtr world, Rect area, long* score) {
    using namespace q7n;
    if (!obj || !*obj) return 0;
    const long base = obj::get<UInt8>(obj, kObjVolumeStandard);
    const long up = obj::get<SInt8>(obj, kObjVolumeUpper);
    const long low = obj::get<SInt8>(obj, kObjVolumeLower);
    long floor = obj::get<SInt16>(obj, kObjOwnPercent);
    if (floor == 0) floor = myConfig[kConfigFirst];
    const long p = measure::areaBrightnessPercent(world, area);
    // An area that can't be measured fails as too dark instead of passing unseen.
    if (p < 0) {
        if (score) *score = 0;
        return measure::kVolumeDarker;
    }
    return measure::volumeBand(base, up, low, floor, p, score);
}
