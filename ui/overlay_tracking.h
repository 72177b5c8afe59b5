// What the interactive trackers and overlay messages decide, without any window: the geometry of
// a rubber band, a line and a placed picture, the rules that start, end and cancel a tracking,
// the picture tracker's event handling, and the size, colour and lifetime of a message.
//
// The trackers themselves (ui/panels/overlay_window.h) feed these with the input state and draw
// what they answer on a translucent overlay. Every tracker moves its area so that the area's
// top-left corner is the origin: points here are relative to it unless a name says otherwise.
#pragma once

#include <functional>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::ui {

// The code a tracking step leaves: 1 when the button went down, 2 when it came up; it keeps its
// last value while only the mouse moves.
inline constexpr unsigned short kTrackPressed = 1;
inline constexpr unsigned short kTrackReleased = 2;

// The step code that ends a tracker: with the button held at the call, its release; else the
// next press.
unsigned short trackEndCode(bool buttonDownAtCall);

// The area moved so that its top-left corner is the origin.
Rect trackArea(const Rect& bounds);
// The point held within the area: h between left and right, v between top and bottom (both
// ends included).
Point clampToArea(Point p, const Rect& area);
// The rubber band from the start to the mouse, sides as they come (FitRect orders them).
Rect rubberBand(Point start, Point mouse);

// What the line tracker does with a step of its waiting phase.
enum class LineWait { keepWaiting, start, cancel };
// A press reported or more than 30 ticks since the call cancel; the mouse more than 6 pixels
// to the right of the start or more than 6 pixels below it starts the line.
LineWait lineWaitStep(Point start, Point mouse, unsigned short code, UInt32 ticksSinceCall);

// The button kind of a click: the button's number (1 primary, 2 secondary, 3 middle ...), a
// primary click with the control key counting as 2.
UInt16 buttonKindOf(UInt16 button, bool controlKey);

// Overlay messages.
// Foreground colour by kind: 1 blue, 2 green, any other red.
RGBColor overlayMessageColor(short kind);
// The text size for a rectangle of the width: 36 up to 320 pixels, 48 up to 512, 72 above,
// lowered by 1 while the text (its width at a size given by textWidth) is wider than the
// rectangle, never below 8.
short overlayMessageTextSize(short rectWidth, const std::function<int(short size)>& textWidth);
// The box the mouse may move in while a timed message stays: 24 × 24 centred on where it was.
Rect overlayMessageMouseBox(Point mouse);
// The tick at which a timed message of the seconds ends (whole ticks, truncated).
UInt32 overlayMessageDeadline(UInt32 nowTicks, float seconds);

// The picture tracker. Its record holds what both of its handlers share; points are relative to
// the window port's top-left corner (origin) unless named global.
struct TrackPictureRecord {
    bool placed = false;
    Point start{};   // the caller's point relative to the origin
    Point result{};  // the accepted point in the window's port coordinates
    Point origin{};  // the window port's top-left corner
    Point mouse{};   // the last global mouse location received
    Rect area{};     // the window port's bounds moved to the origin
    float angle = 0; // radians
    // Set by the handlers for the tracker: draw again at location (clamped, relative to the
    // origin); end the tracking.
    bool redraw = false;
    bool quit = false;
    Point location{};
};

// Events the picture tracker takes.
struct TrackPictureEvent {
    enum Kind { modifiersChanged, rawKeyDown, wheelMoved, mouseMoved, mouseDown, other };
    Kind kind = other;
    Point where{};         // global; mouse events and wheel
    UInt32 modifiers = 0;  // optionKey, controlKey ... at the event
    UInt8 character = 0;   // raw key down
    short wheelAxis = 0;   // 1 vertical
    long wheelDelta = 0;   // negative towards the user
    UInt16 buttonKind = 1; // mouse down, as buttonKindOf gives it
    Point overlayOrigin{}; // the overlay's global top-left: where the record's origin lies
};

inline constexpr short kWheelAxisVertical = 1;
inline constexpr OSStatus kEventNotHandled = -9874;

// The record of a tracking that starts at the caller's point over a port of the bounds.
TrackPictureRecord trackPictureRecord(const Rect& portBounds, Point start);

// The window's handler: option turns by +π/8 (else control by −π/8) when the modifiers change;
// Escape ends without placing; a vertical wheel step turns by +π/16 towards the user, −π/16
// away; a move redraws; a click redraws and ends, placing the picture unless its button kind is
// 2 or it lands on the start. 0 when handled, kEventNotHandled otherwise.
OSStatus TrackPicture_EventHandler(const TrackPictureEvent& event, TrackPictureRecord* record);
// The overlay's handler: clicks, moves and the wheel go on to the window's handler and count as
// handled; everything else is left (kEventNotHandled).
OSStatus TrackPicture_OverlayEventHandler(const TrackPictureEvent& event, TrackPictureRecord* record);

} // namespace q7n::ui
