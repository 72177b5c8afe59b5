// The right-angle turn on generated camera fields: a grid of bright traces on a dark board, turned
// by a known angle (the platform rotation's sense, counter-clockwise on the screen), with camera
// noise; and fields of noise alone.
#include "checks/matching/right_angle_turn.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "imaging/pixels/pixel_area.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

class RightAngleTurn : public ::testing::Test {
protected:
    void TearDown() override {
        if (world) DisposeGWorld(world);
        setTurn2RightAngleLimit(savedLimit);
    }

    // A depth-bit field of w x h: bright traces 10 to 22 pixels wide, 50 to 100 pixels apart, in
    // both directions (a board's wiring), turned counter-clockwise by `degrees` about the centre;
    // noise of the given spread on every pixel.
    void makeGrid(short depth, short w, short h, double degrees, int noiseSpread, unsigned seed = 11) {
        if (world) DisposeGWorld(world);
        const Rect bounds{0, 0, h, w};
        ASSERT_EQ(NewGWorld(&world, depth, &bounds, nullptr, nullptr, 0), noErr);
        px::PixelArea a;
        ASSERT_TRUE(px::mapOf(GetGWorldPixMap(world), a));
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> noise(-noiseSpread, noiseSpread), gap(50, 100), width(10, 22);
        // Trace masks of the straight board, 1,024 pixels each way about the centre.
        std::vector<bool> across(1024), down(1024);
        for (auto* traces : {&across, &down})
            for (int at = gap(rng) % 60; at < 1024; at += gap(rng))
                for (int k = at, end = std::min(1024, at + width(rng)); k < end; ++k)
                    (*traces)[std::size_t(k)] = true;
        const double rad = degrees * 3.141592653589793 / 180.0, c = std::cos(rad), s = std::sin(rad);
        for (int v = 0; v < h; ++v)
            for (int x = 0; x < w; ++x) {
                const double dx = x + 0.5 - w / 2.0, dy = v + 0.5 - h / 2.0;
                // The straight board's place of this pixel: the inverse of the turn.
                const int u = int(std::floor(dx * c - dy * s)) + 512,
                          t = int(std::floor(dx * s + dy * c)) + 512;
                const bool trace =
                    down[std::size_t(std::clamp(u, 0, 1023))] || across[std::size_t(std::clamp(t, 0, 1023))];
                setGrey(a, x, v, (trace ? 190 : 50) + noise(rng));
            }
    }
    // A field of noise alone: pixel noise over overlapping discs of random grey, whose curved rims
    // hold no straight edge.
    void makeNoise(short depth, short w, short h, unsigned seed) {
        if (world) DisposeGWorld(world);
        const Rect bounds{0, 0, h, w};
        ASSERT_EQ(NewGWorld(&world, depth, &bounds, nullptr, nullptr, 0), noErr);
        px::PixelArea a;
        ASSERT_TRUE(px::mapOf(GetGWorldPixMap(world), a));
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> grey(0, 255), px(0, w - 1), py(0, h - 1), radius(6, 30),
            jitter(-20, 20);
        std::vector<int> field(std::size_t(w) * std::size_t(h), 120);
        for (int k = 0; k < 400; ++k) {
            const int cx = px(rng), cy = py(rng), r = radius(rng), g = grey(rng);
            for (int v = std::max(0, cy - r); v < std::min<int>(h, cy + r + 1); ++v)
                for (int x = std::max(0, cx - r); x < std::min<int>(w, cx + r + 1); ++x)
                    if ((x - cx) * (x - cx) + (v - cy) * (v - cy) <= r * r) field[std::size_t(v) * w + x] = g;
        }
        for (int v = 0; v < h; ++v)
            for (int x = 0; x < w; ++x) setGrey(a, x, v, field[std::size_t(v) * w + x] + jitter(rng));
    }
    static void setGrey(const px::PixelArea& a, int h, int v, int grey) {
        const int g = std::clamp(grey, 0, 255);
        if (a.depth() == 16)
            a.set(h, v, UInt32((g >> 3) << 10 | (g >> 3) << 5 | (g >> 3)));
        else
            a.set(h, v, 0xFF000000u | UInt32(g) * 0x010101u);
    }
    Rect bounds() const { return (**GetGWorldPixMap(world)).bounds; }

    GWorldPtr world = nullptr;
    float savedLimit = getTurn2RightAngleLimit();
};

TEST_F(RightAngleTurn, TheTurnOfAGridIsFoundToAQuarterDegree) {
    struct Case {
        short depth;
        double turn;
    };
    const Case cases[] = {{32, -15}, {32, -7}, {32, 0.5}, {32, 7}, {32, 15}, {16, 7}, {16, -15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.depth << "-bit grid turned by " << c.turn);
        makeGrid(c.depth, 1024, 768, c.turn, 12);
        // A board's straight wiring is a clear result under the initial limit.
        setTurn2RightAngleLimit(0.05f);
        EXPECT_NEAR(Turn2RightAngle(world, bounds(), 0), -c.turn, 0.25)
            << "quality " << Turn2RightAngle(world, bounds(), 1);
        // The same area inside a larger world: half and full size copies, counted without trims,
        // so the corners the turn uncovers raise the lowest energy; the preference's limit is wider.
        makeGrid(c.depth, 300, 300, c.turn, 12);
        const Rect inner{20, 20, 280, 280};
        setTurn2RightAngleLimit(0.15f);
        EXPECT_NEAR(Turn2RightAngle(world, inner, 0), -c.turn, 0.25)
            << "quality " << Turn2RightAngle(world, inner, 1);
    }
}

TEST_F(RightAngleTurn, ALimitBelowTheRatioOrNoiseGivesNoTurn) {
    makeGrid(32, 512, 512, 7, 12);
    const float quality = Turn2RightAngle(world, bounds(), 1);
    ASSERT_GT(quality, 0.0f);
    setTurn2RightAngleLimit(quality * 0.99f);
    EXPECT_EQ(Turn2RightAngle(world, bounds(), 0), 0.0f) << "ratio " << quality << " above the limit";
    setTurn2RightAngleLimit(quality);
    EXPECT_NE(Turn2RightAngle(world, bounds(), 0), 0.0f) << "the limit itself is accepted";

    setTurn2RightAngleLimit(0.05f);
    for (unsigned seed : {1u, 2u, 3u}) {
        makeNoise(32, 512, 512, seed);
        EXPECT_EQ(Turn2RightAngle(world, bounds(), 0), 0.0f) << seed;
        EXPECT_GT(Turn2RightAngle(world, bounds(), 1), 0.05f)
            << "noise has about the same energy at every angle";
    }
    // A flat field has no edge at all: ratio 0, no turn even with the widest limit.
    makeGrid(32, 512, 512, 0, 0);
    px::PixelArea a;
    ASSERT_TRUE(px::mapOf(GetGWorldPixMap(world), a));
    for (int v = 0; v < 512; ++v)
        for (int x = 0; x < 512; ++x) setGrey(a, x, v, 90);
    setTurn2RightAngleLimit(1.0f);
    EXPECT_EQ(Turn2RightAngle(world, bounds(), 1), 0.0f);
    EXPECT_EQ(Turn2RightAngle(world, bounds(), 0), 0.0f);
}

TEST_F(RightAngleTurn, SixteenBitWorldsAreWidenedAndThirtyTwoBitOnesDescribed) {
    const Rect r{2, 3, 7, 12};
    makeGrid(16, 16, 10, 0, 0);
    px::PixelArea a;
    ASSERT_TRUE(px::mapOf(GetGWorldPixMap(world), a));
    a.set(3, 2, 0x7C1F); // red and blue full, green 0
    a.set(4, 2, 0x03E0); // green full
    vImage_Buffer b{};
    ASSERT_TRUE(GWorld2vImage_Buffer16(world, r, &b));
    EXPECT_EQ(b.width, 9u);
    EXPECT_EQ(b.height, 5u);
    EXPECT_EQ(b.rowBytes, 48u) << "9 x 4 bytes rounded up to 16";
    const auto* p = static_cast<const std::uint8_t*>(b.data);
    EXPECT_EQ((std::array<int, 8>{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]}),
              (std::array<int, 8>{255, 0xF8, 0, 0xF8, 255, 0, 0xF8, 0}));
    std::free(b.data);

    makeGrid(32, 16, 10, 0, 0);
    vImage_Buffer d{};
    EXPECT_FALSE(GWorld2vImage_Buffer16(world, r, &d));
    PixMapHandle pm = GetGWorldPixMap(world);
    EXPECT_EQ(d.data, static_cast<void*>(pixelAddress(pm, 3, 2))) << "the world's own pixels";
    EXPECT_EQ(d.rowBytes, std::size_t((**pm).rowBytes & 0x3FFF));
    const Rect outside{20, 20, 30, 30};
    EXPECT_FALSE(GWorld2vImage_Buffer16(world, outside, &d));
    EXPECT_EQ(d.data, nullptr);
    EXPECT_EQ(Turn2RightAngle(world, outside, 0), 0.0f);
}

// The energy counts straight edges only along its direction; one column counts nothing.
TEST_F(RightAngleTurn, EdgeEnergyFollowsTheDirectionOfTheEdges) {
    makeGrid(32, 120, 120, 0, 0);
    px::PixelArea a;
    ASSERT_TRUE(px::mapOf(GetGWorldPixMap(world), a));
    // Vertical stripes only.
    for (int v = 0; v < 120; ++v)
        for (int x = 0; x < 120; ++x) setGrey(a, x, v, (x / 10) % 2 ? 200 : 40);
    vImage_Buffer src{};
    GWorld2vImage_Buffer16(world, bounds(), &src);
    std::vector<std::uint8_t> b1(120 * 480), b2(120 * 480);
    vImage_Buffer turned{b1.data(), 120, 120, 480}, scratch{b2.data(), 120, 120, 480};
    const unsigned long down = getEdgeCount(&src, &turned, &scratch, 0, 1, 0, 0);
    const unsigned long across = getEdgeCount(&src, &turned, &scratch, 0, 0, 0, 0);
    const unsigned long slanted = getEdgeCount(&src, &turned, &scratch, 10, 1, 0, 0);
    EXPECT_GT(down, 0u);
    EXPECT_LT(across * 20, down) << "stripes running down have no edge along the rows";
    EXPECT_LT(slanted * 2, down) << "turned stripes no longer run straight down";
    vImage_Buffer column{src.data, 120, 1, src.rowBytes}, t1{b1.data(), 120, 1, 480},
        s1{b2.data(), 120, 1, 480};
    EXPECT_EQ(getEdgeCount(&column, &t1, &s1, 0, 1, 0, 0), 0u);
}

} // namespace
} // namespace q7n::test

#include "checks/matching/filters.h"

namespace q7n::test {
namespace {

// The edge energy's own filter and erosion give what the platform's operators give: the 5 x 3 edge
// kernels convolved with the edge repeated outwards, halved, then the flat erosion.
unsigned long edgeCountByOperators(const vImage_Buffer& source, float angle, int direction, float trimX,
                                   float trimY) {
    const std::size_t rowBytes = source.width * 4;
    std::vector<std::uint8_t> a(source.height * rowBytes), b(source.height * rowBytes);
    vImage_Buffer turned{a.data(), source.height, source.width, rowBytes},
        edges{b.data(), source.height, source.width, rowBytes};
    const Pixel_8888 black = {255, 0, 0, 0};
    vImageRotate_ARGB8888(&source, &turned, nullptr, float(double(angle) * 3.141592653589793 / 180.0), black,
                          kvImageBackgroundColorFill);
    const std::int16_t acrossColumns[15] = {-1, 0, 2, 0, -1, -2, 0, 4, 0, -2, -1, 0, 2, 0, -1};
    const std::int16_t acrossRows[15] = {-1, -2, -1, 0, 0, 0, 2, 4, 2, 0, 0, 0, -1, -2, -1};
    const bool columns = direction == 1;
    vImageConvolve_ARGB8888(&turned, &edges, nullptr, 0, 0, columns ? acrossColumns : acrossRows,
                            columns ? 3 : 5, columns ? 5 : 3, 2, black, kvImageEdgeExtend);
    int k = int(0.05 * double(columns ? source.width : source.height));
    k = std::clamp(k % 2 ? k : k + 1, 3, 21);
    const unsigned char flat[21] = {};
    vImageErode_ARGB8888(&edges, &turned, 0, 0, flat, columns ? vImagePixelCount(k) : 1,
                         columns ? 1 : vImagePixelCount(k), kvImageNoFlags);
    long left = 0, top = 0, right = long(source.width), bottom = long(source.height);
    if (trimX != 0 && trimY != 0) {
        left = long(trimX * float(source.width)), right -= left;
        top = long(trimY * float(source.width)), bottom -= top;
    }
    if (right <= left || bottom <= top) return 0;
    std::vector<unsigned long> profile;
    for (long i = 0; i < (columns ? right - left : bottom - top); ++i) {
        unsigned long sum = 0;
        for (long j = 0; j < (columns ? bottom - top : right - left); ++j) {
            const long x = columns ? left + i : left + j, y = columns ? top + j : top + i;
            const std::uint8_t* p = a.data() + std::size_t(y) * rowBytes + std::size_t(x) * 4;
            sum += unsigned(p[1] + p[2] + p[3]);
        }
        profile.push_back(sum);
    }
    unsigned long total = 0;
    for (std::size_t i = 0; i + 1 < profile.size(); ++i)
        total += profile[i] > profile[i + 1] ? profile[i] - profile[i + 1] : profile[i + 1] - profile[i];
    return total;
}

TEST_F(RightAngleTurn, EdgeEnergyEqualsThePlatformOperatorsAtEverySize) {
    for (const auto& [w, h] : {std::pair{64, 64}, std::pair{37, 23}, std::pair{130, 97}, std::pair{5, 300},
                               std::pair{300, 4}, std::pair{1, 1}}) {
        makeGrid(32, short(w), short(h), 4.5, 30, unsigned(w * h));
        vImage_Buffer src{};
        GWorld2vImage_Buffer16(world, bounds(), &src);
        const std::size_t rowBytes = (std::size_t(w) * 4 + 15) & ~std::size_t(15);
        std::vector<std::uint8_t> t(std::size_t(h) * rowBytes), s(std::size_t(h) * rowBytes);
        vImage_Buffer turned{t.data(), vImagePixelCount(h), vImagePixelCount(w), rowBytes};
        vImage_Buffer scratch{s.data(), vImagePixelCount(h), vImagePixelCount(w), rowBytes};
        for (float angle : {-3.0f, 0.0f, 11.25f})
            for (int direction : {0, 1})
                for (float trim : {0.0f, 0.1f})
                    EXPECT_EQ(getEdgeCount(&src, &turned, &scratch, angle, direction, trim, trim * 2),
                              edgeCountByOperators(src, angle, direction, trim, trim * 2))
                        << w << " x " << h << " at " << angle << ", direction " << direction << ", trim "
                        << trim;
    }
}

} // namespace
} // namespace q7n::test
