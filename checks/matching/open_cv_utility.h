// Bridges between image-toolkit buffers and OpenCV images, and the wrappers of the OpenCV
// operations the checks use. No wrapper keeps state between calls.
//
// A buffer whose row bytes are at least four times its width holds 32-bit pixels (alpha, red,
// green, blue bytes); any other holds 16-bit big-endian 1-5-5-5 pixels. Library images are 8-bit
// with 3 channels (blue, green, red) or 1 (grey), and 8-bit 4-channel (alpha, red, green, blue) for
// resizing and rotation. Where the older interface handed images as IplImage*, these functions
// take a cv::Mat&. Grey made here is 0.299 R + 0.587 G + 0.114 B in double, rounded to float,
// capped at 255 and truncated; grey asked of the library is its blue-green-red conversion.
// A wrapper whose library call refuses its input (cv::Exception) reports the fault and leaves its
// output unchanged.
#pragma once

#include <opencv2/core.hpp>

#include "imaging/vimage/vimage.h"
#include "platform/toolbox/quickdraw.h"

// A point of two single-precision floats (x, y).
struct CGPoint {
    float x;
    float y;
};

// Conversions. The image is made (3 channels, or kept at 1 when it already has one channel) at the
// buffer's size when it does not have it.
void vImage2IpImage(const vImage_Buffer* buffer, cv::Mat& image);
void ARGB2BGRIpImage(const vImage_Buffer* buffer, cv::Mat& image);
void ARGB2BGRIpImageWithRect(const vImage_Buffer* buffer, Rect rect, cv::Mat& image);
// Alpha 255 and the image's red, green, blue (or grey) into the 32-bit buffer, over the smaller of
// the two sizes.
void BGRIpImage2ARGB(const cv::Mat& image, vImage_Buffer* buffer);

// Template matching.
int cvPatternMatching(const vImage_Buffer* templ, const vImage_Buffer* image, float* level, int capacity,
                      CGPoint* hits, float* levels);
double cvPatternMatching_MatchLevel(const vImage_Buffer* templ, const vImage_Buffer* image);
double cvMatchGlobal_ByGWorld(GWorldPtr a, GWorldPtr b, Rect rect);
Point cvPatternMatchingLocation(const vImage_Buffer* templ, Rect templRect, const vImage_Buffer* image,
                                Rect imageRect, double* level);
CGPoint cvPatternMatching(const vImage_Buffer* templ, const vImage_Buffer* image);
double cvPatternMatching2(const vImage_Buffer* templ, const vImage_Buffer* image);
double cvPatternMatching3(const vImage_Buffer* templ, const vImage_Buffer* image);

// Thresholds and smoothing, in place.
void cvThreshold(vImage_Buffer* buffer);
void cvAdaptiveThreshold(vImage_Buffer* buffer, int largestBlock, int constant);
void cvGaussian(vImage_Buffer* buffer, int width, int height, int sigmaX, int sigmaY);
void cvMedian(vImage_Buffer* buffer);
int cvMedian(vImage_Buffer* buffer, int radius);
void cvClustering(vImage_Buffer* buffer, int clusters);

// Moments and shapes.
CGPoint cv_centroid(const vImage_Buffer* buffer);
double cv_spatial_moment(const vImage_Buffer* buffer);
CGPoint cvHoughOval(const vImage_Buffer* src, vImage_Buffer* dst);

// Whole-buffer resize (bilinear) and rotation about the centre (bilinear, uncovered places filled).
void cv_Resize(const vImage_Buffer* src, vImage_Buffer* dst);
void cv_Roll(vImage_Buffer* buffer, float degrees, float a, float b, float c, float d);
void cv_Roll(vImage_Buffer* buffer, float degrees);

// Toolbox filters.
void cvCanny_filter(const vImage_Buffer* src, vImage_Buffer* dst);
void cvCorner(const vImage_Buffer* src, vImage_Buffer* dst);
void cvMeanShift(const vImage_Buffer* src, vImage_Buffer* dst);
void cvSegment(const vImage_Buffer* src, vImage_Buffer* dst);
int cvMorph(const vImage_Buffer* src, vImage_Buffer* dst);
void cvColors(vImage_Buffer* buffer);
// Hue-saturation histogram picture: a new 300 × 320 32-bit buffer the caller frees.
vImage_Buffer CalcHist(const vImage_Buffer* buffer);

// Lean of straight edges from the nearest axis, in degrees.
double cvHoughLine(const vImage_Buffer* src, vImage_Buffer* dst);
double getAngleByHough(const vImage_Buffer* buffer);
double cvHoughLine2(const vImage_Buffer* src, vImage_Buffer* dst);

// Centres of the regions whose red byte is key (regions of at least 3 pixels).
int getGravityList(const vImage_Buffer* buffer, CGPoint* points, int key, int capacity);
