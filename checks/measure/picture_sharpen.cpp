#include "checks/measure/picture_sharpen.h"

#include <opencv2/imgproc.hpp>

#include "imaging/vimage/mat_view.h"

namespace {

constexpr double kUnsharpRadius = 5.0;
constexpr double kUnsharpIntensity = 1.0;

} // namespace

void CIUnsharp(const vImage_Buffer* image) {
    if (!image || !image->data || image->width == 0 || image->height == 0) return;
    try {
        cv::Mat pixels = q7n::vimage::matOver(*image, CV_8UC4);
        cv::Mat blurred;
        cv::GaussianBlur(pixels, blurred, cv::Size(0, 0), kUnsharpRadius, kUnsharpRadius,
                         cv::BORDER_REPLICATE);
        // v + k (v - b) = (1 + k) v - k b, worked in floating point so the difference keeps its sign.
        cv::Mat sharpened;
        cv::addWeighted(pixels, 1.0 + kUnsharpIntensity, blurred, -kUnsharpIntensity, 0.0, sharpened,
                        CV_8UC4);
        // Alpha (byte 0) stays: only the colour bytes take the sharpened values.
        const int fromTo[] = {1, 1, 2, 2, 3, 3};
        cv::mixChannels(&sharpened, 1, &pixels, 1, fromTo, 3);
    } catch (const cv::Exception&) {
        // A picture OpenCV refuses is shown unsharpened.
    }
}
