// The stamp cursor: the box and image that follow the current stamp while the stamp tool places
// it, its quarter turns (space key or a mouse shake), and the display filter that shows only the
// objects of one stamp.
#pragma once

#include <string>

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/events.h"

// The palette's list of stamp names (the program editing tools own it).
class CSpList;

// The active tool of the command row (3 the stamp tool), which the board view and the stamp
// cursor read. Its one writer is the application's command row (app/command_row.h) as a tool is
// chosen.
extern SInt32 gNowTool;

// ---- Cursor state ------------------------------------------------------------------------------

// The stamp the cursor state was last brought up to date for.
extern OBJ** aLastStampObj;
// The cursor box: the current stamp's rectangle, or its group rectangle for a group stamp.
extern Rect gCusBox;
// The cursor image (null without one) and its 32-bit copy, made on first use by the group
// drawing and dropped whenever the image turns.
extern GWorldPtr stampWd;
extern GWorldPtr stampWd32;
// The cursor angle code: 0 ... 3 quarter turns, larger values degrees.
extern short stampAngle;

// The current stamp, bringing the cursor state up to date when it differs from the one last
// prepared (with setBox, gCusBox too); null without current stamp (the image is then dropped).
OBJ** getShapeObj(unsigned char setBox);
// Rebuilds the cursor image from the stamp, sets gCusBox from it, then makes aLastStampObj the
// current stamp.
void upDateStampCus(OBJ** stamp);
// The cursor brought up to date with the current stamp (getShapeObj(1)).
void refreshStampCursor();
// upDateStampCus when the stamp is the current stamp.
void upDateStampCus2(OBJ** stamp);
// No current stamp; the cursor state follows.
void clearNowStampObj();
// Rebuilds the cursor image: the first picture of a picture-locked stamp, or of a group stamp the
// first pictures of its picture-locked members; drops the 32-bit copy and resets the angle code.
void updateStampWd(OBJ** stamp);
// r becomes the image's bounds, else gCusBox; the current stamp.
OBJ** getShapeRect(Rect* r);
// The same, turned a quarter back when the angle code is odd.
OBJ** getShapeRectWithStampAngle(Rect* r);

// Angle code 0 ... 3 as 0, -90, 180, 90; other codes as 360 - code.
short getNowSpampCusAngle();
// Angle code 0 ... 3 as code x 90; other codes as they are.
short getNowSpampCusAngle2();
short getStampAngle();
void setNowSpampCusAngle2(short code);

// Turns the cursor a quarter turn (direction -1 or 1); the cursor number 300 + the new code.
short TurnStampCus(short direction);
// Turns the cursor back ((object's rotation flag + current stamp's) & 3) times, so that it matches
// the object's orientation; nothing without object or current stamp.
void TurnStampCus(OBJ** obj);

// Saves the angle code and the screen state, sets the code and clears the screen state and the
// paste preview (push); or puts both back and shows the paste preview again. The code in force.
short PushPopStampStatic(short code, unsigned char push);

// ---- Drawing at the cursor ---------------------------------------------------------------------

// The cursor rectangle r in the port: fitted to the view's digital zoom, the image blended into it
// (withImage, when there is one and the blend level is not 0), then framed gray unless the blend
// level shows the image alone (8).
void drawStampRectCus(OpaqueGrafPtr* port, Rect* r, bool withImage);
void drawStampOvalCus(OpaqueGrafPtr* port, Rect* r, bool withImage);
// The stamp's polygon at the cursor: the image step as above (whenever there is an image), then
// the polygon turned by the angle code's quarter turns and mapped onto r, framed gray.
void drawStampPolyCus(OpaqueGrafPtr* port, Rect* r, OBJ** stamp);
// The members of a group or pack stamp at the cursor point: their rectangles turned by the cursor
// angle about the stamp's centre and fitted to the view's zoom; the picture-locked members'
// outlines make the clip of the image blend; every outline framed gray unless the blend level
// shows the image alone.
void drawStampGroupCus(OpaqueGrafPtr* port, OBJ** stamp, Point at);

// ---- Shake gesture -----------------------------------------------------------------------------

namespace q7n::stampcursor {

// The mouse shake that turns the cursor: a stroke of more than 16 px both ways away from a start,
// one to the other side of it, and a return within 15 px, each within 7 ... 59 ticks. A gesture
// that stalls for 61 ticks starts again.
class ShakeGesture {
public:
    // Feeds one mouse point at a tick; the turn direction (-1 or 1) when the gesture completes
    // with this call, else 0.
    short step(Point pt, UInt32 now);
    short state() const { return state_; }
    void reset() { state_ = 0; }

private:
    Point start_{};
    UInt32 lastTick_ = 0;
    short roll_ = 1;
    short state_ = 0;
};

ShakeGesture& shakeGesture();

} // namespace q7n::stampcursor

// The shake gesture or the space key while the stamp tool is active: 0 when it is not, else the
// cursor number 300 + the angle code.
short getStampsCus(Point pt);

// ---- Stamp palette entry points ----------------------------------------------------------------

// Palette updates enabled.
extern UInt8 gEnableStampPalletUpDate;

// Redraws every stamp of the palette when it exists, updates are enabled and its stamps load.
void updateShapeMenu();
// Enables or suspends palette updates; enabling redraws the palette as updateShapeMenu does.
void StampPalletUpDate(unsigned char enable);
// Shows the palette (made on its first showing, once more than 30 ticks have passed, when the
// preference word at 902 allows) and closes the stamp list panel: 0. Hides it: whether it was
// visible (0 without palette).
short sendStampPalette(unsigned char show);
// The idle step's palette message: 1 shows it, 2 hides it.
void SenedStampPaletteEvent(const EventRecord& event);
// Selects the object's stamp in the palette: its answer; non-zero without palette.
short sendStampPaletteObj(OBJ** obj);
Boolean StampPalletVisible();
// The palette's new-stamp button: 2 when its update answers -1, 1 when it answers null, else 0
// (also without palette).
short StampNewButtonPush(OBJ** obj);
void Stamp180ButtonPush(OBJ** obj);
// 2 for the custom key (message 0x7810 in its low 16 bits), else 0.
short checkCustomKeyDownCheck(const EventRecord* event);
// Lets the palette idle for the ticks.
void StampPalletDull(long ticks);

// ---- Display filter ----------------------------------------------------------------------------

// Shows only the objects of the object's stamp (else of the current stamp); with Option the stamp
// is asked for by name, with Shift only the packs with a child whose stamp name contains a typed
// text. The records it leaves visible (for the pack variant: the records it hides); 0 when nothing
// was done.
long doSetShowShape(OBJ** obj);
// Undoes the filter on sides A and B.
void doResetShowShape();

namespace q7n::model {

// Calls from the stamp cursor up to the board view and the input panels.
struct StampCursorHooks {
    static constexpr const char* kHookBag = "model.stampCursor";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The active tool is gNowTool (above). The board view rectangle is asked of the small
    // controls' bag (platform/cocoa/small_controls.h).
    // Input panels: a line of text asked for with the prompt; empty on cancel.
    Slot<std::string(const char* prompt)> inputString{"inputString",
                                                      [](const char*) { return std::string(); }};
    // Global view: its object list window closed.
    Slot<void()> closeVLList2{"closeVLList2", [] {}};
    // Board view: the screen state kept around temporary placements, the stamp paste preview and
    // the blend level with its colour. The digital zoom is asked of the drawing tools' bag
    // (imaging/labelling/draw_tools.h).
    Slot<UInt8()> nowScreenTrue{"nowScreenTrue", [] { return UInt8(0); }};
    Slot<void(UInt8 value)> setNowScreenTrue{"setNowScreenTrue", [](UInt8) {}};
    Slot<void(UInt8 value)> setShowStampPastePreview{"setShowStampPastePreview", [](UInt8) {}};
    Slot<short(RGBColor* colour)> getBlendLevel{"getBlendLevel", [](RGBColor*) { return short(0); }};
    // Board view: a member's rectangle converted to the view's frame by its zoom bit (without a
    // digitally zoomed view it stays as it is).
    Slot<void(Rect* r, short zoomed)> getZoomUnZoomFrame{"getZoomUnZoomFrame", [](Rect*, short) {}};
    // Stamp list panel: closed.
    Slot<void()> closeEuroStampList{"closeEuroStampList", [] {}};
};

// The stamp palette of the program editing tools. Until the tools register there is no palette:
// it cannot be made and every question about it answers "none".
struct StampPaletteHooks {
    static constexpr const char* kHookBag = "model.stampPalette";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    Slot<bool()> exists{"exists", [] { return false; }};
    Slot<void()> make{"make", [] {}};
    // 0 when the palette's stamps loaded.
    Slot<short()> loadStamp{"loadStamp", [] { return short(1); }};
    Slot<void()> drawAll{"drawAll", [] {}};
    Slot<void()> show{"show", [] {}};
    Slot<void()> hide{"hide", [] {}};
    Slot<bool()> visible{"visible", [] { return false; }};
    // Selects the object's stamp; the palette's answer.
    Slot<short(OBJ** obj)> select{"select", [](OBJ**) { return short(1); }};
    // The palette's stamp update: -1, 0 (null) or another value.
    Slot<long()> updateStamp{"updateStamp", [] { return 0L; }};
    Slot<void(UInt32 until)> idleUntil{"idleUntil", [](UInt32) {}};
    // The palette's field separator for stamp names.
    Slot<char()> separateChar{"separateChar", [] { return ':'; }};
    // Whether a palette list has a node of that name. (A list's own separator is the list's,
    // editor/tools/edit/stamp_palette_list.h, read directly by the rename dialog above it.)
    Slot<bool(CSpList* list, const char* name)> findSameNameNode{"findSameNameNode",
                                                                 [](CSpList*, const char*) { return false; }};
};

} // namespace q7n::model

namespace q7n::model {

// Gives the layers below the stamps (the group and pack operations) the palette's update switch,
// which they call around batch work.
void registerStampPaletteCalls();

} // namespace q7n::model

extern template class q7n::hooks::Hooks<q7n::model::StampCursorHooks>;
extern template class q7n::hooks::Hooks<q7n::model::StampPaletteHooks>;
