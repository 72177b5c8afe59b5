// Grey outlines over the live view and the map (rubber bands, selection outlines, polygons). Each
// drawing copies the view's base image, draws the latest shape on the copy and makes the copy the
// outline layer's contents, so the picture underneath never changes and only the latest shape
// shows. Module-wide state, main thread only.
#pragma once

#include "platform/qd/cg_context.h"
#include "platform/toolbox/quickdraw.h"

struct MainMyView;

namespace q7n::app {

// Shapes: 0 none, 1 rectangle, 2 oval, 3 pulsing rounded rectangle, 5 polygon, 1001 rectangle of
// the multiple-selection outline. Any other type draws nothing (but still replaces the layer).
enum : short {
    kGrayNone = 0,
    kGrayRect = 1,
    kGrayOval = 2,
    kGrayPulse = 3,
    kGrayPoly = 5,
    kGrayMulti = 1001,
};
// The polygon buffer holds 100 points; at most 99 are drawn.
constexpr int kGrayPolyCapacity = 100;
constexpr int kGrayPolyMax = 99;

struct GrayOverlayState {
    short grayRectType = 0;
    CGRect grayRectRect{};
    short grayPenMode = 0;
    short grayAntCount = 0;
    short grayPathCount = 0;
    bool pathAllocated = false;
    Point grayPath[kGrayPolyCapacity]{};
    double tt = 0; // seconds of the last slowed dash step
};
GrayOverlayState& grayOverlay();

// The clock the overlay reads (seconds); tests set a fixed one. Null restores the system clock.
void setGrayOverlayClock(double (*now)());

// The opacity of the pulsing outline at time t (seconds): 0.5 plus the distance of t's fraction
// from the nearest whole second.
double grayPulseAlpha(double t);

// Draws the current shape into c (its rectangle in c's coordinates) and resets the type to 0.
void drawGrayRect_Rect(CGContextRef c);

// Outlines over the live view (item 2) and the map (item 3); r in window coordinates.
void drawGrayRect_tvRect(short type, const Rect& r, short penMode);
void drawGrayRect_mapRect(short type, const Rect& r, short penMode);
// A polygon over the live view; no points clears it and draws nothing.
void drawGrayPoly_tvRect(const Point* points, int count, short penMode);
// The multiple-selection outline (dashed) into a given context.
void drawGrayRect_multi(CGContextRef c, CGRect r);

// Draws the outline of r (layer coordinates) on a fresh copy of base and answers the copy (the
// caller releases it); null without a base image. The drawing behind every outline layer.
CGImageRef grayOverlayImage(CGImageRef base, short type, CGRect r, short penMode);

} // namespace q7n::app
