// The filter editor's parameter dictionary without its window: the values a new object's filter
// starts from, the stored values read from an object, and their write-back into the object (what
// the editor stores at OK and at every change it makes at once), with the first opening's search
// margin and the fillet filter's switch. The filter editor keeps its one dictionary in this form and
// adds only the keys its controls need; the teaching steps work on the same dictionary, so an
// object changed either way holds the same bytes. Main thread only.
#pragma once

#include <map>
#include <string>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

namespace q7n::params {

// Every value a number, by key.
using FilterDictionary = std::map<std::string, double>;

// A key's value truncated toward zero, or rounded to the nearest integer; 0 for a missing key.
long dictionaryValue(const FilterDictionary& d, const std::string& key);
long dictionaryRound(const FilterDictionary& d, const std::string& key);

// The values a new object's filter shows.
inline constexpr long kNewFilterBlur = 1;
inline constexpr long kNewFilterGrid = 4;
inline constexpr long kNewFilterSeek = 4;
inline constexpr long kNewFilterPercent = 60;

// The stored keys of a new object's filter, at their defaults, written into d.
void newFilterValues(FilterDictionary& d);
// The stored keys as the object holds them, written into d.
void readFilterValues(OBJ** obj, FilterDictionary& d);
// The stored keys of d written into the object (the turn angle only when keepAngle is false: the
// stamp debugger tries pictures at the angle they were taken at). The brightness stage is switched
// on.
void filterArray2Obj(OBJ** obj, const FilterDictionary& d, bool keepAngle);

// The first opening of an object the editor has never set up: the search margin of the
// preferences and the mark that it was set up. An object already marked is left as it is.
void initObjFilter(OBJ** obj);

// The fillet filter's switch turned on: the sensitivity, auto level and blur of a new fillet
// filter and the lighting world (the mixed-red world when the machine uses one) into d; on the
// object (none: d alone) the fillet words and the distance limit cleared, the fillet filter on,
// the distance limit off and the mixed-red world.
inline constexpr long kNewFilletSensitivity = 0; // the hue slider's place in fillet use
inline constexpr long kNewFilletAutoLevel = 1;   // the saturation slider's place in fillet use
inline constexpr long kNewFilletBlur = 1;
inline constexpr long kNewFilletBlurType = 1;
inline constexpr UInt8 kMixedRedWorld = 8;
void toFilletFilter(OBJ** obj, FilterDictionary& d);

} // namespace q7n::params
