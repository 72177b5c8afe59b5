// The area-measure editor's rules without its window: the defaults of a solder-paste area record
// as the preference record holds them, what a change written through the panel does to the
// selected area objects, the colour conversions and clamps of its colour controls, the names of
// its lighting icons and the conversion of selected objects into area objects or reject frames.
//
// A record's version word carries the colour-up amounts in its upper three nibbles and the format
// in its low nibble (checks/measure/area_record.h). Every write through the panel clears the
// values the check learns (set.dots, large, small, subDots), so that the next run teaches them
// again from what the operator set.
#pragma once

#include <optional>
#include <string>

#include "model/objects/obj_record.h"
#include "model/objects/universal_convert.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::params {

// Item numbers of the area panel whose values go into the records.
enum AreaItem : SInt32 {
    kAreaLevelShiftSlider = 1,
    kAreaSenseSlider = 2,
    kAreaOutsideText = 17,
    kAreaInsideText = 18,
    kAreaPosDiffXText = 19,
    kAreaPosDiffYText = 20,
    kAreaShapeDiffText = 21,
    kAreaRedUp = 54,
    kAreaGreenUp = 55,
    kAreaBlueUp = 56,
    kAreaLightingKind = 100,
    kAreaTargetColor = 102,
};

constexpr SInt32 kLevelShiftMin = -12, kLevelShiftMax = 12;
constexpr SInt32 kSenseMin = -4, kSenseMax = 4;
constexpr SInt32 kColorUpMin = 0, kColorUpMax = 12;
constexpr SInt16 kPanelStartColor = 16912; // the panel's colour before any record is shown

// The version word of a record from the colour-up long of the preference record (red bits 16-23,
// green 8-15, blue 0-7; each amount's low nibble goes into its own nibble of the word).
UInt16 areaVersionWord(SInt32 colorUpLong);
// Whether the editor can show a stored record: its format is one this system knows.
bool areaRecordKnown(const SolPasteParam& p);

// The record filled from the preference defaults; the record's own sense and level shift stay
// when keepSenseAndLevel is set. The position of the region as set up, its learned sizes and its
// flag are cleared, and the result block is the set block.
void loadAreaDefaults(SolPasteParam& p, bool keepSenseAndLevel);
// The learned values of a record cleared (the check teaches them at its next run).
void clearAreaLearned(SolPasteParam& p);

// The panel values kept as defaults in the preference record.
struct AreaLimits {
    SInt32 sense = 0, levelShift = 0, outside = 0, inside = 0;
    SInt16 posDiffX = 0, posDiffY = 0, shapeDiff = 0;
    bool operator==(const AreaLimits&) const = default;
};
AreaLimits limitsOf(const SolPasteParam& p);
AreaLimits storedAreaLimits();
void storeAreaLimits(const AreaLimits& l);

// One change of the panel (by its item number) into a record; the learned values are cleared.
// Lighting kind is not a record field: it changes nothing here.
void applyAreaItem(SolPasteParam& p, SInt32 item, SInt32 value);
// The change written into every selected area object that has a record: the record changes, its
// filter-state word marks the filter as changed. For the lighting kind the object's world byte
// takes the kind and the caller renews the pictures of the objects in retake (when given). The
// number of objects written.
int writeToSelectedAreaObjects(SInt32 item, SInt32 value, std::vector<OBJ**>* retake = nullptr);
// The panel's five limit texts written into every selected area object with a record.
int writeLimitsToSelectedAreaObjects(const AreaLimits& l);

// ---- Colour ----
// A 5-bit component as a 16-bit one, and a 16-bit colour as RGB555.
UInt16 fiveBitTo16(int v);
SInt16 rgbTo555(const RGBColor& c);
RGBColor rgb555ToColor(SInt16 c);
// A colour taken from the shared colour panel: as rgbTo555, except that pure yellow and pure blue
// step off the values the paint engine reserves for its own marks.
SInt16 panelColorTo555(const RGBColor& c);
// The pop-up entry (0-based) of a colour's 5-bit components: grey, white, black, red, green, blue,
// or 6 for any other colour.
int colorPopupEntry(int r5, int g5, int b5);
// The colour of a pop-up choice 1..6 (grey, white, black, red, green, blue).
RGBColor colorOfPopupChoice(int choice);

// Colour-up amounts: value clamped to 0..12; the nibble of the version word and the byte of the
// preference long that holds each (which: 0 red, 1 green, 2 blue).
SInt32 clampColorUp(SInt32 v);
int colorUpOfVersion(UInt16 version, int which);
UInt16 withColorUp(UInt16 version, int which, int value);
int colorUpOfLong(SInt32 colorUpLong, int which);
SInt32 withColorUpLong(SInt32 colorUpLong, int which, int value);
// A drag of a colour-up button: the value at the press plus one step per 3 points upward; nothing
// when that leaves 0..12.
std::optional<int> colorUpDragValue(int atPress, double pressY, double y);

// Steppers: the stepper's value added to the current one, clamped.
SInt32 stepLevelShift(SInt32 current, SInt32 step);
SInt32 stepSense(SInt32 current, SInt32 step);

// ---- Lighting icons ----
std::string lampIconName(SInt16 gainIndex);
std::string doalIconName(int kindOfWorld);

// ---- Object kinds ----
bool isAreaObject(OBJ** obj);
// An object the panel may not make an area object of (nor offer its conversion).
bool areaConversionBlocked(OBJ** obj);
// Kinds that the conversion into area objects passes over.
bool kindConvertibleToArea(SInt16 kind);

// The selected objects of the current side converted into area objects with the panel's colour
// (and the lighting kind when lighting kind is not negative); undo copies are made first. True
// when any was converted (the undo list is then cleared before the first).
bool ToRgnMeasureTypeObj(SInt16 color, SInt16 lightingKind);
// The selected objects other than area objects converted into reject frames with the gain set.
bool ToRejectFrame(SInt16 gainIndex);

} // namespace q7n::params
