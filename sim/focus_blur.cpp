#include "sim/focus_blur.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace q7n::sim {

cv::Mat defocus(const cv::Mat& picture, double distance, double sigmaPerUnit, double focusSigma) {
    const double sigma = focusSigma + std::abs(distance) * sigmaPerUnit;
    if (picture.empty() || sigma < 0.1) return picture.clone();
    cv::Mat out;
    // A wide blur runs on a reduced picture, so that a frame far out of focus still comes within
    // the frame time; the result is as smooth, and it stays the blurrier the farther the plane.
    const int factor = sigma > 4.0 ? int(sigma / 2.0) : 1;
    if (factor == 1) {
        cv::GaussianBlur(picture, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        return out;
    }
    cv::Mat small;
    cv::resize(picture, small,
               cv::Size(std::max(1, picture.cols / factor), std::max(1, picture.rows / factor)), 0, 0,
               cv::INTER_AREA);
    cv::GaussianBlur(small, small, cv::Size(0, 0), sigma / factor, sigma / factor, cv::BORDER_REPLICATE);
    cv::resize(small, out, picture.size(), 0, 0, cv::INTER_LINEAR);
    return out;
}

} // namespace q7n::sim
