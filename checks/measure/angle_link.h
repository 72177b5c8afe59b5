// The system's side of the link to the angle-measurement program "measurementq7n": finding and
// starting it, its availability, the messages sent to it (layouts in angle_protocol.h), the
// replies it sends to the system's own port and how they are applied, and the waits for them.
//
// Availability: 0 not looked for yet, 1 available, −1 unavailable (not found, not startable, or
// lost). It becomes 1 or −1 at the first look and stays so, except that a failed image or filter
// send turns 1 into −1 (with "An angle measurement process is lost." once) and the pack panel's
// show request resets −1 to 0 and looks again. While it is not 1 every sender returns at once.
//
// Object references: an image carries a reference that the program returns with its angle. It is
// an index into a table of this run's submissions (1, 2, ...), each entry naming the object by its
// handle id and its identifier; it is never an address. The table is emptied at the start of a run
// ("angC"), so a record of an earlier run, or one naming an object that went (even when its handle
// id came to another object), matches nothing.
//
// Waits run the event loop in slices of 1 ms with the idle step blocked and stop as soon as one of
// the replies "angA", "opcv" or "angR" has been handled. Replies are handled on the main thread
// whenever the system's port is served: inside these waits or when the main loop is idle.
#pragma once

#include <cstdint>
#include <span>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::measure {

inline constexpr const char* kAngleProcessLost = "An angle measurement process is lost.";
inline constexpr const char* kWaitingAngleInformation = "waiting for the angle information. %d sec";

// Waits, in slices of 1 ms.
inline constexpr int kAngleReplySlices = 3'000;
inline constexpr int kAngleResultSlices = 30'000;

// Bit 15 of the object's filter word (OBJ +338): image sent, result not applied yet.
inline constexpr std::size_t kAngleFilterWordAt = 338;
inline constexpr UInt16 kAnglePendingBit = 0x8000;

// What the link asks of the shell above.
struct AngleLinkHooks {
    static constexpr const char* kHookBag = "measure.angleLink";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // After starting the program, the system's own window comes back to the front (without a
    // main window nothing happens).
    Slot<void()> mySetFrontProcess{"mySetFrontProcess", [] {}};
};
AngleLinkHooks& angleLinkHooks();

// The application state (0, 1, −1). Setting it is for the shell's start-up and for tests.
SInt32 measurementq7nState();
void setMeasurementq7nState(SInt32 state);
// The last angle an "angA" reply gave (0 before a request).
float lastMeasuredAngle();
// Whether one of the replies was handled since the last request.
bool angleReplyArrived();

// The reference the next submission of obj carries: a new entry of this run's table.
UInt32 angleReferenceFor(OBJ** obj);
// The object a reference names when the object still exists; null otherwise.
OBJ** angleObjectOf(UInt32 reference);
// The reference obj was last submitted under in this run; 0 when none.
UInt32 angleReferenceOf(OBJ** obj);
// Empties the table (the start of a run).
void clearAngleReferences();

// Whether the object waits for its angle (bit 15 of +338).
bool anglePending(OBJ** obj);
void setAnglePending(OBJ** obj, bool pending);

// Applies the records of an "angR" reply to the pending objects of the current side (ascending
// reference on both sides, each record to the object of its reference; records and objects
// without a partner are passed over). Returns how many objects took a record.
int applyAngleResults(std::span<const std::uint8_t> message);

} // namespace q7n::measure

// Looks for the program when the state is 0: a running "measurementq7n", else the one in the
// resources folder started (without coming to the front), greeted with "angW". The state.
SInt32 find_measurementq7n_app();
// Looks for (and starts) the program when the state is 0 (the idle step's 29th pass).
void Launch_measurementq7n();
// kind 0 "angW", kind 2 "angT" (resets −1 to 0 first, and looks again once when the send fails),
// kind −1 "angE" (only when the state is 1, never looks). The send result; 0 when unavailable.
SInt16 Send_Angle_Measure_WindowOrder(short kind);
// A new run: a new table of references, and "angC" when available; else 0.
SInt16 Send_Angle_Measure_Clear();
// Asks for the results ("angR") and waits up to 30 s for them, showing "waiting for the angle
// information. %d sec" from the third second. 0, or the send error; 0 at once when unavailable.
SInt16 Send_Angle_Measure_Result();
// Sends one image of the "angI" layout: the rectangle of the world (clipped to it), with code,
// word24, word28, the filter bits and the reference. A rectangle that is the whole world goes with
// its rows as the world stores them (its row bytes); a part of it goes packed, row bytes = width ×
// pixel bytes. The send result: −1 when unavailable (nothing sent), paramErr for a world that gives
// no 16- or 32-bit pixels there; a failed send while available shows "An angle measurement process
// is lost." and makes the program unavailable.
SInt16 Send_Angle_Measure_Image(GWorldPtr world, Rect rect, UInt32 reference, UInt32 word24, UInt32 word28,
                                UInt32 filterBits, UInt32 code);
// The angle of a whole 32-bit world: filtered in place ("opcv", parameter 200), then "angA". The
// angle in degrees; 0 when the filtering or the request failed, when no answer came within 3 s
// (never the angle of an earlier image) and for a world of another depth; −360 when the program
// found none.
float Send_Angle_Measure_Image(GWorldPtr world);
// "angF" with the filter bits, then 1 ms of the event loop. The send result; −1 when unavailable.
SInt16 Send_FilyerTempCustom(UInt32 filterBits);
// Filters the 32-bit buffer in place through the program and waits up to 3 s for the result,
// which is taken only when its height, width and row bytes equal the buffer's. The parameter; 0
// when unavailable or the send failed.
long Send_OpenCV_Filter(vImage_Buffer* buffer, long parameter);
// The reply handler on the system's port: handles "angA", "opcv" and "angR" (then the arrival
// flag is set); any other code sets command to 0 so that the message is offered elsewhere.
// Returns 0.
OSStatus Measureq7n_MessageAction(std::span<const std::uint8_t> message, UInt32& command);

extern template class q7n::hooks::Hooks<q7n::measure::AngleLinkHooks>;
