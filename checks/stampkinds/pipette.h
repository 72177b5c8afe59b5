// The two pipettes of the stamp kinds' panels: the operator presses on the board view of the main
// window and drags; while the button is held the pixels that the picked colour would select are
// painted over the view, and the last movement before the release decides the pick.
//
//  - get_spuit_color, the slit pipette: the sample is the rectangle spanned by the press and the
//    mouse; its mean colour and a tolerance E go into the object (E into one signed byte, so it is
//    kept to 1..127: a larger drag means "as wide as the byte holds", never a negative tolerance).
//  - get_spuit_color2, the colour pick of the scratch and bump panels: rectangular or circular
//    picks, an optional blurred copy, previews by fill, by channel distance or by hue, saturation
//    and lightness; the mean colour, the pick size and the press point go into the object.
//
// PipetteTracker is one pick from press to release without any window: it owns the working
// copies of the board image over the working area, turns each mouse position into a sample, a
// pick and a painted preview. The entry functions feed it from the input-state service (press,
// moves and release as the application's event filter reports them; scripted in tests), show the
// pipette cursor (184) and draw each preview over the board view. Geometry and colour rules are
// the pure functions below. Everything runs on the main thread.
//
// Coordinates are window coordinates of the main window, which are the board world's (gWorld's)
// own; working images are 32-bit words with the bytes alpha, red, green, blue, alpha 0 until a
// preview paints a pixel opaque.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/vimage/vimage.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::stampkinds {

// Mode bits of the colour pick (get_spuit_color2).
inline constexpr int kPickInObject = 1;  // working area and sample kept to the object's view
inline constexpr int kPickByChannel = 2; // preview: per-channel distance over the whole area
inline constexpr int kPickBlurred = 4;   // sample and fill in a copy blurred with kernel 7
inline constexpr int kPickCircle = 8;    // circular pick: the drag is a radius about the press
inline constexpr int kPickByHsl = 16;    // preview: hue, saturation and lightness distance
// Mode bits of the slit pipette (get_spuit_color).
inline constexpr int kSlitPickInObject = 1;   // working area and sample kept to the object's view
inline constexpr int kSlitPickAllSimilar = 2; // preview every similar pixel, not the connected region

// The pipette cursor shown while the mouse is over the board view.
inline constexpr short kPipetteCursor = 184;
// Preview colours, as stored words read high byte first.
inline constexpr UInt32 kPipettePaintBlue = 0xFF0000FFu;
inline constexpr UInt32 kPipettePaintYellow = 0xFFFFFF00u;

// ---- Geometry -----------------------------------------------------------------------------------

// The outline R and the sample S of a pick from press to now. Circular: r = the drag distance
// rounded to the nearest integer, R the square of half-side r about the press, S a square of side
// max(1, r / 10) with its top-left at the press minus half that side. Otherwise R = S = the
// rectangle spanned by both points, normalised (right and bottom exclusive).
struct PipetteRects {
    Rect outline{}, sample{};
};
PipetteRects pipetteRects(Point press, Point now, bool circular);
// The colour pick's size: circular, trunc(sqrt(hw x hh)) with hw, hh half R's width and height
// (each at least 1); otherwise trunc(sqrt(width x height)) of R. Doubled when the digital zoom is
// off (state 0; not for -1, no digital zoom at all).
int pipettePickSize(Rect outline, bool circular, short digitalZoom);
// The slit pipette's tolerance from its sample: trunc(sqrt(width x height)), doubled when the
// digital zoom is off, kept to 1..127.
int slitPipetteTolerance(Rect sample, short digitalZoom);

// ---- Colour rules -------------------------------------------------------------------------------

struct PipetteColour {
    int red = 0, green = 0, blue = 0;
};
// Each channel's squared difference at most limit.
bool pipetteChannelsWithin(PipetteColour pixel, PipetteColour mean, long limit);
// The hue, saturation and lightness rule against a mean: saturation and lightness each within
// size / 200, and, unless the mean is grey (saturation at most 0.05), the hue distance (degrees
// folded to at most 180, divided by 180) within it as well.
class PipetteHslRule {
public:
    PipetteHslRule(PipetteColour mean, int size);
    bool matches(PipetteColour pixel) const;

private:
    float h_ = 0, s_ = 0, l_ = 0, tolerance_ = 0;
    bool grey_ = false;
};

// ---- Working images -----------------------------------------------------------------------------

// A 32-bit copy of the board world over a window rectangle. Pixels of a 16-bit world are widened
// (each 5-bit channel times 8); where the world has no pixels the copy is black and `inside`
// says where it has.
struct PipetteImage {
    std::vector<UInt8> pixels;
    Rect area{};   // the window rectangle the copy covers
    Rect inside{}; // the part of area where the board world has pixels
    bool from16 = false;
    long width() const { return area.right - area.left; }
    long height() const { return area.bottom - area.top; }
};
PipetteImage pipetteCopyOf(GWorldPtr world, Rect area);
// The same from a 32-bit buffer whose pixel (0, 0) lies at window point `origin` (tests, and
// callers that already hold a copy).
PipetteImage pipetteCopyOf(const vImage_Buffer& buffer, Point origin, Rect area);

// The mean colour over the sample's points (integer division). With an angle each point is first
// turned about the sample's centre by minus the angle; only points inside the image count. None
// when no point counts.
std::optional<PipetteColour> pipetteMean(const PipetteImage& image, Rect sample, short angle);

// ---- The tool between press and release ---------------------------------------------------------

struct PipetteSetup {
    bool slit = false;      // the slit pipette: tolerance E, its own preview rules
    int mode = 0;           // kPick* or kSlitPick* bits
    int factor = 16;        // the colour pick's tolerance factor f
    short angle = 0;        // the object's free angle, degrees
    short digitalZoom = -1; // getNowDZoom2's answer at the press
    Rect objectView{};      // the object's rectangle on the board view
    SInt16 variant = 0;     // preview colour of the hue rule: 0 blue, else yellow (a scratch
                            // object's variant)
};

// What one movement left: whether it sampled, the colour, the size (E for the slit pipette).
struct PipetteMove {
    bool sampled = false;
    PipetteColour colour{};
    int size = 0;
    PipetteRects rects{};
};

class PipetteTracker {
public:
    PipetteTracker() = default;
    // The preview buffer points into the tracker's own pixels.
    PipetteTracker(const PipetteTracker&) = delete;
    PipetteTracker& operator=(const PipetteTracker&) = delete;

    // The press at a window point with the working copy of the board world over the working area
    // (the copy's area). False, and nothing to track, when the area is empty or, for the colour
    // pick, the press lies outside it (the slit pipette's sample is kept to the area instead).
    bool press(Point at, PipetteImage image, const PipetteSetup& setup);
    // A mouse position while the button is held. False when it did not move from the position
    // last handled (the press at first): nothing was computed. Otherwise the move is computed
    // afresh from the press (lastMove), and when it sampled, the preview is painted.
    bool move(Point at);

    bool pressed() const { return pressed_; }
    // Some movement since the press sampled a colour.
    bool picked() const { return picked_; }
    Point pressPoint() const { return press_; }
    const PipetteMove& lastMove() const { return last_; }
    const PipetteSetup& setup() const { return setup_; }
    Rect area() const { return image_.area; }
    // The preview of the last sampling movement over the working area: the selected pixels opaque
    // in the preview colour, every other pixel clear (0).
    const vImage_Buffer& preview() const { return previewBuf_; }
    // Whether a painted pixel lies at a window point.
    bool paintedAt(Point at) const;
    // The working area as the board view shows it during the pick (rows of width x 4 bytes): the
    // board copy opaque with the selected pixels in the preview colour, clear where the board
    // world has no pixels. Shown whole, it also takes back what an earlier movement selected.
    std::vector<UInt8> shownPixels() const;

private:
    void paintPreview(PipetteColour mean, int size);

    bool pressed_ = false, picked_ = false;
    Point press_{}, lastAt_{};
    PipetteSetup setup_{};
    PipetteImage image_{};                                        // drawn on by the fills
    std::vector<UInt8> clean_, blurred_, blurredClean_, overlay_; // its clean copy, the blurred pair
    vImage_Buffer previewBuf_{};
    PipetteMove last_{};
};

// Writes one movement into the object (pick_fields.h): the colour cleared first (the slit
// pipette also sets the slit's profile switches, smoothing and end cut, while it has no tolerance
// yet); when it sampled, the colour, and for the slit pipette E into the slit's tolerance byte,
// for the colour pick the size and the press point relative to the object's view rectangle.
void pipetteStore(OBJ** obj, const PipetteSetup& setup, Point press, const PipetteMove& move);

} // namespace q7n::stampkinds

// The slit pipette on the main window: waits for a press on the board view, follows the drag
// until the release. 1 when a colour was picked; a press outside the board view picks nothing and
// answers whether the object already has a tolerance; 0 when a press on it ended without a pick.
short get_spuit_color(OBJ** obj, short mode);
// The colour pick on the main window with mode bits kPick* and tolerance factor f. 1 when a
// colour was picked; when the button is already down on entry or the press lies outside the
// working area, whether the object already has a pick size; 0 when a press inside ended without
// a pick.
short get_spuit_color2(OBJ** obj, short mode, short f);
