// The body traps of an IC object: small areas of the IC image, each with reference images that
// must be found there (attachment 101 of the object or its stamp), judged at inspection with OR
// groups, masked out of the lead image, resized, turned and drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "model/objects/obj_record.h"
#include "platform/qd/cg_context.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::chip {

// Quarter-turn modes of the body images for an angle in degrees: A for storing, restoring and
// turning stamps, B for the editor's test.
int bodyTurnModeA(int angle);
int bodyTurnModeB(int angle);

// The object's own trap list (attachment 101), replaced by the archive bytes.
void update_unihandle_ICBody(OBJ** obj, std::span<const std::uint8_t> archive);
// The trap list of an object or stamp handle's attachment 101; absent when there is none or it
// does not decode.
std::optional<plist::Array> bodyTrapsOf(OBJ** objOrStamp);

void dietBodyParam(plist::Dict& trap, bool stampGiven);
int matchOR(plist::Array& traps, std::size_t index, int ng);
// The inspection-time judgement: the number of NG traps after the OR merge.
int checkBody(OBJ** obj, const vImage_Buffer* checkImage, Rect bodyRect);
bool get_kindOfWorld_forBody(OBJ** obj, const plist::Dict& trap, vImage_Buffer* out);

void drawBodyResult2ctx(CGContextRef c, OBJ** obj, float x, float y, CGSize size, int ngOnly);
void drawBodyBody(CGContextRef c, OBJ** obj, float x, float y, CGSize size, int ngOnly);

int checkBodyTrapSize(plist::Array& traps, CGRect bounds, short angle);
int BodyTrapReSize(plist::Dict& trap, CGRect bounds, short angle, float dw, float dh);
int resizeObjBodyTrap(OBJ** obj, int execute);

// A stamp's traps turned with the stamp: reference images by mapping A, rectangles within the
// turned stamp's size (width and height after the turn).
void rollBodyTraps(plist::Array& traps, int angle, int turnedWidth, int turnedHeight);

} // namespace q7n::chip
