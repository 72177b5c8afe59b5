// Small operations on the flags of every object of a side that the editor and the run use around
// longer work (the active cells kept and given back, the false-NG counters cleared), the check that
// a turned object still fits its picture, the mask editor's entry that keeps the special kinds, and
// the developer aids of the main window: the message line's debug item, a stopwatch, a picture or
// the live frame shown for a moment. Main thread only.
#pragma once

#include <cstdint>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The message line's debug item: 0 none, 2 the encoder difference. Written by
// SelectDrawMsgDebugItem; the idle step and the refinding read it.
extern SInt16 gDrawMsgDebugItem;
// 2 when the encoder item was chosen with Shift and Command held, else 0.
extern SInt16 gDrawMsgDebugItemSub;
// The stopwatch's start and stop (microseconds).
extern std::uint64_t measurement_uSec;
extern std::uint64_t measurement_uSec2;
// Where DebugForPicture drew its picture last.
extern Rect gPicBounds;

namespace q7n::boardview {

// Flag word bit (+50) keeping an object's active-cell mark while the active cells are pushed.
constexpr UInt32 kObjFlagSavedActiveCell = 0x20000000;

// An object drawn turned: an angle, no rotated-rectangle outline and not a large bad mark.
bool isTurnedObject(OBJ** obj);

// Keeps the active-cell mark of every object of the current side; how many are active.
int PushActiveCell();
// Gives the kept marks back (objects made active in between stay active) and forgets them; how
// many were given back. Without a push nothing changes and the answer is 0.
int PopActiveCell();
// Sets the false-NG count of every object of sides A, B and the stamps to 0.
void ClearFalseNGCount();
// Whether a turned object's frame lies inside its picture world (the live frame world for a
// zoomed object, else the board image world). When it does not and mark is set, its display
// frame is outlined in orange. Objects not turned fit. The last two arguments are not read.
bool checkInWorldBounds(OBJ** obj, unsigned char mark, int, int);
// The mask painting editor on the object; a flexible, through-hole or scratch object keeps its
// kind after an OK (the editor would make it a region). Always 0.
short EditPic(OBJ** obj, short);
// The customer safety mode: always off (0), so its callers behave as usual.
short PELVAR_Safety();
// The message line's debug menu at the mouse: no item, the encoder difference, the encoder
// switched on or off (only with the encoder option), the linear scale factors reset.
void SelectDrawMsgDebugItem();
// A stopwatch whose stop shows the time taken on the message line.
void start_spendtime_measurement();
void stop_spendtime_measurement();
// Shows a picture in the main window at (20, 20) for a second; nothing for null.
void DebugForPicture(PicHandle pic);
// Shows the whole live frame in the main window's TV frame for two seconds.
void DebugForCaptue();

} // namespace q7n::boardview
