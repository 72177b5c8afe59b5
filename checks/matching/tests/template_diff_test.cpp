#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "checks/matching/template_diff.h"
#include "checks/matching/tests/block_texture_world.h"
#include "imaging/pixels/pixels.h"
#include "machine/controller_flags.h"
#include "model/objects/group_hooks.h"
#include "model/stamps/pack_hooks.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "tests/support/scoped_value.h"

namespace {

// A textured world of 4 × 4 blocks, 260 × 260 unless given.
struct TdWorldT : q7n::test::BlockTextureWorld {
    TdWorldT(short bits, unsigned seed, Rect bounds = Rect{0, 0, 260, 260})
        : BlockTextureWorld(bits, seed, bounds) {}
};

// Adds noise to each channel of a pixel (5-bit channels at 16 bits, 8-bit at 32), kept in range.
UInt32 tdNoisy(UInt32 p, short depth, int noise, std::mt19937& rng) {
    if (noise == 0) return p;
    std::uniform_int_distribution<int> d(-noise, noise);
    const int bits = depth == 16 ? 5 : 8, top = (1 << bits) - 1;
    UInt32 out = 0;
    for (int c = 0; c < 3; ++c) {
        const int v = std::clamp(int((p >> (c * bits)) & UInt32(top)) + d(rng), 0, top);
        out |= UInt32(v) << (c * bits);
    }
    return out;
}

// The picture shows at the pattern rectangle what the image holds (dh, dv) further on, with noise.
void tdPlace(const TdWorldT& image, const TdWorldT& picture, Rect pattern, int dh, int dv, int noise,
             unsigned seed = 7) {
    std::mt19937 rng(seed);
    for (int v = pattern.top; v < pattern.bottom; ++v)
        for (int h = pattern.left; h < pattern.right; ++h)
            picture.set(h, v, tdNoisy(image.get(h + dh, v + dv), image.depth, noise, rng));
}

// The pattern rectangle of a picture world recorded as a picture handle.
PicHandle tdRecord(const TdWorldT& picture, Rect pattern) {
    TdWorldT local(32, 1,
                   Rect{0, 0, short(pattern.bottom - pattern.top), short(pattern.right - pattern.left)});
    for (int v = pattern.top; v < pattern.bottom; ++v)
        for (int h = pattern.left; h < pattern.right; ++h) {
            UInt32 p = picture.get(h, v);
            if (picture.depth == 16) p = ((p >> 10 & 31) << 19) | ((p >> 5 & 31) << 11) | ((p & 31) << 3);
            local.set(h - pattern.left, v - pattern.top, p);
        }
    const q7n::qd::SavedGWorld saved;
    SetGWorld(local.w, nullptr);
    const Rect frame{0, 0, short(pattern.bottom - pattern.top), short(pattern.right - pattern.left)};
    PicHandle pic = OpenPicture(&frame);
    ClosePicture();
    return pic;
}

// An object record with its rectangle and search margins (low byte horizontal, high vertical).
struct TdObj {
    TdObj(Rect rect, UInt16 margins, SInt16 kind = 1) {
        o = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
        (**o).rect = rect;
        (**o).searchMargins = margins;
        (**o).kind = kind;
    }
    ~TdObj() { DisposeHandle(reinterpret_cast<Handle>(o)); }
    TdObj(const TdObj&) = delete;
    TdObj& operator=(const TdObj&) = delete;
    OBJ** o;
};

// Offsets compared as (h, v).
std::pair<int, int> hv(Point p) {
    return {p.h, p.v};
}

Rect tdGrow(Rect r, int by) {
    return Rect{short(r.top - by), short(r.left - by), short(r.bottom + by), short(r.right + by)};
}

// Every engine finds a picture cut at a known place and shifted, on 16- and 32-bit worlds, at
// full size and reduced, with noise; the offset is exact (within half a pixel).
TEST(TemplateSearch, EveryEngineFindsTheShiftedPicture) {
    struct Case {
        const char* name;
        short depth;
        Rect pattern;
        int dh, dv, noise;
    } cases[] = {
        {"16-bit 24 x 24 full size", 16, {100, 110, 124, 134}, 7, -3, 2},
        {"16-bit 64 x 64 reduced", 16, {96, 96, 160, 160}, -20, 13, 2},
        {"16-bit 40 x 72 reduced, far corner", 16, {100, 90, 140, 162}, 19, 20, 2},
        {"16-bit 26 x 30 full size, compared width cut to 24", 16, {100, 100, 126, 130}, -8, 4, 2},
        {"32-bit 24 x 24 full size", 32, {100, 110, 124, 134}, -11, 5, 2},
        {"32-bit 64 x 64 reduced", 32, {96, 96, 160, 160}, 17, -19, 2},
        {"32-bit 64 x 200 reduced", 32, {100, 30, 164, 230}, -6, 9, 2},
    };
    constexpr int kMargin = 24;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TdWorldT image(c.depth, 11), picture(c.depth, 12);
        tdPlace(image, picture, c.pattern, c.dh, c.dv, c.noise);
        const Point want{short(c.dv), short(c.dh)};

        GWorldPtr list[] = {picture.w, nullptr};
        {
            Rect area = tdGrow(c.pattern, kMargin), pattern = c.pattern;
            Point offsets[1] = {{99, 99}};
            short best = -1;
            EXPECT_GE(cvVecFind16(image.w, list, &area, &pattern, offsets, &best), 60); // the reduced level
            EXPECT_EQ(best, 0);
            EXPECT_EQ(hv(offsets[0]), hv(want)) << "cvVecFind16";
        }
        {
            Rect area = tdGrow(c.pattern, kMargin), pattern = c.pattern;
            Point offsets[1] = {{99, 99}};
            short best = -1;
            cvVecFind16_Scale(image.w, list, &area, &pattern, offsets, &best, float(getFindScale(&pattern)),
                              0);
            EXPECT_EQ(hv(offsets[0]), hv(want)) << "cvVecFind16_Scale";
        }
        {
            TdObj obj(c.pattern, UInt16(kMargin << 8 | kMargin));
            Point offset{99, 99};
            short count = 1;
            EXPECT_GE(FindByCV(obj.o, image.w, list, c.pattern, &offset, &count), 60.0f);
            EXPECT_EQ(hv(offset), hv(want)) << "FindByCV";
            EXPECT_EQ(count, 0);
        }
        {
            PicHandle pics[] = {tdRecord(picture, c.pattern), nullptr};
            ASSERT_TRUE(pics[0]);
            const long packed = FindPicByCV(image.w, tdGrow(c.pattern, kMargin), pics, c.pattern, 0.5f);
            EXPECT_EQ(short(std::uint32_t(packed) >> 16), c.dh) << "FindPicByCV h";
            EXPECT_EQ(short(packed & 0xFFFF), c.dv) << "FindPicByCV v";
            KillPicture(pics[0]);
        }
        if (c.depth == 16) {
            // Margins of 40 make a coarse step of 2, so the single-pixel refinement decides.
            TdObj obj(c.pattern, UInt16(40 << 8 | 40));
            Point offset{99, 99};
            short count = 1;
            EXPECT_LT(FindImage_SSE(obj.o, image.w, list, c.pattern, &offset, &count), 10.0f);
            EXPECT_EQ(hv(offset), hv(want)) << "FindImage_SSE";
        }
    }
}

TEST(TemplateSearch, ReductionFollowsThePatternsShorterSide) {
    struct Case {
        Rect pattern;
        double scale;
    } cases[] = {
        {{0, 0, 20, 80}, 0},     // 16 / 20 is more than a half: full size
        {{0, 0, 64, 200}, 0.25}, // 64 × 200 → a quarter
        {{0, 0, 32, 32}, 0.5},   // exactly a half still reduces
        {{0, 0, 400, 400}, 0.1}, // never below a tenth
        {{0, 0, 0, 40}, 0},      // empty
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(getFindScale(&c.pattern), c.scale) << c.pattern.bottom;
}

TEST(TemplateSearch, FindByCvReportsNoOffsetAlongACutAxis) {
    TdWorldT image(32, 21), picture(32, 22);
    const Rect pattern{100, 10, 124, 34}; // the margins reach past the left edge
    tdPlace(image, picture, pattern, 5, 3, 0);
    GWorldPtr list[] = {picture.w};
    TdObj obj(pattern, UInt16(30 << 8 | 30));
    Point offset{99, 99};
    short count = 1;
    EXPECT_GE(FindByCV(obj.o, image.w, list, pattern, &offset, &count), 90.0f);
    EXPECT_EQ(offset.h, 0) << "the horizontal range was cut by the world";
    EXPECT_EQ(offset.v, 3);
}

TEST(TemplateSearch, NothingToSearchIsAnswered) {
    TdWorldT image(16, 1);
    const Rect pattern{10, 10, 30, 30};
    TdObj obj(pattern, 0x0808);
    Point offset{5, 5};
    short none = 0;
    EXPECT_EQ(FindImage_SSE(obj.o, image.w, nullptr, pattern, &offset, &none), 0.0f);
    EXPECT_EQ(FindByCV(obj.o, image.w, nullptr, pattern, &offset, &none), 0.0f);
    // A rectangle narrower than one vector step compares nothing (no division by a zero width).
    GWorldPtr list[] = {image.w};
    short one = 1;
    const Rect narrow{10, 10, 30, 15};
    EXPECT_EQ(FindImage_SSE(obj.o, image.w, list, narrow, &offset, &one), 100.0f);
    EXPECT_EQ(hv(offset), hv((Point{0, 0})));
}

// The picture sits at the world's edge and the search reaches 64 pixels inward: at the top and left
// edges the refinement around a coarse hit at 0 tries places outside the world, which must be
// skipped, not read.
TEST(TemplateSearch, DifferenceRefinementStaysInsideTheWorld) {
    struct Case {
        Rect pattern;
        int dh, dv;
    } cases[] = {
        {{0, 100, 32, 132}, 1, 0},     // top edge
        {{228, 100, 260, 132}, 0, -1}, // bottom edge
        {{100, 0, 132, 32}, 0, 1},     // left edge
        {{100, 228, 132, 260}, -3, 0}, // right edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern.top * 1000 + c.pattern.left);
        TdWorldT image(16, 31), picture(16, 32);
        tdPlace(image, picture, c.pattern, c.dh, c.dv, 0);
        GWorldPtr list[] = {picture.w};
        TdObj obj(c.pattern, UInt16(64 << 8 | 64));
        Point offset{99, 99};
        short count = 1;
        EXPECT_EQ(FindImage_SSE(obj.o, image.w, list, c.pattern, &offset, &count), 0.0f);
        EXPECT_EQ(hv(offset), hv((Point{short(c.dv), short(c.dh)})));
    }
}

// A histogram object without margins searches its search-range byte both ways, and the object's
// own margins are left as they were.
TEST(TemplateSearch, HistogramObjectSearchesItsRange) {
    TdWorldT image(16, 41), picture(16, 42);
    const Rect pattern{100, 100, 132, 132};
    tdPlace(image, picture, pattern, 9, -9, 0);
    GWorldPtr list[] = {picture.w};
    for (SInt16 kind : {SInt16(16), SInt16(1)}) {
        TdObj obj(pattern, 0, kind);
        (**obj.o).searchMargin = 12;
        Point offset{99, 99};
        short count = 1;
        FindImage_SSE(obj.o, image.w, list, pattern, &offset, &count);
        EXPECT_EQ(hv(offset), hv((kind == 16 ? Point{-9, 9} : Point{0, 0}))) << kind;
        EXPECT_EQ((**obj.o).searchMargins, 0);
    }
}

TEST(TemplateSearch, BestPictureOfSeveral) {
    TdWorldT image(16, 51), wrong(16, 52), right(16, 53);
    const Rect pattern{100, 100, 132, 132};
    tdPlace(image, right, pattern, -4, 6, 1);
    GWorldPtr list[] = {wrong.w, right.w, nullptr};
    TdObj obj(pattern, UInt16(16 << 8 | 16));
    Point offset{99, 99};
    short count = 2;
    FindImage_SSE(obj.o, image.w, list, pattern, &offset, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(hv(offset), hv((Point{6, -4})));
    count = 2;
    FindByCV(obj.o, image.w, list, pattern, &offset, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(hv(offset), hv((Point{6, -4})));
}

// The chip search stops at the first picture above 0.85, even when a later one matches better.
TEST(TemplateSearch, ChipSearchStopsAtTheFirstGoodPicture) {
    TdWorldT image(32, 61), good(32, 62), better(32, 63);
    const Rect pattern{100, 100, 132, 132};
    tdPlace(image, good, pattern, 3, 2, 12);
    tdPlace(image, better, pattern, -5, -1, 0);
    GWorldPtr list[] = {good.w, better.w, nullptr};
    Rect area = tdGrow(pattern, 12), pr = pattern;
    long level = 0;
    short best = -1;
    const long packed = cvVecFind16_ForChip(image.w, list, &area, &pr, &level, &best, 1);
    EXPECT_EQ(best, 0);
    EXPECT_GE(level, 85);
    EXPECT_EQ(packed, long((3 << 16) | 2));

    // Without a stop level the better picture wins.
    area = tdGrow(pattern, 12);
    Point offsets[2];
    EXPECT_GE(cvVecFind16_Scale(image.w, list, &area, &pr, offsets, &best, 0, 0), 99);
    EXPECT_EQ(best, 1);
    EXPECT_EQ(hv(offsets[1]), hv((Point{-1, -5})));
}

// A picture that matches only when reduced: its coarse shape is the image's, its fine grain the
// negative of the image's. The reduction smooths the grain away; at full size the grain wins, so
// the refinement falls under 0.3 and reports no offset.
TEST(TemplateSearch, WeakRefinementReportsNoOffset) {
    const Rect bounds{0, 0, 200, 200};
    TdWorldT image(32, 1, bounds), picture(32, 1, bounds);
    std::mt19937 rng(71);
    std::vector<int> blocks(26 * 26), grain(200 * 200);
    for (int& b : blocks) b = int(rng() % 81) - 40;
    for (int& g : grain) g = int(rng() % 171) - 85;
    const Rect pattern{68, 68, 132, 132};
    const int dh = 6, dv = -5;
    auto grey = [&](int h, int v, bool negative) {
        const int fine = grain[std::size_t(v) * 200 + std::size_t(h)];
        const int g = std::clamp(
            128 + blocks[std::size_t(v / 8) * 26 + std::size_t(h / 8)] + (negative ? -fine : fine), 0, 255);
        return UInt32(g * 0x010101);
    };
    for (int v = 0; v < 200; ++v)
        for (int h = 0; h < 200; ++h) image.set(h, v, grey(h, v, false));
    for (int v = pattern.top; v < pattern.bottom; ++v)
        for (int h = pattern.left; h < pattern.right; ++h) picture.set(h, v, grey(h + dh, v + dv, true));

    GWorldPtr list[] = {picture.w, nullptr};
    Rect area = tdGrow(pattern, 24), pr = pattern;
    Point offsets[1] = {{99, 99}};
    short best = -1;
    EXPECT_GE(cvVecFind16(image.w, list, &area, &pr, offsets, &best), 30) << "the reduced copies match";
    EXPECT_EQ(hv(offsets[0]), hv((Point{0, 0})));

    TdObj obj(pattern, UInt16(24 << 8 | 24));
    Point offset{99, 99};
    short count = 1;
    EXPECT_GE(FindByCV(obj.o, image.w, list, pattern, &offset, &count), 30.0f);
    EXPECT_EQ(hv(offset), hv((Point{0, 0})));
}

TEST(TemplateSearch, SubImageVectorAndPlainAgree) {
    TdWorldT a(16, 81), b(16, 82);
    q7n::test::ScopedValue sse(gHasSSE, UInt8(2));
    for (short width : {1, 7, 8, 13, 24, 64, 100}) {
        for (short height : {1, 5, 32}) {
            const Rect ra{3, 5, short(3 + height), short(5 + width)},
                rb{40, 17, short(40 + height), short(17 + width)};
            std::uint64_t bv = ~0ull, bp = ~0ull;
            const float v = SubImage16(a.w, ra, b.w, rb, &bv);
            const float p = SubImage16Plain(a.w, ra, b.w, rb, &bp);
            EXPECT_EQ(v, p) << width << " x " << height;
            EXPECT_EQ(bv, bp);
            std::uint64_t sum = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    sum += std::uint64_t(std::abs((a.at(ra.left + x, ra.top + y)[0] & 0x7C) -
                                                  (b.at(rb.left + x, rb.top + y)[0] & 0x7C)));
            EXPECT_EQ(bv, sum);
            EXPECT_FLOAT_EQ(v, float(double(sum) / (double(width) * height * 124.0)) * 100.0f);
        }
    }
    // A comparison worse than the bound ends with 100 and leaves the bound alone.
    const Rect r{0, 0, 16, 16};
    std::uint64_t bound = 10;
    EXPECT_EQ(SubImage16(a.w, r, b.w, r, &bound), 100.0f);
    EXPECT_EQ(bound, 10u);
}

TEST(TemplateSearch, GlobalMatchLevelBySize) {
    struct Case {
        std::size_t w, h;
        SInt32 rgb;
        float bias, level;
    } cases[] = {
        {18, 18, 0, 0, 0.8f},
        {18, 18, 1, 0, 0.7f},
        {200, 20, 0, 0, float(0.8 - (std::sqrt(2000.0) - 18) * 0.004)}, // aspect 10: d = sqrt(200 × 10)
        {20, 200, 0, 0, float(0.8 - (std::sqrt(2000.0) - 18) * 0.004)},
        {10, 10, 0, 0, float(0.8 - 8 * 0.003)},
        {10, 10, 0, 1, 0.8f},   // never above the base
        {400, 400, 0, 0, 0.4f}, // never below 0.4
        {30, 30, 1, -1, float(0.7 - 12 * 0.004 - 0.05)},
    };
    for (const Case& c : cases) {
        q7n::test::ScopedValue rgb(gMMCBIs198_RGB, c.rgb);
        const vImage_Buffer b{nullptr, c.h, c.w, c.w * 4};
        EXPECT_NEAR(get_global_matchLevel(&b, c.bias), c.level, 1e-6) << c.w << " x " << c.h;
    }
    const vImage_Buffer square{nullptr, 18, 18, 72};
    EXPECT_FLOAT_EQ(get_global_matchLevel(&square), get_global_matchLevel(&square, 0));
}

// The object form searches the object's own pictures around it and moves the object by the
// offset found.
TEST(TemplateSearch, ObjectPictureSearchMovesTheObject) {
    TdWorldT image(32, 91), picture(32, 92);
    const Rect pattern{100, 100, 140, 140};
    tdPlace(image, picture, pattern, 3, -4, 1);
    TdObj obj(pattern, 0);
    SetHandleSize(reinterpret_cast<Handle>(obj.o), kObjBaseSize + 4);
    (**obj.o).picNum = 1;
    PicHandle pic = tdRecord(picture, pattern);
    q7n::obj::setPicSlot(obj.o, 0, pic);
    // Without a board view the object moves as a plain record.
    q7n::hooks::Hooks<q7n::model::GroupHooks>::Scoped guard;
    const long packed = FindPicByCV(obj.o, image.w);
    EXPECT_EQ(packed, long((3 << 16) | UInt16(-4)));
    const Rect moved{96, 103, 136, 143};
    EXPECT_EQ(std::memcmp(&(**obj.o).rect, &moved, sizeof moved), 0);
    KillPicture(pic);
}

} // namespace
