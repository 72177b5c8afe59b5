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

// Keys of a trap dictionary and of its reference-image dictionaries ("vimDatas").
inline constexpr const char* kTrapRect = "rect";               // logical rectangle of the trap
inline constexpr const char* kTrapTool = "tool";               // 1 ellipse, otherwise rectangle
inline constexpr const char* kTrapVimDatas = "vimDatas";       // the reference images
inline constexpr const char* kTrapVimData = "vimData";         // an image's stored buffer
inline constexpr const char* kTrapVimDataSave = "vimDataSave"; // the stored buffer during a test
inline constexpr const char* kTrapMatchLimit = "match_limit";  // least match; negative: a mask
inline constexpr const char* kTrapMatchOr = "match_or";        // 1: an OR group with the next traps
inline constexpr const char* kTrapMatchResult = "match_result";
inline constexpr const char* kTrapOffPt = "offPt";
inline constexpr const char* kTrapNG = "NG";
inline constexpr const char* kTrapBodyRect = "bodyRect";
inline constexpr const char* kTrapKindOfWorld = "kindOfWorld";
inline constexpr const char* kTrapImage = "image";   // the editor's preview
inline constexpr const char* kTrapModify = "modify"; // 1: edited in the editor since the last store
inline constexpr const char* kTrapColor = "color";
inline constexpr const char* kTrapSearch = "search";

// Quarter-turn modes of the body images for an angle in degrees: A for storing, restoring and
// turning stamps, B for the editor's test.
int bodyTurnModeA(int angle);
int bodyTurnModeB(int angle);

// The object's own trap list (attachment 101), replaced by the archive bytes; no bytes remove it.
void update_unihandle_ICBody(OBJ** obj, std::span<const std::uint8_t> archive);
// The trap list of an object or stamp handle's attachment 101; absent when there is none or it
// does not decode.
std::optional<plist::Array> bodyTrapsOf(OBJ** objOrStamp);

// Strips a trap to its result keys (a stamp holds the definitions) or to its stored keys.
void dietBodyParam(plist::Dict& trap, bool stampGiven);
// The OR merge of the group headed by traps[index]: the count with passed groups cleared.
int matchOR(plist::Array& traps, std::size_t index, int ng);
// The inspection-time judgement: the number of NG traps after the OR merge. The results are kept
// as the object's own list (stripped to results when its stamp holds the definitions).
int checkBody(OBJ** obj, const vImage_Buffer* checkImage, Rect bodyRect);
// The image a trap is judged on, into a new buffer; true when the object had to take lighting
// kind 1 for it.
bool get_kindOfWorld_forBody(OBJ** obj, const plist::Dict& trap, vImage_Buffer* out);

// The trap outlines of the object's last results (its stamp's traps when it has none), placed for
// an image of `size` and moved by (x, y).
void drawBodyResult2ctx(CGContextRef c, OBJ** obj, float x, float y, CGSize size, int ngOnly);
// Draws nothing.
void drawBodyBody(CGContextRef c, OBJ** obj, float x, float y, CGSize size, int ngOnly);

// Traps whose rectangle differs from their first reference image grow or shrink to it: 1 when any
// did, -1 when one could not be written, else 0.
int checkBodyTrapSize(plist::Array& traps, CGRect bounds, short angle);
int BodyTrapReSize(plist::Dict& trap, CGRect bounds, short angle, float dw, float dh);
int resizeObjBodyTrap(OBJ** obj, int execute);

// A rectangle as a trap's rectangle value.
plist::Value bodyRectValue(CGRect r);
// A stored reference image ("vimData") turned by a quarter-turn mode; nothing for data that holds
// no image or cannot be turned.
std::optional<plist::Data> turnedBodyImage(const plist::Data& vimData, int mode);

// A stamp's traps turned with the stamp: reference images by mapping A, rectangles within the
// turned stamp's size (width and height after the turn).
void rollBodyTraps(plist::Array& traps, int angle, int turnedWidth, int turnedHeight);

} // namespace q7n::chip
