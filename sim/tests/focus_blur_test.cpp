// The simulated camera's depth of field: the farther the focus plane, the fewer strong edges.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "sim/camera_sim.h"
#include "sim/focus_blur.h"

namespace q7n::sim {
namespace {

// Scores sharpness as the standard deviation of the grey picture's Laplacian and checks that
// defocus lowers it as the distance grows. CV_64F keeps the negative responses, which an 8-bit
// result would clip to zero.
double edgeEnergy(const cv::Mat& bgr) {
    cv::Mat grey, lap;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::Laplacian(grey, lap, CV_64F);
    cv::Scalar mean, dev;
    cv::meanStdDev(lap, mean, dev);
    return dev[0];
}

TEST(FocusBlur, SharpnessFallsWithTheDistanceOnEitherSide) {
    const cv::Mat board = generatedBoardImage(1024, 768);
    const cv::Mat cut = board(cv::Rect(200, 150, 640, 480)).clone();
    double previous = edgeEnergy(defocus(cut, 0));
    EXPECT_EQ(edgeEnergy(defocus(cut, 0)), edgeEnergy(defocus(cut, -0.0)));
    for (double d : {10.0, 30.0, 100.0, 300.0, 1000.0, 3000.0}) {
        const cv::Mat near = defocus(cut, d);
        ASSERT_EQ(near.size(), cut.size());
        ASSERT_EQ(near.type(), cut.type());
        // Each distance is compared with the one before it, so the fall must be strict across the
        // whole list, starting from the picture at distance 0.
        const double e = edgeEnergy(near);
        EXPECT_LT(e, previous) << d;
        EXPECT_NEAR(edgeEnergy(defocus(cut, -d)), e, 1e-9) << d;
        previous = e;
    }
    EXPECT_TRUE(defocus(cv::Mat(), 50).empty());
}

} // namespace
} // namespace q7n::sim
