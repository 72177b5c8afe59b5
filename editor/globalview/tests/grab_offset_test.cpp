// The offset between two grabs of one field: a board-like picture grabbed twice, the second moved
// and carrying camera noise, measured serially and on the task pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "editor/globalview/grab_offset.h"
#include "imaging/pixels/pixels.h"
#include "imaging/tasks/mp_tasks.h"
#include "platform/toolbox/quickdraw.h"

using namespace q7n::globalview;

namespace {

// A 32-bit world whose red plane is a board field: dark solder mask with bright pads and traces,
// every feature moved by (dh, dv); noise adds camera grain of that many levels either way.
struct FieldWorld {
    GWorldPtr w = nullptr;
    FieldWorld(int width, int height, int dh = 0, int dv = 0, int noise = 0, bool black = false) {
        Rect r{0, 0, short(height), short(width)};
        EXPECT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(w);
        std::mt19937 grain(7);
        std::uniform_int_distribution<int> jitter(-noise, noise);
        for (int v = 0; v < height; ++v)
            for (int h = 0; h < width; ++h) {
                int level = black ? 0 : scene(h - dh, v - dv);
                if (!black && noise) level = std::clamp(level + jitter(grain), 0, 255);
                UInt8* p = pixelAddress(pm, h, v);
                p[0] = 0xFF;
                p[1] = UInt8(level);
                p[2] = UInt8(level / 2);
                p[3] = UInt8(level / 3);
            }
    }
    ~FieldWorld() {
        if (w) DisposeGWorld(w);
    }
    FieldWorld(const FieldWorld&) = delete;
    FieldWorld& operator=(const FieldWorld&) = delete;

    // Pads of unequal sizes at unequal pitches and two traces, so no shift repeats the picture.
    static int scene(int h, int v) {
        static const Rect pads[] = {{12, 20, 30, 34},   {40, 70, 52, 96},    {18, 120, 44, 131},
                                    {70, 15, 96, 27},   {88, 140, 100, 170}, {55, 44, 63, 58},
                                    {104, 60, 128, 74}, {30, 160, 38, 186}};
        for (const Rect& p : pads)
            if (v >= p.top && v < p.bottom && h >= p.left && h < p.right) return 230;
        if (v >= 80 && v < 83 && h >= 30 && h < 150) return 170;
        if (h >= 100 && h < 103 && v >= 5 && v < 60) return 170;
        return 40;
    }
};

SInt32 packed(int dh, int dv) {
    return SInt32(UInt32(UInt16(SInt16(dh))) << 16 | UInt16(SInt16(dv)));
}

} // namespace

TEST(GrabOffset, MeasuresTheShiftOfTheSecondGrab) {
    struct Case {
        const char* what;
        int width, height, dh, dv, noise;
        bool black;
        SInt32 expected;
    };
    const Case cases[] = {
        {"identical grabs", 200, 140, 0, 0, 0, false, 0},
        {"moved right and down, with grain", 200, 140, 5, 3, 6, false, packed(5, 3)},
        {"moved left and up", 200, 140, -7, -4, 4, false, packed(-7, -4)},
        {"all black: nothing to line up", 200, 140, 5, 3, 0, true, 0},
        {"32 wide: no column is compared", 32, 140, 5, 3, 0, false, packed(0, 3)},
        {"32 high: no row is compared", 200, 32, 5, 3, 0, false, packed(5, 0)},
    };
    for (const bool pool : {false, true}) {
        if (pool) OpenMPTasks();
        for (const Case& c : cases) {
            FieldWorld first(c.width, c.height);
            FieldWorld second(c.width, c.height, c.dh, c.dv, c.noise, c.black);
            EXPECT_EQ(getMainImageOffset(first.w, second.w), c.expected)
                << c.what << (pool ? " (pool)" : " (serial)");
        }
        if (pool) StopMPTasks();
    }
}

TEST(GrabOffset, ProfilesSumTheRedPlaneAndNormalise) {
    FieldWorld field(200, 140);
    std::vector<float> columns(200, 0.0f), rows(140, 0.0f);
    get_fx_fy(field.w, Rect{0, 0, 140, 200}, columns.data(), rows.data());
    // column 0 crosses no pad or trace: 140 rows of the mask level
    EXPECT_FLOAT_EQ(columns[0], 140 * 40.0f);
    float total = 0;
    for (float r : rows) total += r;
    float totalColumns = 0;
    for (float c : columns) totalColumns += c;
    EXPECT_FLOAT_EQ(total, totalColumns);

    fit_fyx(columns.data(), 200);
    EXPECT_FLOAT_EQ(*std::max_element(columns.begin(), columns.end()), 1.0f);
    std::vector<float> zeros(40, 0.0f);
    fit_fyx(zeros.data(), 40);
    EXPECT_EQ(*std::max_element(zeros.begin(), zeros.end()), 0.0f);
    fit_fyx(nullptr, 0); // nothing to do
}

TEST(GrabOffset, ShiftSearchStaysInsideItsWindow) {
    // A single peak: at 60 in the first profile, at 60 + s in the second.
    auto peakAt = [](int at) {
        std::vector<float> p(120, 0.0f);
        p[size_t(at)] = 1.0f;
        return p;
    };
    const auto first = peakAt(60);
    for (const int s : {-16, -9, 0, 4, 15})
        EXPECT_EQ(offset_xy(first.data(), peakAt(60 + s).data(), 120), s) << s;
    // Beyond the window the nearest match inside it is not a shift of the peak.
    const int far = offset_xy(first.data(), peakAt(60 + 25).data(), 120);
    EXPECT_GE(far, -16);
    EXPECT_LE(far, 15);
}
