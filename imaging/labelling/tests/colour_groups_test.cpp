// Connected-group labelling: the size limits and what dropped groups leave behind, 8-connection,
// the two colour tests and the marker, the label map a caller keeps, the seed stack's limit and
// the 16-bit label space; and, on a noisy picture, the same groups as OpenCV's 8-connected
// component labelling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imaging/labelling/colour_groups.h"

namespace {

using q7n::labelling::LabelChannelRange;
using q7n::labelling::LabelColourTest;
using q7n::labelling::LabelGroups;

// An A, R, G, B picture, opaque black, whose rows are padded beyond their pixels so that a
// labeller confusing row bytes with width shows.
struct LgPicture {
    LgPicture(long w, long h)
        : rowBytes(std::size_t(w) * 4 + 12),
          bytes(rowBytes * std::size_t(h), 0), buffer{bytes.data(), vImagePixelCount(h), vImagePixelCount(w),
                                                      rowBytes},
          labels(std::size_t(w * h), 0) {
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) set(x, y, 255, 0, 0, 0);
    }
    UInt8* at(long x, long y) { return bytes.data() + std::size_t(y) * rowBytes + std::size_t(x) * 4; }
    void set(long x, long y, UInt8 a, UInt8 r, UInt8 g, UInt8 b) {
        UInt8* p = at(x, y);
        p[0] = a, p[1] = r, p[2] = g, p[3] = b;
    }
    void white(long x, long y) { set(x, y, 255, 255, 255, 255); }
    void whiteRect(long left, long top, long w, long h) {
        for (long y = top; y < top + h; ++y)
            for (long x = left; x < left + w; ++x) white(x, y);
    }
    bool isBlack(long x, long y) {
        const UInt8* p = at(x, y);
        return p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 0;
    }
    UInt16 label(long x, long y) const { return labels[std::size_t(y) * buffer.width + std::size_t(x)]; }

    std::size_t rowBytes;
    std::vector<UInt8> bytes;
    vImage_Buffer buffer;
    std::vector<UInt16> labels;
};

constexpr LabelChannelRange kLgWhite{255, 0};

LabelGroups lgWhiteGroups(LgPicture& p, int smallest, int largest, bool withMap = true,
                          float* sums = nullptr) {
    return q7n::labelling::labeling_Group(&p.buffer, kLgWhite, kLgWhite, kLgWhite, nullptr, smallest, largest,
                                          sums, withMap ? p.labels.data() : nullptr);
}

// Size limits: the smallest kept size is exclusive, the largest inclusive, 0 is no upper limit.
TEST(Labeling, SizeLimitsDropKeepAndPaint) {
    struct Case {
        const char* name;
        long w, h; // one white block
        int smallest, largest;
        bool kept;
        bool black;      // its pixels painted black
        bool keepsLabel; // its labels stay in the caller's map
    };
    const Case cases[] = {
        {"exactly the smallest size: dropped", 3, 3, 9, 0, false, true, false},
        {"one pixel more: kept", 5, 2, 9, 0, true, false, true},
        {"exactly the largest size: kept", 4, 4, 9, 16, true, false, true},
        {"one pixel more than the largest: black, labels stay", 17, 1, 9, 16, false, true, true},
        {"largest 0 is no limit", 40, 30, 0, 0, true, false, true},
        {"a single pixel with smallest 0: kept", 1, 1, 0, 0, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LgPicture p(50, 40);
        p.whiteRect(3, 4, c.w, c.h);
        const LabelGroups groups = lgWhiteGroups(p, c.smallest, c.largest);
        ASSERT_EQ(groups.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(groups[0].count, c.w * c.h);
            EXPECT_EQ(groups[0].labelNum, 1);
            EXPECT_EQ(groups[0].rect.origin.x, 3);
            EXPECT_EQ(groups[0].rect.origin.y, 4);
            EXPECT_EQ(groups[0].rect.size.width, c.w);
            EXPECT_EQ(groups[0].rect.size.height, c.h);
            const Rect qd = q7n::labelling::labelGroupRect(groups[0].rect);
            EXPECT_EQ(qd.top, 4);
            EXPECT_EQ(qd.left, 3);
            EXPECT_EQ(qd.bottom, 4 + c.h);
            EXPECT_EQ(qd.right, 3 + c.w);
        }
        EXPECT_EQ(p.isBlack(3, 4), c.black);
        EXPECT_EQ(p.isBlack(3 + c.w - 1, 4 + c.h - 1), c.black);
        EXPECT_EQ(p.label(3, 4) != 0, c.keepsLabel);
        EXPECT_EQ(p.label(3 + c.w - 1, 4 + c.h - 1) != 0, c.keepsLabel);
        EXPECT_EQ(p.label(0, 0), 0);
    }
}

// Corner-touching pixels are one group; a gap of one pixel makes two. Records come in the order a
// row scan meets each group's first pixel, and a dropped group's label is used again.
TEST(Labeling, EightConnectedGroupsInScanOrder) {
    LgPicture p(30, 20);
    // A diagonal staircase: each pixel touches the next only at a corner.
    for (int i = 0; i < 6; ++i) p.white(20 - i, 2 + i);
    // A dropped speck met before the block below.
    p.white(1, 9);
    // A block whose first pixel comes after the staircase's and the speck's.
    p.whiteRect(4, 10, 3, 3);
    // A block one pixel right of it, not touching.
    p.whiteRect(8, 10, 2, 2);
    const LabelGroups groups = lgWhiteGroups(p, 1, 0);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].count, 6);
    EXPECT_EQ(groups[0].rect.origin.x, 15);
    EXPECT_EQ(groups[0].rect.origin.y, 2);
    EXPECT_EQ(groups[0].rect.size.width, 6);
    EXPECT_EQ(groups[0].rect.size.height, 6);
    EXPECT_EQ(groups[1].count, 9);
    EXPECT_EQ(groups[1].labelNum, 2); // the speck had label 2 and gave it back
    EXPECT_EQ(groups[2].count, 4);
    EXPECT_EQ(groups[2].labelNum, 3);
    EXPECT_EQ(p.label(1, 9), 0);
    EXPECT_TRUE(p.isBlack(1, 9));
    EXPECT_EQ(p.label(15, 7), 1);
    EXPECT_EQ(p.label(8, 11), 3);
}

// The colour tests: lengths 1 are a real +-1 range unless the exact colour is asked for; the
// exact colour compares all four bytes, alpha included.
TEST(Labeling, RangeAndExactColourTests) {
    struct Case {
        const char* name;
        LabelChannelRange r, g, b;
        LabelColourTest test;
        UInt8 pixel[4];
        bool matches;
    };
    using T = LabelColourTest;
    const Case cases[] = {
        {"range 255+-1 takes 254", {255, 1}, {255, 1}, {255, 1}, T::Ranges, {0, 254, 255, 254}, true},
        {"exact white refuses 254",
         {255, 1},
         {255, 1},
         {255, 1},
         T::ExactColour,
         {255, 254, 255, 254},
         false},
        {"exact white takes white", {0, 1}, {9, 1}, {3, 1}, T::ExactColour, {255, 255, 255, 255}, true},
        {"exact white needs alpha 255", {0, 1}, {0, 1}, {0, 1}, T::ExactColour, {254, 255, 255, 255}, false},
        {"exact red", {0, 1}, {0, 0}, {0, 0}, T::ExactColour, {255, 255, 0, 0}, true},
        {"exact red refuses blue", {0, 1}, {0, 0}, {0, 0}, T::ExactColour, {255, 0, 0, 255}, false},
        {"exact green", {0, 0}, {0, 1}, {0, 0}, T::ExactColour, {255, 0, 255, 0}, true},
        {"exact blue", {0, 0}, {0, 0}, {0, 1}, T::ExactColour, {255, 0, 0, 255}, true},
        {"exact with lengths naming no colour",
         {0, 2},
         {0, 0},
         {0, 0},
         T::ExactColour,
         {255, 255, 0, 0},
         false},
        {"range red+-1 refuses an exact-colour reading",
         {10, 1},
         {0, 0},
         {0, 0},
         T::Ranges,
         {255, 255, 0, 0},
         false},
        {"zero lengths: equal bytes only", {10, 0}, {20, 0}, {30, 0}, T::Ranges, {7, 10, 20, 30}, true},
        {"zero lengths: one byte off", {10, 0}, {20, 0}, {30, 0}, T::Ranges, {7, 10, 21, 30}, false},
        {"range edges included", {100, 20}, {0, 5}, {250, 5}, T::Ranges, {1, 120, 5, 255}, true},
        {"range just outside", {100, 20}, {0, 5}, {250, 5}, T::Ranges, {1, 79, 5, 250}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LgPicture p(6, 5);
        p.set(2, 2, c.pixel[0], c.pixel[1], c.pixel[2], c.pixel[3]);
        // Keep the black ground out of every range of the table.
        const bool blackMatches = c.test == T::Ranges && c.r.location - c.r.length <= 0 &&
                                  c.g.location - c.g.length <= 0 && c.b.location - c.b.length <= 0;
        ASSERT_FALSE(blackMatches);
        const LabelGroups groups = q7n::labelling::labeling_Group(&p.buffer, c.r, c.g, c.b, nullptr, 0, 0,
                                                                  nullptr, p.labels.data(), c.test);
        ASSERT_EQ(groups.size(), c.matches ? 1u : 0u);
        if (c.matches) {
            EXPECT_EQ(groups[0].rect.origin.x, 2);
        }
    }
}

// The marker rewrites what the fill touched: alpha only below 255, the whole pixel at 255, nothing
// at 0. The sums add the count and the colour bytes of every kept group as they were found.
TEST(Labeling, MarkerAndSums) {
    struct Case {
        UInt8 marker[4];
        UInt8 after[4];
    };
    const Case cases[] = {
        {{254, 1, 2, 3}, {254, 200, 100, 50}},
        {{255, 255, 0, 0}, {255, 255, 0, 0}},
        {{0, 9, 9, 9}, {255, 200, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.marker[0]));
        LgPicture p(20, 10);
        for (int x = 2; x < 6; ++x) p.set(x, 3, 255, 200, 100, 50);
        for (int x = 10; x < 12; ++x) p.set(x, 7, 255, 199, 101, 50);
        p.set(15, 1, 255, 200, 100, 50); // dropped: not summed
        float sums[4] = {1, 0, 0, 0};
        const LabelGroups groups = q7n::labelling::labeling_Group(&p.buffer, {200, 1}, {100, 1}, {50, 0},
                                                                  c.marker, 1, 0, sums, nullptr);
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(sums[0], 1 + 6);
        EXPECT_EQ(sums[1], 4 * 200 + 2 * 199);
        EXPECT_EQ(sums[2], 4 * 100 + 2 * 101);
        EXPECT_EQ(sums[3], 6 * 50);
        EXPECT_EQ(std::memcmp(p.at(3, 3), c.after, 4), 0);
        EXPECT_TRUE(p.isBlack(15, 1));
    }
}

// Nothing to label: an empty list and not one byte of the picture or the map changed.
TEST(Labeling, NoMatchLeavesEverythingAlone) {
    LgPicture p(33, 17);
    for (long y = 0; y < 17; ++y)
        for (long x = 0; x < 33; ++x) p.set(x, y, UInt8(x * 7), UInt8(y * 11), UInt8(x + y), 3);
    const std::vector<UInt8> before = p.bytes;
    const UInt8 marker[4] = {255, 1, 2, 3};
    EXPECT_TRUE(q7n::labelling::labeling_Group(&p.buffer, {255, 0}, {255, 0}, {255, 0}, marker, 0, 0, nullptr,
                                               p.labels.data())
                    .empty());
    EXPECT_EQ(p.bytes, before);
    EXPECT_EQ(std::count(p.labels.begin(), p.labels.end(), UInt16(0)), long(p.labels.size()));
    vImage_Buffer none{nullptr, 0, 0, 0};
    EXPECT_TRUE(
        q7n::labelling::labeling_Group(&none, kLgWhite, kLgWhite, kLgWhite, nullptr, 0, 0, nullptr, nullptr)
            .empty());
}

// A dropped group turns black, so a later pass whose range takes black finds it again.
TEST(Labeling, DroppedPixelsAreBlackForALaterPass) {
    LgPicture p(12, 12);
    p.whiteRect(2, 2, 2, 2);
    EXPECT_TRUE(lgWhiteGroups(p, 4, 0, false).empty());
    const LabelGroups again =
        q7n::labelling::labeling_Group(&p.buffer, {0, 0}, {0, 0}, {0, 0}, nullptr, 0, 0, nullptr, nullptr);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].count, 144);
}

// A comb: a full row over a row of every other pixel. Filling the full row leaves one pending
// stretch per tooth, so the width decides whether the seed stack suffices.
TEST(Labeling, SeedStackLimit) {
    constexpr long kTeethAtLimit = q7n::labelling::kFillStackEntries;
    for (const long teeth : {kTeethAtLimit, kTeethAtLimit + 1}) {
        SCOPED_TRACE(teeth);
        const long w = 2 * teeth - 1;
        LgPicture p(w, 3);
        p.whiteRect(0, 0, w, 1);
        for (long x = 0; x < w; x += 2) p.white(x, 1);
        const bool overflows = teeth > kTeethAtLimit;

        // The fill itself: it stops with what it filled and says so.
        long count = 0;
        bool overflow = false;
        testing::internal::CaptureStderr();
        const NSRect r = q7n::labelling::vImage_Fill_Group(&p.buffer, p.labels.data(), 7, 0, 0, kLgWhite,
                                                           kLgWhite, kLgWhite, nullptr, &count, &overflow);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(overflow, overflows);
        EXPECT_EQ(said, overflows ? "ColorFill StackOver\n" : "");
        EXPECT_EQ(count, overflows ? w : w + teeth);
        EXPECT_EQ(r.size.width, w);
        EXPECT_EQ(r.size.height, overflows ? 1 : 2);
        EXPECT_EQ(p.label(w - 1, 0), 7);

        // The labelling drops the overflowed group; the teeth left alone are single pixels.
        std::fill(p.labels.begin(), p.labels.end(), UInt16(0));
        testing::internal::CaptureStderr();
        const LabelGroups groups = lgWhiteGroups(p, 1, 0);
        testing::internal::GetCapturedStderr();
        if (overflows) {
            EXPECT_TRUE(groups.empty());
            EXPECT_TRUE(p.isBlack(0, 0));
            EXPECT_TRUE(p.isBlack(w - 1, 1));
            EXPECT_EQ(p.label(w / 2, 0), 0);
        } else {
            ASSERT_EQ(groups.size(), 1u);
            EXPECT_EQ(groups[0].count, w + teeth);
        }
    }
}

// 16-bit labels: with more groups than labels the scan stops after label 65,535 instead of
// labelling with 0, which would leave the pixels "unlabelled" and never end.
TEST(Labeling, LabelSpaceEndsTheScan) {
    LgPicture p(512, 514);
    for (long y = 0; y < 514; y += 2)
        for (long x = 0; x < 512; x += 2) p.white(x, y); // 257 × 256 = 65,792 single pixels
    const LabelGroups groups = lgWhiteGroups(p, 0, 0);
    ASSERT_EQ(groups.size(), 65535u);
    EXPECT_EQ(groups.back().labelNum, 65535);
    EXPECT_EQ(p.label(508, 510), 65535);
    EXPECT_EQ(p.label(510, 510), 0);
    EXPECT_EQ(p.label(0, 512), 0);
}

// On a noisy picture with blobs, every group matches one OpenCV component with the same pixels.
TEST(Labeling, SameGroupsAsOpenCvOnNoise) {
    const long w = 301, h = 203;
    LgPicture p(w, h);
    std::mt19937 rng(140);
    std::uniform_int_distribution<int> coin(0, 99), pos(0, 300);
    cv::Mat mask(int(h), int(w), CV_8U, cv::Scalar(0));
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            if (coin(rng) < 35) p.set(x, y, 255, UInt8(200 + coin(rng) % 40), 230, 10);
    for (int i = 0; i < 30; ++i) {
        const int cx = pos(rng), cy = pos(rng) % int(h), r = 2 + coin(rng) % 9;
        for (int y = std::max(0, cy - r); y < std::min(int(h), cy + r + 1); ++y)
            for (int x = std::max(0, cx - r); x < std::min(int(w), cx + r + 1); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) p.set(x, y, 255, 220, 230, 10);
    }
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) mask.at<UInt8>(int(y), int(x)) = p.at(x, y)[1] >= 200 ? 255 : 0;
    cv::Mat cvLabels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, cvLabels, stats, centroids, 8, CV_32S);
    const LabelGroups groups = q7n::labelling::labeling_Group(&p.buffer, {220, 20}, {230, 0}, {10, 0},
                                                              nullptr, 0, 0, nullptr, p.labels.data());
    ASSERT_EQ(int(groups.size()), n - 1);
    std::map<int, int> ours2cv;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const int cvl = cvLabels.at<int>(int(y), int(x)), ours = p.label(x, y);
            ASSERT_EQ(cvl == 0, ours == 0);
            if (ours == 0) continue;
            ASSERT_EQ(ours2cv.emplace(ours, cvl).first->second, cvl)
                << "group " << ours << " spans two components";
        }
    for (const auto& g : groups) {
        const int cvl = ours2cv.at(g.labelNum);
        EXPECT_EQ(g.count, stats.at<int>(cvl, cv::CC_STAT_AREA));
        EXPECT_EQ(g.rect.origin.x, stats.at<int>(cvl, cv::CC_STAT_LEFT));
        EXPECT_EQ(g.rect.origin.y, stats.at<int>(cvl, cv::CC_STAT_TOP));
        EXPECT_EQ(g.rect.size.width, stats.at<int>(cvl, cv::CC_STAT_WIDTH));
        EXPECT_EQ(g.rect.size.height, stats.at<int>(cvl, cv::CC_STAT_HEIGHT));
    }
}

} // namespace
