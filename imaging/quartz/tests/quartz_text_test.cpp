// Text and pictures drawn into ports: the front functions' colour and shadow, the font the
// language picks, the text frame, and the three picture forms. Text is compared by the extent
// and the prevailing shade of its ink, which hold whatever face fontconfig resolves to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <optional>
#include <string>

#include "imaging/quartz/port_painter.h"
#include "imaging/quartz/quartz_text.h"
#include "platform/base/pascal_strings.h"
#include "platform/qd/cg_font_text.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

using q7n::test::TestWorld;

namespace {

using q7n::test::ScopedEnv;

// Starts inside out, so the first pixel taken in sets all four edges and an untouched extent reads
// as empty. The edges are inclusive, hence the + 1: left 45 and right 54 are 10 pixels wide.
struct Extent {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1; // inclusive
    bool empty() const { return right < left; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// Bits 16 to 23 of a 0xAARRGGBB pixel. Red alone can stand for the shade of the text here, because
// the text is drawn in black or white.
int redOf(std::uint32_t p) {
    return int(p >> 16 & 0xFF);
}

// The extent of the pixels whose red is below the limit (ink on white).
Extent inkExtent(const TestWorld& w, int below = 200) {
    Extent e;
    w.forEach([&](int h, int v) {
        // The limit itself does not count as ink. At 200 the faint antialiased rims are left out,
        // so they cannot widen the extent; a caller passing 255 counts the slightest darkening.
        if (redOf(w.px(h, v)) >= below) return;
        e.left = std::min(e.left, h), e.right = std::max(e.right, h);
        e.top = std::min(e.top, v), e.bottom = std::max(e.bottom, v);
    });
    return e;
}

// The most frequent red value among inked pixels: the shade inside the glyphs' strokes.
std::optional<int> prevailingInk(const TestWorld& w) {
    std::map<int, int> counts;
    w.forEach([&](int h, int v) {
        const int r = redOf(w.px(h, v));
        // White and the palest rims, 250 and up, stay out of the count; otherwise the paper would
        // win every vote.
        if (r < 250) ++counts[r];
    });
    // No ink is reported apart from a shade, since 0 is a valid result: solid black.
    if (counts.empty()) return std::nullopt;
    // The map runs from dark to light and max_element keeps the first of equals, so a tie goes to
    // the darker shade: 40 pixels each of 0 and 64 give 0.
    return std::max_element(counts.begin(), counts.end(),
                            [](auto& a, auto& b) { return a.second < b.second; })
        ->first;
}

// The starting state the ink helpers rely on. Opaque white is also the value that tests compare
// with to find pixels nothing has touched.
void fillWhite(TestWorld& w) {
    w.forEach([&](int h, int v) { w.setPx(h, v, 0xFFFFFFFFu); });
}

// Registers the Quartz drawing before each test and sets the language to English, so the font
// choice does not follow the settings of the machine. A test about languages sets its own value on
// top.
class QuartzText : public ::testing::Test {
protected:
    void SetUp() override { q7n::quartz::registerQuartz(); }
    q7n::test::TempRoot root_;
    ScopedEnv language_{"LANGUAGE", "en"};
};

// One pen mode with the operation colour's red. The alpha is the expected outcome, not an input:
// blendRed / 65535 in blend mode and 1 in the other modes.
struct PenModeCase {
    const char* name;
    short mode;
    unsigned short blendRed;
    double alpha;
};

class FrontColour : public QuartzText, public ::testing::WithParamInterface<PenModeCase> {};

TEST_P(FrontColour, AlphaComesFromTheBlendRedOnlyInBlendMode) {
    const PenModeCase& c = GetParam();
    TestWorld w(32, Rect{0, 0, 80, 260});
    ASSERT_TRUE(w.ok());
    fillWhite(w);
    const RGBColor black{0, 0, 0};
    // Green and blue stay 0, so an alpha taken from either of them would make the text vanish and
    // fail the cases that expect ink.
    const RGBColor blend{c.blendRed, 0, 0};
    RGBForeColor(&black);
    OpColor(&blend);
    PenMode(c.mode);
    // Large upright stems give many fully covered pixels, so the commonest shade is that of the
    // stroke and not that of its antialiased rim.
    TextSize(48);
    MoveTo(10, 60);
    drawString(q7n::PascalString("IIIII").bytes);
    const auto ink = prevailingInk(w);
    // The exact comparison holds because the table writes this case as a literal 0. Nothing may be
    // drawn then, and there is no shade left to measure.
    if (c.alpha == 0) {
        EXPECT_FALSE(ink);
        return;
    }
    ASSERT_TRUE(ink);
    // Black at alpha a over white leaves 255 × (1 − a) inside the strokes.
    EXPECT_NEAR(*ink, 255 * (1 - c.alpha), 2.0);
}

// 57344 / 65535 is about 0.875 and leaves a red near 32; 32768 gives about 0.5 and a red near
// 127.5. The copy and pattern cases carry the same 57344 but expect solid black, which shows that
// the operation colour has no say there.
INSTANTIATE_TEST_SUITE_P(Modes, FrontColour,
                         ::testing::Values(PenModeCase{"blend", blend, 57344, 57344.0 / 65535},
                                           PenModeCase{"blend_half", blend, 32768, 32768.0 / 65535},
                                           PenModeCase{"blend_red_zero", blend, 0, 0},
                                           PenModeCase{"copy", srcCopy, 57344, 1},
                                           PenModeCase{"pattern_or", patOr, 57344, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(QuartzText, UnicodeShadowIsBlackAtThreeQuartersTwoPixelsRightAndDown) {
    const auto text = q7n::PascalString("HIH");
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};

    // The same text in black at alpha 0.75 at the pen itself.
    TestWorld plain(32, Rect{0, 0, 90, 200});
    ASSERT_TRUE(plain.ok());
    fillWhite(plain);
    // A writable buffer and not a literal, because the call may replace the name in it, as the
    // language tests below check.
    char font[256] = "Times";
    // A Point holds v before h: {60, 20} is the same pen position as MoveTo(20, 60) further down.
    CGDrawATSUIString(plain.world(), "HIH", Point{60, 20}, 40, font, 0, 0, 0, 0.75f, 0, 0);

    // The shadow alone, where the text itself is white on white.
    TestWorld shadowed(32, Rect{0, 0, 90, 200});
    ASSERT_TRUE(shadowed.ok());
    fillWhite(shadowed);
    RGBForeColor(&white);
    PenMode(srcCopy);
    TextFont(kFontIDTimes);
    TextSize(40);
    MoveTo(20, 60);
    drawStringUni(text.bytes, 0, 0, 2);

    const Extent s = inkExtent(shadowed), p = inkExtent(plain);
    ASSERT_FALSE(s.empty());
    ASSERT_FALSE(p.empty());
    // Only the right and bottom edges are compared. The white text lies up and to the left of its
    // shadow and hides parts of the shadow's other edges.
    EXPECT_EQ(s.right, p.right + 2);
    EXPECT_EQ(s.bottom, p.bottom + 2);
    // Wherever the white text does not reach, the shadow is the black text moved by (2, 2),
    // and inside its strokes black at alpha 0.75 over white.
    int shadowOnly = 0;
    shadowed.forEach([&](int h, int v) {
        // The first two rows and columns have no pixel two steps up and left to compare with.
        // Where the plain text left any ink, the white text covers the shadow, so those pixels are
        // skipped too.
        if (h < 2 || v < 2 || plain.px(h, v) != 0xFFFFFFFFu) return;
        const int expected = redOf(plain.px(h - 2, v - 2));
        EXPECT_NEAR(redOf(shadowed.px(h, v)), expected, 1) << h << "," << v;
        // Counts the pixels with real shadow ink. Without this the loop would also pass on a blank
        // world, wherever white is compared with white.
        shadowOnly += expected < 200;
    });
    EXPECT_GT(shadowOnly, 20);
    const auto shade = prevailingInk(plain);
    ASSERT_TRUE(shade);
    // Black at alpha 0.75 leaves a quarter of the white: 255 × 0.25 = 63.75.
    EXPECT_NEAR(*shade, 255 * 0.25, 2.0);
}

// The name handed in and the name expected in the same buffer after the call.
struct LanguageCase {
    const char* name;
    const char* language; // null: no preferred language
    const char* given;
    const char* expected;
};

class LanguageFont : public QuartzText, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageFont, FirstLanguageDecidesTheFontName) {
    const LanguageCase& c = GetParam();
    // LANGUAGE, LC_ALL, LC_MESSAGES and LANG are the variables gettext consults for the message
    // language. All four are set here, so no setting of the machine decides a case; the case
    // without a language uses an empty LANGUAGE and the C locale.
    ScopedEnv language("LANGUAGE", c.language ? c.language : "");
    ScopedEnv all("LC_ALL", c.language ? nullptr : "C");
    ScopedEnv messages("LC_MESSAGES", nullptr);
    ScopedEnv lang("LANG", nullptr);
    TestWorld w(32, Rect{0, 0, 40, 120});
    ASSERT_TRUE(w.ok());
    char font[256];
    std::snprintf(font, sizeof font, "%s", c.given);
    // The outcome is read from the buffer, not from the pixels: the call writes the name it
    // settled on over the one given.
    CGDrawATSUIString(w.world(), "Text", Point{30, 5}, 18, font, 0, 0, 0, 1, 0, 0);
    EXPECT_STREQ(font, c.expected);
}

// English, French and no language at all turn the given name into Times Bold, and Thai turns it
// into Ayuthaya. Japanese, Korean, Chinese and Russian keep what was given, even an empty name.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageFont,
                         ::testing::Values(LanguageCase{"english", "en", "Osaka", "Times Bold"},
                                           LanguageCase{"english_region", "en_GB", "Helvetica", "Times Bold"},
                                           LanguageCase{"french", "fr", "Osaka", "Times Bold"},
                                           LanguageCase{"none", nullptr, "Osaka", "Times Bold"},
                                           LanguageCase{"thai", "th", "Osaka", "Ayuthaya"},
                                           LanguageCase{"japanese", "ja", "Osaka", "Osaka"},
                                           LanguageCase{"korean", "ko", "AppleGothic", "AppleGothic"},
                                           LanguageCase{"chinese_simplified", "zh_CN", "", ""},
                                           LanguageCase{"russian", "ru", "Geneva", "Geneva"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(QuartzText, PlainStringStartsAtTheBaselinePoint) {
    TestWorld w(32, Rect{0, 0, 80, 120});
    ASSERT_TRUE(w.ok());
    fillWhite(w);
    // Baseline at v = 50, start at h = 30. The checks below leave room for the side bearing and
    // for antialiasing.
    CGDrawString(w.world(), "I", Point{50, 30}, 36, "Times-Roman", 0, 0, 0, 1, 0, 0, 0);
    const Extent e = inkExtent(w);
    ASSERT_FALSE(e.empty());
    // The glyph stands on the baseline (its outline half a pixel below) and starts near h.
    EXPECT_GE(e.bottom, 48);
    EXPECT_LE(e.bottom, 50);
    EXPECT_GE(e.left, 29);
    EXPECT_LE(e.left, 36);
    EXPECT_LT(e.top, 50 - 20);
}

TEST_F(QuartzText, FrameTurnsAndStretchesTheText) {
    auto extentOf = [](float angle, float scale) {
        TestWorld w(32, Rect{0, 0, 240, 240});
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a lambda that returns an Extent.
        EXPECT_TRUE(w.ok());
        fillWhite(w);
        TextSize(24);
        // Eight letters make the run clearly wider than high, so a turn shows in the proportions.
        // A scale of 0 leaves the text unstretched, which is why the run at scale 2 is held
        // against it.
        CGDrawString(w.world(), "IIIIIIII", Point{120, 80}, 24, "Times-Roman", 0, 0, 0, 1, angle, scale, 0);
        return inkExtent(w);
    };
    const Extent flat = extentOf(0, 0);
    const Extent turned = extentOf(float(std::numbers::pi / 2), 0);
    const Extent tall = extentOf(0, 2);
    ASSERT_FALSE(flat.empty() || turned.empty() || tall.empty());
    EXPECT_GT(flat.width(), flat.height());
    // A quarter turn counter-clockwise: the run goes upwards, as wide as the text was high.
    EXPECT_GT(turned.height(), turned.width());
    EXPECT_NEAR(turned.height(), flat.width(), 3);
    EXPECT_NEAR(turned.width(), flat.height(), 3);
    // The stretch works on the height alone. The height gets the wider tolerance because doubling
    // it also doubles any rounding in the flat measure.
    EXPECT_NEAR(tall.width(), flat.width(), 2);
    EXPECT_NEAR(tall.height(), 2 * flat.height(), 4);
}

TEST_F(QuartzText, DrawStringAlwaysUsesTimesRoman) {
    TestWorld front(32, Rect{0, 0, 60, 200});
    TestWorld direct(32, Rect{0, 0, 60, 200});
    ASSERT_TRUE(front.ok() && direct.ok());
    fillWhite(front);
    fillWhite(direct);
    const RGBColor black{0, 0, 0};
    // Two worlds exist, so the one meant for the port-based calls is made current explicitly; the
    // direct call names its world itself.
    SetGWorld(front.world(), nullptr);
    RGBForeColor(&black);
    PenMode(srcCopy);
    // Helvetica is selected on purpose: if the port's font were used, the pixels would differ from
    // the Times-Roman reference.
    TextFont(kFontIDHelvetica);
    TextSize(20);
    MoveTo(10, 40);
    drawString(q7n::PascalString("Rag Hog").bytes);
    CGDrawString(direct.world(), "Rag Hog", Point{40, 10}, 20, "Times-Roman", 0, 0, 0, 1, 0, 0, 0);
    int differing = 0;
    front.forEach([&](int h, int v) { differing += front.px(h, v) != direct.px(h, v); });
    EXPECT_EQ(differing, 0);
    // Two blank worlds would also be equal, so there must be ink.
    EXPECT_FALSE(inkExtent(front).empty());
}

TEST_F(QuartzText, NoFontOrTextDrawsNothing) {
    TestWorld w(32, Rect{0, 0, 40, 100});
    ASSERT_TRUE(w.ok());
    fillWhite(w);
    CGDrawString(w.world(), "Text", Point{30, 5}, 18, nullptr, 0, 0, 0, 1, 0, 0, 0);
    CGDrawString(w.world(), "Text", Point{30, 5}, 18, "", 0, 0, 0, 1, 0, 0, 0);
    CGDrawString(w.world(), nullptr, Point{30, 5}, 18, "Times-Roman", 0, 0, 0, 1, 0, 0, 0);
    CGDrawString(nullptr, "Text", Point{30, 5}, 18, "Times-Roman", 0, 0, 0, 1, 0, 0, 0);
    // The limit of 255 makes even the faintest trace from one of the four calls fail the test.
    EXPECT_TRUE(inkExtent(w, 255).empty());
}

TEST_F(QuartzText, AtsuiTextIsCutAtTheUnitLimit) {
    // 300 characters, of which only the first 256 units fit: the ink ends well before the
    // place the whole text would reach.
    TestWorld w(32, Rect{0, 0, 30, 4000});
    ASSERT_TRUE(w.ok());
    fillWhite(w);
    // Even at a full 12 pixels per letter, 300 letters take 3600 of the 4000 pixels. The port's
    // edge therefore cannot be what cuts the text.
    const std::string text(300, 'I');
    char font[256] = "";
    CGDrawATSUIString(w.world(), text.c_str(), Point{20, 0}, 12, font, 0, 0, 0, 1, 0, 0);
    const Extent all = inkExtent(w);
    fillWhite(w);
    // Exactly 256 letters serve as the reference. Equal right edges mean the other 44 letters
    // added nothing.
    CGDrawATSUIString(w.world(), std::string(256, 'I').c_str(), Point{20, 0}, 12, font, 0, 0, 0, 1, 0, 0);
    const Extent cut = inkExtent(w);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.right, cut.right);
}

// Records a solid red picture, 10 by 6, from a world that is gone once SetUp returns. The unequal
// sides let a quarter turn show as swapped width and height. The fixture owns the picture and
// disposes of it after each test.
class QuartzPictures : public QuartzText {
protected:
    void SetUp() override {
        QuartzText::SetUp();
        TestWorld red(32, Rect{0, 0, 6, 10}); // 10 wide, 6 high
        ASSERT_TRUE(red.ok());
        red.forEach([&](int h, int v) { red.setPx(h, v, 0xFFFF0000u); });
        picture_ = getWorldPicture(red.world(), red.bounds());
        ASSERT_TRUE(picture_);
    }
    void TearDown() override { DisposeHandle(reinterpret_cast<Handle>(picture_)); }
    // The extent of pure red pixels.
    static Extent redExtent(const TestWorld& w) {
        Extent e;
        w.forEach([&](int h, int v) {
            // Exact red only: blended rim pixels do not count, so the edges must fall on whole
            // pixels to give the expected extent.
            if (w.px(h, v) != 0xFFFF0000u) return;
            e.left = std::min(e.left, h), e.right = std::max(e.right, h);
            e.top = std::min(e.top, v), e.bottom = std::max(e.bottom, v);
        });
        return e;
    }
    PicHandle picture_ = nullptr;
};

TEST_F(QuartzPictures, PointFormCentresThePictureAtItsOwnSize) {
    TestWorld w(32, Rect{0, 0, 80, 100});
    ASSERT_TRUE(w.ok());
    fillWhite(w);
    CGContextRef c = nullptr;
    ASSERT_EQ(QDCreateCGContextForPort(w.world(), &c), noErr);
    CGDrawPicture(w.world(), picture_, Point{40, 50}, c, 1.0f, 0.0f);
    const Extent e = redExtent(w);
    // The centre is h = 50, v = 40. Half of 10 to the left gives 45 to 54, and half of 6 upwards
    // gives 37 to 42.
    EXPECT_EQ(e.left, 45);
    EXPECT_EQ(e.right, 54);
    EXPECT_EQ(e.top, 37);
    EXPECT_EQ(e.bottom, 42);
    // Turned a quarter about the point: 6 wide and 10 high on the same centre.
    fillWhite(w);
    CGDrawPicture(w.world(), picture_, Point{40, 50}, c, 1.0f, float(std::numbers::pi / 2));
    const Extent t = redExtent(w);
    EXPECT_EQ(t.width(), 6);
    EXPECT_EQ(t.height(), 10);
    // With the sides swapped, the same centre gives 50 − 3 = 47 and 40 − 5 = 35.
    EXPECT_EQ(t.left, 47);
    EXPECT_EQ(t.top, 35);
    CGContextRelease(c);
}

TEST_F(QuartzPictures, RectFormsScaleIntoTheRect) {
    TestWorld w(32, Rect{0, 0, 60, 60});
    ASSERT_TRUE(w.ok());
    const Rect r{10, 10, 22, 30}; // 20 wide, 12 high
    fillWhite(w);
    CGDrawPicture(w.world(), picture_, &r);
    Extent e = redExtent(w);
    // A Rect's right and bottom lie outside it, so 30 and 22 make 29 and 21 the last red column
    // and row.
    EXPECT_EQ(e.left, 10);
    EXPECT_EQ(e.right, 29);
    EXPECT_EQ(e.top, 10);
    EXPECT_EQ(e.bottom, 21);

    CGContextRef c = nullptr;
    ASSERT_EQ(QDCreateCGContextForPort(w.world(), &c), noErr);
    fillWhite(w);
    CGDrawPicture(w.world(), picture_, &r, c, 1.0f, 0.0f);
    e = redExtent(w);
    EXPECT_EQ(e.left, 10);
    EXPECT_EQ(e.bottom, 21);

    // Half the alpha: red halfway over white.
    fillWhite(w);
    CGDrawPicture(w.world(), picture_, &r, c, 0.5f, 0.0f);
    const std::uint32_t p = w.px(20, 15);
    // Red is 255 in both the picture and the paper, so it stays. Green falls from 255 to about
    // 127.5 and shows the alpha.
    EXPECT_EQ(redOf(p), 255);
    EXPECT_NEAR(int(p >> 8 & 0xFF), 128, 1);
    EXPECT_EQ(w.px(5, 5), 0xFFFFFFFFu);

    // A quarter turn about the Rect's centre (20, 16): 12 wide, 20 high.
    fillWhite(w);
    CGDrawPicture(w.world(), picture_, &r, c, 1.0f, float(std::numbers::pi / 2));
    e = redExtent(w);
    EXPECT_EQ(e.width(), 12);
    EXPECT_EQ(e.height(), 20);
    // Half of 12 left of h = 20 is 14, and half of 20 above v = 16 is 6. The turned picture thus
    // reaches beyond the Rect at top and bottom.
    EXPECT_EQ(e.left, 14);
    EXPECT_EQ(e.top, 6);
    CGContextRelease(c);
}

TEST_F(QuartzPictures, TurnedPicturesAndTextKeepToAPathClip) {
    TestWorld w(32, Rect{0, 0, 60, 60});
    ASSERT_TRUE(w.ok());
    fillWhite(w);
    CGContextRef c = nullptr;
    ASSERT_EQ(QDCreateCGContextForPort(w.world(), &c), noErr);
    // A triangle over the left part of the port (flipped space): nothing right of x = 30.
    CGContextSaveGState(c);
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, 0, 0);
    CGContextAddLineToPoint(c, 30, 0);
    CGContextAddLineToPoint(c, 30, 60);
    CGContextClosePath(c);
    CGContextClip(c);
    const Rect r{10, 10, 50, 50};
    // The Rect runs from 10 to 50, across the clip's edge at 30, so an ignored clip would leave
    // red on the right. The four wide letters below cross the same edge.
    CGDrawPicture(w.world(), picture_, &r, c, 1.0f, float(std::numbers::pi / 2));
    q7n::cg::FontTextStyle style;
    style.fontName = "Times-Roman";
    style.size = 30;
    q7n::cg::drawFontText(c, "MMMM", q7n::cg::Affine::translation(0, 10), style);
    CGContextRestoreGState(c);
    CGContextRelease(c);
    int outside = 0, inside = 0;
    w.forEach([&](int h, int v) {
        // Column 30 may still hold a blended rim of the clip, so outside begins at 31. The count
        // inside proves that something was drawn at all.
        const bool drawn = w.px(h, v) != 0xFFFFFFFFu;
        (h >= 31 ? outside : inside) += drawn;
    });
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0);
}

} // namespace
