// The geometry of the global view window, without windows: where an object's mark lies on the
// side's picture, which stage position a point of the picture stands for, how a click or a drag
// zooms and pans the picture, and where the NG picture panel sits beside a mark.
//
// Coordinates: picture points are QuickDraw points of the picture (origin top left, vertical
// axis down); board positions are stage units. The picture is the board turned by half a turn
// (column 0 at the right edge, row 0 at the bottom), then mirrored by the record's own flags
// (bits 16 and 17 of its label word, adjustOneRect).
//
// A zoom is a scale and the part of the picture it magnifies; scale 1.0 exactly means the whole
// picture is shown. The window keeps its own zoom; the toolkit's plain drawing passes the zoom the
// display flow remembers. Both reach a mark through globalMarkRect, so that a mark lies where the
// printout and the window put it alike.
//
// The zoom rectangle of a pan never leaves the picture: a step that would carry it over an edge is
// pushed back by what passes. Every function is pure apart from reading the board view's camera
// rectangle and the resolution settings; main thread only.
#pragma once

#include <cstddef>

#include "files/program_records.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::globalview {

// A mark is the square of this half size around the object's picture point.
inline constexpr short kGlobalMarkHalf = 5;
// Every edge of a mark that a zoom leaves off the picture.
inline constexpr short kGlobalMarkOffPicture = -100;
// Pictures flipped top to bottom are shown this many pixels lower, below the window's button row.
inline constexpr short kGlobalMirrorDrop = 12;
// The NG picture panel beside a mark.
inline constexpr short kNGPicturePanelWidth = 192;
inline constexpr short kNGPicturePanelHeight = 112;
// A rubber band must pass this size in one direction to zoom.
inline constexpr short kZoomBandMinimum = 7;
// A press without a drag held this many ticks zooms around the point (unzoomed) ...
inline constexpr long kLongPressZoomTicks = 31;
// ... into this square around it, moved this far down.
inline constexpr short kLongPressZoomHalf = 32;
inline constexpr short kLongPressZoomDrop = 28;
// A press of this many ticks without moving, while zoomed, returns to the whole picture.
inline constexpr long kLongPressUnzoomTicks = 13;
// The preference word of extra candidates: bit 1 asks for objects with flag bit 25, bit 2 for
// objects with a per-run word.
inline constexpr std::size_t kPrefGlobalExtraCandidates = 1930;
inline constexpr UInt32 kGlobalExtraFlag25 = 0x2;
inline constexpr UInt32 kGlobalExtraRunWord = 0x4;
inline constexpr UInt32 kObjFlagGlobalExtra = 0x2000000; // bit 25

struct PictureZoom {
    double scale = 1.0; // picture pixels shown per picture pixel; 1.0 whole picture
    Rect rect{};        // the part of the picture magnified (the picture itself when whole)
    bool zoomed() const { return scale != 1.0; }
};

// What the window keeps of its zoom when it closes: the next window over a picture of the same size
// takes it back, and the toolkit's plain marks (and a printout without a window) place their marks
// by it. subScale 1.0 is the whole picture.
struct GlobalZoomMemory {
    double subScale = 1.0; // the zoom's scale
    Rect getVrRect{};      // the part of the picture zoomed
    Rect memVrRect{};      // the picture's bounds when it was kept
    SInt32 optionMem = 0;  // the window's display mode
};
GlobalZoomMemory& globalZoomMemory();

// The window's display mode while a printout of the global view runs; 0 otherwise.
extern SInt32 gvAllOptionsFlag;

// The mark of board position (x, y) on record v's picture under zoom: the 10 × 10 square around
// the turned and mirrored point; zoomed, the square around the point magnified out of zoom.rect,
// or (-100, -100, -100, -100) when that square is not wholly on the picture; whole and flipped
// top to bottom, 12 pixels lower.
Rect globalMarkRect(const GlobalView& v, double boardX, double boardY, const PictureZoom& zoom);
// The board position of an object as the board view places it: its move point plus its centre's
// distance from the camera picture's right and bottom edges (the board's axes run opposite).
void globalBoardPosition(OBJ** object, double* boardX, double* boardY);
// The mark of an object on record v's picture under zoom.
Rect globalMarkRect(const GlobalView& v, OBJ** object, const PictureZoom& zoom);

// The stage position that centres the camera on picture point p of record v: false (out
// untouched) when p lies outside the picture or the picture is zoomed.
bool unGlovalPoint(const GlobalView& v, Point p, const PictureZoom& zoom, LongPoint* out);

// What a click or a rubber band in the unzoomed picture does. band is the rubber band (empty when
// none was dragged), p the pressed point, longPress whether the press lasted 31 ticks or more.
struct ClickZoom {
    PictureZoom zoom;  // the zoom the picture takes
    bool beep = false; // a band too small after the picture's edge cut it
};
ClickZoom zoomForClick(const Rect& picture, const Rect& band, Point p, bool longPress);

// The step of one pan pass from the mouse's previous and current point: previous - current,
// divided by the zoom scale (truncated) unless fine is held.
Point panStep(Point previous, Point current, double scale, bool fine);
// The zoom rectangle moved by step, kept inside the picture.
Rect panZoomRect(const Rect& picture, const Rect& zoomRect, Point step);

// One press in the picture, from press to release, fed by the board view's mouse events and ticks.
// Unzoomed, the press draws a rubber band (a band under 8 × 8 points counts as none) and the
// release zooms by zoomForClick. Zoomed, the press pans: until the mouse first moves, a press held
// 13 ticks becomes a long press (cursor 182, no panning, the whole picture on release); each move
// steps the zoom rectangle (cursor 156), or with Option moves the side's picture origin instead
// (offSetGVStart, which counts the program changed) and leaves the zoom rectangle alone.
class ScreenOperation {
public:
    static constexpr short kCursorArrow = 0;
    static constexpr short kCursorPan = 156;
    static constexpr short kCursorLongPress = 182;
    // A rubber band smaller than this in either direction is no band.
    static constexpr short kBandMinimum = 8;

    ScreenOperation(const Rect& picture, const PictureZoom& zoom, Point pressed, UInt32 tick);
    // The mouse at p (the band's corner; for panning, the mouse in screen coordinates).
    void moved(Point p, UInt32 tick, bool shift, bool option);
    // A pass with the mouse where it was.
    void held(UInt32 tick);
    // The release; the zoom the picture takes then.
    PictureZoom released(Point p, UInt32 tick);

    const PictureZoom& zoom() const { return zoom_; }
    short cursor() const { return cursor_; }
    bool beeped() const { return beep_; }
    bool longPress() const { return long_; }

private:
    Rect picture_;
    PictureZoom zoom_;
    bool panning_;
    Point pressed_, last_;
    UInt32 start_;
    bool movedOnce_ = false;
    bool long_ = false;
    bool beep_ = false;
    short cursor_ = kCursorArrow;
};

// Where the NG picture panel of a mark sits: its top left at the mark's bottom left; moved left to
// end at the mark's right edge when it passes the port's right edge; moved up above the mark when
// it passes the picture's bottom edge.
Rect ngPicturePanelRect(const Rect& mark, const Rect& port, const Rect& picture);

// Whether the mouse rests during a run: it moved at most 2 pixels across and 2 down since last.
bool mouseRested(Point last, Point now);

// Whether an object answers hover and double clicks: any display mode but the grid bit, the NG
// flag, or one of the extra candidates that the preference word asks for (bit 1 objects with flag
// bit 25, bit 2 objects with a per-run word).
bool isGlobalCandidate(OBJ** object, UInt32 viewMode, UInt32 extraCandidates);

} // namespace q7n::globalview
