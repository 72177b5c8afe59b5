// NC placement mode of the board view and the join step that follows an NC import.
//
// An NC import leaves one pending object per placement (flag bit 8): a part type in its stamp
// number, its NC angle and its cell, but no usable frame. The inspection run hands each pending
// object to doDcideNCRect; while the mode is on the main window's idle step, clicks and keys come
// here. Placing a frame once, by a dragged rectangle, a stamp candidate or the current stamp,
// gives it to every pending object of that part type, turned by the difference of its NC angle
// about the centre of the live picture. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

// Written by the NC join window: the join step checks the first object of the side rather than
// the first pending one.
extern UInt8 gJointToAllObj;
// The cell arrangement of the program has been done (by a standard-plate import or by the join
// window's automatic assignment).
extern UInt8 gAutoDealed;

namespace q7n::boardview {

// Idle steps since the mode began, and the name proposed for a stamp made by the placement.
extern long idlecount;
extern char pendStampName[256];

// The NC angle of an object (signed degrees, +418).
inline SInt16 ncAngleOf(OBJ** obj) {
    return (**obj).params402[8];
}
inline void setNcAngle(OBJ** obj, SInt16 degrees) {
    (**obj).params402[8] = degrees;
}

// The bit of the 16-bit option flags (+204) that marks a stamp made by NC placement.
constexpr UInt16 kObjFlags204NCStamp = 0x4000;

// What the mode asks of the main window above it. Until the window registers there is no NC
// state to keep (no object, the mode never shows), no button changes, the main window counts as
// the front one and the palette's copy-stamp button is off.
struct NCModeHooks {
    static constexpr const char* kHookBag = "editor.ncMode";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The main window's NC state: the main mode (1 while the mode is on) and the object placed
    // (false when there is no main window to keep it). The mode is read through the length
    // links' GetMainMode (checks/measure/length_links.h).
    Slot<void(long mode)> SetMainMode{"SetMainMode", [](long) {}};
    Slot<OBJ**()> ncTeachObject{"ncTeachObject", []() -> OBJ** { return nullptr; }};
    Slot<bool(OBJ** obj)> setNcTeachObject{"setNcTeachObject", [](OBJ**) { return false; }};
    // The toolbar: the follow-up of a press on a button (1 when it completed), the drawing tool
    // chosen; a button's highlight is the machine's (machine/robo_mk_edit.h: hiliteButton). The active
    // command is the command row's (platform/ui/command_buttons.h), the button under a point the
    // view's findButton (view_hooks.h). The active one of Run, Stop and Pause is switched through the lowest
    // ports that ask it: the marker search's Run (inspection/markers/marker_picture.h), the sleep queue's
    // Stop (imaging/cache/sleep_queue.h) and the alerts' Pause (platform/ui/alert_services.h).
    Slot<short(short number)> trackButton{"trackButton", [](short) { return short(0); }};
    // The main window's tool becomes the tool (3: the stamp tool); false when it cannot. The
    // candidate search of the teaching asks it here too.
    Slot<bool(short tool)> changeToTool{"changeToTool", [](short) { return false; }};
    // The window under a global point brought forward (when the main window is not in front).
    Slot<void(Point global)> selectClickedWindow{"selectClickedWindow", [](Point) {}};
    // The stamp palette's copy-stamp button.
    Slot<bool()> copyStampButton{"copyStampButton", [] { return false; }};
    Slot<void(bool on)> setCopyStampButton{"setCopyStampButton", [](bool) {}};
};

inline NCModeHooks& ncModeHooks() {
    return hooks::Hooks<NCModeHooks>::get();
}

// Enters the mode for an NC-pending object (or one with an empty frame); false, and nothing
// changed, when there is no main window to take the object.
Boolean doDcideNCRect(WindowRef window, OBJ** nc);
// The main window's idle step while the mode is on.
void NCIdle();
// A mouse-down (global point) while the mode is on; the second value is not used.
void NCHandleMouseDown(Point where, int unused);
// A key-down while the mode is on; 0.
short NCHandleKeyDown(EventRecord& event);
// Places the frame for nc and every pending object of its part type; at null: the mouse. False
// (error 32 of list 128, the objects stay pending) when refused.
Boolean PutNCObjWithPoint(WindowRef window, OBJ** nc, Point* at);
Boolean PutNCObj(WindowRef window, OBJ** nc);

// The join step after an NC import: 1 joined (also when there is no object to check), 2 joined
// and the teaching mode started, 0 otherwise.
Boolean JointShape(Boolean flag);

// Hands the inspection run the entry into the mode.
void registerNCPlacement();

} // namespace q7n::boardview
