// The red spectrum of a fillet on small generated worlds: directions, the empty spectrum, the
// comparison with and without peak alignment, the search of a shifted fillet, and the fillet check's
// similarity and colour-volume deviation.
#include <gtest/gtest.h>

#include <functional>

#include "checks/color/fillet_spectrum.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// A 32-bit world whose red level (0 to 31) at (h, v) is given by a function.
struct RedWorld {
    RedWorld(short w, short h, const std::function<int(int, int)>& level) {
        const Rect r{0, 0, h, w};
        EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(world);
        for (int v = 0; v < h; ++v)
            for (int x = 0; x < w; ++x) {
                auto* p = reinterpret_cast<UInt8*>((**pm).baseAddr + v * (**pm).rowBytes) + 4 * x;
                p[0] = 0;
                p[1] = UInt8(level(x, v) << 3);
                p[2] = p[3] = 0;
            }
    }
    ~RedWorld() { DisposeGWorld(world); }
    RedWorld(const RedWorld&) = delete;
    RedWorld& operator=(const RedWorld&) = delete;
    GWorldPtr world = nullptr;
};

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

} // namespace
