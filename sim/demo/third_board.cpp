// The third demo board's layout and scene. Each camera field is a grid of four by four slots of
// 8 x 6 mm; a chip takes one slot (a close pair of chips shares one), an IC two by two, a marker
// one. Within its slot a part lies where the seed puts it, clear of the slot's edge. Only the raw
// output of std::mt19937 is used (its sequence is fixed by the standard, the distributions are
// not), so a seed gives the same board with every standard library.
#include "sim/demo/third_board.h"

#include <dmtx.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace q7n::sim::demo {

namespace third_layout {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kColumns = 3;
constexpr int kRows = 2;
constexpr int kMargin = 100;    // board-picture pixels around the fields
constexpr int kSlotColumns = 4; // per field
constexpr int kSlotRows = 4;
constexpr int kViewPixel = 50;      // µm
constexpr int kSlotClearance = 600; // µm between a part's outline and its slot's edge
constexpr int kPairGap = 450;       // µm between the bodies of a close pair
constexpr int kFrameMargin = 6;     // view pixels an operator leaves round a part
// A chip joint's slopes (degrees, the ranges drawn from): where its meniscus meets the plated end
// face (the tangent there 90 degrees less the solder's contact angle on the plating), and its foot,
// the solder's wetting angle on the tinned pad. Joints of such angles stand about half the
// terminal's height.
constexpr double kChipFilletTop[2] = {45, 55};
constexpr double kChipFilletFoot[2] = {19, 21};

// The board's materials beyond the scene's usual ones.
const Material kMask = material::kSolderMask;
const Material kClearance{{20, 45, 18}, Finish::Matte};
const Material kMarkerPad{{205, 212, 218}, Finish::Specular};
const Material kLabel{{226, 229, 229}, Finish::Matte};
const Material kScuff{{206, 208, 208}, Finish::Matte};
const Material kModule{{28, 28, 30}, Finish::Matte};
const Material kMarking{{168, 168, 162}, Finish::Matte};
const Material kDimple{{64, 64, 66}, Finish::Matte};

class Draw {
public:
    explicit Draw(std::uint32_t seed) : rng_(seed) {}
    int between(int lo, int hi) { return lo + int(rng_() % std::uint32_t(hi - lo + 1)); }
    double within(double lo, double hi) { return lo + (hi - lo) * double(rng_() % 1001) / 1000.0; }

private:
    std::mt19937 rng_;
};

// Half the outline of a part (µm, its own x and y), pads and leads with it.
cv::Size2d halfOutline(const ThirdPart& p) {
    if (p.package == ThirdPackage::ThroughHole) return {p.joint.padDiameter / 2, p.joint.padDiameter / 2};
    if (p.package == ThirdPackage::Label) return {double(p.length) / 2, double(p.width) / 2};
    if (isIc(p.package)) {
        const IcShape s = icShape(p);
        const double across = s.row.span / 2.0 + s.toeExtension;
        return s.row.sides == 4 ? cv::Size2d(across, across) : cv::Size2d(s.length / 2.0, across);
    }
    const ChipShape s = chipShape(p.package);
    return {double(s.padOut), s.padWidth / 2.0};
}

// The same turned by the part's rotation (a multiple of 90 degrees): half its extent along view X
// and view Y.
cv::Size2d turnedHalf(const ThirdPart& p, cv::Size2d half) {
    return p.upright() ? cv::Size2d(half.height, half.width) : half;
}

struct Plan {
    ThirdPackage package;
    int column, row; // the slot
    ThirdFault fault = ThirdFault::None;
    bool pair = false; // a close pair of chips in the slot
    int lead = 0;
    bool learned = false;   // judged by learned difference (the fourth board)
    bool ballWatch = false; // its field's solder-ball object is framed beside it (the fourth board)
};

// What each field holds: a marker in field 0's slot (3, 0) and field 5's slot (0, 3).
std::vector<std::vector<Plan>> fieldPlans() {
    using P = ThirdPackage;
    using F = ThirdFault;
    return {
        {{P::Chip0402, 0, 0},
         {P::Chip0603, 1, 0},
         {P::Chip0805, 2, 0},
         {P::Chip1206, 0, 1},
         {P::Chip0402, 1, 1, F::MissingChip},
         {P::Chip0805, 2, 1},
         {P::Chip0603, 3, 1, F::Tombstone},
         {P::Chip1206, 0, 2},
         {P::Chip0603, 1, 2},
         {P::Chip0402, 2, 2},
         {P::Chip0805, 3, 2}},
        {{P::Soic8, 0, 0},
         {P::Soic8, 2, 0},
         {P::Chip1206, 0, 2, F::TurnedChip},
         {P::Chip0805, 1, 2},
         {P::Tantalum, 2, 2, F::ReversedPolarity},
         {P::Chip0603, 3, 2},
         {P::Chip0402, 0, 3},
         {P::Chip0603, 1, 3},
         {P::Diode, 2, 3},
         {P::Chip0805, 3, 3}},
        {{P::Soic16, 0, 0, F::BentLead, false, 3},
         {P::Tssop20, 2, 0, F::LiftedLead, false, 14},
         {P::Chip1206, 0, 2},
         {P::Chip0402, 1, 2},
         {P::Tantalum, 2, 2},
         {P::Chip0603, 3, 2},
         {P::Chip0805, 0, 3},
         {P::Chip0402, 1, 3},
         {P::Chip1206, 3, 3}},
        {{P::Qfp48, 0, 0, F::LeadBridge, false, 30},
         {P::Label, 2, 0, F::DamagedCode},
         {P::Chip0402, 3, 0},
         {P::Chip0603, 2, 1},
         {P::Chip0805, 3, 1},
         {P::Chip1206, 0, 2, F::ShiftedChip},
         {P::Chip0805, 1, 2},
         {P::Chip0603, 2, 2},
         {P::Chip0402, 3, 2}},
        {{P::Soic14, 0, 0, F::MissingIc},
         {P::Chip0603, 2, 0, F::ChipBridge, true},
         {P::Chip0805, 3, 0},
         {P::Chip1206, 2, 1, F::InsufficientSolder},
         {P::Chip0402, 3, 1},
         {P::Chip0603, 0, 2},
         {P::Chip0402, 1, 2, F::None, true},
         {P::Chip0805, 2, 2},
         {P::Chip1206, 3, 2}},
        {{P::Chip0805, 0, 0},
         {P::Chip0402, 1, 0},
         {P::Chip0603, 2, 0},
         {P::Chip1206, 3, 0},
         {P::Chip0603, 0, 1},
         {P::Chip0805, 1, 1},
         {P::Chip0402, 2, 1},
         {P::Diode, 3, 1}},
    };
}

// The fourth board: chips in the first three fields, each judged by a histogram object over its
// body; one chip of each of the next three judged by learned difference; through-hole joints in
// the first field of the third row; markers in the first and the last field, as on the third
// board.
std::vector<std::vector<Plan>> fourthPlans() {
    using P = ThirdPackage;
    using F = ThirdFault;
    return {
        {{P::Chip0603, 0, 0},
         {P::Chip0805, 1, 0},
         {P::Chip1206, 2, 0},
         {P::Chip0805, 0, 1},
         {P::Chip0603, 1, 1},
         {P::Chip1206, 2, 1},
         {P::Chip0603, 3, 1},
         {P::Chip0805, 0, 2},
         {P::Chip0603, 1, 2}},
        {{P::Chip0805, 0, 0, F::WrongBrightness},
         {P::Chip0603, 1, 0},
         {P::Chip1206, 2, 0},
         {P::Chip0603, 3, 0},
         {P::Chip0805, 0, 1},
         {P::Chip0603, 1, 1},
         {P::Chip0805, 2, 1}},
        {{P::Chip1206, 0, 0},
         {P::Chip0603, 1, 0, F::WrongColour},
         {P::Chip0805, 2, 0},
         {P::Chip0603, 3, 0},
         {P::Chip0805, 0, 1},
         {P::Chip1206, 1, 1},
         {P::Chip0603, 2, 1}},
        {{P::Chip0603, 1, 1, F::ForeignPart, false, 0, true},
         {P::Chip0805, 0, 0},
         {P::Chip1206, 3, 0},
         {P::Chip0603, 0, 3},
         {P::Chip0805, 3, 3}},
        {{P::Chip0805, 2, 1, F::MissingPart, false, 0, true},
         {P::Chip1206, 0, 0},
         {P::Chip0603, 3, 0},
         {P::Chip0805, 0, 3},
         {P::Chip0603, 3, 3}},
        {{P::Chip1206, 1, 1, F::None, false, 0, true}, {P::Chip0603, 3, 0}, {P::Chip0805, 3, 3}},
        {{P::ThroughHole, 0, 0},
         {P::ThroughHole, 1, 0, F::MissingSolder},
         {P::ThroughHole, 2, 0},
         {P::ThroughHole, 3, 0},
         {P::ThroughHole, 0, 1},
         {P::ThroughHole, 1, 1},
         {P::ThroughHole, 2, 1, F::Blowhole},
         {P::ThroughHole, 3, 1}},
        {{P::Chip0805, 1, 1, F::SolderBall, false, 0, false, true},
         {P::Chip0603, 3, 0},
         {P::Chip1206, 0, 3},
         {P::Chip0603, 3, 3}},
        {{P::Chip0603, 2, 1, F::SolderBall, false, 0, false, true}, {P::Chip0805, 0, 0}, {P::Chip1206, 3, 3}},
    };
}

// The fields of solder balls come after the rest of the fourth board, and are laid after it, so
// that the rest keeps its layout for every seed.
constexpr std::size_t kFirstBallField = 7;
// The stray balls' diameters (µm), one band for each field of solder balls in turn: 0.15 to 0.45 mm,
// as reflow leaves them beside chips.
constexpr double kBallBands[][2] = {{150, 300}, {300, 450}};

// The body a brightness or colour fault puts in a part's place: the same kind at half the shade,
// or the part's colour with its blue and red swapped (about the same brightness).
cv::Vec3b wrongBody(ThirdFault fault, cv::Vec3b albedo) {
    if (fault == ThirdFault::WrongBrightness)
        return {std::uint8_t(albedo[0] / 2), std::uint8_t(albedo[1] / 2), std::uint8_t(albedo[2] / 2)};
    if (fault == ThirdFault::WrongColour) return {albedo[2], albedo[1], albedo[0]};
    return albedo;
}

const char* prefixOf(ThirdPackage p) {
    switch (p) {
    case ThirdPackage::Chip0402:
    case ThirdPackage::Chip1206:
        return "R";
    case ThirdPackage::Chip0603:
    case ThirdPackage::Chip0805:
    case ThirdPackage::Tantalum:
        return "C";
    case ThirdPackage::Diode:
        return "D";
    case ThirdPackage::Label:
        return "LBL";
    case ThirdPackage::ThroughHole:
        return "J";
    default:
        return "U";
    }
}

// A body shade within a tenth of its package's.
cv::Vec3b shaded(Draw& draw, cv::Vec3b albedo) {
    const double k = draw.within(0.9, 1.1);
    return {cv::saturate_cast<std::uint8_t>(albedo[0] * k), cv::saturate_cast<std::uint8_t>(albedo[1] * k),
            cv::saturate_cast<std::uint8_t>(albedo[2] * k)};
}

// A size within its tolerance (3 per cent), in whole µm.
int toleranced(Draw& draw, int size) {
    return int(std::lround(size * draw.within(0.97, 1.03)));
}

// A part's own axes on the board picture: local µm to board pixels.
struct Axes {
    cv::Point2d centre; // board pixels
    double angle = 0;   // degrees: the part's x axis in the picture
    double scale = 0;   // board pixels per µm
    cv::Point2d at(double x, double y) const {
        const double a = angle * kPi / 180.0, c = std::cos(a), s = std::sin(a);
        return {centre.x + (x * c - y * s) * scale, centre.y + (x * s + y * c) * scale};
    }
    Axes moved(double x, double y) const {
        Axes m = *this;
        m.centre = at(x, y);
        return m;
    }
    Axes turned(double degrees) const {
        Axes t = *this;
        t.angle += degrees;
        return t;
    }
};

// A part's axes on the board picture of a form.
Axes partAxes(const ThirdBoard& b, const ThirdPart& p, BoardForm form) {
    auto pixel = [&](cv::Point2d nominal) {
        const cv::Point2d m =
            form == BoardForm::Nominal ? nominal : b.placement.place(nominal, b.markers[0].centre);
        return b.optics.boardPixelOfMachine(m);
    };
    const cv::Point2d c(double(p.centre.x), double(p.centre.y));
    const cv::Point2d centre = pixel(c);
    const cv::Point2d along = pixel(cv::Point2d(c.x - 1000.0, c.y)) - centre;
    Axes a;
    a.centre = centre;
    a.angle = std::atan2(along.y, along.x) * 180.0 / kPi + p.rotation;
    a.scale = std::hypot(along.x, along.y) / 10000.0; // 1000 stage units are 10 mm
    return a;
}

// The quarter turns of each side of an IC's leads, in pin order: +y, then (a QFP) +x, -y, -x; a
// two-row part +y and -y. A side's axes have their +y pointing away from the body.
std::vector<int> sideTurns(const LeadRow& row) {
    std::vector<int> turns;
    for (int k = 0; k < row.sides; ++k) turns.push_back(row.sides == 4 ? -90 * k : -180 * k);
    return turns;
}

// How far a side's body edge lies from the centre.
double sideEdge(const ThirdPart& p, int turn) {
    return (turn / 90) % 2 != 0 ? p.length / 2.0 : p.width / 2.0;
}

class Painter {
public:
    Painter(const ThirdBoard& board, BoardForm form, BoardScene& scene) : b_(board), form_(form), s_(scene) {}

    Axes axesOf(const ThirdPart& p) const { return partAxes(b_, p, form_); }

    void rect(const Axes& a, double x, double y, double w, double h, const Material& m, Slope slope = {}) {
        slope.direction += a.angle;
        s_.fillRotatedRect(rotated(a, x, y, w, h), m, slope);
    }
    // A rectangle whose slope falls from `from` to `to` towards `direction` (degrees, the part's).
    void ramp(const Axes& a, double x, double y, double w, double h, const Material& m, double from,
              double to, double direction) {
        s_.fillRamp(rotated(a, x, y, w, h), m, from, to, direction + a.angle);
    }
    // The same rectangle as a meniscus (BoardScene::fillMeniscus).
    void meniscus(const Axes& a, double x, double y, double w, double h, const Material& m, double from,
                  double to, double direction) {
        s_.fillMeniscus(rotated(a, x, y, w, h), m, from, to, direction + a.angle);
    }
    void ellipse(const Axes& a, double x, double y, double w, double h, const Material& m) {
        s_.fillEllipse(cv::Point2f(a.at(x, y)), cv::Size2f(float(w * a.scale), float(h * a.scale)), a.angle,
                       m);
    }
    void polygon(const Axes& a, std::initializer_list<cv::Point2d> local, const Material& m, Slope slope) {
        std::vector<cv::Point> corners;
        for (const cv::Point2d& q : local) {
            const cv::Point2d p = a.at(q.x, q.y);
            corners.emplace_back(int(std::lround(p.x)), int(std::lround(p.y)));
        }
        slope.direction += a.angle;
        s_.fillPolygon(corners, m, slope);
    }
    // A mask of `micronsPerPixel` µm pixels in the part's axes, centred on local (x, y): each set pixel
    // takes the material.
    void stamp(const Axes& a, double x, double y, const cv::Mat& mask, double micronsPerPixel,
               const Material& m) {
        const cv::Point2d c = a.at(x, y);
        const double k = micronsPerPixel * a.scale;
        cv::Mat turn = cv::getRotationMatrix2D(
            cv::Point2f(float(mask.cols - 1) / 2.0f, float(mask.rows - 1) / 2.0f), -a.angle, k);
        const double reach = std::hypot(mask.cols, mask.rows) * k / 2.0 + 2.0;
        const cv::Point tl(int(std::floor(c.x - reach)), int(std::floor(c.y - reach)));
        const int size = int(std::ceil(2 * reach)) + 1;
        turn.at<double>(0, 2) += c.x - tl.x - (mask.cols - 1) / 2.0;
        turn.at<double>(1, 2) += c.y - tl.y - (mask.rows - 1) / 2.0;
        cv::Mat out;
        cv::warpAffine(mask, out, turn, cv::Size(size, size), cv::INTER_NEAREST, cv::BORDER_CONSTANT, 0);
        s_.fillMask(tl, out, m);
    }

    void marker(const DemoMarker& m) {
        const cv::Point2d c = pixel(cv::Point2d(double(m.centre.x), double(m.centre.y)));
        const double d = m.diameter * kViewPixel * scale();
        s_.fillEllipse(cv::Point2f(c), cv::Size2f(float(2 * d), float(2 * d)), 0, kClearance);
        s_.fillEllipse(cv::Point2f(c), cv::Size2f(float(d), float(d)), 0, kMarkerPad);
    }

    void part(const ThirdPart& p) {
        const bool faulty = form_ == BoardForm::Defective;
        const ThirdFault fault = faulty ? p.fault : ThirdFault::None;
        if (p.package == ThirdPackage::Label)
            label(p, fault);
        else if (p.package == ThirdPackage::ThroughHole)
            joint(p, fault);
        else if (isIc(p.package))
            ic(p, fault);
        else if (fault == ThirdFault::WrongBrightness || fault == ThirdFault::WrongColour) {
            ThirdPart wrong = p;
            wrong.bodyAlbedo = p.wrongAlbedo;
            chip(wrong, ThirdFault::None);
        } else if (fault == ThirdFault::MissingPart) {
            chip(p, ThirdFault::MissingChip);
        } else if (fault == ThirdFault::ForeignPart) {
            chip(p, ThirdFault::None);
            looseChip(p);
        } else if (fault == ThirdFault::SolderBall) {
            chip(p, ThirdFault::None);
            solderBall(p);
        } else
            chip(p, fault);
    }

private:
    cv::Point2d pixel(cv::Point2d nominal) const {
        const cv::Point2d m =
            form_ == BoardForm::Nominal ? nominal : b_.placement.place(nominal, b_.markers[0].centre);
        return b_.optics.boardPixelOfMachine(m);
    }
    // Board pixels per µm.
    double scale() const { return 1.0 / (b_.optics.unitsPerBoardPixel() * 10.0); }
    cv::RotatedRect rotated(const Axes& a, double x, double y, double w, double h) const {
        return cv::RotatedRect(cv::Point2f(a.at(x, y)), cv::Size2f(float(w * a.scale), float(h * a.scale)),
                               float(a.angle));
    }

    // One end's joint (side +1 the +x end): a fillet `width` wide from the terminal's end face over
    // `reach` of the way to the pad's outer end, a meniscus whose slope falls from `top` to `foot`
    // degrees.
    void fillet(const Axes& a, const ChipShape& c, int side, double top, double foot, double reach,
                double width) {
        const double start = c.termOut, length = (c.padOut - c.termOut) * reach;
        meniscus(a, side * (start + length / 2), 0, length, width, material::kFillet, top, foot,
                 side > 0 ? 0 : 180);
    }

    void pads(const Axes& a, const ChipShape& c) {
        for (int side : {-1, 1})
            rect(a, side * (c.padIn + c.padOut) / 2.0, 0, c.padOut - c.padIn, c.padWidth, material::kPad);
    }

    // A loose 0402 chip lying on the mask beside a part, across its +y side, a little turned.
    void looseChip(const ThirdPart& p) {
        const ChipShape c = chipShape(p.package);
        const ChipShape s = chipShape(ThirdPackage::Chip0402);
        const Axes a = axesOf(p).moved(c.padOut * 0.3, c.padWidth / 2.0 + 500).turned(25);
        for (int side : {-1, 1})
            rect(a, side * (s.termIn + s.termOut) / 2.0, 0, s.termOut - s.termIn, s.termWidth,
                 material::kTermination);
        rect(a, 0, 0, 2.0 * s.bodyHalf, s.width, Material{s.albedo, Finish::Matte});
    }

    // A stray ball of tin on the mask: a dome, its slope asin(r / R) from flat on top to upright at
    // its rim.
    void solderBall(const ThirdPart& p) {
        const Axes a = axesOf(p);
        const cv::Point2d c = a.at(p.ballAt.x, p.ballAt.y);
        const double R = p.ballDiameter / 2 * a.scale;
        for (double r = R; r > 0.25; r -= 0.25) {
            const double slope = std::asin(std::min(1.0, r / R)) * 180 / kPi;
            s_.fillEllipse(cv::Point2f(c), cv::Size2f(float(2 * r), float(2 * r)), 0, material::kFillet,
                           Slope{slope, 0});
        }
    }

    // A chip's body and terminals, and its polarity band at the -x end.
    void chipBody(const Axes& a, const ThirdPart& p, const ChipShape& c) {
        const double along = double(p.length) / c.length, across = double(p.width) / c.width;
        const Material body{p.bodyAlbedo, Finish::Matte};
        for (int side : {-1, 1})
            rect(a, side * (c.termIn + c.termOut) / 2.0 * along, 0, (c.termOut - c.termIn) * along,
                 c.termWidth * across, material::kTermination);
        rect(a, 0, 0, 2.0 * c.bodyHalf * along, p.width, body);
        if (p.package == ThirdPackage::Tantalum) {
            const Material band{{30, 62, 110}, Finish::Matte};
            rect(a, -c.bodyHalf * along + 250, 0, 400, p.width, band);
        } else if (p.package == ThirdPackage::Diode) {
            const Material band{{172, 172, 168}, Finish::Matte};
            rect(a, -c.bodyHalf * along + 300, 0, 380, p.width, band);
        }
    }

    void chip(const ThirdPart& p, ThirdFault fault) {
        const ChipShape c = chipShape(p.package);
        const Axes land = axesOf(p);
        pads(land, c);
        if (fault == ThirdFault::MissingChip) return;
        const double width = c.termWidth * double(p.width) / c.width;
        if (fault == ThirdFault::Tombstone) {
            // Standing on its +x end: seen from above, the -x end's cap over the +x pad, the joint
            // climbing the upright terminal, the -x pad bare.
            const double thick = c.thickness;
            rect(land, c.termOut - thick / 2, 0, thick, width, material::kTermination);
            ramp(land, c.termOut + (c.padOut - c.termOut) * 0.4, 0, (c.padOut - c.termOut) * 0.8, width,
                 material::kFillet, 72, 18, 0);
            return;
        }
        Axes body = land;
        double reach = 0.85;
        if (fault == ThirdFault::ShiftedChip) body = land.moved(0, p.width / 2.0);
        if (fault == ThirdFault::TurnedChip) {
            body = land.turned(b_.turnDegrees);
            reach = 0.5;
        }
        if (fault == ThirdFault::ReversedPolarity) body = land.turned(180);
        for (int side : {-1, 1}) {
            if (fault == ThirdFault::InsufficientSolder && side > 0) {
                // A small meniscus at the terminal; the rest of the pad flat solder.
                fillet(body, c, side, 68, 40, 0.25, width * 0.8);
            } else if (fault == ThirdFault::ShiftedChip) {
                // Solder wets the part of each terminal still over its pad.
                const double lo = std::max(p.width / 2.0 - width / 2, -c.padWidth / 2.0);
                const double hi = std::min(p.width / 2.0 + width / 2, c.padWidth / 2.0);
                fillet(land.moved(0, (lo + hi) / 2), c, side, p.filletTop, p.filletFoot, reach, hi - lo);
            } else {
                fillet(body, c, side, p.filletTop, p.filletFoot, reach, width);
            }
        }
        chipBody(body, p, c);
        if (fault == ThirdFault::ChipBridge && p.mate >= 0) {
            // Solder from this chip's +x pad across the gap to its mate's, domed along its edges.
            const ThirdPart& mate = b_.parts[std::size_t(p.mate)];
            const Axes other = axesOf(mate);
            const cv::Point2d d = other.centre - land.centre;
            const double a = land.angle * kPi / 180.0;
            const double distance = (-d.x * std::sin(a) + d.y * std::cos(a)) / land.scale; // along +y
            const double x = (c.padIn + c.padOut) / 2.0, length = (c.padOut - c.padIn) * 0.55;
            const double y0 = c.padWidth / 2.0 - 80, y1 = distance - c.padWidth / 2.0 + 80;
            const double mid = (y0 + y1) / 2.0, span = y1 - y0;
            rect(land, x, mid, length * 0.6, span, material::kTin);
            ramp(land, x - length * 0.4, mid, length * 0.2, span, material::kFillet, 10, 35, 180);
            ramp(land, x + length * 0.4, mid, length * 0.2, span, material::kFillet, 10, 35, 0);
        }
    }

    // One lead of a row in the side's axes (its +y pointing away from the body), at x along the row.
    void lead(const Axes& a, const IcShape& s, double edge, double x, double top, double foot,
              ThirdFault fault, double pitch) {
        const double w = s.row.leadWidth, tip = s.row.span / 2.0;
        const double legStart = edge + kLeadTop, footStart = legStart + kLeadLeg;
        double shift = 0;
        if (fault == ThirdFault::BentLead) shift = 0.45 * pitch;
        const bool lifted = fault == ThirdFault::LiftedLead;
        if (!lifted) {
            // The heel's solder, wider than the lead, shows beside its knee.
            ramp(a, x, edge + kPadFromBody + 120, s.padWidth * 0.9, 240, material::kFillet, 42, 10, 270);
            // The toe's solder over the pad: where the (bent) foot still lies on it.
            const double l = std::max(x + shift - w / 2, x - s.padWidth / 2.0);
            const double r = std::min(x + shift + w / 2, x + s.padWidth / 2.0);
            const double length = s.toeExtension * 0.8;
            if (r > l)
                ramp(a, (l + r) / 2, tip + length / 2, r - l, length, material::kFillet, top, foot, 90);
        }
        const Material& metal = material::kLeadFoot;
        rect(a, x, edge + kLeadTop / 2.0, w, kLeadTop, metal);
        polygon(a,
                {{x - w / 2, legStart},
                 {x + w / 2, legStart},
                 {x + shift + w / 2, footStart},
                 {x + shift - w / 2, footStart}},
                metal, Slope{kLegSlope, 90});
        if (lifted)
            // The foot rises towards its toe: its surface falls away towards the body.
            rect(a, x, (footStart + tip) / 2, w, tip - footStart, metal, Slope{12, 270});
        else
            rect(a, x + shift, (footStart + tip) / 2, w, tip - footStart, metal);
    }

    void ic(const ThirdPart& p, ThirdFault fault) {
        const IcShape s = icShape(p);
        const Axes a = axesOf(p);
        const int n = s.row.perSide;
        const double pitch = s.row.pitch, tip = s.row.span / 2.0;
        const std::vector<int> turns = sideTurns(s.row);
        for (std::size_t k = 0; k < turns.size(); ++k) {
            const Axes side = a.turned(turns[k]);
            for (int i = 0; i < n; ++i) {
                const double x = (i - (n - 1) / 2.0) * pitch;
                const double edge = sideEdge(p, turns[k]);
                const double padIn = edge + kPadFromBody, padOut = tip + s.toeExtension;
                rect(side, x, (padIn + padOut) / 2, s.padWidth, padOut - padIn, material::kPad);
            }
        }
        if (fault == ThirdFault::MissingIc) return;
        for (std::size_t k = 0; k < turns.size(); ++k) {
            const Axes side = a.turned(turns[k]);
            const double edge = sideEdge(p, turns[k]);
            for (int i = 0; i < n; ++i) {
                const int pin = int(k) * n + i + 1;
                const double x = (i - (n - 1) / 2.0) * pitch;
                const ThirdFault here = pin == p.lead ? fault : ThirdFault::None;
                lead(side, s, edge, x, p.filletTop, p.filletFoot, here, pitch);
                if (here == ThirdFault::LeadBridge && i + 1 < n) {
                    // Solder across the gap to the next lead, over the feet.
                    const double footStart = edge + kLeadTop + kLeadLeg;
                    const double y = (footStart + tip) / 2, h = (tip - footStart) * 0.7;
                    const double gap = pitch - s.row.leadWidth;
                    rect(side, x + pitch / 2, y, gap + 60, h * 0.6, material::kTin);
                    ramp(side, x + pitch / 2, y - h * 0.4, gap + 60, h * 0.2, material::kFillet, 10, 35, 270);
                    ramp(side, x + pitch / 2, y + h * 0.4, gap + 60, h * 0.2, material::kFillet, 10, 35, 90);
                }
            }
        }
        rect(a, 0, 0, p.length, p.width, Material{p.bodyAlbedo, Finish::Matte});
        ellipse(a, -p.length / 2.0 + 800, p.width / 2.0 - 800, 600, 600, kDimple);
        const std::string& text = fault == ThirdFault::WrongMarking ? p.wrongMarking : p.text;
        if (!text.empty()) stamp(a, 0, 0, markingMask(text), kMarkingPixel, kMarking);
    }

    void joint(const ThirdPart& p, ThirdFault fault) {
        ThroughHoleJoint j = p.joint;
        j.fault = fault == ThirdFault::MissingSolder ? JointFault::MissingSolder
                  : fault == ThirdFault::Blowhole    ? JointFault::Blowhole
                                                     : JointFault::None;
        const Axes a = axesOf(p);
        drawThroughHoleJoint(s_, a.centre, j, 1.0 / a.scale);
    }

    void label(const ThirdPart& p, ThirdFault fault) {
        const Axes a = axesOf(p);
        rect(a, 0, 0, p.length, p.width, kLabel);
        const cv::Mat modules = codeModules(p.text);
        if (modules.empty()) return;
        stamp(a, 0, 0, modules, b_.codeModule, kModule);
        if (fault == ThirdFault::DamagedCode) {
            // A scuff over the symbol's lower left corner: most of both bars of its finder and more
            // of its cells than the code's error correction makes good are gone, so that no reader
            // reads it, however it rebuilds the cells.
            const double m = b_.codeModule, half = modules.cols * m / 2.0;
            polygon(a, {{-half - m, -half * 0.6}, {-half - m, half + m}, {half * 0.6, half + m}}, kScuff, {});
        }
    }

public:
    static constexpr double kMarkingPixel = 12.5; // µm of the marking's mask pixel

    // The marking's ink in a mask of kMarkingPixel µm pixels: one line, 1 mm high.
    static cv::Mat markingMask(const std::string& text) {
        int base = 0;
        const double fontScale = 2.8;
        const int thickness = 7;
        const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, fontScale, thickness, &base);
        cv::Mat mask = cv::Mat::zeros(size.height + base + 8, size.width + 8, CV_8U);
        cv::putText(mask, text, cv::Point(4, size.height + 4), cv::FONT_HERSHEY_SIMPLEX, fontScale,
                    cv::Scalar(255), thickness, cv::LINE_8);
        return mask;
    }
    // The Data Matrix symbol of a payload, one pixel a module (set: black), as libdmtx encodes it.
    static cv::Mat codeModules(const std::string& payload) {
        DmtxEncode* enc = dmtxEncodeCreate();
        if (!enc) return {};
        dmtxEncodeSetProp(enc, DmtxPropSizeRequest, DmtxSymbolSquareAuto);
        dmtxEncodeSetProp(enc, DmtxPropModuleSize, 1);
        dmtxEncodeSetProp(enc, DmtxPropMarginSize, 0);
        std::string data = payload;
        cv::Mat out;
        if (dmtxEncodeDataMatrix(enc, int(data.size()), reinterpret_cast<unsigned char*>(data.data())) ==
            DmtxPass) {
            const int w = dmtxImageGetProp(enc->image, DmtxPropWidth);
            const int h = dmtxImageGetProp(enc->image, DmtxPropHeight);
            out = cv::Mat::zeros(h, w, CV_8U);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int v = 255;
                    // libdmtx's image rows run bottom up.
                    dmtxImageGetPixelValue(enc->image, x, h - 1 - y, 0, &v);
                    out.at<std::uint8_t>(y, x) = v < 128 ? 255 : 0;
                }
        }
        dmtxEncodeDestroy(&enc);
        return out;
    }

private:
    const ThirdBoard& b_;
    BoardForm form_;
    BoardScene& s_;
};

} // namespace
} // namespace third_layout

ChipShape chipShape(ThirdPackage p) {
    switch (p) {
    case ThirdPackage::Chip0402:
        return {1000, 500, 250, 250, 500, 500, 150, 800, 600, 350, {34, 32, 32}};
    case ThirdPackage::Chip0603:
        return {1600, 800, 500, 500, 800, 800, 300, 1200, 950, 450, {70, 118, 150}};
    case ThirdPackage::Chip0805:
        return {2000, 1250, 600, 600, 1000, 1250, 400, 1450, 1400, 550, {64, 104, 140}};
    case ThirdPackage::Chip1206:
        return {3200, 1600, 1100, 1100, 1600, 1600, 800, 2150, 1750, 600, {36, 34, 34}};
    case ThirdPackage::Tantalum:
        return {3200, 1600, 1400, 1400, 1650, 1200, 1000, 2350, 1400, 1600, {40, 165, 210}};
    case ThirdPackage::Diode:
    default:
        return {2700, 1600, 1350, 1350, 1850, 900, 1100, 2350, 1200, 1000, {32, 30, 30}};
    }
}

IcShape icShape(ThirdPackage p) {
    switch (p) {
    case ThirdPackage::Soic8:
        return {4900, 3900, {2, 4, 1270, 450, 6000}, 500, 620};
    case ThirdPackage::Soic14:
        return {8650, 3900, {2, 7, 1270, 450, 6000}, 500, 620};
    case ThirdPackage::Soic16:
        return {9900, 3900, {2, 8, 1270, 450, 6000}, 500, 620};
    case ThirdPackage::Tssop20:
        return {6500, 4400, {2, 10, 650, 250, 6400}, 350, 400};
    case ThirdPackage::Qfp48:
    default:
        return {7000, 7000, {4, 12, 500, 200, 9000}, 300, 290};
    }
}

IcShape icShape(const ThirdPart& part) {
    return part.ownShape ? *part.ownShape : icShape(part.package);
}

cv::Point2d thirdBoardPixel(const ThirdBoard& board, const ThirdPart& part, BoardForm form,
                            cv::Point2d local) {
    return third_layout::partAxes(board, part, form).at(local.x, local.y);
}

cv::Point2d leadPoint(const ThirdPart& part, int pin, double along, double out) {
    const IcShape s = icShape(part);
    const int n = s.row.perSide, k = (pin - 1) / n, i = (pin - 1) % n;
    const int turn = third_layout::sideTurns(s.row)[std::size_t(k)];
    const double x = (i - (n - 1) / 2.0) * s.row.pitch + along;
    const double a = turn * third_layout::kPi / 180.0;
    return {x * std::cos(a) - out * std::sin(a), x * std::sin(a) + out * std::cos(a)};
}

cv::Point2d leadFoot(const ThirdPart& part, int pin) {
    const IcShape s = icShape(part);
    const int turn = third_layout::sideTurns(s.row)[std::size_t((pin - 1) / s.row.perSide)];
    const double edge = third_layout::sideEdge(part, turn);
    return leadPoint(part, pin, 0, (edge + kLeadTop + kLeadLeg + s.row.span / 2.0) / 2);
}

const char* thirdFaultName(ThirdFault fault) {
    switch (fault) {
    case ThirdFault::MissingChip:
        return "missing-chip";
    case ThirdFault::ShiftedChip:
        return "shifted-chip";
    case ThirdFault::TurnedChip:
        return "turned-chip";
    case ThirdFault::Tombstone:
        return "tombstone";
    case ThirdFault::ReversedPolarity:
        return "reversed-polarity";
    case ThirdFault::InsufficientSolder:
        return "insufficient-solder";
    case ThirdFault::ChipBridge:
        return "chip-bridge";
    case ThirdFault::BentLead:
        return "bent-lead";
    case ThirdFault::LiftedLead:
        return "lifted-lead";
    case ThirdFault::LeadBridge:
        return "lead-bridge";
    case ThirdFault::MissingIc:
        return "missing-ic";
    case ThirdFault::WrongMarking:
        return "wrong-marking";
    case ThirdFault::DamagedCode:
        return "damaged-code";
    case ThirdFault::WrongBrightness:
        return "wrong-brightness";
    case ThirdFault::WrongColour:
        return "wrong-colour";
    case ThirdFault::ForeignPart:
        return "foreign-part";
    case ThirdFault::MissingPart:
        return "missing-part";
    case ThirdFault::MissingSolder:
        return "missing-solder";
    case ThirdFault::Blowhole:
        return "blowhole";
    case ThirdFault::SolderBall:
        return "solder-ball";
    case ThirdFault::None:
        break;
    }
    return "none";
}

const char* objectFamilyName(ObjectFamily family) {
    switch (family) {
    case ObjectFamily::Chip:
        return "chip";
    case ObjectFamily::IcLeads:
        return "ic-leads";
    case ObjectFamily::LeadGap:
        return "lead-gap";
    case ObjectFamily::SolderBridge:
        return "solder-bridge";
    case ObjectFamily::Fillet:
        return "fillet";
    case ObjectFamily::Ocr:
        return "ocr";
    case ObjectFamily::Code:
        return "code";
    case ObjectFamily::Histogram:
        return "histogram";
    case ObjectFamily::LearnedDiff:
        return "learned-difference";
    case ObjectFamily::ThroughHole:
        return "through-hole";
    case ObjectFamily::SolderBall:
        return "solder-ball";
    }
    return "?";
}

ObjectFamily faultFamily(ThirdFault fault) {
    switch (fault) {
    case ThirdFault::InsufficientSolder:
        return ObjectFamily::Fillet;
    case ThirdFault::ChipBridge:
        return ObjectFamily::SolderBridge;
    case ThirdFault::BentLead:
    case ThirdFault::LiftedLead:
    case ThirdFault::MissingIc:
        return ObjectFamily::IcLeads;
    case ThirdFault::LeadBridge:
        return ObjectFamily::LeadGap;
    case ThirdFault::WrongMarking:
        return ObjectFamily::Ocr;
    case ThirdFault::DamagedCode:
        return ObjectFamily::Code;
    case ThirdFault::WrongBrightness:
    case ThirdFault::WrongColour:
        return ObjectFamily::Histogram;
    case ThirdFault::ForeignPart:
    case ThirdFault::MissingPart:
        return ObjectFamily::LearnedDiff;
    case ThirdFault::MissingSolder:
    case ThirdFault::Blowhole:
        return ObjectFamily::ThroughHole;
    case ThirdFault::SolderBall:
        return ObjectFamily::SolderBall;
    default:
        return ObjectFamily::Chip;
    }
}

bool isIc(ThirdPackage p) {
    return p == ThirdPackage::Soic8 || p == ThirdPackage::Soic14 || p == ThirdPackage::Soic16 ||
           p == ThirdPackage::Tssop20 || p == ThirdPackage::Qfp48;
}

bool isTwoTerminal(ThirdPackage p) {
    return !isIc(p) && p != ThirdPackage::Label && p != ThirdPackage::ThroughHole;
}

bool isPolarised(ThirdPackage p) {
    return p == ThirdPackage::Tantalum || p == ThirdPackage::Diode;
}

LeadRow leadRow(ThirdPackage p) {
    return isIc(p) ? icShape(p).row : LeadRow{0, 0, 0, 0, 0};
}

std::vector<const ThirdPart*> thirdFaultyParts(const ThirdBoard& board) {
    std::vector<const ThirdPart*> out;
    for (const ThirdPart& p : board.parts)
        if (p.fault != ThirdFault::None) out.push_back(&p);
    return out;
}

namespace third_layout {
namespace {

ThirdBoard layBoard(std::uint32_t seed, LitBoard which) {
    ThirdBoard b;
    b.which = which;
    b.seed = seed;
    const DemoOptics& o = b.optics;
    const std::vector<std::vector<Plan>> plans = which == LitBoard::Fourth ? fourthPlans() : fieldPlans();
    const int fieldRows = std::max(kRows, int(plans.size() + kColumns - 1) / kColumns);
    b.boardWidth = kColumns * o.frameWidth + 2 * kMargin;
    b.boardHeight = fieldRows * o.frameHeight + 2 * kMargin;
    b.placement.shift = StagePos{30, 40};
    b.placement.turnMicroRadians = 2000;
    for (int j = 0; j < fieldRows; ++j)
        for (int i = 0; i < kColumns; ++i) b.cells.push_back(o.field(kMargin, i, j));
    const int slotW = o.viewWidth / kSlotColumns, slotH = o.viewHeight / kSlotRows; // view pixels
    auto slotCentre = [&](int column, int row, int columns, int rows) {
        return cv::Point(column * slotW + columns * slotW / 2, row * slotH + rows * slotH / 2);
    };
    {
        const cv::Point m = slotCentre(3, 0, 1, 1), s = slotCentre(0, 3, 1, 1);
        b.markers[0] = DemoMarker{o.machineOfView(b.cells.front(), m.x, m.y), 20};
        b.markers[1] = DemoMarker{o.machineOfView(b.cells.back(), s.x, s.y), 20};
    }

    Draw draw(seed);
    std::map<std::string, int> numbers;
    std::map<ThirdPackage, int> uprightTurn; // alternates flat and upright per package
    const int firstUpright = draw.between(0, 1);
    const auto lay = [&](std::size_t f, const Plan& plan) {
        ThirdPart p;
        p.package = plan.package;
        p.cell = b.cells[f];
        p.fault = plan.fault;
        p.lead = plan.lead;
        p.learned = plan.learned;
        p.ballWatch = plan.ballWatch;
        p.name = std::string(prefixOf(p.package)) + std::to_string(++numbers[prefixOf(p.package)]);
        if (isTwoTerminal(p.package)) {
            const ChipShape c = chipShape(p.package);
            p.length = toleranced(draw, c.length);
            p.width = toleranced(draw, c.width);
            p.bodyAlbedo = shaded(draw, c.albedo);
            // The solder meets the plated end face and the tinned pad at its own wetting angles.
            p.filletTop = draw.within(kChipFilletTop[0], kChipFilletTop[1]);
            p.filletFoot = draw.within(kChipFilletFoot[0], kChipFilletFoot[1]);
            const bool upright = (uprightTurn[p.package]++ + firstUpright) % 2 == 1;
            p.rotation = (upright ? 90 : 0) + (draw.between(0, 1) == 1 ? 180 : 0);
            p.wrongAlbedo = wrongBody(p.fault, p.bodyAlbedo);
        } else if (p.package == ThirdPackage::ThroughHole) {
            // Within what such joints measure: pads of 1.8 to 2.2 mm, leads of 0.6 to 0.8 mm.
            ThroughHoleJoint& j = p.joint;
            j.padDiameter = draw.within(1800, 2200);
            j.leadDiameter = draw.within(600, 800);
            j.holeDiameter = j.leadDiameter + draw.within(250, 400);
            j.filletTop = draw.within(45, 55);
            j.filletFoot = draw.within(16, 20);
            j.blowholeDiameter = draw.within(400, 550);
            j.blowholeAngle = draw.within(0, 360);
            j.blowholePlace = draw.within(0.4, 0.6);
            p.length = p.width = int(std::lround(j.padDiameter));
        } else if (isIc(p.package)) {
            const IcShape s = icShape(p);
            p.length = s.length;
            p.width = s.width;
            p.bodyAlbedo = shaded(draw, {30, 30, 32});
            p.filletTop = draw.within(45, 60);
            p.filletFoot = draw.within(8, 14);
            p.rotation =
                p.package == ThirdPackage::Qfp48 ? 90 * draw.between(0, 3) : 180 * draw.between(0, 1);
        } else {
            p.length = 5500;
            p.width = 5000;
            p.bodyAlbedo = kLabel.albedo;
            p.text = "Q7N3-" + std::to_string(100000 + seed % 900000);
        }
        if (p.package == ThirdPackage::Soic8 && numbers["U"] == 1) {
            // The marked IC reads left to right.
            p.rotation = 0;
            p.text = "LM358";
            p.wrongMarking = "LM324";
            p.fault = ThirdFault::WrongMarking;
        }
        const int columns = isIc(p.package) ? 2 : 1, rows = isIc(p.package) ? 2 : 1;
        const cv::Point slot = slotCentre(plan.column, plan.row, columns, rows);
        // Where in its slot: clear of the slot's edges (a pair counts both of its members).
        cv::Size2d half = turnedHalf(p, halfOutline(p));
        double pairDistance = 0;
        if (plan.pair) {
            pairDistance = p.width + kPairGap;
            (p.upright() ? half.width : half.height) += pairDistance / 2;
        }
        const int roomH =
            std::max(0, int((slotW * columns * kViewPixel / 2.0 - half.width - kSlotClearance) / kViewPixel));
        const int roomV =
            std::max(0, int((slotH * rows * kViewPixel / 2.0 - half.height - kSlotClearance) / kViewPixel));
        const cv::Point at(slot.x + draw.between(-roomH, roomH), slot.y + draw.between(-roomV, roomV));
        if (!plan.pair) {
            p.centre = o.machineOfView(p.cell, at.x, at.y);
            b.parts.push_back(p);
            return;
        }
        // The pair's members lie side by side across their width, the mate on the first's +y.
        const double a = p.rotation * kPi / 180.0;
        const cv::Point2d across(-std::sin(a), std::cos(a));
        const cv::Point2d d = across * (pairDistance / 2.0 / kViewPixel);
        const cv::Point first(int(std::lround(at.x - d.x)), int(std::lround(at.y - d.y)));
        const cv::Point second(int(std::lround(at.x + d.x)), int(std::lround(at.y + d.y)));
        ThirdPart mate = p;
        mate.fault = ThirdFault::None;
        mate.name = std::string(prefixOf(p.package)) + std::to_string(++numbers[prefixOf(p.package)]);
        mate.filletTop = draw.within(kChipFilletTop[0], kChipFilletTop[1]);
        mate.filletFoot = draw.within(kChipFilletFoot[0], kChipFilletFoot[1]);
        p.centre = o.machineOfView(p.cell, first.x, first.y);
        mate.centre = o.machineOfView(p.cell, second.x, second.y);
        p.mate = int(b.parts.size()) + 1;
        mate.mate = int(b.parts.size());
        b.parts.push_back(p);
        b.parts.push_back(mate);
    };
    const std::size_t early =
        which == LitBoard::Fourth ? std::min(plans.size(), kFirstBallField) : plans.size();
    for (std::size_t f = 0; f < early; ++f)
        for (const Plan& plan : plans[f]) lay(f, plan);
    // Where each through-hole lead would rest without solder, drawn after every part so that the
    // rest of the layout does not change with it.
    for (ThirdPart& p : b.parts)
        if (p.package == ThirdPackage::ThroughHole) {
            p.joint.leadRest = draw.within(0.3, 1.0);
            p.joint.leadRestAngle = draw.within(0, 360);
        }
    std::size_t band = 0;
    for (std::size_t f = early; f < plans.size(); ++f)
        for (const Plan& plan : plans[f]) {
            lay(f, plan);
            ThirdPart& p = b.parts.back();
            if (!p.ballWatch) continue;
            // The ball on the mask across the chip's +y side, clear of the frame an operator
            // draws round the chip.
            const ChipShape c = chipShape(p.package);
            const double* range = kBallBands[std::min(band++, std::size(kBallBands) - 1)];
            p.ballDiameter = draw.within(range[0], range[1]);
            p.ballAt = cv::Point2d(draw.within(-c.padOut / 2.0, c.padOut / 2.0),
                                   c.padWidth / 2.0 + kFrameMargin * kViewPixel + 200 + p.ballDiameter / 2 +
                                       draw.within(0, 200));
        }
    return b;
}

BoardScene drawScene(const ThirdBoard& board, BoardForm form) {
    BoardScene scene(board.boardWidth, board.boardHeight, kMask);
    Painter painter(board, form, scene);
    for (const DemoMarker& m : board.markers) painter.marker(m);
    for (const ThirdPart& p : board.parts) painter.part(p);
    return scene;
}

// The view rectangle round a rectangle of the part's own axes (µm from its centre), grown by
// `margin` view pixels, on the nominal board.
Rect frameOf(const ThirdBoard& b, const ThirdPart& p, cv::Rect2d local, int margin) {
    const cv::Point2d c = b.optics.viewOfMachine(p.cell, cv::Point2d(double(p.centre.x), double(p.centre.y)));
    const double a = p.rotation * kPi / 180.0, cs = std::cos(a), sn = std::sin(a);
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (const cv::Point2d q :
         {local.tl(), local.br(), cv::Point2d(local.x, local.br().y), cv::Point2d(local.br().x, local.y)}) {
        const double h = c.x + (q.x * cs - q.y * sn) / kViewPixel,
                     v = c.y + (q.x * sn + q.y * cs) / kViewPixel;
        left = std::min(left, h);
        right = std::max(right, h);
        top = std::min(top, v);
        bottom = std::max(bottom, v);
    }
    return Rect{SInt16(std::floor(top) - margin), SInt16(std::floor(left) - margin),
                SInt16(std::ceil(bottom) + margin), SInt16(std::ceil(right) + margin)};
}

cv::Rect2d centred(double halfW, double halfH, double x = 0, double y = 0) {
    return cv::Rect2d(x - halfW, y - halfH, 2 * halfW, 2 * halfH);
}

std::vector<ThirdObject> objectsOf(const ThirdBoard& b) {
    std::vector<ThirdObject> out;
    auto add = [&](ObjectFamily family, int part, int side, cv::Rect2d local, int margin,
                   std::string text = {}) {
        const ThirdPart& p = b.parts[std::size_t(part)];
        out.push_back({family, part, side, p.cell, frameOf(b, p, local, margin), Rect{}, std::move(text)});
    };
    for (std::size_t i = 0; i < b.parts.size(); ++i) {
        const ThirdPart& p = b.parts[i];
        const int k = int(i);
        if (p.package == ThirdPackage::ThroughHole) {
            // Round the pad with a little of the mask beyond its rim.
            const double r = p.joint.padDiameter / 2 + 300;
            add(ObjectFamily::ThroughHole, k, 0, centred(r, r), 0);
            continue;
        }
        if (p.learned) {
            // Round the chip and the board beside it, where anything foreign would lie; the check
            // learns and judges the whole field it is given.
            const ChipShape c = chipShape(p.package);
            add(ObjectFamily::LearnedDiff, k, 0, centred(c.padOut + 900, c.padWidth / 2.0 + 900),
                kFrameMargin);
            continue;
        }
        if (b.which == LitBoard::Fourth) {
            // Round the chip as a chip object is framed; the frame over its body between the
            // terminals, clear of their edges by a pixel.
            const ChipShape c = chipShape(p.package);
            const double along = double(p.length) / c.length;
            add(ObjectFamily::Histogram, k, 0, centred(c.padOut, c.padWidth / 2.0), kFrameMargin);
            Rect inner = frameOf(b, p, centred(c.bodyHalf * along, p.width / 2.0), 0);
            inner = Rect{SInt16(inner.top + 2), SInt16(inner.left + 2), SInt16(inner.bottom - 2),
                         SInt16(inner.right - 2)};
            out.back().inner = inner;
            continue;
        }
        if (isTwoTerminal(p.package)) {
            const ChipShape c = chipShape(p.package);
            add(ObjectFamily::Chip, k, 0, centred(c.padOut, c.padWidth / 2.0), kFrameMargin);
            for (int side : {0, 1}) {
                const double x = (side == 0 ? -1 : 1) * (c.termOut + c.padOut) / 2.0;
                add(ObjectFamily::Fillet, k, side, centred((c.padOut - c.termOut) / 2.0, c.padWidth / 2.0, x),
                    2);
            }
            if (p.mate > int(i)) {
                // Over the gap between the pair's pads, both ends.
                const ThirdPart& m = b.parts[std::size_t(p.mate)];
                const double distance =
                    std::hypot(double(m.centre.x - p.centre.x), double(m.centre.y - p.centre.y)) * 10;
                const double y0 = c.padWidth / 2.0, y1 = distance - c.padWidth / 2.0;
                add(ObjectFamily::SolderBridge, k, 0, cv::Rect2d(-c.padOut, y0, 2.0 * c.padOut, y1 - y0), 2);
            }
        } else if (isIc(p.package)) {
            const IcShape s = icShape(p);
            const cv::Size2d half = halfOutline(p);
            add(ObjectFamily::IcLeads, k, 0, centred(half.width, half.height), p.icFrameMargin);
            const double rowHalf = s.row.perSide * s.row.pitch / 2.0;
            for (int side = 0; side < s.row.sides; ++side) {
                // The row's feet and their pads, in the part's axes.
                const bool four = s.row.sides == 4;
                const int turn = four ? side : 2 * side; // quarter turns, as the pins go round
                const double edge = sideEdge(p, -90 * turn);
                const double in = edge + kPadFromBody, outEnd = s.row.span / 2.0 + s.toeExtension;
                cv::Rect2d r = centred(rowHalf, (outEnd - in) / 2.0, 0, (in + outEnd) / 2.0);
                // Turned by -90 degrees a quarter: (x, y) -> (y, -x).
                for (int q = 0; q < turn; ++q) r = cv::Rect2d(r.y, -r.x - r.width, r.height, r.width);
                add(ObjectFamily::LeadGap, k, side, r, 3);
            }
            if (!p.text.empty()) {
                const cv::Mat ink = Painter::markingMask(p.text);
                add(ObjectFamily::Ocr, k, 0,
                    centred(ink.cols * Painter::kMarkingPixel / 2.0, ink.rows * Painter::kMarkingPixel / 2.0),
                    4, p.text);
            }
        } else {
            add(ObjectFamily::Code, k, 0, centred(p.length / 2.0, p.width / 2.0), 4, p.text);
        }
    }
    // A square the operator frames on the mask beside the chip, where a ball would lie; the
    // object becomes a solder-ball stamp and looks over the whole field. The field's other objects
    // come first: the check masks them where they were found.
    for (std::size_t i = 0; i < b.parts.size(); ++i)
        if (b.parts[i].ballWatch)
            add(ObjectFamily::SolderBall, int(i), 0, centred(300, 300, 0, b.parts[i].ballAt.y), 0);
    return out;
}

} // namespace
} // namespace third_layout

ThirdBoard thirdBoard(std::uint32_t seed) {
    return third_layout::layBoard(seed, LitBoard::Third);
}

ThirdBoard fourthBoard(std::uint32_t seed) {
    return third_layout::layBoard(seed, LitBoard::Fourth);
}

BoardScene drawThirdBoard(const ThirdBoard& board, BoardForm form) {
    return third_layout::drawScene(board, form);
}

std::vector<ThirdObject> thirdObjects(const ThirdBoard& board) {
    return third_layout::objectsOf(board);
}

} // namespace q7n::sim::demo
