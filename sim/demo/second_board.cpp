// The second demo board's layout: parts of common chip sizes placed at random from a fixed seed,
// each clear of the others by more than a search range and a frame, except the members of a close
// pair, which sit a few pixels apart; then four faults and one tolerated placement error, each in
// a field of its own. Only the raw output of std::mt19937 is used (its sequence is fixed by the
// standard, the distributions are not), so the board is the same with every standard library.
#include "sim/demo/demo_board.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>

namespace q7n::sim::demo {

namespace {

constexpr int kFieldColumns = 2;
constexpr int kFieldRows = 3;
constexpr int kBoardMargin = 100;     // board-picture pixels around the fields
constexpr std::uint32_t kSeed = 7031; // the layout's seed
constexpr int kPartsPerField = 10;
constexpr int kAttemptsPerField = 600;
// Nearest a body comes to the view's edge, view pixels: room for a frame, its search and the
// shifted part.
constexpr int kViewEdge = 40;
// Least room between the frames of two parts that are no pair, view pixels.
constexpr int kFrameClearance = 12;
// The frame's margin around a body (as the program teaches it) and a marker's keep-out half size.
constexpr int kTaughtFrameMargin = 6;
constexpr int kMarkerKeepOut = 44;

// A part's footprint: body size in view pixels (50 µm each) when flat.
struct Footprint {
    const char* prefix;
    PartKind kind;
    int width, height;
    cv::Scalar colour; // BGR
    bool pairs;        // may sit in a close pair
};
const Footprint kFootprints[] = {
    {"R", PartKind::Rect, 20, 10, {38, 38, 42}, true},    // 0402 resistor
    {"C", PartKind::Rect, 32, 16, {95, 150, 190}, true},  // 0603 capacitor
    {"C", PartKind::Rect, 40, 25, {70, 110, 160}, true},  // 0805 capacitor
    {"R", PartKind::Rect, 64, 32, {40, 40, 44}, false},   // 1206 resistor
    {"D", PartKind::Rect, 54, 32, {62, 62, 66}, false},   // SOD-123 diode
    {"T", PartKind::Rect, 56, 32, {40, 180, 215}, false}, // tantalum capacitor
    {"LED", PartKind::Oval, 30, 20, {170, 220, 235}, false},
    {"L", PartKind::Oval, 28, 28, {72, 74, 78}, false},
};

class Draw {
public:
    explicit Draw(std::uint32_t seed) : rng_(seed) {}
    // An integer from lo to hi, both included.
    int between(int lo, int hi) { return lo + int(rng_() % std::uint32_t(hi - lo + 1)); }
    bool chance(int percent) { return between(0, 99) < percent; }

private:
    std::mt19937 rng_;
};

// A body in view pixels of its field (from the view's top-left corner).
struct Body {
    int h, v, width, height;
    cv::Rect frame(int grow) const {
        return cv::Rect(h - width / 2 - grow, v - height / 2 - grow, width + 2 * grow, height + 2 * grow);
    }
};

bool overlaps(const cv::Rect& a, const cv::Rect& b) {
    return (a & b).area() > 0;
}

// The body colour turned by a third of the hue circle, saturation and value kept: a discoloured
// region that the eye sees as another colour at the same brightness. Turning the hue by 120
// degrees moves red to green, green to blue and blue to red.
cv::Scalar turnedHue(const cv::Scalar& bgr) {
    return cv::Scalar(bgr[1], bgr[2], bgr[0]);
}

struct Placed {
    Body body;
    const Footprint* footprint;
    int pairMate = -1; // index into the field's list
};

// Lays out one field's parts around the keep-out rectangles.
std::vector<Placed> layField(Draw& draw, const DemoOptics& o, const std::vector<cv::Rect>& keepOut) {
    std::vector<Placed> placed;
    auto clear = [&](const Body& b, int ignore) {
        const cv::Rect f = b.frame(kTaughtFrameMargin + kFrameClearance);
        if (b.h - b.width / 2 < kViewEdge || b.v - b.height / 2 < kViewEdge ||
            b.h + b.width / 2 > o.viewWidth - kViewEdge || b.v + b.height / 2 > o.viewHeight - kViewEdge)
            return false;
        for (const cv::Rect& k : keepOut)
            if (overlaps(f, k)) return false;
        for (std::size_t i = 0; i < placed.size(); ++i)
            if (int(i) != ignore && overlaps(f, placed[i].body.frame(kTaughtFrameMargin))) return false;
        return true;
    };
    for (int attempt = 0; attempt < kAttemptsPerField && int(placed.size()) < kPartsPerField; ++attempt) {
        const Footprint& fp = kFootprints[draw.between(0, int(std::size(kFootprints)) - 1)];
        Body b{0, 0, fp.width, fp.height};
        if (draw.chance(35)) std::swap(b.width, b.height); // upright
        b.h = draw.between(kViewEdge, o.viewWidth - kViewEdge);
        b.v = draw.between(kViewEdge, o.viewHeight - kViewEdge);
        const bool pair = fp.pairs && draw.chance(40);
        const int gap = draw.between(4, 6); // between the two bodies
        if (!clear(b, -1)) continue;
        if (!pair) {
            placed.push_back({b, &fp});
            continue;
        }
        // The mate sits beside it across its shorter side.
        Body mate = b;
        if (b.width >= b.height)
            mate.v += b.height + gap;
        else
            mate.h += b.width + gap;
        placed.push_back({b, &fp});
        if (!clear(mate, int(placed.size()) - 1)) {
            placed.pop_back();
            continue;
        }
        placed.back().pairMate = int(placed.size());
        placed.push_back({mate, &fp, int(placed.size()) - 1});
    }
    return placed;
}

} // namespace

DemoBoard secondBoard() {
    return drawnBoard(kSeed, 0);
}

DemoBoard drawnBoard(std::uint32_t seed, int moreMissing) {
    DemoBoard b;
    const DemoOptics& o = b.optics;
    b.boardWidth = kFieldColumns * o.frameWidth + 2 * kBoardMargin;
    b.boardHeight = kFieldRows * o.frameHeight + 2 * kBoardMargin;
    b.solderMask = cv::Scalar(150, 80, 30);
    b.clearance = cv::Scalar(70, 36, 12);
    b.placement.shift = StagePos{-35, 55};
    b.placement.turnMicroRadians = -2500;
    for (int j = 0; j < kFieldRows; ++j)
        for (int i = 0; i < kFieldColumns; ++i) b.cells.push_back(o.field(kBoardMargin, i, j));
    // The master marker in the first field's top-right corner, the second in the last field's
    // bottom-left one.
    const cv::Point masterAt(o.viewWidth - 50, 50), secondAt(50, o.viewHeight - 50);
    b.markers[0] = DemoMarker{o.machineOfView(b.cells.front(), masterAt.x, masterAt.y), 20};
    b.markers[1] = DemoMarker{o.machineOfView(b.cells.back(), secondAt.x, secondAt.y), 20};

    Draw draw(seed);
    std::map<std::string, int> numbers;
    // Per part: its field and, for a pair member, its mate's index in b.parts.
    std::vector<int> fieldOf, mateOf;
    for (std::size_t c = 0; c < b.cells.size(); ++c) {
        std::vector<cv::Rect> keepOut;
        auto keep = [&](cv::Point at) {
            keepOut.emplace_back(at.x - kMarkerKeepOut, at.y - kMarkerKeepOut, 2 * kMarkerKeepOut,
                                 2 * kMarkerKeepOut);
        };
        if (c == 0) keep(masterAt);
        if (c + 1 == b.cells.size()) keep(secondAt);
        const std::vector<Placed> field = layField(draw, o, keepOut);
        const int first = int(b.parts.size());
        for (const Placed& pl : field) {
            DemoPart p;
            p.kind = pl.footprint->kind;
            p.name = pl.footprint->prefix + std::to_string(++numbers[pl.footprint->prefix]);
            p.centre = o.machineOfView(b.cells[c], pl.body.h, pl.body.v);
            p.width = pl.body.width;
            p.height = pl.body.height;
            p.colour = pl.footprint->colour;
            p.cell = b.cells[c];
            b.parts.push_back(p);
            fieldOf.push_back(int(c));
            mateOf.push_back(pl.pairMate < 0 ? -1 : first + pl.pairMate);
        }
    }

    // One fault (or the tolerated offset) per field, fields taken in a drawn order; the parts a
    // fault may take are drawn among those that suit it.
    std::vector<int> fields(b.cells.size());
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = int(i);
    for (std::size_t i = fields.size(); i > 1; --i)
        std::swap(fields[i - 1], fields[std::size_t(draw.between(0, int(i) - 1))]);
    std::vector<bool> fieldUsed(b.cells.size(), false);
    auto pick = [&](auto suits) {
        for (int f : fields) {
            if (fieldUsed[std::size_t(f)]) continue;
            std::vector<int> candidates;
            for (std::size_t k = 0; k < b.parts.size(); ++k)
                if (fieldOf[k] == f && b.parts[k].fault == Fault::None && b.parts[k].offset == cv::Point() &&
                    suits(int(k)))
                    candidates.push_back(int(k));
            if (candidates.empty()) continue;
            fieldUsed[std::size_t(f)] = true;
            return candidates[std::size_t(draw.between(0, int(candidates.size()) - 1))];
        }
        return -1;
    };
    auto single = [&](int k) { return mateOf[std::size_t(k)] < 0; };
    // Whether a body moved by (dh, dv) view pixels keeps clear of every other frame of its field
    // and inside the view.
    auto roomFor = [&](int k, int dh, int dv) {
        const DemoPart& p = b.parts[std::size_t(k)];
        const cv::Point2d c = o.viewOfMachine(p.cell, cv::Point2d(double(p.centre.x), double(p.centre.y)));
        const Body moved{int(std::lround(c.x)) - o.viewLeft + dh, int(std::lround(c.y)) - o.viewTop + dv,
                         p.width, p.height};
        const cv::Rect f = moved.frame(kFrameClearance);
        if (f.x < 0 || f.y < 0 || f.br().x > o.viewWidth || f.br().y > o.viewHeight) return false;
        for (std::size_t q = 0; q < b.parts.size(); ++q) {
            if (int(q) == k || fieldOf[q] != fieldOf[std::size_t(k)]) continue;
            const DemoPart& other = b.parts[q];
            const cv::Point2d oc =
                o.viewOfMachine(other.cell, cv::Point2d(double(other.centre.x), double(other.centre.y)));
            const Body ob{int(std::lround(oc.x)) - o.viewLeft, int(std::lround(oc.y)) - o.viewTop,
                          other.width, other.height};
            if (overlaps(f, ob.frame(kTaughtFrameMargin))) return false;
        }
        return true;
    };

    // A part of a close pair missing.
    const int missing = pick([&](int k) { return !single(k); });
    if (missing >= 0) b.parts[std::size_t(missing)].fault = Fault::Missing;
    // A solder ball whose area is a fifth of the body's, on the middle of a chip of middle size
    // (between its terminals).
    const int ball = pick([&](int k) {
        const DemoPart& p = b.parts[std::size_t(k)];
        const int area = p.width * p.height;
        return single(k) && p.kind == PartKind::Rect && area >= 500 && area <= 1800;
    });
    if (ball >= 0) {
        DemoPart& p = b.parts[std::size_t(ball)];
        p.fault = Fault::SolderBall;
        const double d = std::sqrt(4.0 * p.width * p.height / 5.0 / M_PI);
        const double along = p.upright() ? p.height : p.width, across = p.upright() ? p.width : p.height;
        const int roomAlong = std::max(0, int(along / 4 - d / 2)),
                  roomAcross = std::max(0, int((across - d) / 2));
        const int roomH = p.upright() ? roomAcross : roomAlong, roomV = p.upright() ? roomAlong : roomAcross;
        p.spot = cv::Point2d(draw.between(-roomH, roomH), draw.between(-roomV, roomV));
        p.spotSize = cv::Size2d(d, d);
    }
    // One region of a coloured chip's body in another colour: half its middle, across its width.
    const int region = pick([&](int k) {
        const DemoPart& p = b.parts[std::size_t(k)];
        const cv::Scalar& c = p.colour;
        const double spread = std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
        return single(k) && p.kind == PartKind::Rect && spread >= 60;
    });
    if (region >= 0) {
        DemoPart& p = b.parts[std::size_t(region)];
        p.fault = Fault::ColourRegion;
        p.faultColour = turnedHue(p.colour);
        const int side = draw.chance(50) ? 1 : -1;
        if (p.upright()) {
            p.spotSize = cv::Size2d(p.width, p.height / 4.0);
            p.spot = cv::Point2d(0, side * p.height / 8.0);
        } else {
            p.spotSize = cv::Size2d(p.width / 4.0, p.height);
            p.spot = cv::Point2d(side * p.width / 8.0, 0);
        }
    }
    // A part shifted beyond its search range, into free board.
    const int shifted = pick([&](int k) { return single(k) && roomFor(k, b.faultShift, 0); });
    if (shifted >= 0) b.parts[std::size_t(shifted)].fault = Fault::ShiftedBeyondSearch;
    // A part off its place by less than its search range on both real boards: no fault.
    const int moved = pick([&](int k) { return single(k); });
    if (moved >= 0) {
        const int h = b.searchRange - 1, v = b.searchRange - 2;
        b.parts[std::size_t(moved)].offset = cv::Point(draw.chance(50) ? h : -h, draw.chance(50) ? v : -v);
    }
    // Parts missing beyond the one of each field, drawn among those still whole; drawn after
    // everything above, so that the board without them is the same board.
    std::vector<int> whole;
    for (std::size_t k = 0; k < b.parts.size(); ++k)
        if (b.parts[k].fault == Fault::None && b.parts[k].offset == cv::Point()) whole.push_back(int(k));
    for (int n = 0; n < moreMissing && !whole.empty(); ++n) {
        const std::size_t at = std::size_t(draw.between(0, int(whole.size()) - 1));
        b.parts[std::size_t(whole[at])].fault = Fault::Missing;
        whole.erase(whole.begin() + std::ptrdiff_t(at));
    }
    return b;
}

} // namespace q7n::sim::demo
