// Resampling of ARGB8888 buffers. Enlargements use a Lanczos kernel, reductions average the
// covered source area (a Lanczos kernel at the source's spacing would alias small reductions).
#include <opencv2/imgproc.hpp>

#include "imaging/vimage/mat_view.h"
#include "imaging/vimage/vimage.h"

vImage_Error vImageScale_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, void*, vImage_Flags) {
    if (!src || !dest || !src->data || !dest->data) return kvImageNullPointerArgument;
    if (src->width == 0 || src->height == 0 || dest->width == 0 || dest->height == 0)
        return kvImageInvalidParameter;
    cv::Mat s = q7n::vimage::matOver(*src, CV_8UC4);
    cv::Mat d = q7n::vimage::matOver(*dest, CV_8UC4);
    bool reduce = dest->width <= src->width && dest->height <= src->height;
    cv::Mat out;
    cv::resize(s, out, d.size(), 0, 0, reduce ? cv::INTER_AREA : cv::INTER_LANCZOS4);
    out.copyTo(d);
    return kvImageNoError;
}
