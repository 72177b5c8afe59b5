// Frames and text drawn into worlds, the HS_ alerts and quit, duplicate stamp names, the gamma
// tool, colour selection by ranges and the NG history listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imaging/labelling/bump_objects.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/pixels/live_view_worlds.h"
#include "platform/log/debug_log.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/system/tests/scripted_presenter.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/test_support.h"

namespace draw_tools_test {

using q7n::labelling::drawToolHooks;
using q7n::labelling::DrawToolHooks;

// A 32-bit world of bounds (0, 0, height, width), opaque black, disposed of at scope end.
struct World {
    GWorldPtr world = nullptr;
    // Rect lists top, left, bottom, right, so height comes before width. The fill gives every
    // pixel a known start, opaque black, which lets litBox take any nonzero colour byte as
    // something drawn.
    World(short width, short height) {
        const Rect bounds{0, 0, height, width};
        EXPECT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
        for (short y = 0; y < height; ++y)
            for (short x = 0; x < width; ++x) set(x, y, 0, 0, 0);
    }
    ~World() { DisposeGWorld(world); }
    // The destructor disposes of the world, so a copy would dispose of the same world a second
    // time.
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    PixMap& map() const { return **GetGWorldPixMap(world); }
    short width() const { return short(map().bounds.right - map().bounds.left); }
    short height() const { return short(map().bounds.bottom - map().bounds.top); }
    // Rows are stepped by rowBytes, which may be larger than width * 4. The four bytes at the
    // address are alpha, red, green, blue. Nothing checks the range; pixels() relies on that when
    // it asks for x = width() as the end of a row.
    UInt8* px(long x, long y) const {
        return reinterpret_cast<UInt8*>(map().baseAddr) + y * map().rowBytes + x * 4;
    }
    void set(long x, long y, UInt8 r, UInt8 g, UInt8 b) const {
        UInt8* p = px(x, y);
        p[0] = 255;
        p[1] = r;
        p[2] = g;
        p[3] = b;
    }
    // Copies row by row and leaves out any padding after the last pixel, so comparing two
    // snapshots compares pixels only.
    std::vector<UInt8> pixels() const {
        std::vector<UInt8> all;
        for (short y = 0; y < height(); ++y) all.insert(all.end(), px(0, y), px(width(), y));
        return all;
    }
    bool white(long x, long y) const {
        const UInt8* p = px(x, y);
        return p[1] == 255 && p[2] == 255 && p[3] == 255;
    }
};

class DrawTools : public ::testing::Test {
protected:
    // The focus timer is a global that HS_drawFocusRect counts down, so it is zeroed before and
    // after each test; a leftover count would make a later call draw a frame.
    void SetUp() override {
        q7n::qd::registerPortContexts();
        gHS_FocusRectTimer = 0;
    }
    void TearDown() override { gHS_FocusRectTimer = 0; }
    // The tests replace hooks and do not put them back themselves; these two members live as long
    // as the fixture and cover both hook sets the tests write to.
    q7n::hooks::Hooks<DrawToolHooks>::Scoped restore;
    q7n::hooks::Hooks<q7n::labelling::LabellingHooks>::Scoped restoreLabelling;
};

// The flip measures y from the bottom of the world, so the new origin is height minus the old
// bottom edge. For {10, 20, 30, 60} in a height of 100 that is y = 100 - 30 = 70, with x = 20,
// width 60 - 20 = 40 and height 30 - 10 = 20.
TEST_F(DrawTools, WorldRectanglesTurnBottomUp) {
    struct Case {
        Rect r;
        short height;
        CGRect expected;
    };
    const Case cases[] = {
        {{10, 20, 30, 60}, 100, {{20, 70}, {40, 20}}},
        {{0, 0, 100, 50}, 100, {{0, 0}, {50, 100}}},
        {{90, 5, 100, 6}, 100, {{5, 0}, {1, 10}}},
    };
    for (const Case& c : cases) {
        const CGRect got = q7n::labelling::worldRectToCGRect(c.r, c.height);
        EXPECT_EQ(got.origin.x, c.expected.origin.x);
        EXPECT_EQ(got.origin.y, c.expected.origin.y);
        EXPECT_EQ(got.size.width, c.expected.size.width);
        EXPECT_EQ(got.size.height, c.expected.size.height);
    }
}

// The bounding box of the pixels that are not black, as (left, top, right, bottom) inclusive.
static Rect litBox(const World& w) {
    // The box starts inside out. If no pixel is lit it stays that way, and right == -1 is what the
    // tests below read as "nothing drawn".
    Rect box{SHRT_MAX, SHRT_MAX, -1, -1};
    for (short y = 0; y < w.height(); ++y)
        for (short x = 0; x < w.width(); ++x) {
            const UInt8* p = w.px(x, y);
            // Alpha is left out because the worlds start with alpha 255 everywhere; counting it
            // would light every pixel.
            if (p[1] || p[2] || p[3]) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
    return box;
}

TEST_F(DrawTools, FrameIsAWhiteOutlineAtTheTurnedPosition) {
    World w(100, 100);
    HS_drawRectToWolrd(w.world, Rect{10, 20, 30, 60});
    // The one-unit stroke is centred on x = 20 and 60 and on y = 70 and 90 of the bottom-up space,
    // so it covers half of the pixels on either side of each line: columns 19, 20 and 59, 60, and
    // the rows 29, 30 (y = 70) and 9, 10 (y = 90) from the top. Nothing else is touched.
    const Rect box = litBox(w);
    EXPECT_EQ(box.left, 19);
    EXPECT_EQ(box.right, 60);
    EXPECT_EQ(box.top, 9);
    EXPECT_EQ(box.bottom, 30);
    struct Spot {
        long x, y;
        bool lit;
    };
    const Spot spots[] = {
        {19, 20, true}, {20, 20, true}, {21, 20, false}, {58, 20, false}, {59, 20, true},
        {60, 20, true}, {40, 9, true},  {40, 10, true},  {40, 11, false}, {40, 28, false},
        {40, 29, true}, {40, 30, true}, {40, 20, false}, {18, 20, false}, {40, 31, false},
    };
    for (const Spot& s : spots) {
        const UInt8* p = w.px(s.x, s.y);
        if (s.lit) {
            // Half covered, in white: the three colour bytes equal and about half.
            EXPECT_EQ(p[1], p[2]) << s.x << "," << s.y;
            EXPECT_EQ(p[2], p[3]) << s.x << "," << s.y;
            // Half of 255 is 127.5; the tolerance of 2 leaves room for rounding in the drawing.
            EXPECT_NEAR(p[1], 128, 2) << s.x << "," << s.y;
        } else {
            EXPECT_EQ(p[1] | p[2] | p[3], 0) << s.x << "," << s.y;
        }
    }

    World cyan(100, 100);
    // The three numbers are red, green and blue from 0 to 1, so 0, 1, 1 is cyan. Pixel (20, 20)
    // lies on the left line and is half covered: red stays 0 while green and blue reach about 128.
    HS_drawRectToWolrd(cyan.world, Rect{10, 20, 30, 60}, 0, 1, 1);
    const UInt8* p = cyan.px(20, 20);
    EXPECT_EQ(p[1], 0);
    EXPECT_NEAR(p[2], 128, 2);
    EXPECT_EQ(p[2], p[3]);

    World wide(100, 100);
    HS_drawRectToWolrd(wide.world, Rect{10, 20, 30, 60}, 1, 1, 1, 10);
    const Rect wideBox = litBox(wide);
    EXPECT_EQ(wideBox.left, 15) << "a width of 10 reaches 5 to each side";
    // The right line is centred on x = 60 and covers 55 up to 65, so the last lit column is 64. On
    // the left, 20 - 5 = 15 is the first.
    EXPECT_EQ(wideBox.right, 64);
}

TEST_F(DrawTools, TextOfLengthZeroDrawsNothing) {
    World w(200, 60);
    const std::vector<UInt8> before = w.pixels();
    // The argument after the text is the number of characters to draw. With 0 the text "ABC" must
    // be ignored, although the pointer is valid.
    HS_drawCStringToWolrd(w.world, Rect{0, 0, 50, 200}, "ABC", 0, 1, 1, 1);
    EXPECT_EQ(w.pixels(), before);
    HS_drawCStringToWolrd2(w.world, Rect{0, 0, 50, 200}, "ABC", 12, 0, 1, 1, 1);
    EXPECT_EQ(w.pixels(), before);
    HS_drawCStringToWolrd(w.world, Rect{0, 0, 50, 200}, "ABC", 3, 1, 1, 1);
    const Rect box = litBox(w);
    ASSERT_GE(box.right, 0) << "three letters draw something";
    EXPECT_LE(box.bottom, 50) << "the baseline is the rectangle's bottom edge";
}

TEST_F(DrawTools, FocusRectangleCountsDown) {
    gHS_FocusTargetRect = Rect{10, 10, 20, 20};
    World w(50, 50);
    // The timer is 0 from SetUp, so this call must return without drawing although a target
    // rectangle is set.
    HS_drawFocusRect(w.world);
    EXPECT_EQ(litBox(w).right, -1) << "nothing while the timer is 0";

    gHS_FocusRectTimer = 2;
    int converted = 0;
    q7n::labelling::labellingHooks().zoomToUnZoomRect = [&converted](Rect* r) {
        ++converted;
        *r = Rect{0, 0, 40, 40};
    };
    drawToolHooks().getNowDZoom2 = [] { return short(1); };
    HS_drawFocusRect(w.world);
    // Each drawn frame takes one from the timer, so the starting value of 2 allows exactly the two
    // draws of this test.
    EXPECT_EQ(gHS_FocusRectTimer, 1);
    EXPECT_EQ(converted, 0) << "a digital zoom other than 0 keeps the rectangle";
    EXPECT_EQ(litBox(w).right, 20);

    drawToolHooks().getNowDZoom2 = [] { return short(0); };
    HS_drawFocusRect(w.world);
    EXPECT_EQ(gHS_FocusRectTimer, 0);
    EXPECT_EQ(converted, 1);
    // The world still holds the first frame. The new one reaches further right, so the box grows
    // from 20 to 40.
    EXPECT_EQ(litBox(w).right, 40);
}

TEST_F(DrawTools, PngMarkersAreScaledIntoTheRectangle) {
    // A 2 × 2 opaque red picture written as a resource file.
    q7n::test::TempRoot root;
    UInt8 red[16];
    // Each pixel is alpha 255, red 255, green 0, blue 0, in the byte order of the worlds.
    for (int i = 0; i < 4; ++i) {
        red[i * 4] = 255;
        red[i * 4 + 1] = 255;
        red[i * 4 + 2] = 0;
        red[i * 4 + 3] = 0;
    }
    // The fields are data, height, width, row bytes; two pixels of 4 bytes make a row of 8.
    vImage_Buffer b{red, 2, 2, 8};
    CGImageRef image = vImage2CGImageRef(&b);
    Ptr png = CGImage2Data(image, kUTTypePNG);
    CGImageRelease(image);
    ASSERT_NE(png, nullptr);
    std::ofstream(root.path() / "marker.png", std::ios::binary).write(png, GetPtrSize(png));
    DisposePtr(png);
    q7n::res::setFolder(root.path());

    World w(40, 40);
    HS_drawPngToWolrd(w.world, "marker.png", Rect{10, 5, 30, 15});
    // The folder setting is not tied to this test's scope, so it is cleared as soon as the drawing
    // is done; the temporary folder goes away with root.
    q7n::res::setFolder({});
    const Rect box = litBox(w);
    // The picture fills the rectangle with its right and bottom edges excluded: columns 5 to 14
    // and rows 10 to 29. The 2 × 2 source is thus stretched to 10 × 20.
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.right, 14);
    EXPECT_EQ(box.bottom, 29);
    EXPECT_EQ(w.px(10, 20)[1], 255);
    // Red at 255 with blue at 0 also shows that the channels are not swapped on the way through
    // the PNG file.
    EXPECT_EQ(w.px(10, 20)[3], 0);
}

TEST_F(DrawTools, DrawingIntoNoWorldDoesNothing) {
    HS_drawRectToWolrd(nullptr, Rect{0, 0, 10, 10});
    HS_drawCStringToWolrd(nullptr, Rect{0, 0, 10, 10}, "A", 1, 1, 1, 1);
    HS_drawPngToWolrd(nullptr, "smallRedCross.png", Rect{0, 0, 10, 10});
    World w(20, 20);
    const std::vector<UInt8> before = w.pixels();
    // A picture that cannot be found must leave a valid world untouched, just as a null world must
    // be tolerated above.
    HS_drawPngToWolrd(w.world, "no such picture.png", Rect{0, 0, 10, 10});
    EXPECT_EQ(w.pixels(), before);
}

TEST(DrawToolsAlerts, PanelsCarryTheirStyleTitleAndButton) {
    q7n::test::FakeClock clock;
    q7n::test::ScriptedOperator op(clock);
    struct Case {
        const char* what;
        std::function<int()> call;
        q7n::ui::AlertStyle style;
        std::string title;
        std::string button;
    };
    const Case cases[] = {
        {"critical",
         [] {
             // This call's result is not used, so the lambda returns 1 itself to fit the check
             // shared with the calls that do return a value.
             HS_CriticalAlert("disk full");
             return 1;
         },
         q7n::ui::AlertStyle::Critical, "", "OK"},
        {"information", [] { return HS_InformationAlert("disk full", "Go"); },
         q7n::ui::AlertStyle::Informational, "", "Go"},
        {"information with title", [] { return HS_InformationAlert("disk full", "Go", "Disk"); },
         q7n::ui::AlertStyle::Informational, "Disk", "Go"},
        {"alert", [] { return HS_Alert("disk full", "Go"); }, q7n::ui::AlertStyle::Critical, "", "Go"},
        {"alert with OK", [] { return HS_Alert("disk full"); }, q7n::ui::AlertStyle::Critical, "", "OK"},
    };
    for (const Case& c : cases) {
        // Panels collect in op.shown; without clearing, the check for exactly one panel would fail
        // from the second case on.
        op.shown.clear();
        // The scripted operator answers with 0, and the alert functions are expected to return 1
        // for it.
        op.answer(0);
        EXPECT_EQ(c.call(), 1) << c.what;
        ASSERT_EQ(op.shown.size(), 1u) << c.what;
        const q7n::ui::AlertPanel& panel = op.shown[0];
        EXPECT_EQ(panel.style, c.style) << c.what;
        // The text may sit in either field of the panel; the test only asks that it appears in one
        // of them.
        EXPECT_EQ(panel.message.find("disk full") != std::string::npos ||
                      panel.informative.find("disk full") != std::string::npos,
                  true)
            << c.what;
        // An empty title in the table means the title is not checked, not that it must be empty.
        if (!c.title.empty()) {
            EXPECT_EQ(panel.title, c.title) << c.what;
        }
        ASSERT_EQ(panel.buttons.size(), 1u) << c.what;
        EXPECT_EQ(panel.buttons[0].title, c.button) << c.what;
    }
}

TEST(DrawToolsQuit, ForceQuitAsksTheApplicationToTerminate) {
    q7n::hooks::Hooks<DrawToolHooks>::Scoped restore;
    int asked = 0;
    // The replaced hook only counts, so the test process goes on running after HS_ForceQuit.
    drawToolHooks().terminateApplication = [&asked] { ++asked; };
    HS_ForceQuit();
    EXPECT_EQ(asked, 1);
}

TEST(DrawToolsNames, DuplicateStampNamesAreNumbered) {
    struct Case {
        const char* name;
        const char* search;
        std::size_t size;
        const char* expected;
    };
    // The number after the last occurrence of the search string goes up by one and is padded to
    // three digits: "a_b_009" gives "a_b_010", "R-12" gives "R-013", and 999 grows to 1000. Text
    // after the digits is dropped. Without a usable number, 001 is appended. In the size cases the
    // terminating zero counts: size 4 leaves three bytes, so "ab" has room for only half of the
    // two-byte character and stays "ab", while size 5 fits it whole.
    const Case cases[] = {
        {"chip_004", "_", 32, "chip_005"},
        {"chip", "_", 32, "chip_001"},
        {"chip_", "_", 32, "chip_001"},
        {"a_b_009", "_", 32, "a_b_010"},
        {"chip_999", "_", 32, "chip_1000"},
        {"chip_004x", "_", 32, "chip_005"},
        {"_chip", "_", 32, "_chip_001"}, // an occurrence at the very start does not count
        {"R-12", "-", 32, "R-013"},
        // Cut to the buffer: never past it, never inside a character.
        {"chip", "_", 6, "chip_"},
        {"chip_004", "_", 6, "chip_"},
        {"ab", "\xC3\xA9", 4, "ab"},
        {"ab", "\xC3\xA9", 5, "ab\xC3\xA9"},
        {"chip", "_", 1, ""},
    };
    for (const Case& c : cases) {
        // Eight bytes beyond the stated size keep the filler '#', so a write past the end shows up
        // in the loop below.
        std::vector<char> buffer(c.size + 8, '#');
        std::strncpy(buffer.data(), c.name, c.size);
        // strncpy adds no terminating zero when the name fills the buffer: "chip_004" at size 6
        // copies "chip_0", and this line cuts it to "chip_".
        buffer[c.size - 1] = 0;
        EXPECT_EQ(HS_getStampDupNameNumberWithSearchString(buffer.data(), c.size, c.search), 0);
        EXPECT_STREQ(buffer.data(), c.expected) << c.name << " size " << c.size;
        for (std::size_t i = c.size; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], '#') << "written past the buffer";
    }
}

TEST_F(DrawTools, GammaTypesPickTheirTable) {
    // Each table maps every channel to a value that names it.
    static UInt8 tables[4][768];
    const UInt8 marks[4] = {11, 22, 33, 44};
    // A table is 768 bytes, 256 for each of three channels. Filling it with one value makes the
    // result independent of the pixel's old colour, so the value found names the table used.
    for (int t = 0; t < 4; ++t) std::memset(tables[t], marks[t], sizeof tables[t]);
    drawToolHooks().getTmpGammaTable = [](float g) -> const UInt8* {
        return g == 1.0f ? tables[0] : tables[1];
    };
    drawToolHooks().getGPGammaTable = [](float g) -> const UInt8* {
        return g == 1.0f ? tables[2] : tables[3];
    };
    const Rect r{2, 2, 4, 4};
    // Types 1 and 2 take the first hook's table for gamma 1.0 and for another gamma, types 3 and 4
    // the second hook's in the same way. Types 0, 5 and 6 lie outside the range and must change
    // nothing.
    for (int type = 0; type <= 6; ++type) {
        World w(8, 8);
        w.set(3, 3, 100, 100, 100);
        const std::vector<UInt8> before = w.pixels();
        HS_tmpGamma(w.world, &r, type);
        if (type < 1 || type > 4) {
            EXPECT_EQ(w.pixels(), before) << "type " << type;
            continue;
        }
        const UInt8 m = marks[type - 1];
        EXPECT_EQ(w.px(3, 3)[0], 255) << "alpha unchanged";
        EXPECT_EQ(w.px(3, 3)[1], m) << "type " << type;
        EXPECT_EQ(w.px(2, 2)[3], m) << "type " << type;
        // The rectangle's bottom and right edges are excluded, so {2, 2, 4, 4} covers only pixels
        // 2 and 3 in each direction.
        EXPECT_EQ(w.px(4, 4)[1], 0) << "outside the rectangle";
        EXPECT_EQ(w.px(1, 2)[1], 0) << "outside the rectangle";
    }
    drawToolHooks().getTmpGammaTable = [](float) -> const UInt8* { return nullptr; };
    World w(8, 8);
    const std::vector<UInt8> before = w.pixels();
    HS_tmpGamma(w.world, &r, 1);
    EXPECT_EQ(w.pixels(), before) << "no table";
}

TEST_F(DrawTools, ContrastToolRunsItsStepsOnTheRectangleOnly) {
    std::vector<std::string> steps;
    // Each step adds to the red byte of every pixel it is given, so the count shows how many ran.
    auto bump = [](vImage_Buffer* b) {
        // The loop runs over the buffer's own height and width, so the marks also show which part
        // of the world each step was given.
        for (std::size_t y = 0; y < b->height; ++y)
            for (std::size_t x = 0; x < b->width; ++x)
                ++static_cast<UInt8*>(b->data)[y * b->rowBytes + x * 4 + 1];
    };
    drawToolHooks().equalization = [&](vImage_Buffer* b) {
        steps.push_back("equalise");
        bump(b);
    };
    drawToolHooks().contrastStretch = [&](vImage_Buffer* b) {
        steps.push_back("stretch");
        bump(b);
    };
    drawToolHooks().blur = [&](vImage_Buffer* b, int size) {
        steps.push_back("blur " + std::to_string(size));
        bump(b);
    };
    World w(10, 10);
    HS_HistContrust(w.world, Rect{2, 3, 5, 7});
    // The order matters as well as the set: the steps are compared as a sequence, and the blur
    // must be called with size 1.
    EXPECT_EQ(steps, (std::vector<std::string>{"equalise", "stretch", "blur 1"}));
    for (long y = 0; y < 10; ++y)
        for (long x = 0; x < 10; ++x) {
            const bool inside = y >= 2 && y < 5 && x >= 3 && x < 7;
            // Three steps add one each, so 3 inside means that all of them worked on the world's
            // own pixels; 0 outside means that none went beyond the rectangle.
            EXPECT_EQ(w.px(x, y)[1], inside ? 3 : 0) << x << "," << y;
        }

    // The colour tool equalises a copy only.
    steps.clear();
    HS_colorReplace(w.world, Rect{2, 3, 5, 7}, 1, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(steps, std::vector<std::string>{"equalise"});
    // The red byte is still 3 from the contrast tool. Equalising in place would have made it 4.
    EXPECT_EQ(w.px(3, 2)[1], 3);
}

TEST_F(DrawTools, BlackAndWhiteTestShowsTheSelectedObject) {
    q7n::test::FakeClock clock;
    int liveSteps = 0, equalised = 0;
    drawToolHooks().doSGIdleIdle = [&liveSteps] { ++liveSteps; };
    drawToolHooks().equalization = [&equalised](vImage_Buffer*) { ++equalised; };
    drawToolHooks().selectedObjectRect = [](Rect*) { return false; };
    HS_TESTBW();
    EXPECT_EQ(liveSteps, 0) << "nothing without a selected object";

    World board(20, 20);
    // gWorld is a global. It is put back right after the call, before board is disposed of, so it
    // never points to a dead world.
    GWorldPtr saved = gWorld;
    gWorld = board.world;
    drawToolHooks().selectedObjectRect = [](Rect* r) {
        *r = Rect{2, 2, 6, 6};
        return true;
    };
    const std::uint64_t before = q7n::time::microseconds();
    HS_TESTBW();
    gWorld = saved;
    EXPECT_EQ(liveSteps, 1);
    EXPECT_EQ(equalised, 1);
    // A tick is 1/60 second, so 60 ticks are 1,000,000 microseconds on the test's clock.
    EXPECT_GE(q7n::time::microseconds() - before, 1'000'000u) << "shown for 60 ticks";
}

TEST(DrawToolsColour, RangesSelectAndWrapAround) {
    // Channel 1 runs through every value; the conversion swaps channels 1 and 3, which hold the
    // same value, so the looked-up channel 1 is the value itself.
    cv::Mat source(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i) source.at<cv::Vec3b>(0, i) = cv::Vec3b(UInt8(i), 128, UInt8(i));
    cv::Mat out;
    // The first range has its low end above its high end, 170 to 10, and is read as wrapping past
    // 255: values 170 to 255 and 0 to 10 are selected. The other two ranges take everything.
    cv_ColorReplace(source, out, cv::COLOR_BGR2RGB, 170, 10, 0, 255, 0, 255, 1, 2, 3);
    ASSERT_EQ(out.type(), CV_8UC3);
    for (int i = 0; i < 256; ++i) {
        const bool selected = i >= 170 || i <= 10;
        const cv::Vec3b v = out.at<cv::Vec3b>(0, i);
        EXPECT_EQ(v, selected ? cv::Vec3b(1, 2, 3) : cv::Vec3b(0, 0, 0)) << i;
    }
    // A plain range, and a second channel that rules a pixel out.
    cv_ColorReplace(source, out, cv::COLOR_BGR2RGB, 20, 30, 0, 127, 0, 255, 9, 9, 9);
    // Channel 2 is 128 in every pixel, just above the limit of 127, so even values 20 to 30 of
    // channel 1 are refused.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(out.at<cv::Vec3b>(0, i), cv::Vec3b(0, 0, 0)) << i;
}

TEST(DrawToolsColour, ColourReplaceSelectsByHueSaturationValue) {
    // Three ARGB pixels: pure red, pure green, darker red.
    UInt8 pixels[12] = {255, 255, 0, 0, 255, 0, 255, 0, 255, 100, 0, 0};
    // One row of three pixels, 12 bytes long.
    vImage_Buffer b{pixels, 1, 3, 12};
    // Red is hue 0, saturation 255, value 255; 10 % around it keeps value 229 .. 255.
    cvColorReplace(&b, 0, 255, 255, 10, 7, 8, 9);
    // The colour 7, 8, 9 is given as blue, green, red, so it appears as 9, 8, 7 in the buffer.
    // Green fails on hue and the darker red on its value of 100, below 229; both turn black and
    // keep their alpha.
    const UInt8 expected[12] = {255, 9, 8, 7, 255, 0, 0, 0, 255, 0, 0, 0};
    EXPECT_EQ(std::memcmp(pixels, expected, sizeof expected), 0);

    UInt8 grey[16] = {255, 10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40};
    vImage_Buffer g{grey, 2, 2, 8};
    // Starting at -1 proves that all three entries are written, including those that become 0.
    double mean[3] = {-1, -1, -1};
    cvAverage(&g, mean);
    // (10 + 20 + 30 + 40) / 4 = 25; alpha takes no part.
    EXPECT_DOUBLE_EQ(mean[0], 25);
    EXPECT_EQ(mean[1], 0);
    EXPECT_EQ(mean[2], 0);
}

TEST(DrawToolsHistory, NgCountsAreListedNewestFirst) {
    q7n::test::TempRoot root;
    q7n::test::FakeClock clock;
    // A log left open by earlier code would keep its old place; closing it first lets the next
    // entry open the file under the temporary root.
    Debug_Close();
    q7n::hooks::Hooks<DrawToolHooks>::Scoped restore;
    std::vector<long> asked;
    drawToolHooks().pastNgCount = [&asked](long k) {
        asked.push_back(k);
        // Boards are asked for with 0 for the newest and negative numbers going back, so the
        // counts are 10, 11 and 12.
        return short(10 - k);
    };
    drawToolHooks().pastInspectionCount = [] { return SInt32(0); };
    debugTTLNGcnt();
    EXPECT_TRUE(asked.empty()) << "nothing listed without inspections";

    drawToolHooks().pastInspectionCount = [] { return SInt32(3); };
    debugTTLNGcnt();
    // The log is closed before it is read, so that every entry is in the file.
    Debug_Close();
    EXPECT_EQ(asked, (std::vector<long>{0, -1, -2}));
    std::ifstream in(root.path() / "Library/Logs/LogQ7N.log", std::ios::binary);
    // One stamped log line per board: the 18-character time stamp, then the entry.
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.size() >= 18 ? line.substr(18) : line);
    // The newest board is called "Now"; the others carry their place in the run, total plus
    // offset: 3 - 1 = 2 and 3 - 2 = 1. The count follows in brackets.
    EXPECT_EQ(lines, (std::vector<std::string>{"Now  (10)", "2  (11)", "1  (12)"}));
}

} // namespace draw_tools_test
