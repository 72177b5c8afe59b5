// Teaching an OCR object as its editor teaches it, without the window: the dictionary the editor
// opens with, the values the opening adds for the time it is open, the text the operator types as
// the expected marking, and what OK stores into the object itself. The OCR editor runs these
// steps for its object; the demo boards and the tests teach with the same ones, so an object
// taught either way holds the same dictionary.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "checks/matching/ocr_param.h"
#include "platform/system/property_list.h"

struct OBJ;

namespace q7n::matching {

// The keys the editor keeps in the dictionary only while it is open.
extern const std::array<const char*, 9> kOCREditorKeys;
// The filter keys of a set, copied from the first set on OK.
extern const std::array<const char*, 7> kOCRFilterKeys;

// The dictionary the editor opens on: the object's own with the values an older one lacks, or a
// new one (also for bytes that cannot be read); with lot auto-preservation a first filter set made
// from it. None for a version that is not readable (alerted).
std::optional<plist::Dict> objectToOCRParam(OBJ** obj, bool lotAutoPreservation);
// A filter set's missing name, binary level and lighting (from the object).
void initOCRFilterParam(OBJ** obj, plist::Dict& set);

// The values the opening adds: the shown tab, the reading direction turned by the object's quarter
// turns, the lighting and the key-input mode and the add-in's version flag. Answers the quarter
// turns the direction was turned by, -1 when the object is not turned.
int openOCRParam(OBJ** obj, plist::Dict& param, bool lotAutoPreservation);
// Then, with lot auto-preservation, the object takes the lighting of the first filter set.
void takeOCRFirstSetLighting(OBJ** obj, const plist::Array& filterSets, bool lotAutoPreservation);

// The text typed into the expected-marking field, as the field hands it over.
void typeOCRMatchText(plist::Dict& param, std::string_view typed);

// The lighting the filter sets give the object on OK: the first set of 1..100 gives that lighting
// kind with no gain set and ends the search; before it, the first set above 100 gives its gain
// set with lighting kind 0; none of either gives lighting kind 0 and no gain set.
OCRWorldKind ocrLightingOfSets(const plist::Array& sets);

// OK on the object itself: the edited dictionary (none: nothing stored; with the editor's filter sets under
// lot auto-preservation) turned back to the object's orientation, the remembered process and direction of a
// free object, the editor's own keys dropped, the key-input mode taken, stored as the object's attachment;
// its modification day, its NG flag and inspected mark cleared, one change counted. The stamp's other objects
// are the editor's to follow.
void storeOCRParam(OBJ** obj, const plist::Dict* param, const plist::Array& filterSets,
                   bool lotAutoPreservation, int directionTurn);

// A new OCR object taught as the editor teaches it: the new object's kind and margins, the
// dictionary the editor opens with, the typed expected marking and OK. False when the dictionary
// cannot be read (the object then keeps what it had, as the editor refuses to open).
bool teachOCRObj(OBJ** obj, std::string_view typed);

} // namespace q7n::matching
