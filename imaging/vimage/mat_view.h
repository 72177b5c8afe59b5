// OpenCV matrix headers over buffer pixels: no copy, the buffer keeps its pixels.
#pragma once

#include <opencv2/core.hpp>

#include "platform/toolbox/vimage_buffer.h"

namespace q7n::vimage {

// A header of rows x cols over the buffer's pixels; type is the OpenCV element type (CV_8UC4 for
// ARGB pixels, CV_16UC1 for 16-bit words).
inline cv::Mat matOver(const vImage_Buffer& b, int type) {
    return cv::Mat(int(b.height), int(b.width), type, b.data, b.rowBytes);
}

} // namespace q7n::vimage
