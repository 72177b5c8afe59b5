// The global view window's geometry. Truncations follow the stored pictures: a picture point is
// the truncated product of a board distance and the record's scale, and a board distance the
// truncated quotient back, so that a point taken back lies within one picture pixel of where it
// came from.
#include "editor/globalview/global_view_window.h"

#include <algorithm>
#include <cstdlib>

#include "editor/boardview/board_coords.h"
#include "editor/globalview/global_view.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::globalview {

// Places object marks on the side's picture, turns picture points back into stage positions, and
// tracks a press from start to release to decide the zoom. Both directions work from the record's
// start, scale and mirror flags, so a change to one formula needs the matching change in the
// other. ScreenOperation collects the mouse events of one press; its release hands a band or click
// to zoomForClick, while a press in a zoomed picture goes through panStep and panZoomRect. The
// display mode word and the zoom memory are the state shared outside a call.
SInt32 gvAllOptionsFlag = 0;

namespace {

// The display mode word's candidate bits: the grid bit and everything above 15 do not count.
constexpr UInt32 kCandidateModeMask = 0xFFFB;

Rect squareAround(long h, long v, short half) {
    return Rect{short(v - half), short(h - half), short(v + half), short(h + half)};
}

long width(const Rect& r) {
    return long(r.right) - r.left;
}
long height(const Rect& r) {
    return long(r.bottom) - r.top;
}

} // namespace

GlobalZoomMemory& globalZoomMemory() {
    static GlobalZoomMemory memory;
    return memory;
}

// With a view rectangle 500 wide and 400 high at the origin, a point at x 100, y 50 gets left 395,
// right 405, top 345 and bottom 355 before the mirror flags are applied.
Rect globalMarkRect(const GlobalView& v, double boardX, double boardY, const PictureZoom& zoom) {
    const long x = long((boardX - v.startX) * v.scale);
    const long y = long((boardY - v.startY) * v.scale);
    const Rect& view = v.viewRect;
    // The half turn: each edge measured back from the picture's right and bottom edges.
    Rect mark{short(view.bottom - (y + kGlobalMarkHalf)), short(view.right - (x + kGlobalMarkHalf)),
              short(view.bottom - (y - kGlobalMarkHalf)), short(view.right - (x - kGlobalMarkHalf))};
    GlobalView record = v; // adjustOneRect reads the record only
    const long mirror = adjustOneRect(&record, &mark);
    if (zoom.zoomed()) {
        // Only the centre is magnified, and the mark keeps its size. A centre at column 120, with
        // the zoom starting at column 100 and scale 4, lands on column 80, so the mark spans 75 to
        // 85.
        const Point c = Rect2Center(&mark);
        mark = squareAround(long((c.h - zoom.rect.left) * zoom.scale),
                            long((c.v - zoom.rect.top) * zoom.scale), kGlobalMarkHalf);
        if (!RectInRect(&mark, &view))
            mark = Rect{kGlobalMarkOffPicture, kGlobalMarkOffPicture, kGlobalMarkOffPicture,
                        kGlobalMarkOffPicture};
    } else if (mirror & 1) {
        OffsetRect(&mark, 0, kGlobalMirrorDrop);
    }
    return mark;
}

void globalBoardPosition(OBJ** object, double* boardX, double* boardY) {
    Rect frame = (**object).rect;
    boardview::GetInTvObjeFrame(object, &frame, 0);
    const Point c = Rect2Center(&frame);
    const Rect tv = boardview::currentTvRect();
    *boardX = double(boardview::pixelToReal(long(tv.right - c.h)) + (**object).moveX);
    *boardY = double(boardview::pixelToReal(long(tv.bottom - c.v)) + (**object).moveY);
}

Rect globalMarkRect(const GlobalView& v, OBJ** object, const PictureZoom& zoom) {
    double x = 0, y = 0;
    globalBoardPosition(object, &x, &y);
    return globalMarkRect(v, x, y, zoom);
}

// This is the way back from globalMarkRect for the whole picture. The zero test on the scale
// guards the divisions below.
bool unGlovalPoint(const GlobalView& v, Point p, const PictureZoom& zoom, LongPoint* out) {
    if (out == nullptr || !PtInRect(p, &v.viewRect) || zoom.zoomed() || v.scale == 0) return false;
    const long mirror = getMirrorGVFlag(const_cast<GlobalView*>(&v));
    // Flipped top to bottom, the picture is shown 12 pixels lower; otherwise rows count up from the
    // bottom edge. Flipped left to right, columns count from the left edge, else from the right.
    const long row = (mirror & 1) ? long(p.v) - kGlobalMirrorDrop : long(v.viewRect.bottom) - p.v;
    const long column = (mirror & 2) ? long(p.h) : long(v.viewRect.right) - p.h;
    const Rect tv = boardview::currentTvRect();
    // Half the camera field is taken off because the result is the stage position, not the board
    // point under the mouse. At scale 0.5, column 200 is a board distance of 400 from the start
    // before that half is subtracted.
    out->h = SInt32(long(double(column) / v.scale) + v.startX - boardview::pixelToReal(width(tv) / 2));
    out->v = SInt32(long(double(row) / v.scale) + v.startY - boardview::pixelToReal(height(tv) / 2));
    return true;
}

ClickZoom zoomForClick(const Rect& picture, const Rect& band, Point p, bool longPress) {
    ClickZoom result;
    Rect selection{};
    // An empty band meets nothing and falls through to the click case without a beep. A band cut
    // down too far beeps and falls through as well, so a long press can still zoom around the
    // point.
    if (SectRect(&band, &picture, &selection)) {
        if (width(selection) > kZoomBandMinimum || height(selection) > kZoomBandMinimum) {
            result.zoom.scale = adjustRectRatio(&picture, &selection);
            result.zoom.rect = selection;
            return result;
        }
        result.beep = true;
    }
    result.zoom = PictureZoom{1.0, picture};
    if (longPress) {
        // A press at (100, 100) gives columns 68 to 132 and, after the drop, rows 96 to 160. Near
        // an edge the square is cut to the picture before its scale is worked out.
        Rect square = squareAround(p.h, p.v, kLongPressZoomHalf);
        OffsetRect(&square, 0, kLongPressZoomDrop);
        SectRect(&square, &picture, &square);
        result.zoom.scale = adjustRectRatio(&picture, &square);
        result.zoom.rect = square;
    }
    return result;
}

// A mouse going from column 100 to 80 at scale 4 steps the rectangle 5 columns right, or 20 with
// fine set. The content therefore follows the mouse.
Point panStep(Point previous, Point current, double scale, bool fine) {
    long dh = long(previous.h) - current.h;
    long dv = long(previous.v) - current.v;
    if (!fine && scale != 0) {
        dh = long(double(dh) / scale);
        dv = long(double(dv) / scale);
    }
    return Point{short(dv), short(dh)};
}

// The correction relies on the zoom rectangle being no larger than the picture. In a picture
// ending at column 500, a rectangle moved to 450 to 550 is pushed back by 50 and ends at the edge.
Rect panZoomRect(const Rect& picture, const Rect& zoomRect, Point step) {
    Rect r = zoomRect;
    OffsetRect(&r, step.h, step.v);
    short dh = 0, dv = 0;
    if (r.left < picture.left) dh = short(picture.left - r.left);
    if (r.right > picture.right) dh = short(picture.right - r.right);
    if (r.top < picture.top) dv = short(picture.top - r.top);
    if (r.bottom > picture.bottom) dv = short(picture.bottom - r.bottom);
    OffsetRect(&r, dh, dv);
    return r;
}

ScreenOperation::ScreenOperation(const Rect& picture, const PictureZoom& zoom, Point pressed, UInt32 tick)
    : picture_(picture), zoom_(zoom), panning_(zoom.zoomed()), pressed_(pressed), last_(pressed),
      start_(tick) {}

void ScreenOperation::held(UInt32 tick) {
    // The unsigned difference stays right when the tick counter wraps past zero during the press.
    if (panning_ && !movedOnce_ && !long_ && tick - start_ >= UInt32(kLongPressUnzoomTicks)) {
        long_ = true;
        cursor_ = kCursorLongPress;
    }
}

void ScreenOperation::moved(Point p, UInt32 tick, bool shift, bool option) {
    // The hold is tested before the move counts, so a press that was long enough before its first
    // move still becomes a long press.
    held(tick);
    if (p.h == last_.h && p.v == last_.v) return;
    if (!panning_) {
        last_ = p;
        return;
    }
    movedOnce_ = true;
    if (long_) return;
    cursor_ = kCursorPan;
    if (option) {
        // The origin moves by current minus previous, the opposite sign to panStep.
        offSetGVStart(boardview::pixelToReal(long(p.h) - last_.h),
                      boardview::pixelToReal(long(p.v) - last_.v));
    } else {
        zoom_.rect = panZoomRect(picture_, zoom_.rect, panStep(last_, p, zoom_.scale, shift));
    }
    last_ = p;
}

PictureZoom ScreenOperation::released(Point p, UInt32 tick) {
    if (panning_) {
        // The last stretch of the pan is applied without modifiers, whatever keys were down during
        // the drag.
        moved(p, tick, false, false);
        if (long_) zoom_ = PictureZoom{1.0, picture_};
    } else {
        last_ = p;
        Rect band{std::min(pressed_.v, p.v), std::min(pressed_.h, p.h), std::max(pressed_.v, p.v),
                  std::max(pressed_.h, p.h)};
        // A drag of 30 by 5 points becomes an empty band here and is treated as a click at the
        // pressed point.
        if (width(band) < kBandMinimum || height(band) < kBandMinimum) band = Rect{};
        const ClickZoom z =
            zoomForClick(picture_, band, pressed_, tick - start_ >= UInt32(kLongPressZoomTicks));
        zoom_ = z.zoom;
        beep_ = z.beep;
        long_ = tick - start_ >= UInt32(kLongPressZoomTicks);
    }
    cursor_ = kCursorArrow;
    return zoom_;
}

Rect ngPicturePanelRect(const Rect& mark, const Rect& port, const Rect& picture) {
    Rect panel{mark.bottom, mark.left, short(mark.bottom + kNGPicturePanelHeight),
               short(mark.left + kNGPicturePanelWidth)};
    // A mark from column 400 to 410 in a port ending at 500 would put the panel at 400 to 592. It
    // moves left by 182 and spans 218 to 410.
    if (panel.right > port.right) OffsetRect(&panel, short(mark.right - panel.right), 0);
    if (panel.bottom > picture.bottom) OffsetRect(&panel, 0, short(-(kNGPicturePanelHeight + height(mark))));
    return panel;
}

bool mouseRested(Point last, Point now) {
    return std::abs(long(now.h) - last.h) <= 2 && std::abs(long(now.v) - last.v) < 3;
}

bool isGlobalCandidate(OBJ** object, UInt32 viewMode, UInt32 extraCandidates) {
    // A mode word holding only the grid bit, 4, is masked to zero, and the object's own flags then
    // decide.
    if ((viewMode & kCandidateModeMask) != 0) return true;
    const UInt32 flags = (**object).flags;
    if (flags & kObjFlagNG) return true;
    if ((extraCandidates & kGlobalExtraFlag25) && (flags & kObjFlagGlobalExtra)) return true;
    return (extraCandidates & kGlobalExtraRunWord) && (**object).runWord264 != 0;
}

} // namespace q7n::globalview
