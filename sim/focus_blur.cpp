#include "sim/focus_blur.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

namespace q7n::sim {

cv::Mat defocus(const cv::Mat& picture, double distance, double sigmaPerUnit) {
    const double sigma = std::abs(distance) * sigmaPerUnit;
    if (picture.empty() || sigma < 0.1) return picture.clone();
    cv::Mat out;
    cv::GaussianBlur(picture, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    return out;
}

} // namespace q7n::sim
