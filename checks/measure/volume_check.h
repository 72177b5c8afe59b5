// The brightness check: whether the mean brightness of an object's area lies within the band
// around the standard level taught for the object, and the state its setting dialog shares with
// the live view (the open flag, the object edited, the colour-emphasis preview) and the label of
// its live probe.
//
// Object bytes: 44 the score floor (0: the configuration's first value), 102 and 103 the colour
// emphasis, 206 bits 0 and 1 when the check runs, 207 the standard in percent, 208 the upper
// tolerance (0 or more) and 209 the lower one (0 or less).
#pragma once

#include <string>

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::measure {

// The NG codes of the band.
inline constexpr short kVolumeBrighter = 28;
inline constexpr short kVolumeDarker = 29;

// The brightness percent of a grey or colour level 0..255: the integer part of level × 100 / 255.
inline long brightnessPercent(long level) {
    return level * 100 / 255;
}
// The brightness percent of a rectangle of a world, -1 when the rectangle covers no pixel of it.
long areaBrightnessPercent(GWorldPtr world, Rect area);

// The judgement of a measured percent p: 0 inside the band, 28 above, 29 below (below wins).
// score is written only with 28 or 29: at the band's edge it is the floor and further out it
// falls by (100 - floor) per tolerance width, within 0..100. A zero tolerance counts as 1.
short volumeBand(long base, long up, long low, long floor, long p, long* score);

} // namespace q7n::measure

// The check of the run: judges the area of world for the object. An area that covers no pixel
// of the world cannot show its brightness and is judged darker than the band with score 0, so
// that it is never passed unseen.
short VolumeCheck(OBJ** obj, GWorldPtr world, Rect area, long* score);

namespace q7n::measure {

// The setting dialog's shared state: open while it runs, with the object it edits.
void setVolumeSettingOpen(OBJ** obj);
void clearVolumeSettingOpen();
bool volumeSettingIsOpen();
OBJ** volumeSettingObject();

// The colour emphasis the open dialog's object asks for, over the whole of world; false when the
// dialog is not open. The live view calls it on every refresh with its board world.
bool previewVolumeSetting(GWorldPtr world);

// The emphasis level of the preference record, as the dialog stores it: 30..300.
long clampEmphasisLevel(long value);

// The live probe's label for the measured percent p against the standard and the band, and the
// colour it is shown in.
enum class ProbeColour { blue, green, magenta, red };
struct ProbeLabel {
    std::string text;
    ProbeColour colour;
};
ProbeLabel volumeProbeLabel(long standard, long upper, long lower, long p);

// Where the probe frame lies: the object's rectangle centred on the mouse, turned by 90 degrees
// when asked, and moved inside the bounds.
Rect volumeProbeRect(Rect objectRect, Point mouse, bool turned, Rect bounds);
// The label's box placed 40 pixels above the mouse, kept inside the image area inset by 5.
Rect volumeLabelRect(short width, short height, Point mouse, Rect imageArea);

} // namespace q7n::measure
