// Board coordinates of the TV picture: the frame transforms between the zoomed and the unzoomed
// picture, the measuring grid, the scale line and the position meter. The conversions between
// board units and pixels and the digital-zoom front end are the camera's (camera/digital_zoom.h),
// which the board view uses under its own names; they are called for every object on every
// redraw and mouse move.
//
// The zoom level is the camera facade's: these functions ask it and never write the cache
// gNowDZoom2 themselves (the camera layer keeps it).
#pragma once

#include <cstdint>

#include "camera/digital_zoom.h"
#include "inspection/obj_selection.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The measuring grid switch (bit 0), off at start.
extern UInt8 gGridEnable;

namespace q7n::boardview {

using camera::distResolution;
using camera::pixelToReal;
using camera::pixelToRealForDist;
using camera::pixelToRealForDistZoom;
using camera::pixelToRealZoom;
using camera::realToPixel;
using camera::realToPixelDouble;
using camera::realToPixelZoom;
using camera::realToPixelZoomDouble;
using camera::resolution;

// The digital-zoom front end over the camera facade: -1 without an open camera object.
using camera::DZoom2;
using camera::getNowDZoom2;
short ffDZoom2();

// Frame transforms (zoomAttr: r is a frame of the zoomed picture). Between the two zooms about a
// centre, and an object's frame into the other zoom, are the camera's.
using camera::GetInTvObjeFrame;
using camera::zoomRectDown;
using camera::zoomRectUp;
void GetZoomUnZoomFrame(Rect* r, short zoomAttr, Point c);
void GetZoomUnZoomFrame(Rect* r, short zoomAttr);
void AdjustZoomUnZoomFramePosition(OBJ** obj, Rect* r, short toZoomed);

// The TV picture's rectangle, as the main window reports it.
Rect currentTvRect();

void setResetGrid();
// Draws the grid into port over r when the grid is on; a pitch of 0 means R, a pitch below 0
// (or an R of 0) draws nothing.
void drawGrid(CGrafPtr port, const Rect* r, long pitch);

// The scale line as a state machine: press starts it, each move redraws it by exclusive-or, the
// release leaves the last line drawn and the pen mode copy. doScale drives it from the mouse.
class ScaleLine {
public:
    void press(Point start);
    void move(short h);
    void release();
    bool active() const { return active_; }
    short x() const { return x_; }

private:
    void line() const;
    Point start_{};
    short x_ = 0;
    bool active_ = false;
};
void doScale(Point start);

// Hands the board position under the mouse to the position display when the mouse is inside the
// TV picture and has moved; true when it did.
bool drawPositionMeter(Point mouse);
void resetPositionMeter();
using inspection::getXYMeterStr;
long GetRectSize(Rect r);
short mm2DotConvert(char* s);

} // namespace q7n::boardview
