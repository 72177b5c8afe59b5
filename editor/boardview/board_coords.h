// Board coordinates of the TV picture: the conversions between 32-bit board units (10 um) and
// screen pixels, the digital-zoom front end, the frame transforms between the zoomed and the
// unzoomed picture, the measuring grid, the scale line and the position meter.
//
// The conversions are called for every object on every redraw and mouse move: each does at most
// one camera query and 32-bit integer arithmetic (product first, truncated toward zero) and
// allocates nothing. Only zoom level 1 counts as zoomed; -1 (no camera, not open, no digital
// zoom) behaves like 0. The forms with an explicit flag take exactly 1 as zoomed.
//
// A resolution of 0 never divides: the pixel-to-board conversions then answer 0.
//
// The zoom level is the camera facade's: these functions ask it and never write the cache
// gNowDZoom2 themselves (the camera layer keeps it).
#pragma once

#include <cstdint>

#include "camera/digital_zoom.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Preference offsets of the two resolutions (pixels per centimetre of the TV picture).
constexpr std::size_t kPrefDistResolution = 690;

// The measuring grid switch (bit 0), off at start.
extern UInt8 gGridEnable;

namespace q7n::boardview {

SInt32 resolution();
SInt32 distResolution();

long realToPixel(long a);
long realToPixelZoom(long a);
long realToPixelZoom(long a, unsigned char zoomed);
double realToPixelDouble(double x);
double realToPixelZoomDouble(double x);
double realToPixelZoomDouble(double x, unsigned char zoomed);
long pixelToReal(long a);
long pixelToRealZoom(long a);
long pixelToRealZoom(long a, unsigned char zoomed);
long pixelToRealForDist(long a);
long pixelToRealForDistZoom(long a, unsigned char zoomed);
double pixelToReal(double x);
double pixelToRealZoom(double x);
double pixelToRealZoom(double x, unsigned char zoomed);

// The digital-zoom front end over the camera facade: -1 without an open camera object.
using camera::DZoom2;
using camera::getNowDZoom2;
short ffDZoom2();

// Frame transforms (zoomAttr: r is a frame of the zoomed picture).
void zoomRectUp(Rect* r, Point c);
void zoomRectDown(Rect* r, Point c);
void GetZoomUnZoomFrame(Rect* r, short zoomAttr, Point c);
void GetZoomUnZoomFrame(Rect* r, short zoomAttr);
short GetInTvObjeFrame(OBJ** obj, Rect* r, short toZoomed);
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
void getXYMeterStr(long x, long y, char* out);
long GetRectSize(Rect r);
short mm2DotConvert(char* s);

} // namespace q7n::boardview
