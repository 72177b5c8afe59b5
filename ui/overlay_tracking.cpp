// The decisions of the trackers and overlay messages; see the header.
#include "ui/overlay_tracking.h"

#include <algorithm>
#include <numbers>

#include "platform/toolbox/events.h"

namespace q7n::ui {
namespace {

constexpr short kLineStartPixels = 6;
// Ticks run at 60 a second, so the wait lasts half a second.
constexpr UInt32 kLineWaitTicks = 30;
constexpr short kMessageMinSize = 8;
constexpr short kMessageBoxHalf = 12;
constexpr float kModifierTurn = std::numbers::pi_v<float> / 8;
constexpr float kWheelTurn = std::numbers::pi_v<float> / 16;

// With low above high the outer max wins and low comes back, so an inverted range still gives a
// defined answer.
short clampShortTo(short x, short low, short high) {
    return std::max(low, std::min(x, high));
}

} // namespace

unsigned short trackEndCode(bool buttonDownAtCall) {
    return buttonDownAtCall ? kTrackReleased : kTrackPressed;
}

// Only the size survives: bounds of top 40, left 100, bottom 340, right 500 become 0, 0, 300, 400.
Rect trackArea(const Rect& bounds) {
    return Rect{0, 0, short(bounds.bottom - bounds.top), short(bounds.right - bounds.left)};
}

Point clampToArea(Point p, const Rect& area) {
    return Point{clampShortTo(p.v, area.top, area.bottom), clampShortTo(p.h, area.left, area.right)};
}

Rect rubberBand(Point start, Point mouse) {
    return Rect{start.v, start.h, mouse.v, mouse.h};
}

// Cancel is tested first, so a press in the same step as a long move still cancels. Moving left or
// up never starts the line. From h 100 the mouse at 106 keeps waiting and at 107 starts.
LineWait lineWaitStep(Point start, Point mouse, unsigned short code, UInt32 ticksSinceCall) {
    if (code == kTrackPressed || ticksSinceCall > kLineWaitTicks) return LineWait::cancel;
    if (mouse.h > start.h + kLineStartPixels || mouse.v > start.v + kLineStartPixels) return LineWait::start;
    return LineWait::keepWaiting;
}

UInt16 buttonKindOf(UInt16 button, bool controlKey) {
    return button == 1 && controlKey ? UInt16(2) : button;
}

RGBColor overlayMessageColor(short kind) {
    switch (kind) {
    case 1:
        return RGBColor{0, 0, 65535};
    case 2:
        return RGBColor{0, 65535, 0};
    default:
        return RGBColor{65535, 0, 0};
    }
}

short overlayMessageTextSize(short rectWidth, const std::function<int(short size)>& textWidth) {
    // A width of 400 starts at 48 and steps down until the text fits or 8 is reached, even if it
    // is still too wide there. An empty textWidth leaves the starting size.
    short size = rectWidth <= 320 ? 36 : rectWidth <= 512 ? 48 : 72;
    while (size > kMessageMinSize && textWidth && textWidth(size) > rectWidth) --size;
    return size;
}

Rect overlayMessageMouseBox(Point mouse) {
    return Rect{short(mouse.v - kMessageBoxHalf), short(mouse.h - kMessageBoxHalf),
                short(mouse.v + kMessageBoxHalf), short(mouse.h + kMessageBoxHalf)};
}

UInt32 overlayMessageDeadline(UInt32 nowTicks, float seconds) {
    // 1.99 seconds give 119 ticks; zero or negative seconds end at nowTicks itself, as a negative
    // value must not reach the unsigned cast.
    const double ticks = double(seconds) * 60.0;
    return nowTicks + (ticks > 0 ? UInt32(ticks) : 0u);
}

TrackPictureRecord trackPictureRecord(const Rect& portBounds, Point start) {
    TrackPictureRecord r;
    r.origin = Point{portBounds.top, portBounds.left};
    r.area = trackArea(portBounds);
    // With the port's corner at v 20, h 10, a start at v 50, h 60 is kept as v 30, h 50, which
    // mouseDown can compare with location directly.
    r.start = Point{short(start.v - r.origin.v), short(start.h - r.origin.h)};
    return r;
}

namespace {

// Takes the event's mouse as the place to draw at.
void locatePicture(const TrackPictureEvent& event, TrackPictureRecord* r) {
    r->mouse = event.where;
    const Point local{short(event.where.v - event.overlayOrigin.v),
                      short(event.where.h - event.overlayOrigin.h)};
    // mouse keeps the raw global point, while location is held to the area, so the picture's point
    // cannot leave the port.
    r->location = clampToArea(local, r->area);
    r->redraw = true;
}

} // namespace

OSStatus TrackPicture_EventHandler(const TrackPictureEvent& event, TrackPictureRecord* r) {
    if (r == nullptr) return kEventNotHandled;
    switch (event.kind) {
    case TrackPictureEvent::modifiersChanged:
        // Option wins when both keys are down. A change that leaves neither down counts as handled
        // but asks for no redraw.
        if (event.modifiers & optionKey) {
            r->angle += kModifierTurn;
        } else if (event.modifiers & controlKey) {
            r->angle -= kModifierTurn;
        } else {
            return 0;
        }
        locatePicture(event, r);
        return 0;
    case TrackPictureEvent::rawKeyDown:
        if (event.character != 27) return kEventNotHandled;
        r->quit = true;
        return 0;
    case TrackPictureEvent::wheelMoved:
        // A horizontal wheel leaves the angle alone but still updates the location and asks for a
        // redraw.
        if (event.wheelAxis == kWheelAxisVertical)
            r->angle += event.wheelDelta < 0 ? kWheelTurn : -kWheelTurn;
        locatePicture(event, r);
        return 0;
    case TrackPictureEvent::mouseMoved:
        locatePicture(event, r);
        return 0;
    case TrackPictureEvent::mouseDown: {
        // The location must be taken from this click before the test below, which would otherwise
        // judge the previous move.
        locatePicture(event, r);
        const Point p = r->location;
        if (event.buttonKind != 2 && (p.h != r->start.h || p.v != r->start.v)) {
            // Adding the origin back undoes the shift made in trackPictureRecord, giving port
            // coordinates again.
            r->result = Point{short(p.v + r->origin.v), short(p.h + r->origin.h)};
            r->placed = true;
        }
        r->quit = true;
        return 0;
    }
    case TrackPictureEvent::other:
        break;
    }
    return kEventNotHandled;
}

// The inner status is dropped, so these events count as handled even with a null record. Modifier
// changes and keys leave the record untouched here.
OSStatus TrackPicture_OverlayEventHandler(const TrackPictureEvent& event, TrackPictureRecord* record) {
    switch (event.kind) {
    case TrackPictureEvent::mouseDown:
    case TrackPictureEvent::mouseMoved:
    case TrackPictureEvent::wheelMoved:
        TrackPicture_EventHandler(event, record);
        return 0;
    default:
        return kEventNotHandled;
    }
}

} // namespace q7n::ui
