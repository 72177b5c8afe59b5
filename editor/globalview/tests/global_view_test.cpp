// The global view's record: the half-turn field geometry, mirroring, the reset and copy of a side's
// record with its picture, an object's place on the grid, the overlay on the screen map, the
// picture made from a generated whole-board map, and the record and picture kept through the real
// program save and load.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "camera/live_capture.h"
#include "editor/globalview/globalview.h"
#include "files/file_hooks.h"
#include "files/program_save.h"
#include "files/tests/program_fixture.h"
#include "imaging/pixels/pixels.h"
#include "imaging/sharedmem/sharemem.h"
#include "model/objects/obj_memory.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/alert_hook.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;
using globalview::globalViewFieldRect;
using globalview::gvWorldOf;

// ---- pictures ------------------------------------------------------------------------------------

// A noisy board-like 1-5-5-5 picture: pads on a darker board, each pixel with sensor noise.
void paintBoard(GWorldPtr world, unsigned seed) {
    // Seeding the generator makes a picture repeatable within a run: two worlds of the same size
    // painted with the same seed hold the same pixels, while another seed gives different noise.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.5);
    // The world is locked before its base address is taken, so that the address holds for as long
    // as the loops write through it.
    ShareMem_Lock(world);
    PixMapHandle pm = GetGWorldPixMap(world);
    auto* base = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
    const std::size_t rowBytes = std::size_t(GetPixRowBytes(pm));
    Rect r{};
    GetPortBounds(world, &r);
    for (int y = 0; y < r.bottom - r.top; ++y)
        for (int x = 0; x < r.right - r.left; ++x) {
            // The pads are blocks of 9 x 7 pixels, one block in three along a row. In row 0, x =
            // 0..8 is pad, x = 9..26 is board and x = 27 starts a pad again.
            const bool pad = (x / 9 + y / 7) % 3 == 0;
            // The noise can push a mean beyond what five bits hold, so the level is clamped to
            // 0..31. Without this an overflowing channel would spill into its neighbour's bits in
            // the packing below.
            auto level = [&](int mean) { return std::clamp(int(std::lround(mean + noise(rng))), 0, 31); };
            const int red = level(pad ? 26 : 6), green = level(pad ? 24 : 14), blue = level(pad ? 20 : 8);
            // The channels sit at bits 10, 5 and 0 with the top bit set. A pad without noise, (26,
            // 24, 20), packs to 0xEB14.
            const std::uint16_t v = std::uint16_t(0x8000 | red << 10 | green << 5 | blue);
            std::uint8_t* p = base + std::size_t(y) * rowBytes + std::size_t(x) * 2;
            // The high byte goes first, whatever the host's byte order. channelMeans and the pixel
            // lambda of the mirror test read the bytes back in the same order.
            p[0] = std::uint8_t(v >> 8);
            p[1] = std::uint8_t(v);
        }
    ShareMem_Unlock(world);
}

// The pixel rows of a world, row bytes wide (what a program file stores).
std::vector<std::uint8_t> rowsOf(GWorldPtr world) {
    // A side without a picture gives an empty vector, so a test can tell "no picture" from a
    // picture of some size.
    if (!world) return {};
    PixMapHandle pm = GetGWorldPixMap(world);
    Rect r{};
    GetPortBounds(world, &r);
    const auto* base = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm));
    // The size is row bytes times height, padding at the row ends included. That is the count
    // which getGlobalViewSize adds to the 62 bytes of the record.
    return {base, base + std::size_t(GetPixRowBytes(pm)) * std::size_t(r.bottom - r.top)};
}

// Mean of each 5-bit channel of a 16-bit world.
std::array<double, 3> channelMeans(GWorldPtr world) {
    std::array<double, 3> m{};
    ShareMem_Lock(world);
    PixMapHandle pm = GetGWorldPixMap(world);
    const auto* base = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm));
    const std::size_t rowBytes = std::size_t(GetPixRowBytes(pm));
    Rect r{};
    GetPortBounds(world, &r);
    long n = 0;
    for (int y = 0; y < r.bottom - r.top; ++y)
        for (int x = 0; x < r.right - r.left; ++x, ++n) {
            const std::uint8_t* p = base + std::size_t(y) * rowBytes + std::size_t(x) * 2;
            // This undoes paintBoard's packing: the high byte first, then three fields of five
            // bits, the top bit being masked away.
            const std::uint16_t v = std::uint16_t(p[0] << 8 | p[1]);
            m[0] += (v >> 10) & 31;
            m[1] += (v >> 5) & 31;
            m[2] += v & 31;
        }
    ShareMem_Unlock(world);
    // An empty world leaves n at 0, and dividing by at least 1 then gives means of 0 instead of
    // not-a-number.
    for (double& c : m) c /= double(std::max(n, 1L));
    return m;
}

// Gives side `side` a made record of columns x rows fields of cw x ch picture pixels with a
// painted picture.
GWorldPtr giveRecord(long side, long columns, long rows, short cw, short ch, unsigned seed) {
    GlobalView& v = gGView[side];
    // The reset comes first because it disposes of the side's previous picture and clears the
    // fields. Filling the record before it would lose the values.
    iniGlobalView(short(side));
    v.cellRect = Rect{0, 0, ch, cw};
    // The view is exactly the grid of cells: 4 x 3 cells of 160 x 120 give a picture 640 wide and
    // 360 high. Rect lists top, left, bottom, right, hence the height before the width.
    v.viewRect = Rect{0, 0, short(ch * rows), short(cw * columns)};
    v.startX = 1000;
    v.startY = 2000;
    v.columns = SInt32(columns);
    v.rows = SInt32(rows);
    v.stepX = 640;
    v.stepY = 480;
    // The scale is picture pixels per stage unit, based on the step of 640 set above: a cell 160
    // wide gives 160 / 640 = 0.25.
    v.scale = double(cw) / 640.0;
    v.depth = 16;
    GWorldPtr w = nullptr;
    // On failure the record stays filled but its world id is still the 0 left by the reset, so the
    // side counts as having no picture.
    if (MyNewGWorld(&w, 16, &v.viewRect) != noErr) return nullptr;
    paintBoard(w, seed);
    // The record holds an id and not a pointer. gvWorldOf turns it back into the world, and gives
    // null once that world has been disposed of.
    v.world = globalview::gvWorldId(w);
    return w;
}

// The record's bytes without its world id (which names a world of this process only).
std::vector<std::uint8_t> recordBytesOf(const GlobalView& v) {
    GlobalView copy = v;
    // The id is cleared in a copy, so the caller's record still refers to its picture afterwards.
    copy.world = 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(&copy);
    return {p, p + sizeof copy};
}

// ---- geometry -----------------------------------------------------------------------------------

TEST(GlobalViewGeometry, FieldsLieByTheHalfTurnRule) {
    struct Case {
        const char* name;
        long width, height, columns, rows, c, r;
        LongRect want; // left, top, right, bottom
    };
    // The expected edges are measured back from the right and bottom, with the distance truncated.
    // For 641 x 361, column 1 of 4 runs from 641 - trunc(641 x 2 / 4) = 321 to 641 - trunc(641 /
    // 4) = 481, and row 1 of 3 from 361 - 240 = 121 to 361 - 120 = 241.
    const Case cases[] = {
        {"field (0, 0) at the bottom-right", 640, 360, 4, 3, 0, 0, {480, 240, 640, 360}},
        {"last field at the top-left", 640, 360, 4, 3, 3, 2, {0, 0, 160, 120}},
        {"column 1 of row 0", 640, 360, 4, 3, 1, 0, {320, 240, 480, 360}},
        {"uneven width truncates", 641, 361, 4, 3, 1, 1, {321, 121, 481, 241}},
        {"one visible object: 2 x 2", 384, 216, 2, 2, 0, 0, {192, 108, 384, 216}},
        {"no grid: empty", 640, 360, 0, 3, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const LongRect f = globalViewFieldRect(c.width, c.height, c.columns, c.rows, c.c, c.r);
        EXPECT_EQ(f.left, c.want.left) << c.name;
        EXPECT_EQ(f.top, c.want.top) << c.name;
        EXPECT_EQ(f.right, c.want.right) << c.name;
        EXPECT_EQ(f.bottom, c.want.bottom) << c.name;
    }
}

// Whatever the rounding, the fields tile the picture: no gap, no overlap, every pixel once.
TEST(GlobalViewGeometry, FieldsTileThePictureExactly) {
    // None of these sizes but 2304 x 972 divides evenly by its grid in both directions, so the
    // fields differ in size. A width of 100 in 3 columns has to be shared as 33, 33 and 34.
    for (const auto& [w, h, cols, rows] : std::vector<std::array<long, 4>>{
             {641, 359, 7, 5}, {1890, 994, 13, 11}, {100, 100, 3, 3}, {2304, 972, 12, 9}}) {
        // One counter per pixel: a gap leaves a 0 and an overlap makes a 2, so asking for 1
        // throughout catches both.
        std::vector<int> hits(std::size_t(w * h), 0);
        for (long r = 0; r < rows; ++r)
            for (long c = 0; c < cols; ++c) {
                const LongRect f = globalViewFieldRect(w, h, cols, rows, c, r);
                // Right and bottom are exclusive, so neighbouring fields may share an edge value
                // without sharing a pixel.
                for (long y = f.top; y < f.bottom; ++y)
                    for (long x = f.left; x < f.right; ++x) ++hits[std::size_t(y * w + x)];
            }
        EXPECT_TRUE(std::all_of(hits.begin(), hits.end(), [](int n) { return n == 1; })) << w << " x " << h;
    }
}

TEST(GlobalViewGeometry, FittedByWidthThenByHeightWithTheScaleAlike) {
    struct Case {
        const char* name;
        long width, height, cellW, cellH;
        long wantW, wantH, wantCellW, wantCellH;
        double factor;
    };
    // Sizes are truncated after scaling. In the second case the factor is 1890 / 2304 = 0.8203, so
    // 972 becomes 797.3, hence 797, and the cell 192 x 108 becomes 157 x 88. In the last case the
    // width step gives 1890 x 1988, still too high, and the height step then gives 945 x 994.
    const Case cases[] = {
        {"fits as it is", 1000, 500, 100, 50, 1000, 500, 100, 50, 1.0},
        {"too wide: width becomes the usable width", 2304, 972, 192, 108, 1890, 797, 157, 88, 1890.0 / 2304},
        {"too high only", 576, 2304, 192, 192, 248, 994, 82, 82, 994.0 / 2304},
        {"too wide, then still too high", 3780, 3976, 300, 400, 945, 994, 75, 100,
         (1890.0 / 3780) * (994.0 / 1988)},
    };
    for (const Case& c : cases) {
        // fitGlobalView changes its arguments in place, so each case works on copies and the table
        // keeps its input values.
        long w = c.width, h = c.height, cw = c.cellW, ch = c.cellH;
        double scale = 0.075;
        globalview::fitGlobalView(1890, 994, &w, &h, &cw, &ch, &scale);
        EXPECT_EQ(w, c.wantW) << c.name;
        EXPECT_EQ(h, c.wantH) << c.name;
        EXPECT_EQ(cw, c.wantCellW) << c.name;
        EXPECT_EQ(ch, c.wantCellH) << c.name;
        // The scale takes the exact product of the factors and is not truncated like the sizes, so
        // only floating-point error is allowed for.
        EXPECT_NEAR(scale, 0.075 * c.factor, 1e-12) << c.name;
        EXPECT_LE(w, 1890) << c.name;
        EXPECT_LE(h, 994) << c.name;
    }
}

TEST(GlobalViewGeometry, UsableScreenIsTheHeadlessScreenLessItsMargins) {
    // The usable rectangle is 994 high and 1890 wide for both values of the flag. These are the
    // limits used by the fitting test above and by the map tests below.
    EXPECT_EQ(globalview::globalViewUsableScreen(false), (Rect{0, 0, 994, 1890}));
    EXPECT_EQ(globalview::globalViewUsableScreen(true), (Rect{0, 0, 994, 1890}));
}

TEST(GlobalViewGeometry, AdjustOneRectTwiceIsTheIdentity) {
    GlobalView v{};
    // Mirroring is done within this view, 360 high and 640 wide, so these two numbers appear in
    // each mirrored edge.
    v.viewRect = Rect{0, 0, 360, 640};
    struct Case {
        UInt32 flags;
        Rect r, once;
    };
    // Bit 16 of the label word mirrors top and bottom, bit 17 left and right. With bit 16, top =
    // 360 - 30 = 330 and bottom = 360 - 10 = 350; with bit 17, left = 640 - 60 = 580 and right =
    // 640 - 20 = 620. The last rectangle reaches outside the view and is mirrored without
    // clipping, which is what lets a second call restore it.
    const Case cases[] = {
        {0x3100, {10, 20, 30, 60}, {10, 20, 30, 60}},
        {0x13100, {10, 20, 30, 60}, {330, 20, 350, 60}},
        {0x23100, {10, 20, 30, 60}, {10, 580, 30, 620}},
        {0x33100, {10, 20, 30, 60}, {330, 580, 350, 620}},
        {0x30000, {-5, -7, 400, 700}, {-40, -60, 365, 647}},
    };
    for (const Case& c : cases) {
        v.labelFlags = c.flags;
        Rect r = c.r;
        // The return value is the two mirror bits shifted down to 0..3, the same number
        // getMirrorGVFlag reports for the record.
        EXPECT_EQ(adjustOneRect(&v, &r), long((c.flags >> 16) & 3));
        EXPECT_EQ(r, c.once) << std::hex << c.flags;
        adjustOneRect(&v, &r);
        EXPECT_EQ(r, c.r) << std::hex << c.flags;
        EXPECT_EQ(getMirrorGVFlag(&v), long((c.flags >> 16) & 3));
    }
}

TEST(GlobalViewGeometry, BlendColourByLevel) {
    // The expected values fit 0xBFFF / (10 - level) + 0x4000 in whole numbers. Level 2 gives 49151
    // / 8 = 6143, plus 16384 = 22527, which is 0x57FF.
    EXPECT_EQ(globalview::globalViewBlendLevel(2), 0x57FF);
    EXPECT_EQ(globalview::globalViewBlendLevel(5), 0xBFFF / 5 + 0x4000);
    // Level 9 divides by 1 and reaches full white, 0xBFFF + 0x4000 = 0xFFFF. A level beyond that
    // stays at this ceiling.
    EXPECT_EQ(globalview::globalViewBlendLevel(9), 0xFFFF);
    EXPECT_EQ(globalview::globalViewBlendLevel(40), 0xFFFF);
}

// ---- record services ----------------------------------------------------------------------------

class GlobalViewRecord : public ::testing::Test {
protected:
    void SetUp() override {
        // The test works on a cleared preference record of its own. The previous handle is kept
        // and put back in TearDown.
        savedPrefs = gPreH;
        gPreH = NewHandleClear(kPrefersSize);
        prefs::write<SInt32>(kPrefResolution, 1000);
        ::tvRect = Rect{0, 0, 480, 640};
        // iniGlobalView takes the label word from the preferences, so the sides are reset after
        // the new record is in place.
        for (short s = 0; s < kGlobalViewCount; ++s) iniGlobalView(s);
        model::resetProgramState();
    }
    void TearDown() override {
        model::resetProgramState();
        // The pictures go while the test's preference record still exists, because the reset reads
        // it. Disposing of the handle first would leave iniGlobalView with a dead one.
        for (short s = 0; s < kGlobalViewCount; ++s) iniGlobalView(s);
        DisposeHandle(gPreH);
        gPreH = savedPrefs;
        gQuit = 0;
    }

    TempRoot root;
    Handle savedPrefs = nullptr;
    // Side 0 is the current side throughout, which matters to the calls that take no side, such as
    // offSetGVStart and getGVR1Scale.
    ScopedValue<long> side_{gSide, 0};
    ScopedValue<short> upeddata_{upeddata, 0};
    // Members are built before SetUp runs, so this records tvRect as it was before SetUp sets the
    // 640 x 480 field, and restores it when the fixture is destroyed.
    q7n::test::ScopedValue<Rect> tvScope{::tvRect, ::tvRect};
};

TEST_F(GlobalViewRecord, ResetDisposesThePictureAndTakesTheLabelWordBySettingsVersion) {
    struct Case {
        const char* name;
        SInt32 version;
        short side;
        UInt32 want;
    };
    // The label words count from settings version 19 on; below that the default 0x3100 is used.
    // Side 0 takes word A, and sides 1 and 2 take word B.
    const Case cases[] = {
        {"old settings: default", 18, 0, 0x3100},
        {"old settings, side B: default", 18, 1, 0x3100},
        {"version 19, side A: its word", 19, 0, 0x00013107},
        {"version 19, side B: its word", 19, 1, 0x00020042},
        {"later version, side 2: side B's word", 82, 2, 0x00020042},
    };
    prefs::write<UInt32>(kPrefGlobalViewLabelsA, 0x00013107);
    prefs::write<UInt32>(kPrefGlobalViewLabelsB, 0x00020042);
    for (const Case& c : cases) {
        prefs::write<SInt32>(kPrefSettingsVersion, c.version);
        GWorldPtr w = giveRecord(c.side, 4, 3, 160, 120, 1);
        ASSERT_NE(w, nullptr);
        // The id is noted before the reset clears it from the record, so that the lookup
        // afterwards can show the world itself is gone.
        const UInt32 id = gGView[c.side].world;
        // giveRecord leaves zeroPt at zero, so it is set here to give the reset something to
        // clear.
        gGView[c.side].zeroPt = Point{3, 4};
        iniGlobalView(c.side);
        const GlobalView& v = gGView[c.side];
        EXPECT_EQ(v.labelFlags, c.want) << c.name;
        EXPECT_EQ(gvWorldOf(id), nullptr) << c.name << ": the old picture is gone";
        EXPECT_EQ(v.world, 0u) << c.name;
        EXPECT_EQ(v.viewRect, (Rect{0, 0, 0, 0})) << c.name;
        EXPECT_EQ(v.cellRect, (Rect{0, 0, 60, 80})) << c.name;
        EXPECT_EQ(v.zeroPt.h, 0) << c.name;
        EXPECT_EQ(v.zeroPt.v, 0) << c.name;
        EXPECT_EQ(v.startX + v.startY + v.columns + v.rows + v.stepX + v.stepY, 0) << c.name;
        EXPECT_EQ(v.scale, 0.0) << c.name;
        EXPECT_EQ(v.depth, 16) << c.name << ": the depth is kept";
        // Without a picture the size is the 62 bytes of the record alone, the same number a
        // program file stores as the record length.
        EXPECT_EQ(getGlobalViewSize(c.side), 62) << c.name;
    }
}

TEST_F(GlobalViewRecord, CopyGViewCopiesRecordAndPixelsIntoAPictureOfItsOwn) {
    GWorldPtr source = giveRecord(0, 4, 3, 160, 120, 7);
    ASSERT_NE(source, nullptr);
    GWorldPtr oldB = giveRecord(1, 2, 2, 80, 60, 8);
    const UInt32 oldId = gGView[1].world;
    // The destination comes first and the source second: side 1 receives side 0.
    copyGView(1, 0);
    EXPECT_EQ(gvWorldOf(oldId) == oldB, false) << "side B's old picture is disposed of";
    GWorldPtr copy = getGVWorld(1);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source) << "each side owns its picture";
    // The two records agree in all but the world id, which has to differ because each side has its
    // own world.
    EXPECT_EQ(recordBytesOf(gGView[1]), recordBytesOf(gGView[0]));
    EXPECT_EQ(rowsOf(copy), rowsOf(source));
    EXPECT_EQ(getGlobalViewSize(1), 62 + long(rowsOf(source).size()));

    // Clearing the source leaves the copy whole.
    iniGlobalView(0);
    EXPECT_EQ(getGVWorld(1), copy);

    // A source without a picture: the record travels, the destination's picture goes.
    gGView[0].columns = 9;
    // Columns was set to 9 as a mark. Finding it on side 1 shows that the record is copied even
    // when there are no pixels to go with it.
    copyGView(1, 0);
    EXPECT_EQ(getGVWorld(1), nullptr);
    EXPECT_EQ(gGView[1].columns, 9);
    EXPECT_EQ(gvWorldOf(gGView[1].world), nullptr);
}

TEST_F(GlobalViewRecord, CopyGViewOntoItselfKeepsThePicture) {
    GWorldPtr w = giveRecord(0, 4, 3, 160, 120, 3);
    const auto before = rowsOf(w);
    // Here the destination's picture is also the source. Disposing of the old destination picture
    // before copying would destroy the pixels, so the call has to leave the world in place.
    copyGView(0, 0);
    ASSERT_EQ(getGVWorld(0), w);
    EXPECT_EQ(rowsOf(getGVWorld(0)), before);
}

TEST_F(GlobalViewRecord, CopyGViewWithoutMemoryLeavesTheSideWithoutAPicture) {
    giveRecord(0, 4, 3, 160, 120, 3);
    gGView[0].depth = 8; // a depth no picture world is made at
    copyGView(1, 0);
    EXPECT_EQ(getGVWorld(1), nullptr);
    // The record is copied although no world could be made, so side 1 has the grid of side 0 and
    // no picture.
    EXPECT_EQ(gGView[1].columns, 4);
}

TEST_F(GlobalViewRecord, ObjectPointWithAndWithoutPicture) {
    // The object is centred at (320, 220) in a field centred at (320, 240), so it lies 20 above
    // the centre and has no horizontal offset. Only the vertical results can show the correction.
    OBJ** o = newObj();
    (**o).moveX = 2500;
    (**o).moveY = 2900;
    (**o).rect = Rect{200, 300, 240, 340}; // centre (320, 220): tvRect's centre is (320, 240)
    // Without a picture: the move point as it is; the corrected point is (0, 0).
    gGView[0].columns = 4;
    EXPECT_EQ(GetGlobalViewObjectPoint(o).h, 2500);
    EXPECT_EQ(GetGlobalViewObjectPoint(o).v, 2900);
    EXPECT_EQ(GetGlobalViewObjectRealPoint(&gGView[0], o).h, 0);
    EXPECT_EQ(GetGlobalViewObjectRealPoint(&gGView[0], o).v, 0);
    // With a picture: 4 x 640 + 1000 - 2500 - 320 = 740, 3 x 480 + 2000 - 2900 - 240 = 300.
    giveRecord(0, 4, 3, 160, 120, 4);
    EXPECT_EQ(GetGlobalViewObjectPoint(o).h, 740);
    EXPECT_EQ(GetGlobalViewObjectPoint(o).v, 300);
    // Less the object's offset from the field centre: dx = 0, dy = 240 - 220 = 20.
    EXPECT_EQ(GetGlobalViewObjectRealPoint(&gGView[0], o).h, 740);
    // The object lies above the field centre, so its distance is taken off: 300 - 20 = 280.
    EXPECT_EQ(GetGlobalViewObjectRealPoint(&gGView[0], o).v, 280);
    // A zoom object's offset counts half.
    (**o).flags |= kObjFlagZoomed;
    // The zoom flag halves the offset from 20 to 10: 300 - 10 = 290.
    EXPECT_EQ(GetGlobalViewObjectRealPoint(&gGView[0], o).v, 290);
    // Side B's record is not the current side's.
    EXPECT_EQ(GetGlobalViewObjectRealPoint(&gGView[1], o).h, 0);
}

TEST_F(GlobalViewRecord, StartMovesOnlyWithAPicture) {
    gGView[0].startX = 5;
    // Without a picture both the origin and the edited mark have to stay as they were. With one,
    // the offsets are added, 1000 + 100 and 2000 - 50, and upeddata is set.
    offSetGVStart(100, -50);
    EXPECT_EQ(gGView[0].startX, 5);
    EXPECT_EQ(upeddata, 0);
    giveRecord(0, 4, 3, 160, 120, 5);
    offSetGVStart(100, -50);
    EXPECT_EQ(gGView[0].startX, 1100);
    EXPECT_EQ(gGView[0].startY, 1950);
    EXPECT_NE(upeddata, 0);
}

TEST_F(GlobalViewRecord, OptionPanMovesThePictureOriginAndLeavesTheZoom) {
    giveRecord(0, 4, 3, 160, 120, 5);
    const PictureZoom zoom{2.0, Rect{0, 0, 180, 320}};
    // Point lists v before h. The press at v 50, h 50 moves to v 60, h 80, so the mouse travels 30
    // across and 10 down, and the origin goes from (1000, 2000) to (1030, 2010) despite the zoom
    // of 2.
    ScreenOperation press(gGView[0].viewRect, zoom, Point{50, 50}, 0);
    press.moved(Point{60, 80}, 2, false, true);
    EXPECT_EQ(press.cursor(), ScreenOperation::kCursorPan);
    // One board unit per pixel: the origin follows the mouse by what it moved.
    EXPECT_EQ(gGView[0].startX, 1030);
    EXPECT_EQ(gGView[0].startY, 2010);
    EXPECT_NE(upeddata, 0);
    // Releasing the mouse gives back the zoom the press began with, so the drag has shifted the
    // record and not the shown part.
    EXPECT_EQ(press.released(Point{60, 80}, 3).rect, zoom.rect);
}

TEST_F(GlobalViewRecord, ScaleAndPixelsOnlyWithAPicture) {
    gGView[0].scale = 0.25;
    // The record has a scale of 0.25 here, but with no picture to apply it to the getter answers
    // 0.
    EXPECT_EQ(getGVR1Scale(), 0.0);
    // The count starts at -1 to show that the call writes 0 when it returns null, so a caller need
    // not preset it.
    long count = -1;
    EXPECT_EQ(getGlovalWorldData(&count), nullptr);
    EXPECT_EQ(count, 0);
    GWorldPtr w = giveRecord(0, 4, 3, 160, 120, 6);
    EXPECT_EQ(getGVR1Scale(), 0.25);
    EXPECT_EQ(getGVGWorldPtr(), w);
    EXPECT_EQ(getNowGVPtr(), &gGView[0]);
    EXPECT_EQ(getNowGVPtr(1), &gGView[1]);
    // A side number outside the record table gives null, whereas no argument means the current
    // side.
    EXPECT_EQ(getNowGVPtr(6), nullptr);
    const Ptr base = getGlovalWorldData(&count);
    EXPECT_EQ(base, GetPixBaseAddr(GetGWorldPixMap(w)));
    EXPECT_EQ(count, long(rowsOf(w).size()));
    // 360 is the height of the picture, 3 rows of 120 pixels.
    EXPECT_EQ(count, long(GetPixRowBytes(GetGWorldPixMap(w))) * 360);
}

// A picture shown beside the view is mirrored as the preference asks: bit 0 rows, bit 1 columns.
TEST_F(GlobalViewRecord, PopUpPictureMirroredAsThePreferenceAsks) {
    GWorldPtr w = giveRecord(0, 2, 2, 16, 12, 31);
    ASSERT_NE(w, nullptr);
    const std::size_t rowBytes = std::size_t(GetPixRowBytes(GetGWorldPixMap(w)));
    // Both bytes of a pixel are joined into one value, so a mirror that reversed bytes rather than
    // pixels would be noticed.
    auto pixel = [&](const std::vector<std::uint8_t>& rows, int x, int y) {
        return rows[std::size_t(y) * rowBytes + std::size_t(x) * 2] << 8 |
               rows[std::size_t(y) * rowBytes + std::size_t(x) * 2 + 1];
    };
    struct Case {
        UInt32 how;
        bool rows, columns;
    };
    for (const Case& c :
         {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}, Case{3, true, true}}) {
        prefs::write<UInt32>(kPrefPopUpPictureMirror, c.how);
        // Each case mirrors the picture the previous one left, so the reference rows are read
        // again on each pass.
        const auto before = rowsOf(w);
        Rect r = gGView[0].viewRect;
        // The picture is mirrored in place within r. It is 2 x 16 = 32 wide and 2 x 12 = 24 high,
        // so column x comes from 31 - x and row y from 23 - y.
        mirrorGVPopUpPic(w, &r);
        const auto after = rowsOf(w);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(pixel(after, x, y), pixel(before, c.columns ? 31 - x : x, c.rows ? 23 - y : y))
                    << c.how << " at " << x << ", " << y;
    }
}

TEST_F(GlobalViewRecord, DrawScalingGVBlendsThePictureOverTheFittedMap) {
    // The grid and move area chosen so that the picture lands exactly on the fitted rectangle:
    // farX + a.left = 0, a.right + startX = 0, farY + a.top = 0, a.bottom + startY = 0.
    GWorldPtr picture = giveRecord(0, 4, 3, 160, 120, 9);
    ASSERT_NE(picture, nullptr);
    GlobalView& v = gGView[0];
    // The far field starts at startX + 3 x 640 = -1500 + 1920 = 420, which cancels the area's left
    // of -420. Vertically, -1000 + 2 x 480 = -40 cancels its top of 40.
    v.startX = -1500;
    v.startY = -1000;
    // A black picture, so that the blend shows as one level.
    std::memset(GetPixBaseAddr(GetGWorldPixMap(picture)), 0, rowsOf(picture).size());
    const Rect mapRect{0, 0, 100, 200};
    GWorldPtr target = nullptr;
    ASSERT_EQ(MyNewGWorld(&target, 32, &mapRect), noErr);
    // The target begins white, so any pixel the blend touches comes out darker and any pixel left
    // alone stays at 255.
    std::memset(GetPixBaseAddr(GetGWorldPixMap(target)), 0xFF,
                std::size_t(GetPixRowBytes(GetGWorldPixMap(target))) * 100);
    LongRect area{-420, 40, 1500, 1000};

    Rect d = mapRect;
    // The level is the last argument. At level 1 the call returns 0 and leaves the map rectangle
    // as it was passed in.
    EXPECT_EQ(drawScalingGV(target, &area, &d, 1), 0) << "level 1 draws nothing";
    EXPECT_EQ(d, mapRect);

    // wA = 1920 + 448, hA = 960 + 336: the map is wider than the area, so its right shrinks to
    // trunc(2368 / 1296 x 100) = 182.
    EXPECT_EQ(drawScalingGV(target, &area, &d, 2), 1);
    // The rectangle passed in is changed to the fitted one: the height of 100 is kept and the
    // width falls from 200 to 182.
    EXPECT_EQ(d, (Rect{0, 0, 100, 182}));
    RGBColor op{};
    GetPortOpColor(target, &op);
    EXPECT_EQ(op.red, 0x57FF);
    EXPECT_EQ(op.green, 0x57FF);
    EXPECT_EQ(op.blue, 0x57FF);
    auto channel = [&](int x, int y) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(GetGWorldPixMap(target))) +
                        std::size_t(y) * std::size_t(GetPixRowBytes(GetGWorldPixMap(target))) +
                        std::size_t(x) * 4;
        // In a 32-bit pixel the first byte is not a colour, so byte 1 is the red channel. Black
        // over white makes the three channels equal, so one is enough.
        return int(p[1]);
    };
    // White under a black picture at 0x57FF / 0xFFFF: 255 x (1 - 0.3437).
    EXPECT_NEAR(channel(50, 50), 167.4, 1.5);
    // Column 181 and row 99 are the last ones inside the 182 x 100 rectangle, so this checks that
    // the blend reaches the corner.
    EXPECT_NEAR(channel(181, 99), 167.4, 1.5);
    EXPECT_EQ(channel(190, 50), 255) << "outside the fitted map nothing is drawn";

    // No picture, or a record without scale: nothing.
    v.scale = 0;
    EXPECT_EQ(drawScalingGV(target, &area, &d, 5), 0);
    // The target belongs to the test and is released here, while the side's picture is left to
    // TearDown.
    MyDisposeGWorld(target);
}

// ---- the picture from a loaded whole-board map --------------------------------------------------

class MapToGlobalView : public GlobalViewRecord {
protected:
    void SetUp() override {
        GlobalViewRecord::SetUp();
        fs::create_directories(dir());
        // A modal alert is answered at once with the code of its first button, or with 1 if it has
        // none, so saving or loading does not wait for a user.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [](const ui::AlertPanel& panel, ui::ModalSession&) {
            return panel.buttons.empty() ? 1 : panel.buttons.front().code;
        };
        gFs = FSSpec{};
    }
    void TearDown() override {
        // The loaded map is released before the base class takes away the test's preference
        // record.
        DisposeVRWorlds();
        gFs = FSSpec{};
        GlobalViewRecord::TearDown();
    }
    fs::path dir() const { return root.path() / "programs"; }
    FSSpec specOf(const std::string& name) const {
        FSSpec spec{};
        fm::makeSpec(dir() / name, &spec);
        return spec;
    }

    // Saves program "prog" with a first-lighting map (96 x 64 pixels) covering columns x rows
    // camera fields of this machine (2560 x 1920 stage units at the maker's 250), and loads the set.
    void loadGeneratedMap(long columns, long rows, unsigned seed) {
        const Rect bounds{0, 0, 64, 96};
        GWorldPtr world = nullptr;
        ASSERT_EQ(ShareMem_NewGWorld(&world, 16, &bounds), noErr);
        paintBoard(world, seed);
        // The map is saved under a second preference record standing for the machine that made it,
        // with resolution 250 and its own stage travel. It is then loaded under the fixture's
        // resolution of 1000.
        Handle mine = gPreH;
        gPreH = NewHandleClear(kPrefersSize);
        prefs::write<SInt32>(kPrefResolution, 250);
        prefs::write<SInt32>(kPrefStageTravelX, 90000);
        prefs::write<SInt32>(kPrefStageTravelY, 70000);
        VRScreen record{};
        record.mainWorld = globalview::vrWorldId(world);
        record.fieldWidth = 1280;
        record.fieldHeight = 960;
        record.dotsPerUnitX = 0.25;
        record.dotsPerUnitY = 0.25;
        record.depth = 16;
        // The extra 100 and 50 units are less than a field, so they must not add a column or a
        // row. With 12 columns the width is 30820, and 30820 / 2560 truncates to 12.
        record.area =
            LongRect{1000, 2000, SInt32(1000 + columns * 2560 + 100), SInt32(2000 + rows * 1920 + 50)};
        record.frameWidth = 320;
        record.frameHeight = 240;
        record.mmOfDot = 250;
        record.machineX = 90000;
        record.machineY = 70000;
        globalview::currentMap().saveLoadToWorld2 = false;
        FSSpec file = specOf("prog_vs1");
        const short status = saveVirtualScreen(&record, &file, "prog_vs1");
        // The painted world is released after saving, so the map the tests work with afterwards is
        // the one read from the file.
        ShareMem_DisposeGWorld(world);
        DisposeHandle(gPreH);
        gPreH = mine;
        // The status is checked after the preference handle is back, because a failing ASSERT
        // returns at once and would otherwise leave the maker's record installed.
        ASSERT_EQ(status, 0);
        // A file with the program's own name is put beside the map file "prog_vs1", and the map
        // set is then loaded through the spec of that program.
        std::ofstream(dir() / "prog") << "program";
        const FSSpec program = specOf("prog");
        ASSERT_EQ(LoadVSForFile(&program), 1);
        ASSERT_NE(GetVRScreenPtr(), nullptr);
    }
};

TEST_F(MapToGlobalView, SideAIsMadeFittedAndSideBIsNeverTouched) {
    struct Case {
        const char* name;
        SInt32 face;
        long columns, rows;
        Rect view, cell;
        double factor;
    };
    // Cells start 192 wide and 108 high, or 192 square with face 0x10. So 12 x 9 fields make 2304
    // x 972 and are fitted to 1890 x 797, 3 x 12 square fields make 576 x 2304 and become 248 x
    // 994, and 4 x 3 fields stay at 768 x 324.
    const Case cases[] = {
        {"fitted by width", 0, 12, 9, {0, 0, 797, 1890}, {0, 0, 88, 157}, 1890.0 / 2304},
        {"square cells, fitted by height", 0x10, 3, 12, {0, 0, 994, 248}, {0, 0, 82, 82}, 994.0 / 2304},
        {"small enough as it is", 0, 4, 3, {0, 0, 324, 768}, {0, 0, 108, 192}, 1.0},
    };
    for (const Case& c : cases) {
        ScopedValue<SInt32> face(isRenewalWindowFace, c.face);
        GWorldPtr sideB = giveRecord(1, 5, 5, 40, 30, 77);
        // The record's bytes are compared without the world id, so the id is kept separately to
        // show that side B still has the same world.
        const auto bRecord = recordBytesOf(gGView[1]);
        const UInt32 bId = gGView[1].world;
        const auto bPixels = rowsOf(sideB);

        loadGeneratedMap(c.columns, c.rows, 11);
        ASSERT_EQ(Virtual2GlobalView(GetVRScreenPtr()), 1) << c.name;
        const GlobalView& a = gGView[0];
        ASSERT_NE(getGVWorld(0), nullptr) << c.name;
        EXPECT_EQ(a.columns, c.columns) << c.name;
        EXPECT_EQ(a.rows, c.rows) << c.name;
        EXPECT_EQ(a.startX, 1000) << c.name;
        EXPECT_EQ(a.startY, 2000) << c.name;
        EXPECT_EQ(a.stepX, 2560) << c.name;
        EXPECT_EQ(a.stepY, 1920) << c.name;
        EXPECT_EQ(a.viewRect, c.view) << c.name;
        EXPECT_EQ(a.cellRect, c.cell) << c.name;
        // Before fitting, a cell of 192 pixels covers a step of 2560 units, a scale of 0.075.
        // Fitting multiplies it by the factor of the case.
        EXPECT_NEAR(a.scale, 192.0 / 2560 * c.factor, 1e-12) << c.name;
        EXPECT_EQ(a.depth, 16) << c.name;
        EXPECT_EQ(a.labelFlags, 0x3100u) << c.name;
        // The map, scaled: the picture's colours are the map's.
        const auto want = channelMeans(globalview::vrWorldOf(GetVRScreenPtr()->mainWorld));
        const auto got = channelMeans(getGVWorld(0));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1.0) << c.name << " channel " << i;

        EXPECT_EQ(recordBytesOf(gGView[1]), bRecord) << c.name;
        EXPECT_EQ(gGView[1].world, bId) << c.name;
        EXPECT_EQ(rowsOf(getGVWorld(1)), bPixels) << c.name;

        // A second map never replaces side A's picture.
        const auto aRecord = recordBytesOf(a);
        const auto aPixels = rowsOf(getGVWorld(0));
        VRScreen* s = GetVRScreenPtr();
        EXPECT_EQ(Virtual2GlobalView(s), 0) << c.name;
        EXPECT_EQ(recordBytesOf(gGView[0]), aRecord) << c.name;
        EXPECT_EQ(rowsOf(getGVWorld(0)), aPixels) << c.name;

        DisposeVRWorlds();
        // Side A has to be emptied before the next case, because a side that already has a picture
        // makes Virtual2GlobalView return 0.
        iniGlobalView(0);
        iniGlobalView(1);
    }
}

TEST_F(MapToGlobalView, NoMapOrNoGridMakesNothing) {
    EXPECT_EQ(Virtual2GlobalView(nullptr), 0);
    // A zeroed map record has neither a world nor an area, and is refused like a null pointer.
    VRScreen empty{};
    EXPECT_EQ(Virtual2GlobalView(&empty), 0);
    EXPECT_EQ(getGVWorld(0), nullptr);
    EXPECT_EQ(CopyVRWorld2GlobalView(&gGView[0], 1), 0);
    // A map narrower than one camera field has no column.
    loadGeneratedMap(0, 3, 2);
    EXPECT_EQ(Virtual2GlobalView(GetVRScreenPtr()), 0);
    EXPECT_EQ(getGVWorld(0), nullptr);
    EXPECT_EQ(CopyVRWorld2GlobalView(&gGView[0], 3), 0);
}

// ---- the record and picture in a program file ----------------------------------------------------

// Where side A's global view sits in a program file: after the format word, the configuration
// table and the print record (4428 bytes) and side A's two marker records.
constexpr std::size_t kSideALength = 4428 + 4 + 180;
// The pixel count follows the four-byte record length and the 62-byte record: 4612 + 4 + 62 =
// 4678. The pixels begin four bytes later, at 4682.
constexpr std::size_t kSideACount = kSideALength + 4 + 62;

std::uint32_t be32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The file stores its numbers with the high byte first. Each byte is widened before the shift,
    // so that a high bit in the first byte does not overflow a signed int.
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
           b[at + 3];
}

class GlobalViewProgramFile : public ProgramTest {
protected:
    void SetUp() override {
        // Pictures other tests left behind go before the fixture counts the live handles.
        for (short s = 0; s < kGlobalViewCount; ++s) iniGlobalView(s);
        ProgramTest::SetUp();
        q7n::config::set<UInt16>(kConfigRevision, 0);
        usePreferenceRecord();
        prefs::write<SInt32>(kPrefResolution, 1000);
        // The running application's wiring: the picture world is the program file's store.
        auto& board = hooks::Hooks<files::WholeBoardFileHooks>::get();
        // The file code works with plain bytes. This hook is given the byte count it wants for a
        // side and supplies the storage, worldData supplies the bytes of a side, and clearWorld
        // drops them.
        board.newWorld = [](long side, std::size_t wanted) {
            return globalview::newGlobalViewWorldBytes(side, wanted);
        };
        board.worldData = [](long side) { return globalview::globalViewWorldBytes(side); };
        board.clearWorld = [](long side) { globalview::clearGlobalViewWorld(side); };
    }
    void TearDown() override {
        // The pictures are cleared before the base fixture's TearDown, matching SetUp, where they
        // go before the live handles are counted.
        for (short s = 0; s < kGlobalViewCount; ++s) iniGlobalView(s);
        gQuit = 0;
        ProgramTest::TearDown();
    }
    FSSpec specFor(const std::string& name) {
        FSSpec spec{};
        fm::makeSpec(dir() / name, &spec);
        return spec;
    }
    std::vector<std::uint8_t> bytesOf(const std::string& name) {
        std::ifstream in(dir() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void rewrite(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(dir() / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A program with a picture on side A and a made record without picture on side B, saved.
    FSSpec savedProgram(const std::string& name) {
        for (long side : {kSideA, kSideB}) {
            // The scope makes each side current in turn, so that newObj gives both sides an object
            // to save.
            SideScope scope(side);
            OBJ** o = newObj();
            (**o).moveX = 4000;
            (**o).moveY = 3000;
        }
        GWorldPtr w = giveRecord(kSideA, 6, 4, 56, 42, 21);
        EXPECT_NE(w, nullptr);
        gGView[kSideA].labelFlags = 0x23105;
        giveRecord(kSideB, 3, 2, 80, 60, 22);
        // The reset drops the picture just made for side B. The two values set after it mark the
        // record, and the negative start shows that the sign survives the file.
        iniGlobalView(kSideB);
        gGView[kSideB].columns = 3;
        gGView[kSideB].startX = -77;
        FSSpec spec = specFor(name);
        // This is an EXPECT because the function returns a value, and a googletest ASSERT can be
        // used only in a function returning void.
        EXPECT_EQ(doSaveSub(nullptr, &spec, 0), 1);
        return spec;
    }

    hooks::Hooks<files::WholeBoardFileHooks>::Scoped boardScope;
    hooks::Hooks<files::InspectionFileHooks>::Scoped inspectionScope;
};

TEST_F(GlobalViewProgramFile, SavedAndLoadedAgainKeepsRecordAndPixels) {
    savedProgram("gv");
    const auto recordA = recordBytesOf(gGView[kSideA]);
    const auto recordB = recordBytesOf(gGView[kSideB]);
    const auto pixelsA = rowsOf(getGVWorld(kSideA));
    ASSERT_FALSE(pixelsA.empty());

    const auto file = bytesOf("gv");
    // These checks pin the layout of the file itself. A save and load that agreed with each other
    // on a different layout would still fail here.
    EXPECT_EQ(be32At(file, kSideALength), 62u);
    EXPECT_EQ(be32At(file, kSideACount), std::uint32_t(pixelsA.size()));

    clearProgram();
    // Program and sides are emptied between saving and loading, so what is compared below must
    // have come from the file.
    for (short s = 0; s < kGlobalViewCount; ++s) iniGlobalView(s);
    FSSpec load = specFor("gv");
    ASSERT_EQ(doLoad(nullptr, &load), 1);
    EXPECT_EQ(recordBytesOf(gGView[kSideA]), recordA);
    EXPECT_EQ(recordBytesOf(gGView[kSideB]), recordB);
    ASSERT_NE(getGVWorld(kSideA), nullptr);
    EXPECT_EQ(rowsOf(getGVWorld(kSideA)), pixelsA);
    EXPECT_EQ(getGVWorld(kSideB), nullptr) << "N = 0 loads back a record without picture";
    EXPECT_EQ(getGlobalViewSize(kSideB), 62);

    // A second save writes the same picture.
    FSSpec again = specFor("gv2");
    ASSERT_EQ(doSaveSub(nullptr, &again, 0), 1);
    const auto second = bytesOf("gv2");
    // The range covers the length word, the record, the pixel count and the pixels of side A, so a
    // loaded program is saved with the same bytes there.
    EXPECT_TRUE(std::equal(file.begin() + std::ptrdiff_t(kSideALength),
                           file.begin() + std::ptrdiff_t(kSideACount + 4 + pixelsA.size()),
                           second.begin() + std::ptrdiff_t(kSideALength)));
}

TEST_F(GlobalViewProgramFile, ADamagedLengthOrCountFailsTheLoadCleanly) {
    savedProgram("gv");
    const auto good = bytesOf("gv");
    const std::uint32_t n = be32At(good, kSideACount);
    struct Case {
        const char* name;
        std::size_t at;
        std::uint32_t value;
    };
    // The record length must be 62 exactly, so one less and one more are both tried. The counts
    // are one slightly short, one too long for the picture and one far larger than the file.
    const Case cases[] = {
        {"record length 61", kSideALength, 61},
        {"record length 63", kSideALength, 63},
        {"pixel count two bytes short", kSideACount, n - 2},
        {"pixel count one row long", kSideACount, n + 112},
        {"pixel count past the end", kSideACount, 0x7FFFFFF0},
    };
    for (const Case& c : cases) {
        // Each case starts from the intact bytes, so a file has one damaged number at a time.
        auto bytes = good;
        putBE32At(bytes, c.at, c.value);
        rewrite("bad", bytes);
        clearProgram();
        for (short s = 0; s < kGlobalViewCount; ++s) iniGlobalView(s);
        FSSpec load = specFor("bad");
        const std::size_t alertsBefore = presenter.messages.size();
        doLoad(nullptr, &load);
        // The name is a Pascal string with its length in the first byte, so 0 there means that no
        // file name was taken over.
        EXPECT_EQ(gFs.name[0], 0) << c.name << ": the damaged program stays untitled";
        EXPECT_GT(presenter.messages.size(), alertsBefore) << c.name << ": the failure is reported";
        // A picture the load left behind has the size of its record.
        if (GWorldPtr w = getGVWorld(kSideA)) {
            // Less the 62 bytes of the record, the reported size is what the picture should
            // occupy. A mismatch would mean that the record and its world disagree.
            EXPECT_EQ(long(rowsOf(w).size()), getGlobalViewSize(kSideA) - 62) << c.name;
        }
        // Whatever the load left, the sides can be cleared and the good file loads.
        for (short s = 0; s < kGlobalViewCount; ++s) iniGlobalView(s);
    }
    clearProgram();
    FSSpec load = specFor("gv");
    // The good file is loaded after all the damaged ones, which shows that the failed loads left
    // nothing behind that stops a normal load or its title.
    ASSERT_EQ(doLoad(nullptr, &load), 1);
    EXPECT_NE(getGVWorld(kSideA), nullptr);
    EXPECT_EQ(fromPascal(gFs.name), "gv");
}

} // namespace
} // namespace q7n::test
