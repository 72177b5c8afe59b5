// The IC check entry: the run's judgement of an IC object (kind 26), the turning of its lead
// record between the object's orientation and the unturned part, its NG places as board
// positions, and the small services on IC objects and stamps (turning, clearing the body traps,
// the IC type store at run start).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "checks/chip/ic_param.h"
#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

// NG codes of the IC check; each has its message in slot (code - 100) of the inspection result
// message table, filled only while that slot is empty. Of several failures in one run the code of
// the last step stays: lead and gap (per side), balance, body, count; no result overrides them.
inline constexpr SInt16 kICNGCannotRecognize = 120; // no result although an earlier one was stored
inline constexpr SInt16 kICNGNoParameter = 121;     // no result and none stored
inline constexpr SInt16 kICNGLead = 122;            // a lead's colour failed
inline constexpr SInt16 kICNGLeadCount = 123;       // a side's lead count differs
inline constexpr SInt16 kICNGGap = 124;             // bright points bridge a gap
inline constexpr SInt16 kICNGBodyTrap = 125;        // a body trap failed
inline constexpr SInt16 kICNGLeadBalance = 126;     // left/right or top/bottom lead lengths differ

// The run's entry for an IC object; always 1. mode: 0 plain inspection, 2 also shows the found
// position, -1 the editor's closing re-check (learns nothing).
int Check_IC(WindowRef window, GWorldPtr world, OBJ** obj, int mode);
// The judgement on an image already cut out; learn = 1 takes the found lead counts over.
int Check_IC(OBJ** obj, vImage_Buffer* image, IC_Check_Param* param, int learn);

// The object's rectangle cut out of the lighting image of its lighting kind into a new buffer; 0
// when there is no such image.
int getICImageFromWorld(OBJ** obj, vImage_Buffer* out);
int getICImage_vImage_FromWorld(OBJ** obj, vImage_Buffer* out);
// A rectangle cut out of a given image (out of the object's turned image for an angled object).
int getICImageFromWorld(OBJ** obj, Rect r, GWorldPtr world, vImage_Buffer* out);

// Turns the side-dependent parts of a record (the expected lead counts by side, and the detect
// type across a quarter turn) by the object's placement angle (its opposite when negate is
// non-zero), or by an angle in degrees; a negative angle turns as its rest of a full turn.
void ZeroAngleCheck_Param(OBJ** obj, IC_Check_Param* param, signed char negate);
void ZeroAngleCheck_Param_angle(short angle, IC_Check_Param* param, signed char unused);

// The NG places of an NG IC object as board positions (a new array the caller frees with
// std::free); 0 and nothing allocated when none qualifies.
int GetICType_LeadRealPos(OBJ** obj, LongPoint** places);
// Turns every IC object placed from the object's stamp, or the stamp itself with its record and
// traps.
void ICType_LocateTurn(OBJ** obj, int angle);
void ICType_StampTurn(OBJ** obj, int angle);
// After a resize: asks whether all body traps of the stamp go; 0 not asked, 1 OK, -1 Cancel.
int ICResizeBodyTrap(OBJ** obj);
// The run's start: the IC type store's file goes.
void startUp_IC_DB_Clear();

namespace q7n::chip {

// Recording of check images into the IC type store during inspection (the editor switches it).
int& gICTypeDBSW();
// The position search of the run's entry: the object's rectangle moved to where its pictures match
// best in the image (the object's own rectangle without pictures, search margin or image).
Rect icFoundRect(OBJ** obj, GWorldPtr world);
// Whether the shared lead controller was made (by any IC entry).
bool icControllerMade();
void makeICController();

// The object's last result (attachment 102): replaced, or removed for no bytes.
void update_unihandle(std::optional<std::span<const std::uint8_t>> result, OBJ** obj);
std::optional<plist::Array> unihandle2Array(OBJ** obj);

// Turning all objects of a stamp, and the stamp itself.
void roll_ICTypeObj(OBJ** obj, int angle);
void roll_ICTypeStamp(OBJ** obj, int angle);

} // namespace q7n::chip
