#include "imaging/iutil/magic_wand.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <random>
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

TEST(MagicWand, RegionsAreOpenCvsComponentsOfTheSelection) {
    // Blobs of two colours on a noisy grey board, touching one another and the frame; the clicked
    // region's count and box must be those of OpenCV's 8-connected component of the in-range
    // pixels inside the frame, and its label must cover exactly that component.
    struct Case {
        const char* name;
        int width, height;
        unsigned seed;
        float tolerance;
    } cases[] = {
        {"few large blobs, exact colour", 320, 240, 1, 0.0f},
        {"many small blobs, tolerant", 317, 203, 2, 0.1f},
        {"noise crossing the range", 256, 256, 3, 0.04f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(c.seed);
        cv::Mat bgr(c.height, c.width, CV_8UC3, cv::Scalar(128, 128, 128));
        for (int i = 0; i < 60; ++i)
            cv::circle(bgr, cv::Point(int(rng() % unsigned(c.width)), int(rng() % unsigned(c.height))),
                       int(2 + rng() % (c.seed == 2 ? 6 : 30)),
                       i % 2 ? cv::Scalar(40, 200, 60) : cv::Scalar(200, 40, 60), cv::FILLED);
        cv::Mat noise(bgr.size(), CV_8UC3);
        cv::randu(noise, 0, 9);
        bgr += noise;
        const Rect b{0, 0, SInt16(c.height), SInt16(c.width)};
        GWorldPtr w = nullptr;
        ASSERT_EQ(NewGWorld(&w, 32, &b, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(w);
        auto* base = reinterpret_cast<UInt8*>((**pm).baseAddr);
        const auto rb = std::size_t(GetPixRowBytes(pm));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const cv::Vec3b& p = bgr.at<cv::Vec3b>(y, x);
                UInt8* d = base + std::size_t(y) * rb + std::size_t(x) * 4;
                d[0] = 255, d[1] = p[2], d[2] = p[1], d[3] = p[0];
            }
        Iutil_BufferRec labels{};
        ASSERT_EQ(Iutil_CreateImage(&labels, std::uint32_t(c.height), std::uint32_t(c.width), Iutil_ARGB8888),
                  0);
        cv::Mat rgb(c.height, c.width, CV_8UC3);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const UInt8* q = base + std::size_t(y) * rb + std::size_t(x) * 4;
                rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(q[1], q[2], q[3]);
            }
        // Clicks anywhere: on blobs, where they touch, and on the noisy board.
        for (int k = 0; k < 12; ++k) {
            const short h = short(1 + rng() % unsigned(c.width - 2)),
                        v = short(1 + rng() % unsigned(c.height - 2));
            const UInt8* at = base + std::size_t(v) * rb + std::size_t(h) * 4;
            Rect box{};
            const long count = MakeWandMask_Gun32(w, &labels, h, v, c.tolerance, &box);
            const int t = std::min(255, int(double(c.tolerance) * 256.0));
            cv::Mat inside;
            cv::inRange(rgb, cv::Scalar(at[1] - t, at[2] - t, at[3] - t),
                        cv::Scalar(at[1] + t, at[2] + t, at[3] + t), inside);
            inside.row(0).setTo(0);
            inside.row(c.height - 1).setTo(0);
            inside.col(0).setTo(0);
            inside.col(c.width - 1).setTo(0);
            cv::Mat cc, stats, centroids;
            cv::connectedComponentsWithStats(inside, cc, stats, centroids, 8, CV_32S);
            const int mine = cc.at<int>(v, h);
            ASSERT_NE(mine, 0);
            EXPECT_EQ(count, stats.at<int>(mine, cv::CC_STAT_AREA)) << h << "," << v;
            EXPECT_EQ(box.left, stats.at<int>(mine, cv::CC_STAT_LEFT));
            EXPECT_EQ(box.top, stats.at<int>(mine, cv::CC_STAT_TOP));
            EXPECT_EQ(box.right,
                      stats.at<int>(mine, cv::CC_STAT_LEFT) + stats.at<int>(mine, cv::CC_STAT_WIDTH) - 1);
            EXPECT_EQ(box.bottom,
                      stats.at<int>(mine, cv::CC_STAT_TOP) + stats.at<int>(mine, cv::CC_STAT_HEIGHT) - 1);
            const std::uint32_t label = Iutil_PickupValue32(&labels, h, v);
            long differing = 0;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    if ((Iutil_PickupValue32(&labels, short(x), short(y)) == label) !=
                        (cc.at<int>(y, x) == mine))
                        ++differing;
            EXPECT_EQ(differing, 0) << h << "," << v;
        }
        Iutil_DisposeImage(&labels);
        DisposeGWorld(w);
    }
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
