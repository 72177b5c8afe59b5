#include "checks/measure/picture_sharpen.h"

#include <opencv2/imgproc.hpp>

#include "imaging/vimage/mat_view.h"

namespace {

constexpr double kUnsharpRadius = 5.0;
constexpr double kUnsharpIntensity = 1.0;
constexpr double kLumaRadius = 1.69;
constexpr double kLumaSharpness = 1.0;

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

void CIUnsharp2(const vImage_Buffer* image) {
    if (!image || !image->data || image->width == 0 || image->height == 0) return;
    try {
        cv::Mat pixels = q7n::vimage::matOver(*image, CV_8UC4);
        cv::Mat argb;
        pixels.convertTo(argb, CV_32FC4);
        cv::Mat planes[4];
        cv::split(argb, planes);
        const cv::Mat luma = 0.299f * planes[1] + 0.587f * planes[2] + 0.114f * planes[3];
        cv::Mat blurred;
        cv::GaussianBlur(luma, blurred, cv::Size(0, 0), kLumaRadius, kLumaRadius, cv::BORDER_REPLICATE);
        const cv::Mat detail = float(kLumaSharpness) * (luma - blurred);
        for (int c = 1; c <= 3; ++c) planes[c] += detail;
        cv::Mat sharpened;
        cv::merge(planes, 4, sharpened);
        cv::Mat bytes;
        sharpened.convertTo(bytes, CV_8UC4); // rounds and saturates
        const int fromTo[] = {1, 1, 2, 2, 3, 3};
        cv::mixChannels(&bytes, 1, &pixels, 1, fromTo, 3);
    } catch (const cv::Exception&) {
        // A picture OpenCV refuses is shown unsharpened.
    }
}
