// The judgement of a chip object in the field just captured: found near its taught place, measured,
// and judged region by region (colour, size), then by its angle and its sideways shift.
//
// Two records take part: the measured one, a zeroed local record the measurement fills from the
// current image, and the stored one, the object's attachment, whose learned fields and limits are
// the reference and whose result array receives the outcome. The check keeps no state between
// calls; the object's NG code, colour slots, angle and shift results and the stored result array
// describe the last judgement and are cleared at the start of the next.
//
// NG codes, each with its message in slot (code - 100) of the inspection result message table,
// filled only while that slot is empty. When several judgements fail, the code of the last one in
// the order size, colour, angle, shift remains; each failing one fills its own slot.
#pragma once

#include "checks/chip/chip_record.h"
#include "platform/toolbox/quickdraw_types.h"

inline constexpr SInt16 kChipNGNoChip = 115; // no readable record, or the chip was not found
inline constexpr SInt16 kChipNGColour = 116; // a colour-judged region failed its colour limit
inline constexpr SInt16 kChipNGSize = 117;   // a size-judged region failed its size limit
inline constexpr SInt16 kChipNGAngle = 118;  // the chip is turned beyond the angle limit
inline constexpr SInt16 kChipNGShift = 119;  // an electrode sticks out of the fillet band too far
// The score the picture search must reach for the found place to count as good.
inline constexpr long kChipFoundScore = 30;
// The hue of a colour without chroma.
inline constexpr float kChipNoHue = 123.0f;

// True when the chip passes. The window is not used; analysis non-zero shows the found place on the
// analysis overlay for half a second. False with nothing changed when the world or the object is
// missing. The caller marks the object NG on false.
Boolean CheckChipParts(WindowRef window, GWorldPtr world, OBJ** obj, int analysis);

// The judgement after the measurement (the record's result array zeroed, then the regions, the
// angle and the shift): measured is null when the measurement did not find the chip, stored null
// when the object has no readable record; both give 115. True when the chip passes.
Boolean judgeChipMeasurement(OBJ** obj, const Chip* measured, Chip* stored);

// Moves the object's rectangle to where its reference pictures match best within its search
// margins (0 means 8 and 8), kept inside the world. Returns the move: horizontal in the high 16
// bits, vertical in the low 16 bits. *score carries the least score in and the best out. Without
// pictures nothing moves and the answer is 0.
long FindChipPicture(GWorldPtr world, OBJ** obj, long* score);

// Whether region's measured colour lies within the stored colour limit; writes the region's
// color_match in the stored record.
Boolean Check_color_match(const Chip* measured, Chip* stored, int region);
// The body colour judged with the further body colours: an NG colour that matches fails a body
// matching its own colour, an alternative colour that matches passes one that does not. *entry
// receives the index of the list entry that decided (unchanged when none did). obj is not used.
Boolean Check_color_match_for_body(const Chip* measured, Chip* stored, OBJ** obj, short* entry);
// The hue angle in radians of a colour of channels 0..1 (kChipNoHue without chroma); chroma and
// luma receive C and Y.
float hue(float red, float green, float blue, float* chroma, float* luma);

// The chip angle of a record's results in degrees, between -90 and 90.
double thetaOfChipResult(const Chip* chip);
// True when limit is 0 or the record's absolute angle is at most limit.
Boolean CheckChipTheta(const Chip* chip, short limit);
// The signed shift of a measured record's electrodes out of the taller fillet's band, as a
// fraction (positive: above it). The object is not used.
float ChipDeviation(OBJ** obj, const Chip* chip);

// The chip editor's re-judgements on copies (no stored data changes): b's last measured body
// colour against a's record, and b's last measured colour of a region that failed against a's.
Boolean Check_BodyColor_match(OBJ** a, OBJ** b);
Boolean Check_RefColor_match(OBJ** a, OBJ** b, int region);

// Capture delays of the chip lighting: nothing to do in this system.
void SetChipCaptureDelay(OBJ** obj);
void ChipCaptureDelay(short worldKind);
