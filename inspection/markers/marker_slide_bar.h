// The marker editor's slide bar and its re-centring progress bar, drawn on the editor's window.
//
// The slide bar lies in the window over the bar rectangle; its thumb (picture 133, 25 x 10) runs
// just under the bar with its left edge at the percentage, so the area the bar owns is the bar
// rectangle made 25 pixels deeper and, for the thumb at 100 %, one thumb wider to the right (the
// bar alone would cut the thumb off as it nears the end and hide it at the end). That area of the
// window is saved once, before the thumb is first drawn; every later drawing composes the saved
// area and the thumb in a working world and copies the result back, so the window's own drawing
// under the thumb is never lost.
#pragma once

#include "model/markers/marker_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::markers {

constexpr short kMarkerThumbPicture = 133;
constexpr short kMarkerThumbWidth = 25;
constexpr short kMarkerThumbHeight = 10;
// How far the bar's area reaches under the bar rectangle.
constexpr short kMarkerSlideAreaDepth = 25;

// The area of the window the bar owns.
Rect slideBarArea(const Rect& bar);
// Frees the saved bar, the working and the thumb worlds; the next preparation saves afresh.
void disposeSlideBarWorld();

} // namespace q7n::markers

// Saves the bar's area of the window and makes the working and thumb worlds, once: true when the
// worlds are there (also when they were made before). Memory shortage shows the memory message,
// keeps nothing and answers false.
Boolean preparSlideBarWorld(CGrafPtr window, const Rect* bar);
// Draws the saved bar with the thumb at thumb into the window; nothing before the preparation.
void drawSlideBar(CGrafPtr window, const Rect* thumb);
// The thumb's rectangle for a percentage of the bar (taken into 0..100).
void percentToThumb(const Rect* bar, SInt32 percent, Rect* thumb);
// The percentage of the bar at the thumb's left edge, 0..100; 0 for a bar without width.
SInt32 thumbToPercent(const Rect* bar, const Rect* thumb);
// The re-centring progress: the bar grey and, when the marker has a virtual centre, the amount in
// red on both sides of the bar's centre (at most the bar's width).
void drawRecenterProgress(CGrafPtr window, const Rect* bar, const MarkerRec* record, short amount);
