// The angle-measurement program's reading of the pixels the system sends: which depth the row bytes
// say, and the grey working picture of 16- and 32-bit rows as the system stores them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "checks/measure/measurementq7n/angle_measure.h"

namespace q7n::anglemeasure {
namespace {
namespace angle_measure_test {

TEST(AngleMeasureTest, TheRowBytesSayTheDepth) {
    struct Case {
        std::uint32_t width, rowBytes;
        int bytes;
    };
    const Case cases[] = {
        {10, 40, 4},   {10, 64, 4}, {10, 39, 2},
        {10, 20, 2},   {10, 19, 0}, {100, 231, 2}, // the widest padding of 16-bit rows
        {100, 400, 4}, {0, 100, 0}, {1, 0, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(pixelBytesOf(k.width, k.rowBytes), k.bytes) << k.width << " / " << k.rowBytes;
}

// Red, green, blue and white pixels at both depths: luminance with the grey bit, else the channel
// that varies most (the first of equals, red); nothing of the row padding is read.
TEST(AngleMeasureTest, TheWorkingPictureReadsBothDepthsAsStored) {
    // 16 bits: one big-endian word, bit 15 spare, then 5 bits each of red, green, blue.
    const std::vector<std::uint8_t> rows16 = {0x7C, 0x00, 0x03, 0xE0, 0xEE, 0xEE, //
                                              0x00, 0x1F, 0xFF, 0xFF, 0xEE, 0xEE};
    // 32 bits: alpha, red, green, blue.
    const std::vector<std::uint8_t> rows32 = {0, 255, 0, 0,   0, 0,   255, 0,   9, 9, 9, 9, //
                                              0, 0,   0, 255, 0, 255, 255, 255, 9, 9, 9, 9};
    struct Case {
        const std::vector<std::uint8_t>* rows;
        std::uint32_t rowBytes;
        std::uint32_t bits;
        std::uint8_t grey[4];
    };
    const Case cases[] = {
        {&rows16, 6, kGray, {77, 149, 29, 255}},
        {&rows16, 6, 0, {255, 0, 0, 255}},
        {&rows32, 12, kGray, {77, 149, 29, 255}},
        {&rows32, 12, 0, {255, 0, 0, 255}},
    };
    for (const Case& k : cases) {
        const cv::Mat grey = workingPicture(k.rows->data(), 2, 2, k.rowBytes, k.bits);
        ASSERT_EQ(grey.rows, 2);
        ASSERT_EQ(grey.cols, 2);
        ASSERT_EQ(grey.type(), CV_8U);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(grey.at<std::uint8_t>(i / 2, i % 2), k.grey[i])
                << "row bytes " << k.rowBytes << " bits " << k.bits << " pixel " << i;
    }
    // Sizes that describe no picture.
    EXPECT_TRUE(workingPicture(rows16.data(), 2, 2, 3, 0).empty());
    EXPECT_TRUE(workingPicture(rows16.data(), 0, 2, 6, 0).empty());
    EXPECT_TRUE(workingPicture(nullptr, 2, 2, 6, 0).empty());
    EXPECT_EQ(dominantEdgeAngle(cv::Mat()), kNoAngle);
}

} // namespace angle_measure_test
} // namespace
} // namespace q7n::anglemeasure
