// Short-lived translucent overlays laid over a window or a rectangle, and the interactive
// feedback drawn on them: a rubber band over a veil, a line to the mouse, a colour bubble, a
// picture being placed, large coloured messages, and the poof.
//
// An overlay is a frameless translucent top-level widget above what it is laid over, taking the
// clicks and wheel turns there; it stands for a window of the overlay class (14) whose content is
// its global rectangle, and is never in the window order, so the windows under it keep their
// routing. The
// trackers poll the input state (input::inputState()) 120 times a second, sleeping on the clock,
// so that scripted input on a fake clock drives them in tests; their decisions are in
// ui/overlay_tracking.h. Each call saves the current port and restores it before returning.
// Without a Qt application no overlay can be made: the trackers answer false and the messages 0
// or null at once. Main thread only.
#pragma once

#include <functional>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

class QMouseEvent;
class QWidget;

namespace q7n::ui {

inline constexpr short kOverlayWindowClass = 14;

// Lays an overlay over the rectangle given in the current port's coordinates and shows it. 0
// with the overlay in window; 1 when none could be made.
short openOverlayWindow(const Rect* rect, WindowRef* window);
// Removes an overlay (one that openOverlayWindow or the untimed Overlay_message gave).
void disposeOverlayWindow(WindowRef overlay);
// The widget showing an overlay; null for anything else.
QWidget* overlayWidget(WindowRef overlay);
// Paints the region on the overlay through the grey pen pattern (every other pixel, as a
// checkerboard), each painted pixel the colour at half strength over what the overlay showed, and
// shows it. The region is in the coordinates of the rectangle the overlay was opened over, whose
// top-left is origin. Nothing for anything but an overlay or a null region.
void paintOverlayRegion(WindowRef overlay, RgnHandle region, Point origin, RGBColor colour);
// Shows a 32-bit world's pixels on the overlay in place of what it showed, the world's top-left
// at the overlay's and its alpha kept, so that what the system's routines drew into a transparent
// world lies over the window as drawn. Nothing for anything but an overlay or a 32-bit world.
void putWorldOnOverlay(WindowRef overlay, GWorldPtr world);

// A rubber band over the limits (the current port's coordinates) from the start: the window
// under it shows through the selection, the rest is veiled. Ends when the button comes up; the
// limits receive the ordered selection. True when it ended elsewhere than the start. parent is
// the window the overlay stays with (null: none).
Boolean getGrayRect(WindowRef parent, Rect* rect, Point start);
// A line from the point (the window's port coordinates) to the mouse. Only a move of more than 6
// pixels right or down within 30 ticks, with no press, starts it; with the button held at the
// call it ends on release, else on the next press, and the mouse's next move gives the end. True
// when a line was drawn and ended elsewhere than the start; the point then receives the end.
Boolean TrackLine(WindowRef window, Point* point);
// A bubble 20 pixels above the mouse showing the colour of the window's port under it; ends as
// TrackLine does. True when it ended elsewhere than the start; the point then receives the end
// (the caller reads the colour there).
Boolean TrackColor(WindowRef window, Point* point);
// Places the picture, drawn half transparent centred on the mouse: option turns it by +22.5°,
// control by −22.5°, each wheel step by ±11.25°; a click places it, Escape, a secondary or
// control click or a click at the start give it up. The callback (may be empty) gets the place
// in the window's port coordinates and the angle in radians after each redraw. True when placed;
// the point then receives the place. False at once for a null picture.
Boolean TrackPicture(WindowRef window, Point* point, PicHandle picture,
                     const std::function<void(Point place, float angle)>& callback);
// The button number of a click (1 primary, 2 secondary, 3 middle ...); a primary click with the
// control key counts as 2.
UInt16 GetButtonKind(const QMouseEvent* event);

// A large message across the rectangle (the current port's coordinates), coloured by kind (1
// blue, 2 green, any other red), that stays for the seconds or until the mouse leaves a 24 × 24
// box around where it was; it clears the controller's pending input and beeps first. Always 0.
short Overlay_message(const char* text, const Rect* rect, short kind, float seconds);
// The same message left on screen: the caller disposes the overlay (disposeOverlayWindow). Null
// when no overlay could be made.
WindowRef Overlay_message(const char* text, const Rect* rect, short kind);
// Does nothing.
void OverlayMessage(char, long);

// The poof at the mouse in the front window; nothing without a front window.
void poofAnimation();
// The poof at the point of the current port (the window is not used).
void poofAnimation(WindowRef window, Point point);

} // namespace q7n::ui
