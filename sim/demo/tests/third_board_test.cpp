// The third demo board as the machine's lights show it: each part of the board lit under the DOAL
// light, the side lamp and the white ring, on the good and the defective twin, at every noise level
// the board is run under and for more than one seed; the layout's parts, faults and frames; the
// label's code read back; and the first two demo boards drawn as they always were.
#include <gtest/gtest.h>

#include <dmtx.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

#include "sim/demo/demo.h"
#include "sim/light_sim.h"

namespace q7n::test {
namespace {

using namespace q7n::sim;
using namespace q7n::sim::demo;

// The board's three forms, drawn once per seed for the whole suite.
struct Scenes {
    explicit Scenes(std::uint32_t seed) : board(thirdBoard(seed)) {}
    ThirdBoard board;
    BoardScene nominal = drawThirdBoard(board, BoardForm::Nominal);
    BoardScene good = drawThirdBoard(board, BoardForm::Good);
    BoardScene defective = drawThirdBoard(board, BoardForm::Defective);
    const BoardScene& of(BoardForm f) const {
        return f == BoardForm::Nominal ? nominal : f == BoardForm::Good ? good : defective;
    }
};
const Scenes& scenes(std::uint32_t seed) {
    static std::map<std::uint32_t, Scenes> all;
    auto it = all.find(seed);
    if (it == all.end()) it = all.emplace(seed, Scenes(seed)).first;
    return it->second;
}
constexpr std::uint32_t kSeeds[] = {kThirdSeed, 11, 424242};

// Side: the low ring (the blue LED), which the steep slopes of joints mirror.
enum class World { Doal, Side, White };
const char* worldName(World w) {
    return w == World::Doal ? "DOAL" : w == World::Side ? "low ring" : "white ring";
}
FrameLights lightsOf(World w) {
    FrameLights l;
    if (w == World::Doal) l.doal = 1;
    if (w == World::Side) l.blue = 1;
    if (w == World::White) l.white = 1;
    return l;
}

// A window of the scene lit as the camera lights it at the power-on exposure, with sensor noise of
// standard deviation `sigma` (BGR).
cv::Mat lit(const BoardScene& scene, cv::Rect window, const FrameLights& lights, double sigma,
            std::uint32_t noiseSeed = 1) {
    window &= cv::Rect(0, 0, scene.width(), scene.height());
    cv::Mat out(window.size(), CV_8UC3);
    std::mt19937 rng(noiseSeed);
    std::normal_distribution<double> noise(0, sigma > 0 ? sigma : 1);
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            const int bx = window.x + x, by = window.y + y;
            const auto f = surfaceFactors(lights, scene.finish(bx, by), scene.slopeDegrees(bx, by));
            const cv::Vec3b a = scene.albedo().at<cv::Vec3b>(by, bx);
            for (int c = 0; c < 3; ++c) {
                const double v = a[c] * f[std::size_t(2 - c)] + (sigma > 0 ? noise(rng) : 0.0);
                out.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<std::uint8_t>(std::lround(v));
            }
        }
    return out;
}

cv::Mat lit(const BoardScene& scene, cv::Rect window, World world, double sigma,
            std::uint32_t noiseSeed = 1) {
    return lit(scene, window, lightsOf(world), sigma, noiseSeed);
}

// The mean of one channel (0 blue, 1 green, 2 red) over 3 x 3 pixels round a board pixel (a QFP's toe
// fillet is a few pixels long).
double sample(const BoardScene& scene, cv::Point2d at, World world, int channel, double sigma) {
    const cv::Point c(int(std::lround(at.x)), int(std::lround(at.y)));
    const cv::Mat window =
        lit(scene, cv::Rect(c.x - 1, c.y - 1, 3, 3), world, sigma, std::uint32_t(c.x * 7919 + c.y));
    return cv::mean(window)[channel];
}

const ThirdPart& faulted(const ThirdBoard& b, ThirdFault f) {
    for (const ThirdPart& p : b.parts)
        if (p.fault == f) return p;
    throw std::logic_error("no part carries the fault");
}
const ThirdPart& firstGood(const ThirdBoard& b, ThirdPackage package) {
    for (const ThirdPart& p : b.parts)
        if (p.package == package && p.fault == ThirdFault::None && p.mate < 0) return p;
    throw std::logic_error("no good part of the package");
}

// What a sample should read: a channel's mean within [lo, hi].
struct Reading {
    int channel;
    double lo, hi;
};
constexpr int kBlue = 0;
constexpr int kGrey = 1; // green: the channel every light but the side lamp and the blue LED lights
constexpr int kRed = 2;
const Reading kBright{kGrey, 150, 255};
const Reading kDark{kGrey, 0, 60};
const Reading kSideBright{kBlue, 150, 255};
const Reading kSideDark{kBlue, 0, 60};
const Reading kSideSatin{kBlue, 90, 150};  // a termination's grain under a ring
const Reading kMaskInDoal{kGrey, 80, 130}; // the bare solder mask
const Reading kBlackBody{kGrey, 0, 50};

// Where on a part (µm, its own axes).
using Where = std::function<cv::Point2d(const ThirdBoard&, const ThirdPart&)>;

// A point of the board: a part, where on it, in which form.
struct Case {
    const char* what;
    std::function<const ThirdPart&(const ThirdBoard&)> part;
    Where at;
    BoardForm form;
    World world;
    Reading reading;
};

// Along a chip's fillet from its terminal, as a share of the way to the pad's end; side -1 or +1.
Where filletAt(double share, int side = 1) {
    return [=](const ThirdBoard&, const ThirdPart& p) {
        const ChipShape c = chipShape(p.package);
        return cv::Point2d(side * (c.termOut + share * (c.padOut - c.termOut)), 0);
    };
}
Where terminalTop(int side = 1) {
    return [=](const ThirdBoard&, const ThirdPart& p) {
        const ChipShape c = chipShape(p.package);
        return cv::Point2d(side * (c.termIn + c.termOut) / 2.0 * p.length / c.length, 0);
    };
}
Where local(double x, double y) {
    return [=](const ThirdBoard&, const ThirdPart&) { return cv::Point2d(x, y); };
}
// Between a lead and the next over their feet; pin 0: the part's faulted lead.
Where betweenFeet(int pin = 0) {
    return [=](const ThirdBoard&, const ThirdPart& p) {
        const int n = pin > 0 ? pin : p.lead;
        return (leadFoot(p, n) + leadFoot(p, n + 1)) / 2;
    };
}
// On a lead's toe fillet, a fifth of the pad's way out from its tip; pin 0: the part's faulted lead.
Where toeFillet(int pin = 0) {
    return [=](const ThirdBoard&, const ThirdPart& p) {
        const IcShape s = icShape(p.package);
        return leadPoint(p, pin > 0 ? pin : p.lead, 0, s.row.span / 2.0 + 0.2 * s.toeExtension);
    };
}
std::function<const ThirdPart&(const ThirdBoard&)> by(ThirdFault f) {
    return [=](const ThirdBoard& b) -> const ThirdPart& { return faulted(b, f); };
}
// A part of the package as the good twin shows it: one without a fault when there is one (the
// board's only QFP and SOIC-14 carry faults, which the good twin does not).
std::function<const ThirdPart&(const ThirdBoard&)> good(ThirdPackage p) {
    return [=](const ThirdBoard& b) -> const ThirdPart& {
        for (const ThirdPart& part : b.parts)
            if (part.package == p && part.fault == ThirdFault::None && part.mate < 0) return part;
        for (const ThirdPart& part : b.parts)
            if (part.package == p) return part;
        throw std::logic_error("no part of the package");
    };
}
// The chip bridged to another, on the gap between their +x pads.
cv::Point2d bridgeGap(const ThirdBoard& b, const ThirdPart& p) {
    const ChipShape c = chipShape(p.package);
    const ThirdPart& m = b.parts[std::size_t(p.mate)];
    const double distance = std::hypot(double(m.centre.x - p.centre.x), double(m.centre.y - p.centre.y)) * 10;
    return {(c.padIn + c.padOut) / 2.0, distance / 2};
}

std::vector<Case> lightCases() {
    using P = ThirdPackage;
    using F = ThirdFault;
    const BoardForm G = BoardForm::Good, D = BoardForm::Defective;
    std::vector<Case> cases;
    // A good chip of every size: its fillets mirror the low ring and stay dark under the DOAL
    // light; its terminals' flat tops bright under the DOAL light and grey under the ring; a
    // resistor's black body dark under every light.
    for (P p : {P::Chip0402, P::Chip0603, P::Chip0805, P::Chip1206, P::Tantalum, P::Diode}) {
        for (int side : {-1, 1}) {
            cases.push_back({"fillet, side-lit", good(p), filletAt(0.25, side), G, World::Side, kSideBright});
            cases.push_back({"fillet, DOAL", good(p), filletAt(0.25, side), G, World::Doal, kDark});
            cases.push_back({"terminal, DOAL", good(p), terminalTop(side), G, World::Doal, kBright});
            cases.push_back({"terminal, side-lit", good(p), terminalTop(side), G, World::Side, kSideSatin});
        }
    }
    for (P p : {P::Chip0402, P::Chip1206})
        for (World w : {World::Doal, World::Side, World::White})
            cases.push_back({"resistor body", good(p), local(0, 0), G, w, {kGrey, 0, 50}});
    // A good IC: its feet flat on their pads, the toe fillets and the legs sloped.
    for (P p : {P::Soic8, P::Soic14, P::Soic16, P::Tssop20, P::Qfp48}) {
        const auto foot = [](const ThirdBoard&, const ThirdPart& part) { return leadFoot(part, 2); };
        cases.push_back({"IC foot, DOAL", good(p), foot, G, World::Doal, kBright});
        cases.push_back({"IC foot, side-lit", good(p), foot, G, World::Side, kSideDark});
        cases.push_back({"IC toe fillet, side-lit", good(p), toeFillet(2), G, World::Side, kSideBright});
        cases.push_back({"IC toe fillet, DOAL", good(p), toeFillet(2), G, World::Doal, kDark});
        cases.push_back({"IC body", good(p), local(0, 0), G, World::White, kBlackBody});
    }
    // The faults, each against the good twin at the same place.
    for (int side : {-1, 1}) {
        cases.push_back({"missing chip's bare pad, DOAL", by(F::MissingChip), filletAt(0.3, side), D,
                         World::Doal, kBright});
        cases.push_back({"missing chip's bare pad, side-lit", by(F::MissingChip), filletAt(0.3, side), D,
                         World::Side, kSideDark});
        cases.push_back({"missing chip's fillet, good twin", by(F::MissingChip), filletAt(0.3, side), G,
                         World::Side, kSideBright});
    }
    cases.push_back(
        {"missing chip's body gone", by(F::MissingChip), local(0, 0), D, World::Doal, kMaskInDoal});
    cases.push_back({"tombstone's raised end: bare pad, DOAL", by(F::Tombstone), filletAt(0.3, -1), D,
                     World::Doal, kBright});
    cases.push_back({"tombstone's raised end: no fillet", by(F::Tombstone), filletAt(0.3, -1), D, World::Side,
                     kSideDark});
    cases.push_back({"tombstone's standing end: its fillet", by(F::Tombstone), filletAt(0.2, 1), D,
                     World::Side, kSideBright});
    cases.push_back(
        {"tombstone: no body over the board", by(F::Tombstone), local(0, 0), D, World::Doal, kMaskInDoal});
    cases.push_back({"shifted chip: its body off the near side", by(F::ShiftedChip),
                     [](const ThirdBoard&, const ThirdPart& p) { return cv::Point2d(0, -p.width / 4.0); }, D,
                     World::Doal, kMaskInDoal});
    cases.push_back({"shifted chip: its body over the far side", by(F::ShiftedChip),
                     [](const ThirdBoard&, const ThirdPart& p) { return cv::Point2d(0, p.width * 0.75); }, D,
                     World::Doal, kBlackBody});
    cases.push_back({"shifted chip: the good twin's body", by(F::ShiftedChip),
                     [](const ThirdBoard&, const ThirdPart& p) { return cv::Point2d(0, -p.width / 4.0); }, G,
                     World::Doal, kBlackBody});
    cases.push_back({"insufficient joint: flat solder, DOAL", by(F::InsufficientSolder), filletAt(0.4, 1), D,
                     World::Doal, kBright});
    cases.push_back({"insufficient joint: no slope, side-lit", by(F::InsufficientSolder), filletAt(0.4, 1), D,
                     World::Side, kSideDark});
    cases.push_back({"insufficient chip's other joint", by(F::InsufficientSolder), filletAt(0.3, -1), D,
                     World::Side, kSideBright});
    for (BoardForm f : {G, D})
        cases.push_back({f == D ? "bridge between chips: solder over the gap" : "no bridge on the good twin",
                         by(F::ChipBridge), bridgeGap, f, World::Doal, f == D ? kBright : kMaskInDoal});
    for (BoardForm f : {G, D}) {
        const bool d = f == D;
        cases.push_back({d ? "bent lead over the gap" : "the gap by the straight lead", by(F::BentLead),
                         betweenFeet(), f, World::Doal, d ? kBright : kMaskInDoal});
        cases.push_back({d ? "bridge between leads" : "the gap without a bridge", by(F::LeadBridge),
                         betweenFeet(), f, World::Doal, d ? kBright : kMaskInDoal});
        cases.push_back({d ? "lifted lead's tilted foot" : "the foot on its pad", by(F::LiftedLead),
                         [](const ThirdBoard&, const ThirdPart& p) { return leadFoot(p, p.lead); }, f,
                         World::Doal, d ? kDark : kBright});
        cases.push_back({d ? "lifted lead: no toe fillet" : "the toe fillet", by(F::LiftedLead), toeFillet(),
                         f, World::Side, d ? kSideDark : kSideBright});
        cases.push_back({d ? "missing IC: no body" : "the IC's body", by(F::MissingIc), local(0, 0), f,
                         World::Doal, d ? kMaskInDoal : kBlackBody});
        cases.push_back({d ? "missing IC: no toe fillet" : "the IC's toe fillet", by(F::MissingIc),
                         toeFillet(1), f, World::Side, d ? kSideDark : kSideBright});
    }
    // The tantalum's band, at its anode end on the good twin, at the other on the defective.
    const auto bandAt = [](int side) {
        return [side](const ThirdBoard&, const ThirdPart& p) {
            const ChipShape c = chipShape(p.package);
            return cv::Point2d(side * (c.bodyHalf * double(p.length) / c.length - 250), 0);
        };
    };
    const Reading band{kRed, 0, 140}, body{kRed, 165, 255};
    cases.push_back({"band at the anode", by(F::ReversedPolarity), bandAt(-1), G, World::White, band});
    cases.push_back({"body at the cathode", by(F::ReversedPolarity), bandAt(1), G, World::White, body});
    cases.push_back(
        {"reversed: band at the cathode", by(F::ReversedPolarity), bandAt(1), D, World::White, band});
    cases.push_back(
        {"reversed: body at the anode", by(F::ReversedPolarity), bandAt(-1), D, World::White, body});
    return cases;
}

struct LightParam {
    std::uint32_t seed;
    double sigma;
};

class ThirdBoardLight : public testing::TestWithParam<LightParam> {};

TEST_P(ThirdBoardLight, EachPartShowsUnderEachLightWhatARealBoardShows) {
    const auto [seed, sigma] = GetParam();
    const Scenes& s = scenes(seed);
    for (const Case& c : lightCases()) {
        const ThirdPart& p = c.part(s.board);
        const cv::Point2d pixel = thirdBoardPixel(s.board, p, c.form, c.at(s.board, p));
        const double v = sample(s.of(c.form), pixel, c.world, c.reading.channel, sigma);
        EXPECT_GE(v, c.reading.lo) << c.what << " (" << p.name << ", " << worldName(c.world) << ")";
        EXPECT_LE(v, c.reading.hi) << c.what << " (" << p.name << ", " << worldName(c.world) << ")";
    }
}

// Every noise level the board is run under on its own seed; two more seeds under noise.
std::vector<LightParam> lightParams() {
    std::vector<LightParam> params;
    for (double sigma : kThirdNoiseLevels) params.push_back({kThirdSeed, sigma});
    params.push_back({11, kThirdNoiseLevels[1]});
    params.push_back({424242, kThirdNoiseLevels[2]});
    return params;
}

INSTANTIATE_TEST_SUITE_P(SeedsAndNoise, ThirdBoardLight, testing::ValuesIn(lightParams()),
                         [](const testing::TestParamInfo<LightParam>& i) {
                             return "seed" + std::to_string(i.param.seed) + "_sigma" +
                                    std::to_string(int(i.param.sigma));
                         });

// What a pixel of the DOAL-lit frame of the machine with the RGB LEDs shows of a joint: the
// colour of one ring standing out of the others as the checks pick it (each other channel below
// four fifths of it), or neither.
enum class JointColour { None, Red, Blue };
JointColour jointColour(const cv::Vec3b& bgr) {
    const auto over = [&](int c) {
        for (int o = 0; o < 3; ++o)
            if (o != c && bgr[o] >= 0.8 * bgr[c]) return false;
        return true;
    };
    return over(2) ? JointColour::Red : over(0) ? JointColour::Blue : JointColour::None;
}

// Along a chip's joint from its terminal's end face out to its pad's end (one board pixel a step
// on the terminal's middle line): the colours the DOAL-lit frame shows, terminal first.
std::vector<JointColour> alongJoint(const Scenes& s, const ThirdPart& p, int side) {
    const FrameLights lights = frameLights(thirdFlipFlopLights(), true);
    const ChipShape c = chipShape(p.package);
    std::vector<JointColour> out;
    for (double x = c.termOut + 12.5; x < c.padOut; x += 25) {
        const cv::Point2d at = thirdBoardPixel(s.board, p, BoardForm::Good, {side * x, 0});
        const cv::Mat px =
            lit(s.good, cv::Rect(int(std::lround(at.x)), int(std::lround(at.y)), 1, 1), lights, 0);
        out.push_back(jointColour(px.at<cv::Vec3b>(0, 0)));
    }
    return out;
}

// The DOAL-lit frame of the machine with the RGB LEDs shows a good joint as a real meniscus shows
// under its rings: the steep run beside the terminal mirrors the low (blue) ring, its long gentle
// foot the red side lamp above it, over a band of some board pixels on every size (a straight ramp
// of the same ends leaves it a pixel or two); the pad beyond it neither.
TEST(ThirdBoard, AChipJointShowsItsSteepRunBlueAndItsFootRedInTheDOALLitFrame) {
    using P = ThirdPackage;
    struct Band {
        P package;
        int red, blue; // fewest board pixels of each along a joint
    };
    const Band bands[] = {{P::Chip0402, 2, 6},  {P::Chip0603, 2, 7},  {P::Chip0805, 3, 9},
                          {P::Chip1206, 3, 11}, {P::Tantalum, 5, 16}, {P::Diode, 3, 10}};
    for (std::uint32_t seed : kSeeds) {
        const Scenes& s = scenes(seed);
        for (const Band& b : bands) {
            for (const ThirdPart& p : s.board.parts) {
                if (p.package != b.package || p.fault != ThirdFault::None) continue;
                for (int side : {-1, 1}) {
                    SCOPED_TRACE(testing::Message() << "seed " << seed << " " << p.name << " side " << side);
                    const std::vector<JointColour> run = alongJoint(s, p, side);
                    const auto count = [&](JointColour c) { return std::count(run.begin(), run.end(), c); };
                    EXPECT_GE(count(JointColour::Red), b.red);
                    EXPECT_GE(count(JointColour::Blue), b.blue);
                    // Blue first, then red, then neither: no red pixel between the terminal and a
                    // blue one, none of either beyond the red band.
                    const auto lastBlue = std::find(run.rbegin(), run.rend(), JointColour::Blue);
                    const auto firstRed = std::find(run.begin(), run.end(), JointColour::Red);
                    EXPECT_LE(run.rend() - lastBlue, firstRed - run.begin());
                    const auto lastRed = std::find(run.rbegin(), run.rend(), JointColour::Red).base();
                    EXPECT_TRUE(std::all_of(lastRed, run.end(),
                                            [](JointColour c) { return c == JointColour::None; }));
                }
            }
        }
    }
}

// The dark body's pixels of a black-bodied chip under the DOAL light, round its place: the angle
// (degrees, -45 to 45) of the rectangle that holds them.
double bodyAngle(const Scenes& s, const ThirdPart& p, BoardForm form) {
    const cv::Point2d c = thirdBoardPixel(s.board, p, form, {0, 0});
    const int reach = int(chipShape(p.package).padOut / 25.0) + 10;
    const cv::Rect window(int(c.x) - reach, int(c.y) - reach, 2 * reach, 2 * reach);
    const cv::Mat view = lit(s.of(form), window, World::Doal, 0);
    std::vector<cv::Point> body;
    for (int y = 0; y < view.rows; ++y)
        for (int x = 0; x < view.cols; ++x)
            if (view.at<cv::Vec3b>(y, x)[1] < 60) body.emplace_back(x, y);
    if (body.size() < 20) return 1000;
    double a = cv::minAreaRect(body).angle;
    while (a > 45) a -= 90;
    while (a < -45) a += 90;
    return a;
}

TEST(ThirdBoard, TheTurnedChipLiesTurnedOnItsPadsAndTheOthersSquare) {
    for (std::uint32_t seed : kSeeds) {
        const Scenes& s = scenes(seed);
        const ThirdPart& turned = faulted(s.board, ThirdFault::TurnedChip);
        EXPECT_NEAR(std::abs(bodyAngle(s, turned, BoardForm::Defective)), s.board.turnDegrees, 1.5) << seed;
        EXPECT_GE(s.board.turnDegrees, 15);
        EXPECT_LE(s.board.turnDegrees, 20);
        EXPECT_NEAR(bodyAngle(s, turned, BoardForm::Good), 0, 1.5) << seed;
        EXPECT_NEAR(bodyAngle(s, firstGood(s.board, ThirdPackage::Chip1206), BoardForm::Defective), 0, 1.5)
            << seed;
    }
}

// The Data Matrix symbol read from the label under the white ring, or "" when none is read.
std::string readCode(const Scenes& s, const ThirdPart& label, BoardForm form) {
    const cv::Point2d c = thirdBoardPixel(s.board, label, form, {0, 0});
    const int reach = label.length / 25 / 2 + 20;
    cv::Mat view =
        lit(s.of(form), cv::Rect(int(c.x) - reach, int(c.y) - reach, 2 * reach, 2 * reach), World::White, 3);
    cv::Mat grey;
    cv::cvtColor(view, grey, cv::COLOR_BGR2GRAY);
    cv::Mat pixels = grey.clone();
    DmtxImage* image = dmtxImageCreate(pixels.data, pixels.cols, pixels.rows, DmtxPack8bppK);
    dmtxImageSetProp(image, DmtxPropImageFlip, DmtxFlipNone);
    DmtxDecode* dec = dmtxDecodeCreate(image, 1);
    std::string text;
    DmtxTime timeout = dmtxTimeAdd(dmtxTimeNow(), 5000);
    if (DmtxRegion* reg = dmtxRegionFindNext(dec, &timeout)) {
        if (DmtxMessage* msg = dmtxDecodeMatrixRegion(dec, reg, DmtxUndefined)) {
            text.assign(reinterpret_cast<const char*>(msg->output), msg->outputIdx);
            dmtxMessageDestroy(&msg);
        }
        dmtxRegionDestroy(&reg);
    }
    dmtxDecodeDestroy(&dec);
    dmtxImageDestroy(&image);
    return text;
}

TEST(ThirdBoard, TheLabelsCodeReadsOnTheGoodTwinAndNotOnTheDamagedOne) {
    const Scenes& s = scenes(kThirdSeed);
    const ThirdPart& label = faulted(s.board, ThirdFault::DamagedCode);
    ASSERT_FALSE(label.text.empty());
    EXPECT_EQ(readCode(s, label, BoardForm::Good), label.text);
    EXPECT_EQ(readCode(s, label, BoardForm::Defective), "");
}

// The board pixels of a part and all it reaches (pads, leads, fillets), with a millimetre round it.
cv::Rect reachOf(const Scenes& s, const ThirdPart& p, BoardForm form) {
    double half = p.length / 2.0;
    if (isTwoTerminal(p.package)) half = chipShape(p.package).padOut;
    if (isIc(p.package))
        half = std::max(half, icShape(p.package).row.span / 2.0 + icShape(p.package).toeExtension);
    const cv::Point2d c = thirdBoardPixel(s.board, p, form, {0, 0});
    const int r = int((half + 1000) / 25);
    return cv::Rect(int(c.x) - r, int(c.y) - r, 2 * r, 2 * r);
}

TEST(ThirdBoard, TheTwinsDifferOnlyAtTheFaultedPartsAndTheMarking) {
    const Scenes& s = scenes(kThirdSeed);
    cv::Mat a, b;
    cv::absdiff(s.good.albedo(), s.defective.albedo(), a);
    cv::absdiff(s.good.surface(), s.defective.surface(), b);
    std::vector<cv::Mat> channels;
    cv::split(a | b, channels);
    cv::Mat differs = (channels[0] | channels[1] | channels[2]) > 0;
    std::set<std::string> seen;
    for (const ThirdPart* p : thirdFaultyParts(s.board)) {
        const cv::Rect r = reachOf(s, *p, BoardForm::Good) & cv::Rect(0, 0, differs.cols, differs.rows);
        EXPECT_GT(cv::countNonZero(differs(r)), 0) << p->name << " carries no visible fault";
        seen.insert(thirdFaultName(p->fault));
    }
    for (const ThirdPart* p : thirdFaultyParts(s.board)) {
        const cv::Rect r = reachOf(s, *p, BoardForm::Good) & cv::Rect(0, 0, differs.cols, differs.rows);
        differs(r).setTo(0);
    }
    EXPECT_EQ(cv::countNonZero(differs), 0) << "the twins differ away from the faulted parts";
    EXPECT_EQ(seen.size(), 13u);
}

TEST(ThirdBoard, HasThePartsFaultsAndFramesItIsMadeFor) {
    for (std::uint32_t seed : kSeeds) {
        SCOPED_TRACE(seed);
        const ThirdBoard b = thirdBoard(seed);
        // At least twenty two-terminal chips, each size both flat and upright.
        std::map<ThirdPackage, std::set<bool>> orientations;
        int chips = 0;
        for (const ThirdPart& p : b.parts) {
            orientations[p.package].insert(p.upright());
            chips += p.package <= ThirdPackage::Chip1206;
        }
        EXPECT_GE(chips, 20);
        for (ThirdPackage p :
             {ThirdPackage::Chip0402, ThirdPackage::Chip0603, ThirdPackage::Chip0805, ThirdPackage::Chip1206})
            EXPECT_EQ(orientations[p].size(), 2u) << int(p);
        for (ThirdPackage p :
             {ThirdPackage::Tantalum, ThirdPackage::Diode, ThirdPackage::Soic8, ThirdPackage::Soic14,
              ThirdPackage::Soic16, ThirdPackage::Tssop20, ThirdPackage::Qfp48, ThirdPackage::Label})
            EXPECT_FALSE(orientations[p].empty()) << int(p);
        // Leads 0.3 to 0.45 of their pitch wide, at the packages' pitches.
        for (const auto& [p, pitch] : std::map<ThirdPackage, int>{{ThirdPackage::Soic8, 1270},
                                                                  {ThirdPackage::Soic14, 1270},
                                                                  {ThirdPackage::Soic16, 1270},
                                                                  {ThirdPackage::Tssop20, 650},
                                                                  {ThirdPackage::Qfp48, 500}}) {
            const LeadRow r = leadRow(p);
            EXPECT_EQ(r.pitch, pitch);
            EXPECT_GE(double(r.leadWidth) / r.pitch, 0.3);
            EXPECT_LE(double(r.leadWidth) / r.pitch, 0.45);
        }
        // Every fault once, on a part of its own; the lead faults on a lead of their part.
        std::map<ThirdFault, int> faults;
        for (const ThirdPart* p : thirdFaultyParts(b)) {
            ++faults[p->fault];
            if (p->fault == ThirdFault::BentLead || p->fault == ThirdFault::LiftedLead ||
                p->fault == ThirdFault::LeadBridge) {
                const LeadRow r = leadRow(p->package);
                EXPECT_GE(p->lead, 1);
                EXPECT_LE(p->lead, r.sides * r.perSide);
            }
            if (p->fault == ThirdFault::ChipBridge) {
                EXPECT_GE(p->mate, 0);
            }
            if (p->fault == ThirdFault::ReversedPolarity) {
                EXPECT_TRUE(isPolarised(p->package));
            }
        }
        EXPECT_EQ(faults.size(), 13u);
        for (const auto& [f, n] : faults) EXPECT_EQ(n, 1) << thirdFaultName(f);
        // Every object's frame inside its field's view; the frames of different parts' chip and IC
        // objects apart, but a close pair's; an OCR and a code object each.
        const std::vector<ThirdObject> objects = thirdObjects(b);
        std::map<ObjectFamily, int> families;
        const DemoOptics& o = b.optics;
        for (const ThirdObject& obj : objects) {
            ++families[obj.family];
            EXPECT_GE(obj.frame.left, o.viewLeft);
            EXPECT_GE(obj.frame.top, o.viewTop);
            EXPECT_LE(obj.frame.right, o.viewLeft + o.viewWidth);
            EXPECT_LE(obj.frame.bottom, o.viewTop + o.viewHeight);
        }
        for (std::size_t i = 0; i < objects.size(); ++i)
            for (std::size_t j = i + 1; j < objects.size(); ++j) {
                const ThirdObject &x = objects[i], &y = objects[j];
                const bool whole = [](ObjectFamily f) {
                    return f == ObjectFamily::Chip || f == ObjectFamily::IcLeads || f == ObjectFamily::Code;
                }(x.family);
                if (!whole || x.family != y.family || x.part == y.part || !(x.cell == y.cell)) continue;
                if (b.parts[std::size_t(x.part)].mate == y.part) continue;
                const bool apart = x.frame.right <= y.frame.left || y.frame.right <= x.frame.left ||
                                   x.frame.bottom <= y.frame.top || y.frame.bottom <= x.frame.top;
                EXPECT_TRUE(apart) << b.parts[std::size_t(x.part)].name << " and "
                                   << b.parts[std::size_t(y.part)].name;
            }
        EXPECT_EQ(families[ObjectFamily::Ocr], 1);
        EXPECT_EQ(families[ObjectFamily::Code], 1);
        EXPECT_EQ(families[ObjectFamily::SolderBridge], 2);
        EXPECT_EQ(families[ObjectFamily::IcLeads], 6);
        EXPECT_EQ(families[ObjectFamily::Fillet], 2 * families[ObjectFamily::Chip]);
    }
}

TEST(ThirdBoard, ASeedGivesTheSameSceneEveryTimeAndAnotherSeedAnotherLayout) {
    const BoardScene a = drawThirdBoard(thirdBoard(), BoardForm::Defective);
    const BoardScene b = drawThirdBoard(thirdBoard(), BoardForm::Defective);
    EXPECT_EQ(cv::norm(a.albedo(), b.albedo(), cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(a.surface(), b.surface(), cv::NORM_INF), 0);
    const ThirdBoard one = thirdBoard(kThirdSeed), other = thirdBoard(11);
    int moved = 0;
    for (std::size_t i = 0; i < one.parts.size(); ++i)
        moved += !(one.parts[i].centre == other.parts[i].centre);
    EXPECT_GT(moved, int(one.parts.size()) / 2);
}

// FNV-1a over a picture's bytes.
std::uint64_t fingerprint(const cv::Mat& m) {
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < m.rows; ++y) {
        const auto* row = m.ptr<std::uint8_t>(y);
        for (std::size_t i = 0; i < std::size_t(m.cols) * m.elemSize(); ++i)
            h = (h ^ row[i]) * 1099511628211ull;
    }
    return h;
}

TEST(ThirdBoard, TheFirstAndSecondDemoBoardsAreDrawnAsBefore) {
    struct Recorded {
        const char* board;
        BoardForm form;
        std::uint64_t print;
    };
    const Recorded recorded[] = {
        {"demo", BoardForm::Nominal, 6014701480496755151ull},
        {"demo", BoardForm::Good, 2546427916252112336ull},
        {"demo", BoardForm::Defective, 12773636771530494558ull},
        {"second", BoardForm::Nominal, 16213811958337943076ull},
        {"second", BoardForm::Good, 10382030435785387019ull},
        {"second", BoardForm::Defective, 8906123007088139234ull},
    };
    const DemoBoard demo = demoBoard(), second = secondBoard();
    for (const Recorded& r : recorded) {
        const cv::Mat picture = drawBoard(std::string(r.board) == "demo" ? demo : second, r.form);
        EXPECT_EQ(fingerprint(picture), r.print) << r.board << " form " << int(r.form);
    }
}

} // namespace
} // namespace q7n::test
