// The LED picture operations on generated pictures: colour ranges with exclusive bounds and a
// rounded mean, the lit-pixel masks of both package kinds, the island filter on a lit LED and on
// hand-made islands, the self-blend, the 3x3 opening, the turn of a pixel buffer and the dust
// masks. Worlds may start anywhere (the check's working pictures have the check rectangle as
// bounds), and rectangles that leave a world are cut to it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "checks/led/dust_masks.h"
#include "checks/led/led_image.h"
#include "checks/led/led_settings.h"
#include "checks/led/tests/led_scene.h"
#include "model/objects/obj_lists.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/qd/pictures.h"

namespace q7n::test {
namespace {

using ledscene::LedWorld;

struct Px {
    int a, r, g, b;
    bool operator==(const Px&) const = default;
};

std::string show(const Px& p) {
    return "(" + std::to_string(p.a) + "," + std::to_string(p.r) + "," + std::to_string(p.g) + "," +
           std::to_string(p.b) + ")";
}

constexpr Px kRedPx{255, 255, 0, 0};
constexpr Px kBlackPx{255, 0, 0, 0};
constexpr Px kWhitePx{255, 255, 255, 255};

// A 32-bit world of any bounds, filled with one pixel value.
struct Picture {
    GWorldPtr world = nullptr;
    Rect bounds;
    explicit Picture(Rect b, Px fill = kBlackPx) : bounds(b) {
        NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
        paint(bounds, fill);
    }
    ~Picture() { DisposeGWorld(world); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    UInt8* at(int h, int v) const { return pixelAddress(GetGWorldPixMap(world), h, v); }
    void set(int h, int v, Px p) const {
        UInt8* q = at(h, v);
        q[0] = UInt8(p.a), q[1] = UInt8(p.r), q[2] = UInt8(p.g), q[3] = UInt8(p.b);
    }
    Px get(int h, int v) const {
        const UInt8* q = at(h, v);
        return Px{q[0], q[1], q[2], q[3]};
    }
    void paint(Rect r, Px p) const {
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) set(h, v, p);
    }
    // Rectangles of r (clipped) whose pixels differ from what `expected` says.
    template <class F> int mismatches(Rect r, F expected) const {
        int bad = 0;
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h)
                if (!(get(h, v) == expected(h, v))) {
                    if (bad++ < 3) ADD_FAILURE() << "pixel (" << h << "," << v << ") is " << show(get(h, v));
                }
        return bad;
    }
};

bool inside(Rect r, int h, int v) {
    return h >= r.left && h < r.right && v >= r.top && v < r.bottom;
}

class LedImageTest : public ::testing::Test {
protected:
    void SetUp() override { q7n::led::resetLedSettings(); }
    void TearDown() override { q7n::led::resetLedSettings(); }
};

const RGBColor kInRed{0xFFFF, 0, 0}, kOutBlack{0, 0, 0};

// ---------------------------------------------------------------------------------------------
// paint_by_color_range

struct RangeCase {
    const char* name;
    Px pixel;
    IntRGBColor low, high;
    bool in;
};

TEST_F(LedImageTest, ColourRangeBoundsAreExclusiveOnEveryChannel) {
    const RangeCase cases[] = {
        {"well inside", {255, 100, 100, 100}, {50, 50, 50}, {150, 150, 150}, true},
        {"red equal to low", {255, 50, 100, 100}, {50, 50, 50}, {150, 150, 150}, false},
        {"red one above low", {255, 51, 100, 100}, {50, 50, 50}, {150, 150, 150}, true},
        {"green equal to high", {255, 100, 150, 100}, {50, 50, 50}, {150, 150, 150}, false},
        {"blue equal to high", {255, 100, 100, 150}, {50, 50, 50}, {150, 150, 150}, false},
        {"blue one below high", {255, 100, 100, 149}, {50, 50, 50}, {150, 150, 150}, true},
        {"green above its high", {255, 255, 255, 255}, {128, 90, 0}, {256, 218, 256}, false},
        {"255 under highs of 256", {255, 255, 200, 255}, {128, 90, 0}, {256, 256, 256}, true},
        {"0 over a low of -1", {255, 0, 0, 0}, {-1, -1, -1}, {64, 64, 64}, true},
        {"0 over a low of 0", {255, 0, 0, 0}, {0, -1, -1}, {64, 64, 64}, false},
        {"bounds far outside the byte range", {255, 7, 250, 128}, {-500, -500, -500}, {900, 900, 900}, true},
        {"crossed bounds", {255, 100, 100, 100}, {150, 150, 150}, {50, 50, 50}, false},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p(Rect{10, 20, 13, 23}, Px{17, 9, 9, 9});
        p.set(21, 11, c.pixel);
        const RGBColor inside{0x12FF, 0x3400, 0x5680}, outside{0x0001, 0x0002, 0x0003};
        RGBColor mean{7, 7, 7};
        const long n =
            paint_by_color_range(p.world, Rect{11, 21, 12, 22}, c.low, c.high, inside, outside, &mean);
        EXPECT_EQ(n, c.in ? 1 : 0);
        // Only the low byte of each colour component is used; alpha stays as it was.
        const Px want = c.in ? Px{c.pixel.a, 0xFF, 0x00, 0x80} : Px{c.pixel.a, 1, 2, 3};
        EXPECT_EQ(show(p.get(21, 11)), show(want));
        if (c.in)
            EXPECT_EQ(show(Px{0, mean.red, mean.green, mean.blue}),
                      show(Px{0, c.pixel.r, c.pixel.g, c.pixel.b}));
        else
            EXPECT_EQ(mean.red, 7) << "the mean is left alone when nothing is inside";
        // The pixels round the rectangle are not touched.
        EXPECT_EQ(show(p.get(20, 11)), show(Px{17, 9, 9, 9}));
        EXPECT_EQ(show(p.get(21, 12)), show(Px{17, 9, 9, 9}));
    }
}

TEST_F(LedImageTest, ColourRangeOnANoisyLedMatchesAPlainCountAndRoundsTheMean) {
    LedWorld w(160, 120, 11);
    const Rect body{30, 40, 90, 120};
    w.package(body, 6);
    w.bubble(80, 60, 6, 30, 20);
    const IntRGBColor low{128, 90, 0}, high{256, 218, 128};
    // The answer a plain per-pixel reading gives, taken before painting.
    long want = 0;
    long long sum[3] = {0, 0, 0};
    std::vector<bool> hit(160 * 120);
    const Rect r{5, 7, 117, 151};
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            const UInt8* p = w.at(h, v);
            const bool in = p[1] > low.red && p[1] < high.red && p[2] > low.green && p[2] < high.green &&
                            p[3] > low.blue && p[3] < high.blue;
            hit[v * 160 + h] = in;
            if (in) ++want, sum[0] += p[1], sum[1] += p[2], sum[2] += p[3];
        }
    ASSERT_GT(want, 4000);
    RGBColor mean{};
    EXPECT_EQ(paint_by_color_range(w.world, r, low, high, kInRed, kOutBlack, &mean), want);
    EXPECT_EQ(mean.red, std::lround(double(sum[0]) / want));
    EXPECT_EQ(mean.green, std::lround(double(sum[1]) / want));
    EXPECT_EQ(mean.blue, std::lround(double(sum[2]) / want));
    int wrong = 0;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            const UInt8* p = w.at(h, v);
            const bool red = p[0] == 255 && p[1] == 255 && p[2] == 0 && p[3] == 0;
            const bool black = p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 0;
            wrong += hit[v * 160 + h] ? !red : !black;
        }
    EXPECT_EQ(wrong, 0);
    // Outside r the picture is as it was: the board's noise, not a painted colour.
    EXPECT_NE(w.at(2, 2)[1], 0);
}

TEST_F(LedImageTest, ColourRangeMeanIsTheNearestInteger) {
    struct {
        std::vector<int> reds;
        int mean;
    } const cases[] = {{{100, 101}, 101}, {{100, 100, 101}, 100}, {{100, 101, 101}, 101}, {{1, 2, 2, 2}, 2}};
    for (const auto& c : cases) {
        Picture p(Rect{0, 0, 1, short(c.reds.size())});
        for (std::size_t i = 0; i < c.reds.size(); ++i) p.set(int(i), 0, Px{255, c.reds[i], 50, 50});
        RGBColor mean{};
        EXPECT_EQ(
            paint_by_color_range(p.world, p.bounds, {0, 0, 0}, {256, 256, 256}, kInRed, kOutBlack, &mean),
            long(c.reds.size()));
        EXPECT_EQ(mean.red, c.mean);
        EXPECT_EQ(mean.green, 50);
    }
}

TEST_F(LedImageTest, ColourRangeOnNothingPaintsNothing) {
    Picture p(Rect{100, 100, 110, 110}, Px{255, 100, 100, 100});
    const Rect rects[] = {{105, 105, 105, 108}, {105, 108, 105, 108}, {105, 108, 103, 110}, {0, 0, 50, 50}};
    for (const Rect& r : rects) {
        RGBColor mean{9, 9, 9};
        EXPECT_EQ(paint_by_color_range(p.world, r, {0, 0, 0}, {256, 256, 256}, kInRed, kOutBlack, &mean), 0);
        EXPECT_EQ(mean.red, 9);
    }
    EXPECT_EQ(paint_by_color_range(nullptr, p.bounds, {0, 0, 0}, {256, 256, 256}, kInRed, kOutBlack, nullptr),
              0);
    EXPECT_EQ(p.mismatches(p.bounds, [](int, int) { return Px{255, 100, 100, 100}; }), 0);
    // A rectangle that sticks out is cut to the world.
    EXPECT_EQ(paint_by_color_range(p.world, Rect{90, 95, 102, 200}, {0, 0, 0}, {256, 256, 256}, kInRed,
                                   kOutBlack, nullptr),
              20);
}

// ---------------------------------------------------------------------------------------------
// yellowBlock2Red

TEST_F(LedImageTest, YellowPhosphorBecomesRedOnBlackInBothRangePasses) {
    LedWorld w(200, 140, 3);
    const Rect body{40, 50, 100, 150};
    w.package(body, 0);
    Picture dest(w.bounds, Px{0, 9, 9, 9});
    // The destination holds its own copy of the picture, as the check's lit mask does.
    for (int v = 0; v < 140; ++v) std::memcpy(dest.at(0, v), w.at(0, v), 200 * 4);
    EXPECT_EQ(yellowBlock2Red(w.world, dest.world, w.bounds),
              long((body.bottom - body.top) * (body.right - body.left)));
    EXPECT_EQ(dest.mismatches(w.bounds, [&](int h, int v) { return inside(body, h, v) ? kRedPx : kBlackPx; }),
              0);
}

TEST_F(LedImageTest, YellowModeWithoutYellowAnswersZeroAndABlackDestination) {
    LedWorld w(120, 90, 5);
    // Bright but not yellow: a white glint, a blue-white patch and a red pad.
    w.fill(Rect{10, 10, 30, 30}, ledscene::RGB{250, 250, 250}, 2.0);
    w.fill(Rect{40, 40, 60, 60}, ledscene::RGB{150, 180, 230}, 2.0);
    w.fill(Rect{60, 80, 80, 110}, ledscene::RGB{230, 60, 40}, 2.0);
    Picture dest(w.bounds);
    for (int v = 0; v < 90; ++v) std::memcpy(dest.at(0, v), w.at(0, v), 120 * 4);
    EXPECT_EQ(yellowBlock2Red(w.world, dest.world, w.bounds), 0);
    EXPECT_EQ(dest.mismatches(w.bounds, [](int, int) { return kBlackPx; }), 0);
}

TEST_F(LedImageTest, PackageWithTerminalsLightsAnythingAbove63) {
    gBubbleCheckItem = 1;
    const struct {
        Px source;
        bool lit;
    } cases[] = {
        {{255, 63, 63, 63}, false}, {{255, 64, 0, 0}, true},    {{255, 0, 64, 0}, true},
        {{255, 0, 0, 64}, true},    {{0, 200, 200, 200}, true}, {{255, 0, 0, 0}, false},
    };
    Picture src(Rect{50, 60, 51, 66}), dest(Rect{50, 60, 51, 66}, Px{0, 1, 2, 3});
    long want = 0;
    for (int i = 0; i < 6; ++i) src.set(60 + i, 50, cases[i].source), want += cases[i].lit;
    EXPECT_EQ(yellowBlock2Red(src.world, dest.world, src.bounds), want);
    // Whole words: alpha 255 whatever the destination held before.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(show(dest.get(60 + i, 50)), show(cases[i].lit ? kRedPx : kBlackPx)) << i;
}

// ---------------------------------------------------------------------------------------------
// Red2BlueIsland

struct IslandCase {
    const char* name;
    std::vector<Rect> lit;  // pure-red rectangles painted into the mask
    std::vector<Rect> kept; // what stays red afterwards
    Rect body;
};

TEST_F(LedImageTest, IslandFilterKeepsTheLargeIslandsAndBoundsThem) {
    const Rect frame{100, 200, 260, 400}; // a working picture: bounds at the check rectangle
    const IslandCase cases[] = {
        {"a 4-pixel island is not recorded", {{150, 300, 152, 302}}, {}, {0, 0, 0, 0}},
        {"a thin line is not recorded", {{150, 250, 151, 300}}, {}, {0, 0, 0, 0}},
        {"an island 2 wide is not recorded", {{150, 300, 170, 302}}, {}, {0, 0, 0, 0}},
        {"an island 2 tall is not recorded", {{150, 300, 152, 330}}, {}, {0, 0, 0, 0}},
        // Recorded, so it bounds the body, but 5 pixels are a speck to the last step.
        {"a 5-pixel plus: the body, yet dropped as a speck",
         {{150, 301, 153, 302}, {151, 300, 152, 303}},
         {},
         {150, 300, 153, 303}},
        {"1,000 and exactly 100 pixels: only the large one",
         {{110, 210, 135, 250}, {200, 300, 210, 310}},
         {{110, 210, 135, 250}},
         {110, 210, 135, 250}},
        {"two 2x2 blocks meeting at a corner are one island",
         {{150, 300, 152, 302}, {152, 302, 154, 304}},
         {{150, 300, 152, 302}, {152, 302, 154, 304}},
         {150, 300, 154, 304}},
        {"islands touching the frame's edges",
         {{100, 200, 140, 230}, {220, 370, 260, 400}},
         {{100, 200, 140, 230}, {220, 370, 260, 400}},
         {100, 200, 260, 400}},
    };
    for (const IslandCase& c : cases) {
        SCOPED_TRACE(c.name);
        Picture m(frame);
        for (const Rect& r : c.lit) m.paint(r, kRedPx);
        Rect body{1, 1, 1, 1};
        Red2BlueIsland(m.world, frame, &body);
        EXPECT_EQ(body.top, c.body.top);
        EXPECT_EQ(body.left, c.body.left);
        EXPECT_EQ(body.bottom, c.body.bottom);
        EXPECT_EQ(body.right, c.body.right);
        EXPECT_EQ(m.mismatches(frame,
                               [&](int h, int v) {
                                   for (const Rect& k : c.kept)
                                       if (inside(k, h, v)) return kRedPx;
                                   return kBlackPx;
                               }),
                  0);
    }
    // 101 pixels is above a tenth of 1,000: both islands form the body.
    Picture m(frame);
    m.paint(Rect{110, 210, 135, 250}, kRedPx);
    m.paint(Rect{200, 300, 210, 310}, kRedPx);
    m.set(310, 210, kRedPx); // touching the 10x10 block: 101 pixels
    Rect body{};
    Red2BlueIsland(m.world, frame, &body);
    EXPECT_EQ(body.top, 110);
    EXPECT_EQ(body.left, 210);
    EXPECT_EQ(body.bottom, 211);
    EXPECT_EQ(body.right, 311);
    EXPECT_EQ(show(m.get(305, 205)), show(kRedPx));
    EXPECT_EQ(show(m.get(310, 210)), show(kRedPx));
}

TEST_F(LedImageTest, IslandFilterDropsSpecksLeftInsideTheBodyBounds) {
    // A lit ring (the rim of a package lit round a dark centre) with small islands in its hole:
    // islands too thin to be recorded stay blue, the body's bounds turn them red again, and then
    // only those of 1 to 7 pixels are dropped.
    const Rect frame{0, 0, 80, 80};
    Picture m(frame);
    m.paint(Rect{10, 10, 70, 70}, kRedPx);
    m.paint(Rect{20, 20, 60, 60}, kBlackPx);
    const Rect six{30, 30, 33, 32}, eight{40, 40, 44, 42}, alone{75, 75, 77, 77};
    m.paint(six, kRedPx);   // 2 wide: not recorded, 6 pixels
    m.paint(eight, kRedPx); // 2 wide: not recorded, 8 pixels
    m.paint(alone, kRedPx); // outside the body: stays blue, then black
    Rect body{};
    Red2BlueIsland(m.world, frame, &body);
    EXPECT_EQ(body.top, 10);
    EXPECT_EQ(body.right, 70);
    EXPECT_EQ(
        m.mismatches(
            frame,
            [&](int h, int v) {
                const bool ring = inside(Rect{10, 10, 70, 70}, h, v) && !inside(Rect{20, 20, 60, 60}, h, v);
                return ring || inside(eight, h, v) ? kRedPx : kBlackPx;
            }),
        0);
}

TEST_F(LedImageTest, IslandFilterLeavesOnlyRedOnBlackWhateverTheMaskHeld) {
    // A mask with colours of its own: white, near-white, almost red and a blue island beside the
    // body (blue is taken as an island already found, so inside the body's bounds it turns red).
    const Rect frame{0, 0, 40, 60};
    Picture m(frame, Px{255, 1, 1, 1});
    m.paint(Rect{5, 5, 30, 30}, kRedPx);
    m.paint(Rect{10, 10, 20, 20}, kWhitePx);
    m.paint(Rect{14, 14, 16, 17}, Px{255, 0, 0, 255}); // 6 blue pixels in the hole: a speck
    m.paint(Rect{5, 40, 12, 50}, kWhitePx);
    m.paint(Rect{14, 40, 20, 50}, Px{255, 254, 0, 0});
    m.paint(Rect{30, 40, 33, 43}, Px{0, 255, 0, 0});
    Rect body{};
    Red2BlueIsland(m.world, frame, &body);
    EXPECT_EQ(body.top, 5);
    EXPECT_EQ(body.left, 5);
    EXPECT_EQ(body.bottom, 30);
    EXPECT_EQ(body.right, 30);
    EXPECT_EQ(
        m.mismatches(
            frame,
            [](int h, int v) {
                const bool red = inside(Rect{5, 5, 30, 30}, h, v) && !inside(Rect{10, 10, 20, 20}, h, v);
                return red ? kRedPx : kBlackPx;
            }),
        0);
}

TEST_F(LedImageTest, IslandFilterOnALitLedKeepsTheBodyAndDropsGlints) {
    // A large lit body (a fill of this size is far beyond any fixed seed stack) with camera glints
    // on the board: single lit pixels, a 2x2 glint and a 3x3 reflection far from the body.
    LedWorld w(1200, 800, 21);
    const Rect body{100, 150, 700, 1050};
    w.package(body, 8);
    std::mt19937 rnd(4);
    for (int i = 0; i < 40; ++i) {
        const int h = int(rnd() % 1200), v = int(rnd() % 800);
        if (h > 130 && h < 1070 && v > 80 && v < 720) continue;
        w.put(h, v, 235, 205, 70);
    }
    w.fill(Rect{20, 20, 22, 22}, ledscene::kBody, 1.0);
    w.fill(Rect{760, 20, 763, 23}, ledscene::kBody, 1.0);
    Picture mask(w.bounds);
    for (int v = 0; v < 800; ++v) std::memcpy(mask.at(0, v), w.at(0, v), 1200 * 4);
    ASSERT_GT(yellowBlock2Red(w.world, mask.world, w.bounds), 600L * 900);
    Rect found{};
    Red2BlueIsland(mask.world, w.bounds, &found);
    EXPECT_EQ(found.top, body.top);
    EXPECT_EQ(found.left, body.left);
    EXPECT_EQ(found.bottom, body.bottom);
    EXPECT_EQ(found.right, body.right);
    EXPECT_EQ(mask.mismatches(w.bounds, [&](int h, int v) { return inside(body, h, v) ? kRedPx : kBlackPx; }),
              0);
}

// The island filter read literally: islands by a breadth-first walk, the body's bounds repainted,
// then the white regions labelled and the small ones dropped. Slow and plain, for comparison.
struct PlainIslands {
    int w, h;
    std::vector<Px> px;
    Px& at(int x, int y) { return px[std::size_t(y * w + x)]; }
    // The 8-connected region of pixels equal to `from` at (x, y), painted `to`; count and bounds.
    long walk(int x0, int y0, Px from, Px to, Rect* box) {
        std::vector<std::pair<int, int>> todo{{x0, y0}};
        at(x0, y0) = to;
        *box = Rect{short(y0), short(x0), short(y0 + 1), short(x0 + 1)};
        long n = 0;
        while (!todo.empty()) {
            auto [x, y] = todo.back();
            todo.pop_back();
            ++n;
            box->top = short(std::min<int>(box->top, y)),
            box->bottom = short(std::max<int>(box->bottom, y + 1));
            box->left = short(std::min<int>(box->left, x)),
            box->right = short(std::max<int>(box->right, x + 1));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || !(at(nx, ny) == from)) continue;
                    at(nx, ny) = to;
                    todo.emplace_back(nx, ny);
                }
        }
        return n;
    }
    Rect run() {
        const Px blue{255, 0, 0, 255}, mark{255, 1, 2, 3};
        std::vector<std::pair<long, Rect>> listed;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!(at(x, y) == kRedPx)) continue;
                Rect b;
                const long n = walk(x, y, kRedPx, blue, &b);
                if (n >= 5 && b.right - b.left >= 3 && b.bottom - b.top >= 3 && listed.size() < 200)
                    listed.emplace_back(n, b);
            }
        Rect body{0, 0, 0, 0};
        long largest = 0;
        for (auto& [n, b] : listed) largest = std::max(largest, n);
        bool first = true;
        for (auto& [n, b] : listed) {
            if (n <= largest / 10) continue;
            if (first)
                body = b;
            else
                UnionRect(&body, &b, &body);
            first = false;
            for (int y = b.top; y < b.bottom; ++y)
                for (int x = b.left; x < b.right; ++x)
                    if (at(x, y) == blue) at(x, y) = kRedPx;
        }
        for (Px& p : px) p = p == kRedPx ? kWhitePx : kBlackPx;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!(at(x, y) == kWhitePx)) continue;
                Rect b;
                const long n = walk(x, y, kWhitePx, mark, &b);
                if (n <= 7)
                    for (int yy = b.top; yy < b.bottom; ++yy)
                        for (int xx = b.left; xx < b.right; ++xx)
                            if (at(xx, yy) == mark) at(xx, yy) = kBlackPx;
            }
        for (Px& p : px) p = p == mark ? kRedPx : kBlackPx;
        return body;
    }
};

TEST_F(LedImageTest, IslandFilterAgreesWithAPlainReadingOnRandomMasks) {
    // Lit bodies (some hollow, some L-shaped so that their bounds hold other islands and cut
    // through some), scattered specks and lines, and colours of the mask's own: blue, white, grey.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rnd(seed);
        auto pick = [&](int n) { return int(rnd() % unsigned(n)); };
        const Rect frame{short(pick(50)), short(pick(50)), 0, 0};
        const int w = 90 + pick(60), h = 70 + pick(60);
        const Rect bounds{frame.top, frame.left, short(frame.top + h), short(frame.left + w)};
        Picture m(bounds);
        const Px colours[] = {kRedPx,   kRedPx,         kRedPx,          {255, 0, 0, 255},
                              kWhitePx, {255, 1, 1, 1}, {200, 255, 0, 0}};
        const int bodies = 1 + pick(3);
        for (int i = 0; i < bodies; ++i) {
            const int x = pick(w - 30), y = pick(h - 30), bw = 15 + pick(std::min(40, w - x - 14)),
                      bh = 15 + pick(std::min(40, h - y - 14));
            const Rect b{short(bounds.top + y), short(bounds.left + x), short(bounds.top + y + bh),
                         short(bounds.left + x + bw)};
            m.paint(b, kRedPx);
            if (pick(2))
                m.paint(Rect{short(b.top + 3), short(b.left + 3), short(b.bottom - 3), short(b.right - 3)},
                        kBlackPx);
            if (pick(2))
                m.paint(Rect{short(b.top), short(b.left + 5), short(b.bottom - 5), b.right}, kBlackPx);
        }
        for (int i = 0; i < 150; ++i) {
            const int x = pick(w), y = pick(h), len = 1 + pick(6);
            const Px c = colours[pick(7)];
            for (int k = 0; k < len; ++k) {
                const int xx = pick(2) ? std::min(w - 1, x + k) : x,
                          yy = pick(2) ? std::min(h - 1, y + k) : y;
                m.set(bounds.left + xx, bounds.top + yy, c);
            }
        }
        PlainIslands plain{w, h, {}};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) plain.px.push_back(m.get(bounds.left + x, bounds.top + y));
        Rect want = plain.run();
        if (want.bottom > want.top) OffsetRect(&want, bounds.left, bounds.top);
        Rect body{};
        Red2BlueIsland(m.world, bounds, &body);
        EXPECT_EQ(body.top, want.top);
        EXPECT_EQ(body.left, want.left);
        EXPECT_EQ(body.bottom, want.bottom);
        EXPECT_EQ(body.right, want.right);
        EXPECT_EQ(
            m.mismatches(bounds, [&](int x, int y) { return plain.at(x - bounds.left, y - bounds.top); }), 0);
    }
}

TEST_F(LedImageTest, IslandFilterRecordsAtMost200Islands) {
    // 250 equal 3x3 islands, 10 a row: the first 200 found (rows from the top) stay red.
    const Rect frame{0, 0, 125, 50};
    Picture m(frame);
    for (int i = 0; i < 250; ++i)
        m.paint(
            Rect{short(5 * (i / 10)), short(5 * (i % 10)), short(5 * (i / 10) + 3), short(5 * (i % 10) + 3)},
            kRedPx);
    Rect body{};
    Red2BlueIsland(m.world, frame, &body);
    EXPECT_EQ(body.bottom, 5 * 19 + 3);
    EXPECT_EQ(m.mismatches(frame,
                           [](int h, int v) {
                               const bool island = h % 5 < 3 && v % 5 < 3;
                               return island && v < 100 ? kRedPx : kBlackPx;
                           }),
              0);
}

TEST_F(LedImageTest, IslandFilterWorksOnlyInsideItsRectangle) {
    Picture m(Rect{0, 0, 40, 40});
    m.paint(Rect{0, 0, 40, 40}, kRedPx);
    Rect body{};
    // The rectangle sticks out of the world: cut to it, the rest of the world left red.
    Red2BlueIsland(m.world, Rect{-10, 10, 20, 60}, &body);
    EXPECT_EQ(body.top, 0);
    EXPECT_EQ(body.left, 10);
    EXPECT_EQ(body.bottom, 20);
    EXPECT_EQ(body.right, 40);
    EXPECT_EQ(m.mismatches(m.bounds, [](int, int) { return kRedPx; }), 0);
    Red2BlueIsland(nullptr, m.bounds, &body);
    EXPECT_EQ(body.bottom, 0);
}

// ---------------------------------------------------------------------------------------------
// exclusion and ErodeDilate

TEST_F(LedImageTest, ExclusionBlendsEachChannelWithItself) {
    const struct {
        int in, out;
    } cases[] = {{0, 0}, {255, 0}, {64, 96}, {128, 128}, {127, 128}, {1, 2}, {200, 87}};
    Picture p(Rect{5, 5, 6, 12}), other(Rect{5, 5, 6, 12}, Px{255, 1, 2, 3});
    for (int i = 0; i < 7; ++i) p.set(5 + i, 5, Px{77, cases[i].in, cases[6 - i].in, cases[i].in});
    exclusion(p.world, other.world, p.bounds);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(show(p.get(5 + i, 5)), show(Px{77, cases[i].out, cases[6 - i].out, cases[i].out}))
            << cases[i].in;
    EXPECT_EQ(show(other.get(5, 5)), show(Px{255, 1, 2, 3}));
    exclusion(p.world, nullptr, Rect{0, 0, 5, 5}); // outside the world: nothing
}

TEST_F(LedImageTest, OpeningRemovesSpecksAndKeepsBlocks) {
    const struct {
        const char* name;
        Rect block;
        bool kept;
    } cases[] = {
        {"1-pixel speck", {20, 20, 21, 21}, false},     {"2x2 speck", {20, 20, 22, 22}, false},
        {"1-pixel wide line", {20, 10, 21, 40}, false}, {"3x3 block", {20, 20, 23, 23}, true},
        {"5x5 block", {20, 20, 25, 25}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p(Rect{10, 5, 50, 45});
        p.paint(c.block, kWhitePx);
        p.set(6, 11, kWhitePx); // outside the rectangle opened: left alone
        const Rect r{12, 8, 48, 42};
        ErodeDilate(p.world, r);
        EXPECT_EQ(p.mismatches(p.bounds,
                               [&](int h, int v) {
                                   if (h == 6 && v == 11) return kWhitePx;
                                   return c.kept && inside(c.block, h, v) ? kWhitePx : kBlackPx;
                               }),
                  0);
    }
}

// ---------------------------------------------------------------------------------------------
// dustDetect2 and dustDetect

TEST_F(LedImageTest, LedMaskWithoutPictureIsWhiteExactlyOnPureRed) {
    const Rect frame{30, 30, 60, 70};
    Picture mask(frame), result(frame, Px{0, 9, 9, 9});
    std::mt19937 rnd(8);
    // Colours near pure red that are not it, and a few pure-red pixels.
    const Px nearRed[] = {
        {254, 255, 0, 0}, {255, 254, 0, 0}, {255, 255, 1, 0}, {255, 255, 0, 1}, {0, 255, 0, 0}};
    for (int v = frame.top; v < frame.bottom; ++v)
        for (int h = frame.left; h < frame.right; ++h) mask.set(h, v, nearRed[rnd() % 5]);
    dustDetect2(nullptr, mask.world, result.world, frame);
    EXPECT_EQ(result.mismatches(frame, [](int, int) { return kBlackPx; }), 0);
    mask.paint(Rect{40, 40, 45, 50}, kRedPx);
    dustDetect2(nullptr, mask.world, result.world, frame);
    EXPECT_EQ(result.mismatches(frame,
                                [](int h, int v) {
                                    return inside(Rect{40, 40, 45, 50}, h, v) ? kWhitePx : kBlackPx;
                                }),
              0);
}

TEST_F(LedImageTest, DustMaskTakesItsBackgroundFromTheBrightBoardOrTheDefault) {
    const Rect frame{0, 0, 60, 80};
    const Rect led{20, 30, 40, 50};
    const struct {
        const char* name;
        ledscene::RGB board, dust;
        bool boardWhite, dustWhite;
    } cases[] = {
        // Every board pixel dark (sum at most 386): the default (171, 151, 152) is the background;
        // the dust (120, 100, 100) lies in its range, the board (40, 45, 35) in neither pass.
        {"dark board", {40, 45, 35}, {120, 100, 100}, false, true},
        // A bright board is measured: it is its own background, the dark dust is not in range.
        {"bright board", {200, 180, 180}, {40, 45, 35}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LedWorld pic(80, 60, 13);
        pic.fill(frame, c.board, 2.0);
        pic.fill(Rect{5, 5, 12, 14}, c.dust, 1.0);
        pic.fill(led, ledscene::RGB{0, 0, 0}, 1.0); // whatever lies under the LED does not matter
        Picture mask(frame), result(frame);
        mask.paint(led, kRedPx);
        dustDetect2(pic.world, mask.world, result.world, frame);
        EXPECT_EQ(result.mismatches(frame,
                                    [&](int h, int v) {
                                        if (inside(led, h, v)) return kWhitePx;
                                        if (inside(Rect{5, 5, 12, 14}, h, v))
                                            return c.dustWhite ? kWhitePx : kBlackPx;
                                        return c.boardWhite ? kWhitePx : kBlackPx;
                                    }),
                  0);
    }
}

TEST_F(LedImageTest, OldDustCombinationOrsDarkMidTonesAndTheSecondPicture) {
    const Rect frame{0, 0, 1, 5};
    Picture a(frame), b(frame), c(frame, Px{0, 77, 77, 77});
    a.set(0, 0, Px{255, 10, 10, 10});    // dark: white
    a.set(1, 0, Px{255, 150, 150, 150}); // mid-tone: green
    a.set(2, 0, Px{255, 240, 240, 240}); // bright: black ...
    a.set(3, 0, Px{255, 240, 240, 240});
    b.set(3, 0, Px{255, 0, 0, 255});  // ... unless the second picture has something there
    a.set(4, 0, Px{255, 64, 64, 64}); // the bounds are exclusive: neither range
    dustDetect(a.world, b.world, c.world, frame);
    const Px want[] = {kWhitePx, {255, 0, 255, 0}, kBlackPx, {255, 0, 0, 255}, kBlackPx};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(show(c.get(i, 0)), show(want[i])) << i;
}

// ---------------------------------------------------------------------------------------------
// vImageRoll

struct Buffer {
    std::vector<UInt8> bytes;
    vImage_Buffer b;
    Buffer(int w, int h, int pad) : bytes(std::size_t(h) * std::size_t(w * 4 + pad), 0) {
        b = vImage_Buffer{bytes.data(), vImagePixelCount(h), vImagePixelCount(w), std::size_t(w * 4 + pad)};
    }
    UInt8* at(int x, int y) { return bytes.data() + std::size_t(y) * b.rowBytes + std::size_t(x) * 4; }
    void set(int x, int y, Px p) {
        UInt8* q = at(x, y);
        q[0] = UInt8(p.a), q[1] = UInt8(p.r), q[2] = UInt8(p.g), q[3] = UInt8(p.b);
    }
    Px get(int x, int y) {
        const UInt8* q = at(x, y);
        return Px{q[0], q[1], q[2], q[3]};
    }
};

TEST_F(LedImageTest, RollBlendsFourNeighboursWithIntegerWeights) {
    // 5 x 5 turned by 30 degrees about (2.5, 2.5): pixel (3, 2) reads u = 3.18301, v = 2.31699,
    // weights 142, 31, 14 and 66 on (3, 2), (4, 2), (4, 3), (3, 3), each term divided by 255:
    // 200*142/255 + 100*31/255 + 50*14/255 + 20*66/255 = 111 + 12 + 2 + 5.
    Buffer buf(5, 5, 12);
    buf.set(3, 2, Px{255, 200, 0, 40});
    buf.set(4, 2, Px{255, 100, 0, 40});
    buf.set(4, 3, Px{255, 50, 0, 40});
    buf.set(3, 3, Px{255, 20, 0, 40});
    buf.set(3, 4, Px{90, 91, 92, 93});           // the last row: copied, not blended
    std::memset(buf.at(0, 0) + 5 * 4, 0xEE, 12); // row padding stays as it was
    vImageRoll(&buf.b, 30.0f, 0x80112233u);
    EXPECT_EQ(show(buf.get(3, 2)), show(Px{142 + 31 + 14 + 66, 130, 0, 22 + 4 + 2 + 10}));
    EXPECT_EQ(show(buf.get(0, 0)), show(Px{0x80, 0x11, 0x22, 0x33})) << "outside the source: the fill";
    EXPECT_EQ(show(buf.get(4, 4)), show(Px{90, 91, 92, 93})) << "(4, 4) reads v = 4.55 on the last row";
    EXPECT_EQ(buf.bytes[5 * 4 + 11], 0xEE);
}

TEST_F(LedImageTest, RollByNothingKeepsTheBuffer) {
    Buffer buf(13, 7, 4);
    std::mt19937 rnd(2);
    for (auto& byte : buf.bytes) byte = UInt8(rnd());
    const std::vector<UInt8> before = buf.bytes;
    vImageRoll(&buf.b, 0.0f, 0);
    EXPECT_EQ(buf.bytes, before);
    vImage_Buffer empty{nullptr, 3, 3, 12};
    vImageRoll(&empty, 45.0f, 0);
    vImageRoll(nullptr, 45.0f, 0);
}

// ---------------------------------------------------------------------------------------------
// exclusion_color

TEST_F(LedImageTest, StoredNgPictureIsDrawnBackAsItWasTurned) {
    const Rect r{20, 30, 24, 36}; // 6 wide, 4 tall: wider than tall
    const Px green{255, 0, 255, 0};
    const struct {
        const char* name;
        int item, ledItem;
        bool marked;
        bool turned;
    } cases[] = {
        {"bubble check, wide rectangle: drawn turned and turned back", 0, 0, true, true},
        {"upright-turned variant: turned", 1, 1, true, true},
        {"package with terminals: drawn straight", 1, 0, true, false},
        {"no picture mark: nothing drawn", 0, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gBubbleCheckItem = c.item;
        gLEDItem = c.ledItem;
        // The stored picture: upright-turned ones are 4 wide and 6 tall, with their top row red.
        const Rect frame = c.turned ? Rect{0, 0, 6, 4} : Rect{0, 0, 4, 6};
        Picture stored(frame, green);
        stored.paint(Rect{0, 0, 1, frame.right}, kRedPx);
        OBJ** o = ledscene::ledObject(r, 0);
        q7n::obj::setField(o, kObjErrPic, reinterpret_cast<Handle>(getWorldPicture(stored.world, frame)));
        if (c.marked) q7n::obj::set<SInt16>(o, kObjLedPictureMark, kLedPictureMark);
        Picture dest(Rect{0, 0, 50, 50}, Px{255, 9, 9, 9});
        exclusion_color(dest.world, o, r);
        EXPECT_EQ(dest.mismatches(dest.bounds,
                                  [&](int h, int v) {
                                      if (!c.marked || !inside(r, h, v)) return Px{255, 9, 9, 9};
                                      // Turned back a quarter clockwise, the top row is the right column.
                                      const bool red = c.turned ? h == r.right - 1 : v == r.top;
                                      return red ? kRedPx : green;
                                  }),
                  0);
        disposeObj(o);
    }
    exclusion_color(nullptr, nullptr, r);
}

// ---------------------------------------------------------------------------------------------
// NSImage2VImageA

TEST_F(LedImageTest, ImageToBufferHandsOverPixelsThatOutliveTheImage) {
    const struct {
        const char* name;
        int samples;
        NSBitmapFormat format;
        int answer;
    } cases[] = {
        {"alpha-first bitmap", 4, NSBitmapFormatAlphaFirst, 1},
        {"red, green, blue and a fourth byte", 4, 0, 3},
        {"three samples: converted first", 3, 0, 1},
        {"grey: converted first", 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long w = 7, h = 3;
        vImage_Buffer out{};
        {
            auto image = std::make_shared<NSImage>(NSSize{float(w), float(h)});
            auto rep = NSBitmapImageRep::make(w, h, c.samples, c.format);
            ASSERT_TRUE(rep);
            for (long y = 0; y < h; ++y)
                for (long x = 0; x < w; ++x) {
                    UInt8* p = rep->row(y) + x * c.samples;
                    const UInt8 level = UInt8(30 * x + 10 * y);
                    if (c.samples == 1) p[0] = level;
                    if (c.samples == 3) p[0] = level, p[1] = UInt8(level + 1), p[2] = UInt8(level + 2);
                    if (c.samples == 4 && c.format)
                        p[0] = 255, p[1] = level, p[2] = UInt8(level + 1), p[3] = UInt8(level + 2);
                    if (c.samples == 4 && !c.format)
                        p[0] = level, p[1] = UInt8(level + 1), p[2] = UInt8(level + 2), p[3] = 7;
                }
            image->addRepresentation(rep);
            ASSERT_EQ(NSImage2VImageA(image.get(), &out), c.answer);
        }
        // The image is gone; the pixels are the caller's.
        ASSERT_NE(out.data, nullptr);
        EXPECT_EQ(out.width, vImagePixelCount(w));
        EXPECT_EQ(out.height, vImagePixelCount(h));
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                const UInt8* p = static_cast<const UInt8*>(out.data) + y * long(out.rowBytes) + x * 4;
                const int level = 30 * int(x) + 10 * int(y);
                const Px want =
                    c.samples == 1 ? Px{255, level, level, level} : Px{255, level, level + 1, level + 2};
                EXPECT_EQ(show(Px{p[0], p[1], p[2], p[3]}), show(want)) << x << "," << y;
            }
        std::free(out.data);
    }
    vImage_Buffer out{};
    NSImage none(NSSize{4, 4});
    EXPECT_EQ(NSImage2VImageA(&none, &out), 0);
    EXPECT_EQ(NSImage2VImageA(nullptr, &out), 0);
}

} // namespace
} // namespace q7n::test
