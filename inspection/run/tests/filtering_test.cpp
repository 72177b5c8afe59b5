// The object filter chain: for the object's settings, the picture the chain leaves is the one its
// operators leave when run by hand with the chain's arguments in the chain's order; the board
// view's gradation step marks the picture where it runs.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camera/camera_kind.h"
#include "checks/color/gradation.h"
#include "checks/color/pick_up_color.h"
#include "checks/matching/color_emphasis.h"
#include "imaging/filters/binarise.h"
#include "imaging/filters/color_stats.h"
#include "imaging/filters/contrast.h"
#include "imaging/filters/edges.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/pixels/side_led.h"
#include "inspection/filtering.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_memory.h"
#include "model/settings/prefers.h"
#include "platform/base/not_yet.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace inspection;

// One step of the chain run by hand on a world.
using Step = std::function<void(GWorldPtr world, Rect rect)>;

// Both pictures under comparison start from the same generated world: chain() sends one through
// filtering(), byHand() sends another through the listed operators, and the tests compare the
// bytes. Outside the rectangle the bytes count too, so a step that strays beyond it on one path
// only fails the comparison.
class FilteringTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handles are cleared, so a preference or object setting a test does not write reads
        // as zero, and its step stays off or takes zero as its argument.
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        world = textured();
        o = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
    }
    void TearDown() override {
        DisposeHandle(reinterpret_cast<Handle>(o));
        DisposeGWorld(world);
        DisposeHandle(gPreH);
        // gPreH is a global that outlives the fixture; nulling it keeps a later reader from
        // following a disposed handle.
        gPreH = nullptr;
    }
    // A 20 × 20 world of gradients in every channel.
    static GWorldPtr textured() {
        GWorldPtr w = nullptr;
        const Rect bounds{0, 0, 20, 20};
        EXPECT_EQ(NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(w);
        auto* base = reinterpret_cast<UInt8*>((**pm).baseAddr);
        // The top two bits of a PixMap's rowBytes are flags, not length, so they are masked off
        // before any address is computed.
        const long rowBytes = (**pm).rowBytes & 0x3FFF;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                UInt8* p = base + y * rowBytes + 4 * x;
                // No channel overflows its byte: red and green reach 12 * 19 = 228, the last one 6
                // * 38 + 7 = 235. The x % 3 ripple breaks the even ramp, which a symmetric average
                // would leave almost unchanged.
                p[0] = 255, p[1] = UInt8(12 * x), p[2] = UInt8(12 * y),
                p[3] = UInt8(6 * (x + y) + 7 * (x % 3));
            }
        return w;
    }
    static std::vector<UInt8> pixels(GWorldPtr w) {
        PixMapHandle pm = GetGWorldPixMap(w);
        const auto* base = reinterpret_cast<const UInt8*>((**pm).baseAddr);
        // Copies whole rows, with any padding at their ends, and assumes the 20 rows that
        // textured() makes.
        return std::vector<UInt8>(base, base + 20 * ((**pm).rowBytes & 0x3FFF));
    }
    // The picture the steps leave on a fresh textured world.
    static std::vector<UInt8> byHand(const std::vector<Step>& steps, Rect rect) {
        GWorldPtr w = textured();
        // Each step gets its own copy of the rectangle, so an operator that writes through the
        // pointer it is given cannot shift the rectangle of the next step.
        for (const Step& s : steps) s(w, rect);
        std::vector<UInt8> out = pixels(w);
        DisposeGWorld(w);
        return out;
    }
    // The chain on a fresh textured world.
    std::vector<UInt8> chain(Rect rect, bool withWork, long averaging) {
        // A new world for each call keeps one case's filtering out of the next. The filtered world
        // stays in the member, so a map taken from the old one before this call is no longer
        // valid.
        DisposeGWorld(world);
        world = textured();
        // When a work world is asked for, it is the filtered world itself; hiContrast2() mirrors
        // that by passing the same map twice.
        filtering(world, rect, withWork ? world : nullptr, o, averaging);
        return pixels(world);
    }

    static PixMapHandle map(GWorldPtr w) { return GetGWorldPixMap(w); }
    static Step redScale(SInt16 parameter, SInt16 level) {
        // The arguments are captured by value because the step runs after this function has
        // returned.
        return [=](GWorldPtr w, Rect r) { ::PickUpColorEffect(w, r, parameter, level, 0); };
    }
    static Step emphasis(UInt8 colour, UInt8 range, SInt32 parameter) {
        return [=](GWorldPtr w, Rect r) { ::EmphasisColor(w, r, colour, range, parameter); };
    }
    static Step moji(long contrast) {
        return [=](GWorldPtr w, Rect r) { ::moji(map(w), r, contrast); };
    }
    static Step averagingOf(short size) {
        return [=](GWorldPtr w, Rect r) { ::averaging(map(w), &r, size); };
    }
    static Step autoBW() {
        return [](GWorldPtr w, Rect r) { ::autoBW(map(w), &r, 0); };
    }
    static Step autoBWForML(long lamp) {
        return [=](GWorldPtr w, Rect r) { ::autoBW_forML(w, &r, lamp); };
    }
    static Step hiContrast(long averaging, long code) {
        return [=](GWorldPtr w, Rect r) { ::HiContrast(map(w), r, averaging, code); };
    }
    static Step edge() {
        return [](GWorldPtr w, Rect r) { ::Edge(map(w), &r); };
    }
    // The object's own gradation step, as the board view's live test applies it.
    Step graded() const {
        // Only the handle is captured. The gradation settings are read when the step runs, so a
        // step built in a case table still sees what the loop later writes to the object.
        return [obj = o](GWorldPtr w, Rect r) { color::doGrade(map(w), &r, obj); };
    }
    static Step hiContrast2(bool withWork, long averaging, long code) {
        return [=](GWorldPtr w, Rect r) {
            ::HiContrast2(map(w), withWork ? map(w) : nullptr, r, averaging, code);
        };
    }
    static Step gamma(int type) {
        return [=](GWorldPtr w, Rect r) { ::HS_tmpGamma(w, &r, type); };
    }

    GWorldPtr world = nullptr;
    OBJ** o = nullptr;
};

// The lines the log would get while a test runs.
std::vector<std::string>& loggedLines() {
    // Static storage lets the log sink be a lambda without captures. The lines outlive a test, so
    // a test clears them before it starts collecting.
    static std::vector<std::string> lines;
    return lines;
}

TEST_F(FilteringTest, AColourPickObjectComesOutPickedInItsLampColour) {
    struct Case {
        const char* what;
        SInt32 blueLamp;
        int keptChannel; // byte of the pixel that may stay lit: 1 red, 3 blue
    };
    const Case cases[] = {{"red lamps", 0, 1}, {"blue lamps", 1, 3}};
    loggedLines().clear();
    setLineSink([](std::string_view line) { loggedLines().emplace_back(line); });
    const Rect rect{2, 2, 18, 18};
    const std::vector<UInt8> untouched = pixels(world);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The lamp preference is also the parameter expected of the colour pick: 0 must keep byte
        // 1 of the pixel, 1 must keep byte 3.
        prefs::write<SInt32>(kPrefSideLedIsBlue, c.blueLamp);
        (**o).flags = kObjFilterRedScale;
        obj::set<SInt16>(o, kObjFilterLevel, 2);
        obj::set<SInt32>(o, kObjFilterWhiteLevel, 0);
        const std::vector<UInt8> filtered = chain(rect, false, 0);
        EXPECT_EQ(filtered, byHand({redScale(SInt16(c.blueLamp), 2), hiContrast2(false, 0, 0)}, rect));
        // Inside the rectangle only the lamp's channel is left, and some of it stays.
        PixMapHandle pm = GetGWorldPixMap(world);
        const long rowBytes = (**pm).rowBytes & 0x3FFF;
        bool lit = false;
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                for (int ch = 1; ch <= 3; ++ch) {
                    // Byte 0 of the pixel is left out, as it holds 255 and no colour. For x = 2, y
                    // = 2 and channel 3 the index is 2 * rowBytes + 11.
                    const UInt8 level = filtered[std::size_t(y * rowBytes + 4 * x + ch)];
                    if (ch == c.keptChannel)
                        lit = lit || level != 0;
                    else
                        EXPECT_EQ(level, 0) << x << "," << y << " channel " << ch;
                }
        // Without this an all-black rectangle would pass, since the loop only demands that the
        // other two channels are zero.
        EXPECT_TRUE(lit);
        EXPECT_NE(filtered, untouched);
    }
    // The sink is removed before the lines are read, so that output of later tests does not go on
    // collecting here.
    setLineSink(nullptr);
    // Comparing pictures cannot reveal an operator that merely reports itself as not built,
    // because the chain and the steps by hand would share it; the log can.
    for (const std::string& line : loggedLines())
        EXPECT_EQ(line.find("not yet built"), std::string::npos) << line;
}

TEST_F(FilteringTest, StepsRunInTheirOrderByTheObjectsSettings) {
    struct Case {
        const char* name;
        UInt32 flags;
        SInt16 level;
        UInt8 emphasis;
        SInt32 white;
        UInt8 ml;
        SInt32 rgb;
        std::vector<Step> expected;
    };
    const SInt32 highContrast = SInt32(0xFFF10003u);
    // The expected steps follow from the settings. In the second case level 4 goes to the colour
    // pick as it is and, with preference 44 at 100, gives moji 96; the emphasis takes 5 from the
    // object, 9 from the byte after it and 250 from preference 1830. In the high contrast case one
    // HiContrast step stands for both the binarisation and the closing HiContrast2, and the edge
    // filter follows it.
    const Case cases[] = {
        {"nothing set: only the averaging", 0, 0, 0, 0x20000, 0, 0, {hiContrast2(false, 3, 0x20000)}},
        {"everything after the gamma",
         kObjFilterRedScale | kObjFilterBW | kObjFilterEdge | kObjFilterGrade,
         4,
         5,
         0,
         0,
         0,
         {redScale(0, 4), emphasis(5, 9, 250), moji(96), edge(), graded(), hiContrast2(false, 3, 0)}},
        {"high contrast takes the averaging in",
         kObjFilterBW | kObjFilterEdge,
         4,
         0,
         highContrast,
         0,
         0,
         {hiContrast(3, highContrast), edge()}},
        {"averaging only",
         kObjFilterBW,
         kFilterAveragingOnly,
         0,
         0,
         0,
         0,
         {averagingOf(1001), hiContrast2(false, 3, 0)}},
        {"automatic level",
         kObjFilterBW,
         kFilterAutomaticBW,
         0,
         0,
         0,
         0,
         {autoBW(), hiContrast2(false, 3, 0)}},
        {"automatic on an RGB machine with the learned binarisation",
         kObjFilterBW,
         kFilterAutomaticBW,
         0,
         0,
         1,
         1,
         {autoBWForML(2), hiContrast2(false, 3, 0)}},
        {"learned binarisation needs the RGB machine",
         kObjFilterBW,
         kFilterAutomaticBW,
         0,
         0,
         1,
         0,
         {autoBW(), hiContrast2(false, 3, 0)}},
    };
    prefs::write<SInt32>(44, 100);
    prefs::write<SInt32>(kPrefSideLedIsBlue, 0);
    prefs::write<SInt32>(1830, 250);
    ScopedValue<SInt32> lamp{gSideLedIsBlue, 0};
    const Rect rect{2, 2, 12, 12};
    const std::vector<UInt8> untouched = pixels(world);
    for (const Case& c : cases) {
        ScopedValue<SInt32> rgb{gMMCBIs198_RGB, c.rgb};
        (**o).flags = c.flags;
        // One object serves all cases, so each case writes every setting it varies, zeros
        // included; otherwise a value from the case before would switch on a step. The gamma is
        // never written here and stays zero.
        obj::set<SInt16>(o, kObjFilterLevel, c.level);
        obj::set<UInt8>(o, kObjFilterEmphasis, c.emphasis);
        obj::set<UInt8>(o, kObjFilterEmphasis + 1, 9);
        obj::set<SInt32>(o, kObjFilterWhiteLevel, c.white);
        obj::set<UInt8>(o, kObjFilterMLBinarise, c.ml);
        const std::vector<UInt8> filtered = chain(rect, false, 3);
        // Had the chain left the picture as it was, a list of steps without effect would match it
        // too, so a visible change is required first.
        EXPECT_NE(filtered, untouched) << c.name;
        EXPECT_EQ(filtered, byHand(c.expected, rect)) << c.name;
    }
    // Without a character threshold a level other than 15 binarises automatically.
    prefs::write<SInt32>(44, 0);
    (**o).flags = kObjFilterBW;
    obj::set<SInt16>(o, kObjFilterLevel, 4);
    obj::set<SInt32>(o, kObjFilterWhiteLevel, 0);
    // The same level 4 that gave moji with a threshold of 100 now gives autoBW. The call also
    // shows that the work world and a negative averaging reach HiContrast2 unchanged.
    EXPECT_EQ(chain(rect, true, -2), byHand({autoBW(), hiContrast2(true, -2, 0)}, rect));
}

TEST_F(FilteringTest, GammaOnlyOnTheGammaBoardOrFaceAndNotOnRGBDOAL2) {
    struct Case {
        SInt16 gamma;
        SInt32 board, face, doal2, rgb;
        bool applied;
    };
    // Either the board or the face at 8 is enough, but a face of 2 is not, and gamma 0 switches
    // the step off even with both at 8. DOAL2 blocks it only together with RGB: 1, 1 gives no
    // gamma, 1, 0 still does.
    const Case cases[] = {
        {3, 8, 0, 0, 0, true},  {3, 0, 8, 0, 0, true}, {3, 0, 0, 0, 0, false}, {0, 8, 8, 0, 0, false},
        {3, 8, 0, 1, 1, false}, {3, 8, 0, 1, 0, true}, {3, 0, 2, 0, 0, false},
    };
    // The capture board's gamma table of type 3: an inverting one, so that the gamma shows.
    hooks::Hooks<labelling::DrawToolHooks>::Scoped tablesScope;
    std::array<UInt8, 768> inverting{};
    // The table is three runs of 256 entries, each falling from 255 to 0: entry 0 is 255, entry
    // 255 is 0 and entry 256 is 255 again.
    for (std::size_t i = 0; i < inverting.size(); ++i) inverting[i] = UInt8(255 - i % 256);
    // The hook has to be in place before withGamma is built below, as the steps by hand need the
    // same table as the chain.
    labelling::drawToolHooks().getGPGammaTable = [&](float) -> const UInt8* { return inverting.data(); };
    const Rect rect{0, 0, 10, 10};
    const std::vector<UInt8> withGamma = byHand({gamma(3), hiContrast2(false, 1, 0)}, rect);
    const std::vector<UInt8> withoutGamma = byHand({hiContrast2(false, 1, 0)}, rect);
    // If the two pictures were equal, every case below would pass whether or not the gamma ran.
    ASSERT_NE(withGamma, withoutGamma) << "the gamma shows in the picture";
    for (const Case& c : cases) {
        ScopedValue<SInt32> board{isPCIVideo, c.board};
        ScopedValue<SInt32> face{isRenewalWindowFace, c.face};
        ScopedValue<SInt32> doal2{gHasDOAL2, c.doal2};
        ScopedValue<SInt32> rgb{gMMCBIs198_RGB, c.rgb};
        obj::set<SInt16>(o, kObjFilterGamma, c.gamma);
        EXPECT_EQ(chain(rect, false, 1), c.applied ? withGamma : withoutGamma) << c.board << " " << c.face;
    }
}

// The real operators on real pixels: the chain leaves what lies outside its rectangle alone.
TEST(FilteringPixels, OnlyTheRectangleChanges) {
    // This test does not use the fixture, so it sets up and releases its own preferences.
    gPreH = NewHandleClear(long(sizeof(Prefers)));
    GWorldPtr w = nullptr;
    const Rect bounds{0, 0, 16, 16};
    ASSERT_EQ(NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(w);
    auto* base = reinterpret_cast<UInt8*>((**pm).baseAddr);
    const long rowBytes = (**pm).rowBytes & 0x3FFF;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            UInt8* p = base + y * rowBytes + 4 * x;
            p[0] = 255, p[1] = UInt8(16 * x), p[2] = UInt8(16 * y), p[3] = UInt8(8 * (x + y));
        }
    // The copy is taken before the filter runs, because filtering() changes the world in place.
    std::vector<UInt8> before(base, base + 16 * rowBytes);
    OBJ** o = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
    (**o).flags = kObjFilterEdge;
    obj::set<UInt8>(o, kObjFilterEmphasis, 0x1);
    obj::set<SInt32>(o, kObjFilterWhiteLevel, 0x40000);
    filtering(w, Rect{4, 4, 12, 12}, nullptr, o, 1);
    bool inside = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The right and bottom edges do not belong to a Rect, so 4 to 12 covers pixels 4 to
            // 11, 64 of the 256.
            const bool in = y >= 4 && y < 12 && x >= 4 && x < 12;
            const bool same =
                std::memcmp(before.data() + y * rowBytes + 4 * x, base + y * rowBytes + 4 * x, 4) == 0;
            if (!in) {
                EXPECT_TRUE(same) << x << "," << y;
            }
            // At least one pixel inside must differ; a chain that did nothing would otherwise meet
            // the check on the outside.
            if (in && !same) inside = true;
        }
    EXPECT_TRUE(inside);
    DisposeHandle(reinterpret_cast<Handle>(o));
    DisposeGWorld(w);
    DisposeHandle(gPreH);
    gPreH = nullptr;
}

} // namespace
} // namespace q7n::test
