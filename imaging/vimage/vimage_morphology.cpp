// Flat erosion and dilation of ARGB8888 buffers: minimum and maximum over a rectangle, which
// OpenCV computes exactly (separably, with the border repeated, so only image pixels count).
#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imaging/vimage/mat_view.h"
#include "imaging/vimage/vimage.h"
#include "imaging/vimage/vimage_common_impl.h"

namespace {

vImage_Error morph(const vImage_Buffer* src, const vImage_Buffer* dest, vImagePixelCount offX,
                   vImagePixelCount offY, const unsigned char* kernel, vImagePixelCount kh,
                   vImagePixelCount kw, vImage_Flags flags, int op) {
    if (!src || !dest || !src->data || !dest->data || !kernel) return kvImageNullPointerArgument;
    if (offX != 0) return kvImageInvalidOffset_X;
    if (offY != 0) return kvImageInvalidOffset_Y;
    // Odd sizes give the rectangle a centre pixel: a width of 5 reaches two pixels to each side.
    if (kh == 0 || kw == 0 || (kh & 1) == 0 || (kw & 1) == 0) return kvImageInvalidKernelSize;
    if (dest->width > src->width || dest->height > src->height) return kvImageRoiLargerThanInputBuffer;
    // The kernel's values are not passed on to OpenCV, which gets a plain rectangle of the same
    // size. A non-zero entry is therefore refused rather than ignored. The test reads kh * kw
    // bytes.
    if (std::any_of(kernel, kernel + kh * kw, [](unsigned char k) { return k != 0; }))
        return kvImageInvalidParameter;
    // Leaves before an empty area reaches OpenCV, and ensures that alpha is empty below only when
    // the flag is not set.
    if (dest->height == 0 || dest->width == 0) return kvImageNoError;
    cv::Mat s = q7n::vimage::matOver(*src, CV_8UC4)(cv::Rect(0, 0, int(dest->width), int(dest->height)));
    cv::Mat d = q7n::vimage::matOver(*dest, CV_8UC4);
    std::vector<std::uint8_t> alpha;
    if (flags & kvImageLeaveAlphaUnchanged) {
        // Alpha is saved before the filter runs, because with one buffer as source and destination
        // the filter would overwrite it.
        alpha.resize(std::size_t(dest->height) * dest->width);
        for (int y = 0; y < int(dest->height); ++y)
            for (int x = 0; x < int(dest->width); ++x)
                alpha[std::size_t(y) * dest->width + x] = s.at<cv::Vec4b>(y, x)[0];
    }
    // cv::Size takes the width first, the reverse of the parameter order here.
    cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(int(kw), int(kh)));
    // d already has the size and type of the result, since s was cut to the destination's size, so
    // OpenCV writes into it rather than allocating a new array. The anchor (-1, -1) stands for the
    // kernel's centre.
    cv::morphologyEx(s, d, op, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    if (!alpha.empty()) {
        for (int y = 0; y < int(dest->height); ++y)
            for (int x = 0; x < int(dest->width); ++x)
                d.at<cv::Vec4b>(y, x)[0] = alpha[std::size_t(y) * dest->width + x];
    }
    return kvImageNoError;
}

} // namespace

vImage_Error vImageErode_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, vImagePixelCount offX,
                                  vImagePixelCount offY, const unsigned char* kernel, vImagePixelCount kh,
                                  vImagePixelCount kw, vImage_Flags flags) {
    return morph(src, dest, offX, offY, kernel, kh, kw, flags, cv::MORPH_ERODE);
}

vImage_Error vImageDilate_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, vImagePixelCount offX,
                                   vImagePixelCount offY, const unsigned char* kernel, vImagePixelCount kh,
                                   vImagePixelCount kw, vImage_Flags flags) {
    return morph(src, dest, offX, offY, kernel, kh, kw, flags, cv::MORPH_DILATE);
}
