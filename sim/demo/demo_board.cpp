// The demo board's layout and pictures. Every shape is drawn from machine positions through the
// board's placement and the optics' mapping, so the nominal, good and defective pictures differ
// only where the placement and the seeded faults say.
#include "sim/demo/demo_board.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>

#include "sim/camera_sim.h"

namespace q7n::sim::demo {

namespace {

// C++ division truncates towards zero, which would round negative and positive coordinates in
// opposite directions; this rounds both down. For -7 / 2 the quotient is -3 with a remainder and
// differing signs, so the result is -4. b must not be zero.
long floorDivide(long a, long b) {
    const long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Colours, BGR.
const cv::Scalar kCopper(70, 140, 190);
const cv::Scalar kTerminal(190, 195, 200);
const cv::Scalar kMarkerPad(205, 212, 218);
const cv::Scalar kMark(235, 235, 235);
// A solder ball: solder as on the terminals, with the bright highlight of a sphere.
const cv::Scalar kSolderShine(238, 240, 242);
const cv::Scalar kForeign(230, 228, 225);
// Not one of the palette's colours, so a part with the other-colour fault differs from its good
// form whichever colour it was given.
const cv::Scalar kFaultColour(170, 60, 175);
const cv::Scalar kPalette[] = {{170, 110, 40}, {90, 160, 200}, {45, 45, 50}, {40, 60, 160}, {40, 190, 220}};

// Fixed-point bits of the drawing calls: shapes land to a sixteenth of a pixel.
constexpr int kShift = 4;
// Coordinates and half axes are multiplied by this before rounding, and kShift tells OpenCV to
// divide it out again: 100.53 becomes 1608, which is drawn at 100.5.
constexpr double kScale = 1 << kShift;

// Layout of one camera field: part positions in view pixels from the view's top-left corner.
struct Slot {
    // Counted without viewLeft and viewTop, as machineOfView expects.
    int h, v;
    PartKind kind;
    int width, height;
};
// demoBoard picks its faulty parts by list index and names parts in cycles of five, so adding or
// removing a slot moves the faults to other parts and changes the names.
constexpr Slot kSlots[] = {
    {120, 110, PartKind::Rect, 36, 18}, {320, 110, PartKind::Oval, 28, 28},
    {520, 110, PartKind::Rect, 24, 14}, {200, 330, PartKind::Oval, 34, 22},
    {440, 330, PartKind::Rect, 40, 24},
};
constexpr int kColumns = 3;
constexpr int kRows = 2;
constexpr int kMargin = 100; // board-picture pixels around the fields

struct Shape {
    cv::Point2d centre; // board pixels
    double angle = 0;   // degrees, of the part's view-X axis in the board picture
    double scale = 0;   // board pixels per view pixel
};

} // namespace

// Here h and v include viewLeft and viewTop, unlike in machineOfView. At resolution 200 a stage X
// of 1000 gives centre pixel 400, so the frame starts at -240, and h = 120 with viewLeft = 20
// gives -240 + 2 * 100 = -40.
cv::Point DemoOptics::boardPixelOfView(StagePos cell, int h, int v) const {
    const StagePos s = stageOf(cell);
    const long cx = floorDivide(s.x * resolution, 500), cy = floorDivide(s.y * resolution, 500);
    const int fx = frameWidth / viewWidth, fy = frameHeight / viewHeight;
    return {int(cx - frameWidth / 2 + fx * (h - viewLeft)), int(cy - frameHeight / 2 + fy * (v - viewTop))};
}

// Pixel 0 shows the far end of the travel and positions fall as pixels rise: at 2.5 units per
// pixel, column 740 is 45000 - 1850 = 43150.
cv::Point2d DemoOptics::machineOfBoardPixel(cv::Point2d pixel) const {
    const double u = unitsPerBoardPixel();
    return {double(travelX) - pixel.x * u, double(travelY) - pixel.y * u};
}

cv::Point2d DemoOptics::boardPixelOfMachine(cv::Point2d machine) const {
    const double u = unitsPerBoardPixel();
    return {(double(travelX) - machine.x) / u, (double(travelY) - machine.y) / u};
}

// Asking for the view's own corner cancels the view offset, so origin is the frame's top-left
// board pixel. The result keeps its fraction. The cell's own position comes out at about 20 + 320
// = 340 across.
cv::Point2d DemoOptics::viewOfMachine(StagePos cell, cv::Point2d machine) const {
    const cv::Point origin = boardPixelOfView(cell, viewLeft, viewTop);
    const cv::Point2d b = boardPixelOfMachine(machine);
    const double fx = double(frameWidth) / viewWidth, fy = double(frameHeight) / viewHeight;
    return {viewLeft + (b.x - origin.x) / fx, viewTop + (b.y - origin.y) / fy};
}

cv::Mat DemoOptics::view(const cv::Mat& board, StagePos cell) const {
    const StagePos s = stageOf(cell);
    const cv::Mat frame = cutBoard(board, StagePoint{s.x, s.y}, resolution, frameWidth, frameHeight);
    // Integer ratios: the frame has to be a whole multiple of the view, or the picked pixels would
    // not span the frame. With 2 and 2, view pixel (3, 1) copies frame pixel (6, 2) without
    // averaging, so colours stay exact.
    const int fx = frameWidth / viewWidth, fy = frameHeight / viewHeight;
    cv::Mat out(viewHeight, viewWidth, CV_8UC3);
    for (int y = 0; y < viewHeight; ++y)
        for (int x = 0; x < viewWidth; ++x) out.at<cv::Vec3b>(y, x) = frame.at<cv::Vec3b>(y * fy, x * fx);
    return out;
}

StagePos DemoOptics::machineOfView(StagePos cell, int h, int v) const {
    // The 2 is the number of frame pixels per view pixel, written out rather than taken from the
    // frame and view sizes, so it has to change with them. At resolution 200 this is exactly 5.
    const long u2 = long(std::lround(unitsPerBoardPixel() * 2)); // stage units per view pixel
    return StagePos{cell.x - (h - viewWidth / 2) * u2, cell.y - (v - viewHeight / 2) * u2};
}

// Gives the machine position of the field's centre. With margin 100, column 0 is centred on pixel
// 740 and lies at x = 43150; column 1 is 1280 pixels further and lies at 39950.
StagePos DemoOptics::field(int margin, int column, int row) const {
    const long cx = margin + frameWidth / 2 + long(column) * frameWidth;
    const long cy = margin + frameHeight / 2 + long(row) * frameHeight;
    const cv::Point2d m = machineOfBoardPixel(cv::Point2d(double(cx), double(cy)));
    return StagePos{std::lround(m.x), std::lround(m.y)};
}

// The pivot itself moves by the shift alone. With 3000 microradians, a point 10000 units from it
// along X also swings about 30 units along Y.
cv::Point2d DemoPlacement::place(cv::Point2d nominal, StagePos pivot) const {
    const double a = double(turnMicroRadians) * 1e-6;
    const double dx = nominal.x - double(pivot.x), dy = nominal.y - double(pivot.y);
    return {double(pivot.x) + dx * std::cos(a) - dy * std::sin(a) + double(shift.x),
            double(pivot.y) + dx * std::sin(a) + dy * std::cos(a) + double(shift.y)};
}

DemoBoard demoBoard() {
    DemoBoard b;
    const DemoOptics& o = b.optics;
    b.boardWidth = kColumns * o.frameWidth + 2 * kMargin;
    b.boardHeight = kRows * o.frameHeight + 2 * kMargin;
    // At 5 stage units per view pixel this is 9 pixels across and 6 down, more than the search
    // range of 4, so parts are found only once the markers have corrected the position.
    b.placement.shift = StagePos{45, -30};
    b.placement.turnMicroRadians = 3000;
    auto at = [&](StagePos cell, int h, int v) { return o.machineOfView(cell, h, v); };
    const char* prefixes[] = {"R", "C", "U", "D", "L"};
    int n = 0;
    // Rows outside, columns inside: this order fixes the indices of cells and parts, on which the
    // markers and faults below rely.
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i) {
            const StagePos cell = o.field(kMargin, i, j);
            b.cells.push_back(cell);
            for (const Slot& s : kSlots) {
                DemoPart p;
                p.kind = s.kind;
                // Part 7 becomes U2: 7 % 5 picks the third prefix and 7 / 5 + 1 gives the number.
                // With five slots per field, each prefix keeps to one slot.
                p.name = std::string(prefixes[n % 5]) + std::to_string(n / 5 + 1);
                p.centre = at(cell, s.h, s.v);
                p.width = s.width;
                p.height = s.height;
                // Since 3 and 5 share no factor, the five parts of a field get five different
                // colours; j moves the sequence on by one in the second row.
                p.colour = kPalette[(n * 3 + j) % 5];
                p.cell = cell;
                b.parts.push_back(p);
                ++n;
            }
        }
    // The first marker is also the pivot about which Painter turns the real board.
    b.markers[0] = DemoMarker{at(b.cells.front(), 600, 40), 20};
    b.markers[1] = DemoMarker{at(b.cells.back(), 40, 440), 20};
    // One fault in each of four fields.
    b.parts[7].fault = Fault::Missing;
    // Index / 5 is the field: part 7 lies in field 1, 12 in field 2, 20 in field 4 and 27 in field
    // 5.
    b.parts[12].fault = Fault::OtherColour;
    b.parts[20].fault = Fault::ShiftedBeyondSearch;
    b.parts[27].fault = Fault::ForeignBlob;
    return b;
}

// The pointers lead into board.parts, so they hold only while the board lives and its part list is
// not resized. Do not pass a temporary board.
std::vector<const DemoPart*> faultyParts(const DemoBoard& board) {
    std::vector<const DemoPart*> out;
    for (const DemoPart& p : board.parts)
        if (p.fault != Fault::None) out.push_back(&p);
    return out;
}

namespace {

// Draws straight into the picture it is given, later shapes covering earlier ones, so the order of
// calls decides what stays visible. It keeps references: the board and the picture must outlive
// it.
class Painter {
public:
    Painter(const DemoBoard& board, BoardForm form, cv::Mat& out) : b_(board), form_(form), out_(out) {}

    // Where a nominal machine position of the board lands in the picture.
    cv::Point2d pixel(cv::Point2d nominal) const {
        // Good and defective forms share one placement, so they differ only by the seeded faults.
        const cv::Point2d m =
            form_ == BoardForm::Nominal ? nominal : b_.placement.place(nominal, b_.markers[0].centre);
        return b_.optics.boardPixelOfMachine(m);
    }
    // The frame of a shape centred at a nominal position (plus an offset in view pixels, whose
    // axes both run against the machine's).
    Shape shape(StagePos centre, cv::Point2d viewOffset = {}) const {
        const long u2 = long(std::lround(b_.optics.unitsPerBoardPixel() * 2));
        const cv::Point2d c(double(centre.x) - viewOffset.x * double(u2),
                            double(centre.y) - viewOffset.y * double(u2));
        Shape s;
        s.centre = pixel(c);
        // Angle and scale are measured by mapping a second point 100 view pixels along view X.
        // Unturned, it lands 200 board pixels to the right, giving angle 0 and scale 2; the demo
        // board's turn gives about 0.17 degrees.
        const cv::Point2d along = pixel(cv::Point2d(c.x - 100.0 * double(u2), c.y)) - s.centre;
        s.angle = std::atan2(along.y, along.x) * 180.0 / M_PI;
        s.scale = std::hypot(along.x, along.y) / 100.0;
        return s;
    }
    // A rectangle of w x h view pixels at (dx, dy) view pixels from the shape's centre.
    void box(const Shape& s, double dx, double dy, double w, double h, const cv::Scalar& colour) {
        const double a = s.angle * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
        cv::Point corners[4];
        // The corners follow the outline in order; swapping two would make the polygon cross
        // itself, which fillConvexPoly does not expect.
        const double xs[4] = {dx - w / 2, dx + w / 2, dx + w / 2, dx - w / 2};
        const double ys[4] = {dy - h / 2, dy - h / 2, dy + h / 2, dy + h / 2};
        for (int k = 0; k < 4; ++k) {
            const double x = xs[k] * s.scale, y = ys[k] * s.scale;
            corners[k] = cv::Point(int(std::lround((s.centre.x + x * ca - y * sa) * kScale)),
                                   int(std::lround((s.centre.y + x * sa + y * ca) * kScale)));
        }
        cv::fillConvexPoly(out_, corners, 4, colour, cv::LINE_8, kShift);
    }
    void ellipse(const Shape& s, double dx, double dy, double w, double h, const cv::Scalar& colour) {
        const double a = s.angle * M_PI / 180.0;
        const double x = dx * s.scale, y = dy * s.scale;
        const cv::Point centre(int(std::lround((s.centre.x + x * std::cos(a) - y * std::sin(a)) * kScale)),
                               int(std::lround((s.centre.y + x * std::sin(a) + y * std::cos(a)) * kScale)));
        // w and h are full diameters, while cv::ellipse takes half axes.
        const cv::Size axes(int(std::lround(w * s.scale / 2 * kScale)),
                            int(std::lround(h * s.scale / 2 * kScale)));
        cv::ellipse(out_, centre, axes, s.angle, 0, 360, colour, cv::FILLED, cv::LINE_8, kShift);
    }

    void marker(const DemoMarker& m) {
        const Shape s = shape(m.centre);
        // The clearance disc must come first, as the pad is painted over its middle. A diameter of
        // 20 leaves a ring 10 view pixels wide.
        ellipse(s, 0, 0, 2.0 * m.diameter, 2.0 * m.diameter, b_.clearance);
        ellipse(s, 0, 0, m.diameter, m.diameter, kMarkerPad);
    }

    // A chip's two ends, each a quarter of its length, along its longer axis; grow widens them
    // on every side (the lands reach beyond the terminals).
    void ends(const Shape& s, const DemoPart& p, double grow, const cv::Scalar& colour) {
        // Ends sit flush with the body when grow is 0: for a width of 36 each is 9 wide, centred
        // 13.5 from the middle, and so reaches 18. A grow of 4 adds 2 on each side.
        const double w = p.width, h = p.height;
        if (p.upright()) {
            box(s, 0, -h / 2 + h / 8, w + grow, h / 4 + grow, colour);
            box(s, 0, h / 2 - h / 8, w + grow, h / 4 + grow, colour);
        } else {
            box(s, -w / 2 + w / 8, 0, w / 4 + grow, h + grow, colour);
            box(s, w / 2 - w / 8, 0, w / 4 + grow, h + grow, colour);
        }
    }

    void part(const DemoPart& p) {
        const bool real = form_ != BoardForm::Nominal;
        const bool faulty = form_ == BoardForm::Defective;
        const Shape land = shape(p.centre);
        const double w = p.width, h = p.height;
        // The copper lands stay where the board has them, whatever happens to the part.
        if (p.kind == PartKind::Rect)
            ends(land, p, 4, kCopper);
        else
            box(land, 0, 0, w * 0.6, h + 4, kCopper);
        // Returning after the lands are drawn leaves bare copper where the part should be.
        if (faulty && p.fault == Fault::Missing) return;
        cv::Point2d offset = real ? cv::Point2d(p.offset) : cv::Point2d();
        // Added to the part's own offset, and only to the body, so the lands stay behind and show
        // the displacement.
        if (faulty && p.fault == Fault::ShiftedBeyondSearch) offset.x += b_.faultShift;
        const Shape body = offset == cv::Point2d() ? land : shape(p.centre, offset);
        const cv::Scalar colour = faulty && p.fault == Fault::OtherColour ? kFaultColour : p.colour;
        const bool discoloured = faulty && p.fault == Fault::ColourRegion;
        if (p.kind == PartKind::Rect) {
            box(body, 0, 0, w, h, colour);
            if (discoloured)
                box(body, p.spot.x, p.spot.y, p.spotSize.width, p.spotSize.height, p.faultColour);
            // Drawn after the body and its discoloured region, so the terminals keep their colour
            // even where that region reaches them.
            ends(body, p, 0, kTerminal);
        } else {
            ellipse(body, 0, 0, w, h, colour);
            if (discoloured)
                ellipse(body, p.spot.x, p.spot.y, p.spotSize.width, p.spotSize.height, p.faultColour);
            ellipse(body, -w / 4, -h / 5, 5, 5, kMark);
        }
        if (faulty && p.fault == Fault::ForeignBlob) {
            // Two overlapping ellipses make an irregular blob, drawn last so that it covers body
            // and terminals.
            ellipse(body, w / 8, h / 8, 14, 10, kForeign);
            ellipse(body, w / 8 + 5, h / 8 - 3, 8, 8, kForeign);
        }
        if (faulty && p.fault == Fault::SolderBall) {
            // Only the width of spotSize counts for a ball. With a diameter of 12, the highlight
            // is 6 across and sits 2 up and 2 left of the centre.
            const double d = p.spotSize.width;
            ellipse(body, p.spot.x, p.spot.y, d, d, kTerminal);
            ellipse(body, p.spot.x - d / 6, p.spot.y - d / 6, d / 2, d / 2, kSolderShine);
        }
    }

private:
    const DemoBoard& b_;
    BoardForm form_;
    cv::Mat& out_;
};

} // namespace

// The picture starts as plain solder mask; parts follow the markers, so a part placed over a
// marker would hide it.
cv::Mat drawBoard(const DemoBoard& board, BoardForm form) {
    cv::Mat out(board.boardHeight, board.boardWidth, CV_8UC3, board.solderMask);
    Painter painter(board, form, out);
    for (const DemoMarker& m : board.markers) painter.marker(m);
    for (const DemoPart& p : board.parts) painter.part(p);
    return out;
}

} // namespace q7n::sim::demo
