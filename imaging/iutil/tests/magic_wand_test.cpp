#include "imaging/iutil/magic_wand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace q7n::wand_test {
namespace {

// A 32-bit world painted from a picture of characters: '#' red, '.' black, anything else white.
struct CharWorld {
    explicit CharWorld(const std::vector<const char*>& rows) {
        const Rect b{0, 0, SInt16(rows.size()), SInt16(std::strlen(rows[0]))};
        EXPECT_EQ(NewGWorld(&w, 32, &b, nullptr, nullptr, 0), noErr);
        for (std::size_t y = 0; y < rows.size(); ++y)
            for (std::size_t x = 0; rows[y][x]; ++x)
                set(int(x), int(y),
                    rows[y][x] == '#'   ? 0xFFC01020u
                    : rows[y][x] == '.' ? 0xFF000000u
                                        : 0xFFFFFFFFu);
    }
    ~CharWorld() { DisposeGWorld(w); }
    CharWorld(const CharWorld&) = delete;
    CharWorld& operator=(const CharWorld&) = delete;
    void set(int x, int y, std::uint32_t argb) {
        PixMapHandle pm = GetGWorldPixMap(w);
        UInt8* p = reinterpret_cast<UInt8*>((**pm).baseAddr) +
                   std::size_t(y) * std::size_t(GetPixRowBytes(pm)) + std::size_t(x) * 4;
        p[0] = UInt8(argb >> 24);
        p[1] = UInt8(argb >> 16);
        p[2] = UInt8(argb >> 8);
        p[3] = UInt8(argb);
    }
    GWorldPtr w = nullptr;
};

struct Mask {
    Mask() { std::memset(&r, 0, sizeof r); }
    ~Mask() { Iutil_DisposeImage(&r); }
    Mask(const Mask&) = delete;
    Mask& operator=(const Mask&) = delete;
    // The mask word at (h, v) from the mask's first pixel.
    std::uint32_t at(int h, int v) const {
        std::uint32_t word;
        std::memcpy(&word,
                    static_cast<const UInt8*>(r.image.data) + std::size_t(v) * r.image.rowBytes +
                        std::size_t(h) * 4,
                    4);
        return word;
    }
    Iutil_BufferRec r;
};

TEST(MagicWand, SelectsTheConnectedRegionInsideTheFrame) {
    struct Case {
        const char* name;
        std::vector<const char*> rows;
        short h, v;
        float tolerance;
        long count;
        Rect box; // of the mask: top, left, bottom, right (exclusive)
    } cases[] = {
        {"2 x 2 world", {"##", "##"}, 0, 0, 0.0f, 0, {}},
        {"single pixel", {".....", "..#..", "....."}, 2, 1, 0.0f, 1, {1, 2, 2, 3}},
        {"region on the border", {"#####", "##...", "#####", "....."}, 1, 1, 0.0f, 4, {1, 1, 3, 4}},
        {"U whose arms meet below",
         {".......", ".#...#.", ".#...#.", ".#####.", "......."},
         1,
         1,
         0.0f,
         9,
         {1, 1, 4, 6}},
        {"8-connected diagonal",
         {"......", ".#....", "..#...", "...#..", "......"},
         3,
         3,
         0.0f,
         3,
         {1, 1, 4, 4}},
        {"click on the frame", {"#####", "#####", "#####"}, 0, 1, 0.0f, 0, {}},
        {"click outside the world", {".....", ".....", "....."}, 9, 1, 0.0f, 0, {}},
        {"click on an unselected pixel", {".....", ".#...", "....."}, 1, 1, 0.0f, 1, {1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharWorld world(c.rows);
        Mask mask;
        EXPECT_EQ(MakeWandMask(world.w, &mask.r, c.h, c.v, kMakeWandGun, c.tolerance), c.count);
        if (c.count == 0) {
            EXPECT_EQ(mask.r.type, 0);
            continue;
        }
        ASSERT_EQ(mask.r.type, Iutil_ARGB8888);
        Rect r;
        Iutil_GetRect(&mask.r, &r);
        EXPECT_EQ(r.top, c.box.top);
        EXPECT_EQ(r.left, c.box.left);
        EXPECT_EQ(r.bottom, c.box.bottom);
        EXPECT_EQ(r.right, c.box.right);
        // Every selected pixel of the mask lies on the clicked colour, and there are count of them.
        long marked = 0;
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h)
                if (mask.at(h - r.left, v - r.top) == 0xFFFF0000u) ++marked;
        EXPECT_EQ(marked, c.count);
    }
}

TEST(MagicWand, ToleranceSpansTheChannelRange) {
    // Red 0xC01020 clicked; the neighbour differs by 20 in each channel.
    CharWorld world({"......", ".##ww.", "......", "......"});
    world.set(3, 1, 0xFFD42434u);
    world.set(4, 1, 0xFFD42434u);
    struct Case {
        float tolerance;
        long count;
    } cases[] = {
        {0.0f, 2},  // exactly the clicked colour
        {0.05f, 2}, // 12 per channel: the neighbours stay out
        {0.1f, 4},  // 25 per channel
        {1.0f, 8},  // the widest box: every pixel inside the frame (read as 0 before the byte was held)
        {-0.5f, 2}, // below 0 is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tolerance);
        Mask mask;
        EXPECT_EQ(MakeWandMask(world.w, &mask.r, 1, 1, kMakeWandGun, c.tolerance), c.count);
    }
    Mask none;
    EXPECT_EQ(MakeWandMask(world.w, &none.r, 1, 1, kMakeWandGradation, 0.0f), 0);
    EXPECT_EQ(none.r.type, 0);
}

TEST(MagicWand, LabelLimitNeverWritesPastTheRecords) {
    // A checkerboard of lone pixels (no two selected pixels touch, even diagonally) needs one
    // provisional label per selected pixel.
    const int w = 600, h = 602;
    std::vector<std::uint32_t> src(std::size_t(w) * h, 0xFF000000u);
    for (int y = 1; y < h - 1; y += 2)
        for (int x = 1; x < w - 1; x += 2) src[std::size_t(y) * w + std::size_t(x)] = 0xFFFFFFFFu;
    std::vector<std::uint32_t> labels(src.size());
    vImage_Buffer s{src.data(), vImagePixelCount(h), vImagePixelCount(w), std::size_t(w) * 4};
    vImage_Buffer l{labels.data(), vImagePixelCount(h), vImagePixelCount(w), std::size_t(w) * 4};
    std::vector<MakeWand_LabelingRec> records(kWandLabelLimit);
    const RGBColor white{255, 255, 255};
    const UInt16 n = MakeWandMask_Labeling(&s, &l, records.data(), kWandLabelLimit, white, white);
    EXPECT_EQ(n, kWandLabelLimit - 2);
    // The first pixels got labels of their own; the ones past the limit count as unselected.
    EXPECT_EQ(labels[std::size_t(1) * w + 1], 0xFF000001u);
    EXPECT_EQ(labels[std::size_t(h - 2) * w + std::size_t(w - 3)], 0xFF000000u);
    EXPECT_EQ(MakeWandMask_PackLabel(records.data()), long(n));
    EXPECT_EQ(records[std::size_t(n) + 1].label, 0);
}

TEST(MagicWand, TableMergeFollowsChains) {
    // 5 -> 4 -> 3 (each merged into the next); merging 3 into 1 carries 4 and 5 with it, and 2
    // stays apart.
    UInt16 t[8] = {0, 1, 2, 3, 3, 4, 6, 7};
    MakeWandMask_TableUpdate(t, 7, 1, 3);
    const UInt16 expected[8] = {0, 1, 2, 1, 1, 1, 6, 7};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t[i], expected[i]) << i;
    // Nothing happens when the entry is already at or below the new label.
    MakeWandMask_TableUpdate(t, 7, 2, 3);
    EXPECT_EQ(t[3], 1);
}

TEST(MagicWand, PackedRecordsAndLookUp) {
    MakeWand_LabelingRec r[6] = {};
    r[1] = {0, 0, 0, 0, 3, 1, 7, 7};
    r[2] = {0, 0, 0, 0, 0, 2, 0, 0};
    r[3] = {1, 1, 2, 2, 5, 3, 9, 9};
    r[4].label = 0;
    EXPECT_EQ(MakeWandMask_PackLabel(r), 2);
    EXPECT_EQ(r[2].label, 3);
    EXPECT_EQ(r[2].reserved1, 0u);
    EXPECT_EQ(r[3].label, 0);
    EXPECT_EQ(MakeMaskWand_FoundLabel(r, 3), &r[2]);
    EXPECT_EQ(MakeMaskWand_FoundLabel(r, 2), nullptr);
}

} // namespace
} // namespace q7n::wand_test
