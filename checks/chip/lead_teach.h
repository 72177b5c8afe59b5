// Teaching an IC object's leads as the lead editor teaches them, without its window: the picture
// the editor cuts at the place the run's position search finds, the governing record read at zero
// angle (OH2LeadParams), the editor's test of a record on that picture, what the first test and
// every later one keep in the object (LeadParams2OH and the result), and the re-check after OK.
// The lead editor runs these steps for its object; the demo boards and the tests teach with the
// same ones, so an object taught either way holds the same bytes. OK itself is applyLeadEditorOK
// (lead_editor_values.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "checks/chip/ic_param.h"
#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::chip {

// The object's lighting switched on and its picture grabbed twice, so that the lighting image
// shows the object under it.
void leadEditorLighting(OBJ** obj);

// Where the object stood before the editor moved it to its found place.
struct LeadEditorPlace {
    Rect own{};
    Rect second{};
};
// The editor's picture: the object moved to where the run's position search finds it (its own
// rectangle kept in the second one) and its image cut there as the run cuts it, into image (the
// caller frees image->data). The object keeps the found place until putLeadEditorPlaceBack.
LeadEditorPlace cutLeadEditorImage(OBJ** obj, vImage_Buffer* image);
void putLeadEditorPlaceBack(OBJ** obj, const LeadEditorPlace& place);

// The opening's record: the governing one (the defaults where none governs) turned to zero angle,
// for this object and its placement angle.
void openLeadParams(OBJ** obj, IC_Check_Param* param);

// A test's result as it is shown: the archive of the lead core (none when it found nothing) and
// the copy of the picture with the found leads drawn over it.
using LeadTestShown =
    std::function<void(const std::optional<std::vector<std::uint8_t>>& result, vImage_Buffer* work)>;
// The editor's test of the record on its picture: the lead core's search on a copy, with the
// object's traps stored for it and its stamp number and rotation set aside meanwhile (obj may be
// null: the record alone). shown sees the result before the object is itself again; the traps then
// take their match results. The object is left as it was found. None when the picture is empty.
std::optional<std::vector<std::uint8_t>> testLeadParams(OBJ** obj, const vImage_Buffer& image,
                                                        IC_Check_Param* param, plist::Array& traps,
                                                        const LeadTestShown& shown = {});

// The body trap a new IC object is given, so that its body must be there: the body the editor's
// first test found (the record's body rectangle) as one rectangle trap reaching a few pixels past
// the body's edges, its reference image cut from the editor's picture, binarised halfway between
// the body's grey and the board's (the picture's corners), judged in the object's own lighting with
// the path editor's search, limit, blur and grid of a newly drawn trap. None when the test kept no
// lead count on any side or found no body inside the picture.
std::optional<plist::Dict> defaultBodyTrap(OBJ** obj, const vImage_Buffer& image,
                                           const IC_Check_Param& tested);
// The trap the operator draws round the body's outline (picture coordinates) with the path editor's
// rectangle tool: made as the default trap, reaching a pixel past the outline. None when the
// rectangle is no body inside the picture.
std::optional<plist::Dict> drawnBodyTrap(OBJ** obj, const vImage_Buffer& image, const Rect& drawn);
// Whether the editor opening on the object gives it the default body trap: a free object that
// neither has its own record nor any trap.
bool takesDefaultBodyTrap(OBJ** obj, const plist::Array& traps);

// The opening's first test kept: its result stored in the object, and with a result the lead
// counts it found and the record (LeadParams2OH).
void keepFirstLeadTest(OBJ** obj, const std::optional<std::vector<std::uint8_t>>& result,
                       IC_Check_Param* param);
// A later test kept, after a control changed: the record, then the result.
void keepLeadTest(OBJ** obj, const std::optional<std::vector<std::uint8_t>>& result, IC_Check_Param* param);
// The lead counts a shown result gives the record (as the editor's result frames read them).
void leadCountsOfResult(const std::optional<std::vector<std::uint8_t>>& result, IC_Check_Param* param);

// After OK, with the object back at its own place: judged again on its lighting and marked
// inspected; a stamp's object has its stamp time-stamped and the IC type store read for it.
void checkAfterLeadEditorOK(OBJ** obj);

// A control set by the operator: its key in the control dictionary and the value it writes.
struct LeadControlChange {
    std::string key;
    int value = 0;
};
// An IC object's leads taught as opening the lead editor on it and pressing OK does: the picture at
// the found place, the governing record, the first test, the operator's control changes in order
// (each tested and kept as the editor does), OK with the counts found and the re-check. A new
// object whose first test keeps no count on any side gets, when the operator draws one round the
// body's outline (drawnBody, picture coordinates), that trap instead of the default one, and is
// tested again with it.
void teachICLeads(OBJ** obj, const std::vector<LeadControlChange>& changes = {},
                  std::optional<Rect> drawnBody = std::nullopt);

} // namespace q7n::chip
