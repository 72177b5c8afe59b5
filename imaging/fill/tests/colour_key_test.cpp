// The colour-key demonstration of the group fill, on the port of a window in front.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "imaging/fill/seed_fill.h"
#include "imaging/fill/tests/fill_world.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/dialog_items.h"

using q7n::test::FillWorld;

namespace {

constexpr int kCommandKey = 55;
constexpr int kCapsLockKey = 57;
constexpr int kOptionKey = 58;

// A window in front of every other whose drawing port is the world's, made the current port. The
// port is the world's own, so it is taken back before the window goes, and the caller's port is
// current again.
class FrontWorldWindow {
public:
    explicit FrontWorldWindow(FillWorld& world) {
        saved_.emplace();
        window_ =
            q7n::ui::newWindow(Rect{40, 40, short(40 + world.bounds.bottom), short(40 + world.bounds.right)});
        window_->port = world.w;
        SetPort(world.w);
    }
    ~FrontWorldWindow() {
        saved_.reset();
        window_->port = nullptr;
        q7n::ui::disposeWindow(window_);
    }
    FrontWorldWindow(const FrontWorldWindow&) = delete;
    FrontWorldWindow& operator=(const FrontWorldWindow&) = delete;

private:
    std::optional<q7n::qd::SavedPort> saved_;
    WindowRef window_ = nullptr;
};

// Error alerts shown while it lives.
struct KeyDemoAlerts {
    q7n::hooks::Hooks<q7n::ui::AlertHooks>::Scoped scoped;
    static inline std::vector<std::string> messages;
    KeyDemoAlerts() {
        messages.clear();
        q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [](const q7n::ui::AlertPanel& panel,
                                                                    q7n::ui::ModalSession&) {
            messages.push_back(panel.message);
            return 1;
        };
    }
};

// Three bands side by side, each of one colour with every other pixel a step off in blue (within
// any tolerance of 2 or more, far from the other bands). At 32 bits alpha stays 0: a set top bit
// of alpha is the fill's mark.
struct ThreeBands {
    static UInt32 colour(short depth, int band, bool offStep) {
        static const UInt32 c16[3] = {0x7C00, 0x03E0, 0x0010};
        static const UInt32 c32[3] = {0x00F00000, 0x0000F000, 0x00000080};
        return (depth == 16 ? c16[band] : c32[band]) + (offStep ? 1 : 0);
    }
    explicit ThreeBands(short depth) : world(depth, Rect{0, 0, 12, 30}) {
        for (int v = 0; v < 12; ++v)
            for (int h = 0; h < 30; ++h) world.set(h, v, colour(depth, h / 10, (h + v) % 2 == 1));
    }
    std::vector<UInt32> pixels() const {
        std::vector<UInt32> out;
        for (int v = 0; v < 12; ++v)
            for (int h = 0; h < 30; ++h) out.push_back(world.get(h, v));
        return out;
    }
    long markedCount() const {
        long n = 0;
        for (int v = 0; v < 12; ++v)
            for (int h = 0; h < 30; ++h) n += isPaintedMark(&world.pb, h, v) ? 1 : 0;
        return n;
    }
    FillWorld world;
};

Point pointAt(short h, short v) {
    Point p;
    p.h = h;
    p.v = v;
    return p;
}

class ColourKey : public ::testing::TestWithParam<short> {};

// Tolerance 0, or no window in front: nothing is painted and the answer is 0.
TEST_P(ColourKey, NothingWithoutToleranceOrFrontWindow) {
    const short d = GetParam();
    for (bool withWindow : {true, false}) {
        SCOPED_TRACE(withWindow ? "tolerance 0" : "no front window");
        ThreeBands bands(d);
        const auto before = bands.pixels();
        std::optional<FrontWorldWindow> front;
        if (withWindow) front.emplace(bands.world);
        CMyFillGroup fill;
        Rect lim = bands.world.bounds;
        fill.SetUp(bands.world.pm(), &lim, 0);
        EXPECT_EQ(fill.myFillDebug(nullptr, withWindow ? 0 : 3, pointAt(-10000, -10000)), 0);
        EXPECT_EQ(fill.myFillDebug(nullptr, withWindow ? 0 : 3, pointAt(5, 5)), 0);
        EXPECT_EQ(bands.pixels(), before);
        EXPECT_EQ(fill.count, 0);
    }
}

// A seed outside the limit counts the colour groups: each band is painted, marked, in the colour
// of its first pixel. The demonstration does the same and takes every mark away again.
TEST_P(ColourKey, OutsideSeedCountsTheColourGroups) {
    const short d = GetParam();
    const UInt32 mark = d == 16 ? 0x8000 : 0x80000000u;
    {
        ThreeBands bands(d);
        FrontWorldWindow front(bands.world);
        CMyFillGroup fill;
        Rect lim = bands.world.bounds;
        fill.SetUp(bands.world.pm(), &lim, 0);
        EXPECT_EQ(fill.myFillDebug(nullptr, 2, pointAt(-10000, -10000)), 3);
        EXPECT_EQ(fill.count, 12 * 30);
        for (int v = 0; v < 12; ++v)
            for (int h = 0; h < 30; ++h)
                ASSERT_EQ(bands.world.get(h, v), ThreeBands::colour(d, h / 10, false) | mark)
                    << h << ", " << v;
        // A negative tolerance is taken by its size.
        ThreeBands again(d);
        FrontWorldWindow front2(again.world);
        CMyFillGroup fill2;
        fill2.SetUp(again.world.pm(), &lim, 0);
        EXPECT_EQ(fill2.myFillDebug(nullptr, -2, pointAt(-10000, -10000)), 3);
    }
    {
        ThreeBands bands(d);
        FrontWorldWindow front(bands.world);
        KeyDemoAlerts alerts;
        EXPECT_EQ(myFillDemo(nullptr, bands.world.bounds, 2), 0);
        EXPECT_EQ(bands.markedCount(), 0);
        for (int v = 0; v < 12; ++v)
            for (int h = 0; h < 30; ++h)
                ASSERT_EQ(bands.world.get(h, v), ThreeBands::colour(d, h / 10, false));
        EXPECT_TRUE(alerts.messages.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, ColourKey, ::testing::Values(short(16), short(32)));

// The rightmost changed column of the label band at the inset rectangle's top-left.
int labelReach(const FillWorld& w, UInt32 ground) {
    int reach = -1;
    for (int v = 1; v < 16; ++v)
        for (int h = 1; h < w.bounds.right - 1; ++h)
            if ((w.get(h, v) & 0x7FFF) != ground) reach = std::max(reach, h);
    return reach;
}

// A seed inside keys the area of its neighbourhood's mean: alone, or with Command every area of
// that colour; Caps Lock dims the rest; the labels name the keys held.
TEST(ColourKey16, InsideSeedKeysTheMeanColour) {
    const UInt32 white = 0x7FFF, red = 0x7C00, green = 0x03E0;
    struct Case {
        const char* name;
        std::vector<int> keys;
        bool otherSquareKeyed;
        bool groundDimmed;
    } cases[] = {
        {"no key", {}, false, false},
        {"Command", {kCommandKey}, true, false},
        {"Command and Option", {kCommandKey, kOptionKey}, true, false},
        {"Caps Lock", {kCapsLockKey}, false, true},
    };
    int plainReach = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        q7n::test::ScriptedInput input;
        for (int k : c.keys) q7n::input::inputState().keyPressed(k);
        FillWorld w(16, Rect{0, 0, 60, 160});
        w.fill(white);
        for (int v = 30; v < 40; ++v)
            for (int h = 0; h < 20; ++h) {
                w.set(10 + h, v, red); // the seeded square
                w.set(60 + h, v, red); // a second square of the same colour, apart
                w.set(110 + h, v, green);
            }
        FrontWorldWindow front(w);
        CMyFillGroup fill;
        Rect lim = w.bounds;
        fill.SetUp(w.pm(), &lim, 0);
        EXPECT_EQ(fill.myFillDebug(nullptr, 2, pointAt(15, 35)), 0);
        EXPECT_EQ(w.get(12, 33), 0x801Fu) << "the seeded square is keyed";
        // Whatever is not keyed keeps its colour, or with Caps Lock is dimmed; it is never marked.
        auto unkeyed = [&](int h, int v, UInt32 colour) {
            const UInt32 px = w.get(h, v);
            EXPECT_EQ(px & 0x8000, 0u) << h << ", " << v;
            EXPECT_EQ(px != colour, c.groundDimmed) << h << ", " << v;
        };
        if (c.otherSquareKeyed) {
            EXPECT_EQ(w.get(65, 35), 0x801Fu) << "the square of the same colour is keyed";
        } else {
            unkeyed(65, 35, red);
        }
        unkeyed(115, 35, green);
        unkeyed(150, 50, white);
        // The labels: "クロマキー" always, one more with Command and another with Option.
        const int reach = labelReach(w, white);
        EXPECT_GT(reach, 5);
        if (c.keys.empty()) plainReach = reach;
        if (c.keys.size() == 1 && c.keys[0] == kCommandKey) {
            EXPECT_GT(reach, plainReach);
        }
    }
}

// At 32 bits the key paints opaque blue with the mark and always dims the rest; no labels. The
// mean is rounded up by 127/9 per channel, so a flat area needs a tolerance of 25 (8 x 25 >= 14²).
TEST(ColourKey32, InsideSeedKeysAndDimsTheRest) {
    const UInt32 white = 0x00FFFFFF, red = 0x00F00000;
    FillWorld w(32, Rect{0, 0, 30, 60});
    w.fill(white);
    for (int v = 10; v < 20; ++v)
        for (int h = 10; h < 20; ++h) w.set(h, v, red + UInt32((h + v) % 2));
    FrontWorldWindow front(w);
    CMyFillGroup fill;
    Rect lim = w.bounds;
    fill.SetUp(w.pm(), &lim, 0);
    EXPECT_EQ(fill.myFillDebug(nullptr, 25, pointAt(15, 15)), 0);
    EXPECT_EQ(fill.group, 200);
    EXPECT_EQ(fill.targetColor32, 0x00FE0E0Eu);
    EXPECT_EQ(fill.count, 100);
    EXPECT_EQ(w.get(12, 12), 0x800000FFu);
    EXPECT_NE(w.get(40, 20) & 0x00FFFFFF, white) << "the ground is dimmed";
    EXPECT_EQ(w.get(0, 0), white) << "the limit's border row stays as it was";

    // A white seed keys white: a rounded-up channel stops at 255 instead of spilling into the next.
    FillWorld ground(32, Rect{0, 0, 8, 8});
    ground.fill(white);
    FrontWorldWindow groundFront(ground);
    CMyFillGroup whiteKey;
    Rect groundLim = ground.bounds;
    whiteKey.SetUp(ground.pm(), &groundLim, 0);
    whiteKey.myFillDebug(nullptr, 1, pointAt(3, 3));
    EXPECT_EQ(whiteKey.targetColor32, white);
    EXPECT_EQ(ground.get(3, 3), 0x800000FFu);
}

// The mean of a seed on the pixel map's corner takes the edge pixels again instead of reading
// beyond the map. Each channel's mean is rounded up by 15/9, so an empty channel keys at 1.
TEST(ColourKey16, SeedOnTheCornerStaysInsideThePixels) {
    FillWorld w(16, Rect{0, 0, 40, 40});
    w.fill(0x001F);
    FrontWorldWindow front(w);
    CMyFillGroup fill;
    Rect lim = w.bounds;
    fill.SetUp(w.pm(), &lim, 0);
    EXPECT_EQ(fill.myFillDebug(nullptr, 1, pointAt(0, 0)), 0);
    EXPECT_EQ(fill.targetColor16, (1 << 10) | (1 << 5) | 31);
    EXPECT_EQ(w.get(39, 39), 0x801Fu);
}

// A comb whose seeds overflow the fill's stack: the demonstration shows the message and still
// leaves no mark.
TEST(ColourKey16, DemoShowsAFullSeedStackAndClearsTheMarks) {
    const short width = 20000;
    FillWorld w(16, Rect{0, 0, 3, width});
    w.fill(0);
    for (int h = 1; h < width; h += 2) {
        w.set(h, 0, 0x7FFF);
        w.set(h, 2, 0x7FFF);
    }
    FrontWorldWindow front(w);
    KeyDemoAlerts alerts;
    EXPECT_EQ(myFillDemo(nullptr, w.bounds, 1), 0);
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_NE(alerts.messages[0].find("ColorFill StackOver"), std::string::npos);
    for (int v = 0; v < 3; ++v)
        for (int h = 0; h < width; ++h) ASSERT_FALSE(isPaintedMark(&w.pb, h, v)) << h << ", " << v;
}

} // namespace
