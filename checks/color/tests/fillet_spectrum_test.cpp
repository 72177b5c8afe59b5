// The red spectrum of a fillet on small generated worlds: directions, the empty spectrum, the
// comparison with and without peak alignment, the search of a shifted fillet, the fillet check's
// similarity and colour-volume deviation; the drawing of the spectra, the check's view and the
// fillet editor's panels, offscreen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "checks/color/color_hooks.h"
#include "checks/color/fillet_spectrum.h"
#include "checks/color/tests/red_world.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/marks.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "tests/support/scoped_value.h"

namespace {

using q7n::test::RedWorld;

constexpr int kShiftKey = 56;

class FilletSpectrumTest : public ::testing::Test {
protected:
    void SetUp() override {
        q7n::model::resetProgramState();
        gPreH = NewHandleClear(kPrefersSize);
        obj = newObj();
        (**obj).rect = rect;
    }
    void TearDown() override {
        q7n::model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    const Rect rect{0, 0, 16, 16};
    OBJ** obj = nullptr;
};

// Without the orientation flag both spectra are made; with it, the one along the longer side, or
// along the shorter side when the orientation bit is set.
TEST_F(FilletSpectrumTest, DirectionFromTheObject) {
    struct Case {
        bool flag, shorter;
        Rect r;
        short direction;
    };
    const Case cases[] = {
        {false, false, Rect{0, 0, 8, 16}, 0}, {true, false, Rect{0, 0, 8, 16}, 1},
        {true, false, Rect{0, 0, 16, 8}, -1}, {true, true, Rect{0, 0, 8, 16}, -1},
        {true, true, Rect{0, 0, 16, 8}, 1},   {true, true, Rect{0, 0, 16, 16}, -1},
        {true, false, Rect{0, 0, 16, 16}, 1},
    };
    RedWorld w(16, 16, [](int, int) { return 10; });
    for (const Case& c : cases) {
        (**obj).flags = c.flag ? 0x04000000u : 0u;
        q7n::obj::set<UInt16>(obj, 66, c.shorter ? 0x8000 : 0);
        SpectrumRed s(w.world, obj, c.r);
        EXPECT_EQ(s.GetDirection(), c.direction) << c.r.right << "x" << c.r.bottom;
        EXPECT_EQ(s.spectrumRed(), c.direction);
    }
}

// A black rectangle has no peak: nothing is normalised, its totals are 0 and so are its
// percentages.
TEST_F(FilletSpectrumTest, BlackRectangleHasNoSpectrum) {
    RedWorld black(16, 16, [](int, int) { return 0; });
    SpectrumRed s(black.world, obj, rect);
    s.spectrumRed();
    EXPECT_EQ(s.GetSpectrumRedTTL(), 0);
    EXPECT_EQ(s.GetSpectrumRedCount(), 0);
    long px = -1, py = -1;
    s.GetDiff2Percent(&px, &py);
    EXPECT_EQ(px, 0);
    EXPECT_EQ(py, 0);
}

// Spectra compare index by index; with the just-peak switch a single peak and its circularly
// shifted copy are the same spectrum.
TEST_F(FilletSpectrumTest, PeakAlignedComparison) {
    const auto stripe = [](int row) { return [row](int, int v) { return v == row ? 31 : 0; }; };
    RedWorld a(16, 16, stripe(4)), b(16, 16, stripe(11));
    for (const long justPeak : {0L, 1L}) {
        SpectrumRed sa(a.world, obj, rect), sb(b.world, obj, rect);
        sa.SetJustPeak(justPeak);
        sa.spectrumRedX();
        sb.spectrumRedX();
        if (justPeak)
            EXPECT_EQ(sa.spectrumSubX(sb), 100);
        else
            EXPECT_LT(sa.spectrumSubX(sb), 50);
        SpectrumRed same(a.world, obj, rect);
        same.spectrumRedX();
        EXPECT_EQ(sa.spectrumSubX(same), 100) << justPeak;
    }
}

// The search finds the row (column) shift of a fillet moved inside the search area, counted from
// the centre of the range; a search area as high as the picture has one place, shift 0.
TEST_F(FilletSpectrumTest, SearchFindsTheShift) {
    // a small bump of red: one bright row and column at (5, 6) of the picture
    const auto bump = [](int dh, int dv) {
        return [dh, dv](int h, int v) { return (v == 6 + dv ? 20 : 0) + (h == 5 + dh ? 10 : 0); };
    };
    RedWorld picture(16, 16, bump(0, 0));
    struct Case {
        int dh, dv;
        short grow; // the search area around the picture's rectangle
    };
    for (const Case& c : {Case{0, 0, 4}, Case{2, -1, 4}, Case{-3, 3, 4}, Case{1, 1, 0}}) {
        RedWorld capture(32, 32, [&](int h, int v) { return bump(c.dh, c.dv)(h - 8, v - 8); });
        SpectrumRed s(picture.world, obj, rect);
        const Rect search{short(8 - c.grow), short(8 - c.grow), short(24 + c.grow), short(24 + c.grow)};
        const long v = s.FindBySpectrumX(capture.world, search, 0x7FFFFFFF);
        const long h = s.FindBySpectrumY(capture.world, search, 0x7FFFFFFF);
        EXPECT_EQ(v, c.grow ? c.dv : 0) << c.dh << "," << c.dv;
        EXPECT_EQ(h, c.grow ? c.dh : 0) << c.dh << "," << c.dv;
    }
}

// The fillet check: the same fillet at half the brightness has nearly the same shape (the
// smoothing rounds) and, with a volume weight, a negative deviation of weight x 50 %; without a
// weight none. A fillet against itself is alike in every way.
TEST_F(FilletSpectrumTest, CheckComparesShapeAndVolume) {
    const auto fillet = [](int scale) {
        return [scale](int h, int) { return scale * (h < 4 ? h + 1 : h >= 12 ? 16 - h : 0); };
    };
    RedWorld picture(16, 16, fillet(4)), dim(16, 16, fillet(2));
    struct Case {
        UInt8 weight; // the high byte of the spectrum word
        long deviation;
    };
    for (const Case& c : {Case{0, 0}, Case{4, -10}, Case{1, -15}}) {
        q7n::prefs::write<SInt32>(1630, 30); // the weight of setting 1
        q7n::obj::set<UInt16>(obj, 74, UInt16(c.weight << 8 | 1));
        const auto [similarity, deviation] = FilletSpectrumCheck(obj, dim.world, picture.world, rect, 70);
        EXPECT_GE(similarity, 95) << int(c.weight);
        EXPECT_EQ(deviation, c.deviation) << int(c.weight);
    }
    const auto [same, none] = FilletSpectrumCheck(obj, picture.world, picture.world, rect, 70);
    EXPECT_EQ(same, 100);
    EXPECT_EQ(none, 0);
}

// The drawing tests draw into a canvas world that stands for the live view: tvRect is its bounds.
class SpectrumViewTest : public FilletSpectrumTest {
protected:
    static constexpr Rect kTv{0, 0, 100, 200};
    static constexpr RGBColor kBlue{0, 0, 0xFFFF};

    void SetUp() override {
        FilletSpectrumTest::SetUp();
        ::tvRect = kTv;
    }
    static std::uint32_t rgb(const RGBColor& c) {
        return std::uint32_t(c.red >> 8) << 16 | std::uint32_t(c.green >> 8) << 8 |
               std::uint32_t(c.blue >> 8);
    }
    static bool painted(const q7n::test::TestWorld& w, int h, int v, const RGBColor& c) {
        return (w.px(h, v) & 0xFFFFFF) == rgb(c);
    }
    // The pixels of r that have the colour, row by row.
    static std::vector<bool> mask(const q7n::test::TestWorld& w, const Rect& r, const RGBColor& c) {
        std::vector<bool> m;
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) m.push_back(painted(w, h, v, c));
        return m;
    }
    // The length of the X bar of a row: painted pixels right of its start column.
    static int barLength(const q7n::test::TestWorld& w, int start, int v, const RGBColor& c) {
        int n = 0;
        while (start + 1 + n < kTv.right && painted(w, start + 1 + n, v, c)) ++n;
        return n;
    }

    q7n::test::ScopedValue<Rect> tvHooks{::tvRect, ::tvRect};
};

// The bars turn back to the left (top) exactly when twice the rectangle's right (bottom) edge less
// its left (top) edge reaches the live view's right (bottom) edge: one pixel before it they still
// point outwards.
TEST_F(SpectrumViewTest, BarsTurnBackAtTheLiveViewEdge) {
    RedWorld red(10, 10, [](int, int) { return 20; });
    struct Case {
        Rect r;
        bool right, down;
    };
    const Case cases[] = {
        {Rect{20, 61, 30, 130}, true, true},   // 2 x 130 - 61 = 199
        {Rect{20, 60, 30, 130}, false, true},  // 200
        {Rect{20, 59, 30, 130}, false, true},  // 201
        {Rect{21, 100, 60, 110}, true, true},  // 2 x 60 - 21 = 99
        {Rect{20, 100, 60, 110}, true, false}, // 100
        {Rect{19, 100, 60, 110}, true, false}, // 101
    };
    for (const Case& c : cases) {
        q7n::test::TestWorld canvas(32, kTv);
        SpectrumRed s(red.world, obj, Rect{0, 0, 10, 10});
        s.spectrumRed();
        s.DrawXY(c.r);
        const int midV = (c.r.top + c.r.bottom) / 2, midH = (c.r.left + c.r.right) / 2;
        EXPECT_EQ(painted(canvas, c.r.right + 1, midV, kBlue), c.right) << c.r.left << "," << c.r.top;
        EXPECT_EQ(painted(canvas, c.r.left - 2, midV, kBlue), !c.right) << c.r.left << "," << c.r.top;
        EXPECT_EQ(painted(canvas, midH, c.r.bottom + 1, kBlue), c.down) << c.r.left << "," << c.r.top;
        EXPECT_EQ(painted(canvas, midH, c.r.top - 2, kBlue), !c.down) << c.r.left << "," << c.r.top;
    }
}

// Another analyser's spectrum is drawn from its first sample, or from the sample that meets this
// one's peak (wrapping round its end); the absolute difference of two aligned copies of one
// fillet draws no bar at all.
TEST_F(SpectrumViewTest, OtherSpectrumAlignedAndDifference) {
    const auto stripe = [](int row) { return [row](int, int v) { return v == row ? 31 : 0; }; };
    struct Case {
        int rowA, rowB;
        long justPeak;
        bool difference;
        int longest; // the first row with the longest bar
        int maxLength;
        int alsoRow; // another row as long, or -1
    };
    const Case cases[] = {
        {4, 11, 0, false, 11, 16, -1},
        {12, 2, 1, false, 12, 16, -1}, // B's peak reached by wrapping round
        {4, 11, 1, true, 0, 0, -1},
        {4, 11, 0, true, 4, 16, 11},
    };
    const Rect r{20, 20, 36, 36};
    for (const Case& c : cases) {
        RedWorld a(16, 16, stripe(c.rowA)), b(16, 16, stripe(c.rowB));
        SpectrumRed sa(a.world, obj, rect), sb(b.world, obj, rect);
        sa.SetJustPeak(c.justPeak);
        sa.spectrumRedX();
        sb.spectrumRedX();
        q7n::test::TestWorld canvas(32, kTv);
        if (c.difference)
            sa.DrawAbsSubXY(r, sb);
        else
            sa.DrawXY(r, sb);
        int longest = 0, maxLength = -1;
        for (int row = 0; row < 16; ++row)
            if (const int n = barLength(canvas, r.right, r.top + row, kBlue); n > maxLength) {
                maxLength = n;
                longest = row;
            }
        EXPECT_EQ(longest, c.longest) << c.rowA << " " << c.justPeak << c.difference;
        EXPECT_EQ(maxLength, c.maxLength) << c.rowA << " " << c.justPeak << c.difference;
        if (c.alsoRow >= 0) {
            EXPECT_EQ(barLength(canvas, r.right, r.top + c.alsoRow, kBlue), c.maxLength);
        }
    }
}

// The check view: the shown value and its colour by the first test that fails (similarity, less
// the peak penalty, less the volume deviation), green when none does; the text centred in the
// rectangle is exactly the value, and the fore colour ends black.
class CheckViewTest : public SpectrumViewTest {
protected:
    static constexpr Rect kView{30, 40, 60, 100};

    // The text as the view should draw it, in the colour, into a canvas of its own.
    static std::vector<bool> expectedText(const char* text, const RGBColor& colour) {
        q7n::test::TestWorld reference(32, kTv);
        Str255 p;
        CopyCStringToPascal(text, p);
        Rect box = kView;
        const Point at = centerText(&box, p);
        RGBForeColor(&colour);
        MoveTo(at.h, at.v);
        DrawString(p);
        return mask(reference, kView, colour);
    }
};

TEST_F(CheckViewTest, ShownValueAndColour) {
    const auto uniform = [](int level) { return [level](int, int) { return level; }; };
    const auto stripe = [](int row) { return [row](int, int v) { return v == row ? 31 : 0; }; };
    struct Case {
        const char* what;
        std::function<int(int, int)> capture, picture;
        SInt32 options; // just-peak and judge-peak
        UInt8 weight;   // the volume weight setting (5 x it, percent)
        long threshold;
        long shown;
        RGBColor colour;
    };
    // alike: similarity 100; shifted stripes aligned at the peak: similarity 95, peak penalty 5;
    // half the colour with weight 20 %: similarity 100, volume deviation 10.
    const Case cases[] = {
        {"similarity", uniform(20), uniform(20), 0, 0, 101, 100, RGBColor{0xBDC0, 0x6000, 0}},
        {"peak", stripe(4), stripe(11), 6, 0, 93, 90, RGBColor{0xFFFF, 0, 0xFFFF}},
        {"peak passed", stripe(4), stripe(11), 6, 0, 90, 95, RGBColor{0, 0xFFFF, 0}},
        {"volume", uniform(10), uniform(20), 0, 4, 95, 90, RGBColor{0xFFFF, 0xFFFF, 0}},
        {"good", uniform(10), uniform(20), 0, 4, 85, 90, RGBColor{0, 0xFFFF, 0}},
    };
    for (const Case& c : cases) {
        q7n::prefs::write<SInt32>(1626, c.options);
        q7n::obj::set<UInt16>(obj, 74, UInt16(c.weight << 8));
        RedWorld a(16, 16, c.capture), b(16, 16, c.picture);
        const std::vector<bool> expected = expectedText(std::to_string(c.shown).c_str(), c.colour);
        q7n::test::TestWorld canvas(32, kTv);
        EXPECT_EQ(FilletSpectrumCheckView(obj, a.world, b.world, kView, c.threshold), c.shown) << c.what;
        EXPECT_EQ(mask(canvas, kView, c.colour), expected) << c.what;
        EXPECT_TRUE(std::count(expected.begin(), expected.end(), true) > 0) << c.what;
        RGBColor fore;
        GetForeColor(&fore);
        EXPECT_EQ(rgb(fore), 0u) << c.what;
        // the picture's spectra as blue bars beside the rectangle, the capture's over them in red
        const Rect beside{kView.top, kView.right, kView.bottom, short(kView.right + 40)};
        for (const RGBColor& spectra : {kBlue, RGBColor{0xFFFF, 0, 0}}) {
            const std::vector<bool> m = mask(canvas, beside, spectra);
            EXPECT_GT(std::count(m.begin(), m.end(), true), 0) << c.what;
        }
    }
}

// While Shift is held the text is the similarity and the volume deviation; the answer stays the
// shown value.
TEST_F(CheckViewTest, ShiftShowsSimilarityAndVolume) {
    q7n::obj::set<UInt16>(obj, 74, UInt16(4 << 8));
    RedWorld a(16, 16, [](int, int) { return 10; }), b(16, 16, [](int, int) { return 20; });
    q7n::test::ScriptedInput input;
    input.at(0, [](q7n::input::InputFeed& f) { f.keyPressed(kShiftKey); });
    input.at(1, [](q7n::input::InputFeed& f) { f.keyReleased(kShiftKey); });
    const RGBColor yellow{0xFFFF, 0xFFFF, 0};
    for (const char* text : {"100(10)", "90"}) {
        q7n::input::inputState().poll();
        const std::vector<bool> expected = expectedText(text, yellow);
        q7n::test::TestWorld canvas(32, kTv);
        EXPECT_EQ(FilletSpectrumCheckView(obj, a.world, b.world, kView, 95), 90) << text;
        EXPECT_EQ(mask(canvas, kView, yellow), expected) << text;
        input.tick();
    }
}

// Without a picture only the capture's spectra are drawn, beside the rectangle, and the answer is 0.
TEST_F(CheckViewTest, WithoutPictureOnlyTheSpectra) {
    RedWorld a(16, 16, [](int, int) { return 20; });
    q7n::test::TestWorld canvas(32, kTv);
    EXPECT_EQ(FilletSpectrumCheckView(obj, a.world, nullptr, kView, 0), 0);
    EXPECT_TRUE(painted(canvas, kView.right + 1, kView.top + 8, kBlue));
    EXPECT_TRUE(painted(canvas, kView.left + 8, kView.bottom + 1, kBlue));
    const std::vector<bool> inside = mask(canvas, kView, kBlue);
    EXPECT_EQ(std::count(inside.begin(), inside.end(), true), 0);
}

// The fillet editor: the object's area is filtered in place through the object's filters, and
// each spectrum of the filtered area fills its panel (a bar as long as the panel, plus its start
// pixel); the port is the caller's again afterwards.
TEST_F(SpectrumViewTest, EditorFiltersAndFillsThePanels) {
    q7n::hooks::Hooks<q7n::color::ColorHooks>::Scoped colorHooks;
    Rect filtered{};
    OBJ** filteredObj = nullptr;
    // a stand-in filter that blackens the left half of the area
    q7n::color::colorHooks().filtering = [&](GWorldPtr w, Rect r, GWorldPtr, OBJ** o, long) {
        filtered = r;
        filteredObj = o;
        PixMapHandle pm = GetGWorldPixMap(w);
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < (r.left + r.right) / 2; ++h)
                std::fill_n(reinterpret_cast<UInt8*>((**pm).baseAddr + v * (**pm).rowBytes) + 4 * h, 4, 0);
    };
    q7n::test::TestWorld canvas(32, Rect{0, 0, 60, 60});
    const Rect r{10, 10, 26, 26};
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) canvas.setPx(h, v, 0xFFA00000); // red level 20
    CGrafPtr before = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&before, &device);
    FilletSpectrumForEdit(obj, canvas.world(), r, Rect{10, 26, 26, 46}, Rect{26, 10, 46, 26});
    CGrafPtr after = nullptr;
    GetGWorld(&after, &device);
    EXPECT_EQ(after, before);
    const Rect area{0, 0, 16, 16};
    EXPECT_TRUE(EqualRect(&filtered, &area));
    EXPECT_EQ(filteredObj, obj);
    EXPECT_EQ(canvas.px(12, 12) & 0xFFFFFF, 0u);        // filtered
    EXPECT_EQ(canvas.px(20, 12) & 0xFFFFFF, 0xA00000u); // kept
    for (const int v : {10, 17, 25}) {
        EXPECT_TRUE(painted(canvas, 46, v, kBlue)) << v;
        EXPECT_FALSE(painted(canvas, 47, v, kBlue)) << v;
    }
    EXPECT_FALSE(painted(canvas, 12, 27, kBlue)); // a black column has no bar
    EXPECT_TRUE(painted(canvas, 20, 46, kBlue));
    EXPECT_FALSE(painted(canvas, 20, 47, kBlue));
}

} // namespace
