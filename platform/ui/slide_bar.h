// The slide bar of the level settings: a horizontal bar drawn from two pictures (the track, picture
// 1999, and the thumb, picture 2001) with its value printed on the thumb, driven through messages
// like a control definition.
//
// The bar draws into an offscreen world of its bounds (made on the first message with the window's
// background colour) and copies it into the window's port, and tracks the mouse by polling the
// input-state service once a tick, so that it runs headless and on a fake clock.
//
// Value texts: the shown number is value - 16 in 16-bit colour depth, value - 128 otherwise; kinds 2
// and 3 show " X" for the value 0, kind 1 shows "BW" when the shown number is 15 (16-bit) or 127.
// A bar whose maximum is 0 (or too narrow for its thumb) keeps its thumb at the start of the travel
// instead of dividing by zero.
#pragma once

#include <string>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

struct MyControlRecord;
using MyControlHandle = MyControlRecord*;
using SlideBarActionProc = void (*)(MyControlHandle control);

struct MyControlRecord {
    SlideBarActionProc action = nullptr;
    WindowRef window = nullptr;
    Rect bounds{};
    UInt8 visible = 0;
    SInt16 value = 0;
    SInt16 minimum = 0;
    SInt16 maximum = 0;
    SInt32 kind = 0;
    GWorldPtr world = nullptr;
};

// Messages of slideBarCtl.
enum : short {
    kSlideBarDraw = 0,
    kSlideBarTest = 1,
    kSlideBarInvalidate = 2,
    kSlideBarDispose = 4,
    kSlideBarTrack = 6,
    kSlideBarAutoTrack = 8,
};
// The answer of the test message when the point is on the thumb.
inline constexpr long kSlideBarInThumb = 6;
// Picture numbers of the track and the thumb.
inline constexpr short kSlideTrackPicture = 1999;
inline constexpr short kSlideThumbPicture = 2001;

MyControlHandle newSlideBarCtl(WindowRef window, const Rect* bounds, short value, short minimum,
                               short maximum, SlideBarActionProc action, long kind);
long slideBarCtl(MyControlHandle control, short message, Point where);
void showSlideBarCtl(MyControlHandle control);
void hideSlideBarCtl(MyControlHandle control);
long testSlideBarCtl(MyControlHandle control, Point where);
long trackSlideBarCtl(MyControlHandle control, Point where);
long trackAutoSlideBarCtl(MyControlHandle control, Point where);
// Sends the dispose message and frees the record; null is ignored.
long diposeSlideBarCtl(MyControlHandle control);

// Every pure white pixel of the world inside r becomes the world's background colour (16- and
// 32-bit worlds; other depths are left alone).
void whiteIsBackColor(GWorldPtr world, const Rect* r);

namespace q7n::ui {

struct SlideBarGeometry {
    Rect track{};
    Rect thumb{};
    short travel = 0; // pixels the thumb's left moves over
};
// Track and thumb for the bounds, the pictures' sizes and the value.
SlideBarGeometry slideBarGeometry(const Rect& bounds, Point thumbSize, short trackHeight, short value,
                                  short maximum);
// The text on the thumb at the colour depth.
std::string slideBarValueText(short value, long kind, short depth);
// The value for a mouse h while tracking with the grab offset.
short slideBarValueAt(const MyControlRecord& control, const SlideBarGeometry& g, short mouseH, short grab);

} // namespace q7n::ui
