// Vision-library pictures through the system's PNG and JPEG codecs: files and data both ways.
#include <gtest/gtest.h>

#include <fstream>

#include <opencv2/core.hpp>

#include "imaging/formats/mat_pictures.h"
#include "tests/support/test_support.h"

namespace {

using q7n::formats::PictureFormat;

// A board-like picture: a dark ground, a lighter pad and a coloured part.
cv::Mat board() {
    // cv::Mat takes rows before columns, so the picture is 80 wide and 60 high. The scalars are in
    // B, G, R order.
    cv::Mat bgr(60, 80, CV_8UC3, cv::Scalar(40, 70, 30));
    // A cv::Rect gives x, y, width, height, and the sub-matrix shares the picture's pixels, so
    // setTo paints columns 10 to 39 of rows 10 to 29 in place.
    bgr(cv::Rect(10, 10, 30, 20)).setTo(cv::Scalar(180, 190, 200));
    bgr(cv::Rect(45, 25, 20, 25)).setTo(cv::Scalar(20, 30, 220));
    return bgr;
}

TEST(MatPictures, PngFilesComeBackExactlyAndJpegFilesClose) {
    q7n::test::TempRoot root;
    const cv::Mat picture = board();
    // The upper-case name checks that the format is found whatever the case of the extension.
    for (const char* name : {"board.png", "board.PNG", "board.jpg", "board.jpeg"}) {
        SCOPED_TRACE(name);
        const auto path = root.path() / name;
        ASSERT_TRUE(q7n::formats::writePicture(path, picture));
        const cv::Mat back = q7n::formats::readPicture(path);
        ASSERT_EQ(back.type(), CV_8UC3);
        ASSERT_EQ(back.size(), picture.size());
        // NORM_L1 adds up the absolute differences of all channels, so dividing by 60 * 80 * 3 =
        // 14400 gives the mean error per sample.
        const double meanError = cv::norm(back, picture, cv::NORM_L1) / double(picture.total() * 3);
        if (q7n::formats::pictureFormatOf(path) == PictureFormat::Png)
            EXPECT_EQ(meanError, 0.0);
        else
            EXPECT_LT(meanError, 3.0);
    }
}

TEST(MatPictures, GreyAndAlphaPicturesAndGreyReading) {
    cv::Mat grey(8, 6, CV_8UC1);
    // The largest value is 5 * 40 + 7 = 207, so no pixel wraps. Row 3, column 4 holds 163, the
    // value expected in all three channels below.
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) grey.at<std::uint8_t>(y, x) = std::uint8_t(x * 40 + y);
    const auto png = q7n::formats::encodePicture(grey, PictureFormat::Png);
    ASSERT_TRUE(png);
    const cv::Mat asColour = q7n::formats::decodePicture(*png);
    ASSERT_EQ(asColour.type(), CV_8UC3);
    EXPECT_EQ(asColour.at<cv::Vec3b>(3, 4), cv::Vec3b(163, 163, 163));
    const cv::Mat asGrey = q7n::formats::decodePicture(*png, true);
    ASSERT_EQ(asGrey.type(), CV_8UC1);
    EXPECT_EQ(cv::norm(asGrey, grey, cv::NORM_INF), 0.0);

    cv::Mat bgra(4, 4, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    const auto fromBgra = q7n::formats::encodePicture(bgra, PictureFormat::Png);
    ASSERT_TRUE(fromBgra);
    EXPECT_EQ(q7n::formats::decodePicture(*fromBgra).at<cv::Vec3b>(2, 2), cv::Vec3b(10, 20, 30));
}

TEST(MatPictures, WhatCannotBeWrittenOrReadGivesNothing) {
    q7n::test::TempRoot root;
    const cv::Mat picture = board();
    // No format of the extension: nothing is written, and a file that was there stays.
    const auto bmp = root.path() / "board.bmp";
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // writePicture runs.
    std::ofstream(bmp) << "kept";
    EXPECT_FALSE(q7n::formats::writePicture(bmp, picture));
    std::string kept;
    std::ifstream(bmp) >> kept;
    EXPECT_EQ(kept, "kept");
    EXPECT_FALSE(q7n::formats::writePicture(root.path() / "no" / "such" / "folder.png", picture));
    EXPECT_FALSE(q7n::formats::encodePicture(cv::Mat(), PictureFormat::Png));
    EXPECT_FALSE(q7n::formats::encodePicture(cv::Mat(4, 4, CV_16UC3), PictureFormat::Png));

    EXPECT_TRUE(q7n::formats::readPicture(root.path() / "missing.png").empty());
    // This file exists but holds only the word written above, so the read fails on content and not
    // on a missing path.
    EXPECT_TRUE(q7n::formats::readPicture(bmp).empty());
    auto png = q7n::formats::encodePicture(picture, PictureFormat::Png);
    ASSERT_TRUE(png);
    // A PNG that ends early gives an empty matrix, not a partly filled picture.
    png->resize(png->size() / 2);
    EXPECT_TRUE(q7n::formats::decodePicture(*png).empty());
}

} // namespace
