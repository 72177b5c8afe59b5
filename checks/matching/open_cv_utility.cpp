// The vision-library wrappers: conversions between buffers and OpenCV images, and the operations
// built on them. Library images are made per call; matrices over 32-bit buffers are headers, not
// copies, where the layout allows.
#include "checks/matching/open_cv_utility.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "checks/matching/buffer_bridge.h"
#include "checks/matching/buffer_copies.h"
#include "checks/matching/buffers_impl.h"
#include "checks/matching/fills_lbp.h"
#include "checks/matching/open_cv_utility_impl.h"
#include "checks/matching/segment.h"
#include "imaging/vimage/mat_view.h"
#include "platform/base/not_yet.h"

using namespace q7n::matching;
using q7n::vimage::matOver;

namespace {

// A buffer passes when it has pixels and neither side is zero. The wrappers test it before they
// size a matrix from the buffer or read a row, so the conversion helpers below may dereference
// freely.
bool cvUsable(const vImage_Buffer* b) {
    return b && b->data && b->width && b->height;
}

// A wrapper body that the library may refuse: the fault is reported and the output left alone.
template <typename Fn> auto guarded(const char* what, Fn fn, decltype(fn()) fallback) -> decltype(fn()) {
    // Stops library exceptions and nothing else; an exception of another type still reaches the
    // caller. The fallback has the lambda's own return type, which is why the callers returning a
    // double pass 0.0 rather than 0.
    try {
        return fn();
    } catch (const cv::Exception& e) {
        q7n::reportFault("opencv", std::string(what) + ": " + e.what());
        return fallback;
    }
}

template <typename Fn> void guardedVoid(const char* what, Fn fn) {
    // Many bodies run through here work on copies and store into the caller's buffer as their last
    // step, so a library fault before that step leaves the caller's pixels as they were. Keep the
    // store last when changing one of them.
    try {
        fn();
    } catch (const cv::Exception& e) {
        q7n::reportFault("opencv", std::string(what) + ": " + e.what());
    }
}

// Weighted brightness, truncated and not rounded: (100, 50, 200) gives 29.9 + 29.35 + 22.8 =
// 82.05, so 82. The library's conversion used by libraryGrey rounds, so the two greys of one pixel
// can differ by 1.
inline UInt8 greyOf(int r, int g, int b) {
    float v = float(0.299 * r + 0.587 * g + 0.114 * b);
    return UInt8(std::min(v, 255.0f));
}

// The buffer's R, G, B of pixel x of row y (16-bit channels × 8).
inline void rgbAt(const vImage_Buffer& b, bool deep16, std::size_t x, std::size_t y, int* r, int* g,
                  int* bl) {
    // The alpha byte of a 32-bit pixel, at offset 0, is skipped.
    const UInt8* row = rowOf(b, y);
    // 16-bit pixels are stored high byte first with five bits per channel. The full value 0x7FFF
    // gives 31 * 8 = 248 for each channel, so white from a 16-bit buffer stays a little below 255.
    if (deep16) {
        unsigned v = unsigned(row[2 * x] << 8 | row[2 * x + 1]);
        *r = int((v >> 10) & 31) * 8;
        *g = int((v >> 5) & 31) * 8;
        *bl = int(v & 31) * 8;
    } else {
        *r = row[4 * x + 1];
        *g = row[4 * x + 2];
        *bl = row[4 * x + 3];
    }
}

// Copies a rectangle of the buffer into an image whose channel count picks grey or colour. Nothing
// is clipped here: the caller must keep top, left, height and width inside the buffer, and must
// state the pixel depth correctly through deep16.
void fillImage(const vImage_Buffer& b, bool deep16, int top, int left, int height, int width,
               cv::Mat& image) {
    // The caller asks for grey by passing an image that already has one channel. An empty image,
    // or one with any other channel count, comes out as 3-channel colour.
    int channels = (!image.empty() && image.channels() == 1) ? 1 : 3;
    // Memory is kept when size and type already fit, so an image that shares its pixels with
    // another header is overwritten in place.
    if (image.rows != height || image.cols != width || image.depth() != CV_8U || image.channels() != channels)
        image.create(height, width, channels == 1 ? CV_8UC1 : CV_8UC3);
    for (int y = 0; y < height; ++y) {
        UInt8* o = image.ptr<UInt8>(y);
        for (int x = 0; x < width; ++x) {
            int r, g, bl;
            rgbAt(b, deep16, std::size_t(left + x), std::size_t(top + y), &r, &g, &bl);
            if (channels == 1) {
                o[x] = greyOf(r, g, bl);
            } else {
                // The library's colour order is blue, green, red, the reverse of the buffer's.
                o[3 * x] = UInt8(bl);
                o[3 * x + 1] = UInt8(g);
                o[3 * x + 2] = UInt8(r);
            }
        }
    }
}

// A separate copy, so callers can draw on it or filter it without touching the buffer. Both pixel
// depths are accepted.
cv::Mat bgrOf(const vImage_Buffer* b) {
    cv::Mat m(int(b->height), int(b->width), CV_8UC3);
    vImage2IpImage(b, m);
    return m;
}

// The one-channel type set here is what makes fillImage take its grey branch, so these values come
// from greyOf and not from the library's conversion.
cv::Mat greyOfBuffer(const vImage_Buffer* b) {
    cv::Mat m(int(b->height), int(b->width), CV_8UC1);
    vImage2IpImage(b, m);
    return m;
}

cv::Mat libraryGrey(const cv::Mat& bgr) {
    cv::Mat g;
    cv::cvtColor(bgr, g, cv::COLOR_BGR2GRAY);
    return g;
}

// An 8-bit 4-channel image in the buffer's byte order: a header over 32-bit pixels, a converted
// copy of 16-bit ones (alpha 255, the 5-bit values unscaled).
cv::Mat argbOf(const vImage_Buffer& b) {
    // The 32-bit result shares the buffer's memory: it must not outlive the buffer, and writing to
    // it changes the picture. The 16-bit result owns its pixels.
    if (!is16Bit(b)) return matOver(b, CV_8UC4);
    cv::Mat m(int(b.height), int(b.width), CV_8UC4);
    for (std::size_t y = 0; y < b.height; ++y) {
        const UInt8* s = rowOf(b, y);
        UInt8* o = m.ptr<UInt8>(int(y));
        for (std::size_t x = 0; x < b.width; ++x) {
            // Example: 0x7C1F becomes 255, 31, 0, 31. Values stay in 0..31, so whoever stores them
            // must tell storeArgb that they are 5-bit.
            unsigned v = unsigned(s[2 * x] << 8 | s[2 * x + 1]);
            o[4 * x] = 255;
            o[4 * x + 1] = UInt8((v >> 10) & 31);
            o[4 * x + 2] = UInt8((v >> 5) & 31);
            o[4 * x + 3] = UInt8(v & 31);
        }
    }
    return m;
}

// Writes a 4-channel result back: 32-bit buffers take the bytes (×8 when the values are 5-bit),
// 16-bit buffers pack the values (>> 3 when they are 8-bit).
void storeArgb(const cv::Mat& m, bool valuesAre5Bit, const vImage_Buffer& b) {
    // The matrix must be at least as large as the buffer, since the loops run over the buffer's
    // size without checking the matrix. Depth of the values and depth of the buffer are
    // independent, which gives four cases.
    bool deep16 = is16Bit(b);
    for (std::size_t y = 0; y < b.height; ++y) {
        const UInt8* s = m.ptr<UInt8>(int(y));
        UInt8* d = rowOf(b, y);
        if (!deep16 && !valuesAre5Bit) {
            // When the matrix is a header over this same buffer, the two row pointers are equal
            // and there is nothing to copy.
            if (s != d) std::memcpy(d, s, 4 * b.width);
            continue;
        }
        for (std::size_t x = 0; x < b.width; ++x) {
            const UInt8* p = s + 4 * x;
            if (deep16) {
                // 5-bit values going into a 16-bit buffer are packed unchanged; 8-bit ones lose
                // their low three bits, so 255 becomes 31 and 7 becomes 0. Alpha is dropped and
                // the top bit stays 0.
                int sh = valuesAre5Bit ? 0 : 3;
                unsigned v =
                    unsigned(((p[1] >> sh) & 31) << 10 | ((p[2] >> sh) & 31) << 5 | ((p[3] >> sh) & 31));
                d[2 * x] = UInt8(v >> 8);
                d[2 * x + 1] = UInt8(v);
            } else {
                // The 5-bit source carries no useful alpha, so the pixel is made opaque. The
                // largest channel value becomes 31 << 3 = 248.
                d[4 * x] = 255;
                d[4 * x + 1] = UInt8(p[1] << 3);
                d[4 * x + 2] = UInt8(p[2] << 3);
                d[4 * x + 3] = UInt8(p[3] << 3);
            }
        }
    }
}

// Uses the steady clock, so a change of the system time during a measurement cannot disturb it.
double elapsedMs(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Takes the template first, while the library call wants the image first. Each entry of the result
// scores the template with its top-left corner at that position, so a 100-pixel-wide image and a
// 20-pixel-wide template give 81 columns. Scores reach 1 for a perfect match.
cv::Mat matchResult(const cv::Mat& templ3, const cv::Mat& image3) {
    cv::Mat r;
    cv::matchTemplate(image3, templ3, r, cv::TM_CCOEFF_NORMED);
    return r;
}

// A 32-bit copy of the rectangle of a buffer (16-bit pixels converted); empty when it cannot be made.
using OwnedBuffer = OwnedVimageBuffer;

} // namespace

// Gives the odd neighbourhood size, at least 5, that the adaptive threshold needs. A height below
// 63 is used itself: 40 gives 39. For taller pictures a width below 63 is used, otherwise
// largestBlock, or 63 when that is 0: 50 wide by 100 high gives 49, and 200 by 100 with
// largestBlock 32 gives 31.
int q7n::matching::adaptiveBlockSize(int width, int height, int largestBlock) {
    int block = height;
    if (block >= 63) block = width < 63 ? width : (largestBlock ? largestBlock : 63);
    // The library rejects even block sizes, so an even one goes down by one. The minimum of 5 is
    // applied afterwards and is itself odd.
    if ((block & 1) == 0) --block;
    return std::max(block, 5);
}

// ---- conversions -------------------------------------------------------------------------------

void vImage2IpImage(const vImage_Buffer* buffer, cv::Mat& image) {
    // An unusable buffer leaves the image as the caller passed it, with no error returned.
    if (!cvUsable(buffer)) return;
    if (!is16Bit(*buffer)) {
        ARGB2BGRIpImage(buffer, image);
        return;
    }
    fillImage(*buffer, true, 0, 0, int(buffer->height), int(buffer->width), image);
}

// Reads four bytes per pixel without looking at the buffer's depth, so the caller must have made
// sure that the buffer is 32-bit; vImage2IpImage does that test.
void ARGB2BGRIpImage(const vImage_Buffer* buffer, cv::Mat& image) {
    if (!cvUsable(buffer)) return;
    fillImage(*buffer, false, 0, 0, int(buffer->height), int(buffer->width), image);
}

void ARGB2BGRIpImageWithRect(const vImage_Buffer* buffer, Rect rect, cv::Mat& image) {
    if (!cvUsable(buffer)) return;
    // The rectangle is clipped to the buffer, so the image can come out smaller than asked. When
    // nothing is left the image is not touched, and a caller that passed an empty one can
    // recognise this by its still being empty.
    Rect r = sect(rect, bufferBounds(*buffer));
    if (rectEmpty(r)) return;
    fillImage(*buffer, false, r.top, r.left, r.bottom - r.top, r.right - r.left, image);
}

void BGRIpImage2ARGB(const cv::Mat& image, vImage_Buffer* buffer) {
    // Only 8-bit images go into 32-bit buffers. A 16-bit buffer is left unchanged, and so are the
    // 16-bit buffers of the filters below that store their result through this function.
    if (!cvUsable(buffer) || image.empty() || image.depth() != CV_8U || is16Bit(*buffer)) return;
    // Image and buffer may differ in size: the common top-left part is written and the rest of the
    // buffer keeps its pixels.
    int h = std::min(image.rows, int(buffer->height)), w = std::min(image.cols, int(buffer->width));
    int ch = image.channels();
    for (int y = 0; y < h; ++y) {
        const UInt8* s = image.ptr<UInt8>(y);
        UInt8* d = rowOf(*buffer, std::size_t(y));
        for (int x = 0; x < w; ++x) {
            // The library image has no alpha that is used here, so each written pixel becomes
            // opaque, whatever alpha it had before.
            d[4 * x] = 255;
            if (ch == 1) {
                // A one-channel result is repeated in all three colours and shows as grey.
                d[4 * x + 1] = d[4 * x + 2] = d[4 * x + 3] = s[x];
            } else {
                d[4 * x + 1] = s[ch * x + 2];
                d[4 * x + 2] = s[ch * x + 1];
                d[4 * x + 3] = s[ch * x];
            }
        }
    }
}

// ---- template matching ---------------------------------------------------------------------------

double cvPatternMatching_MatchLevel(const vImage_Buffer* templ, const vImage_Buffer* image) {
    if (!cvUsable(templ) || !cvUsable(image)) return 0;
    return guarded(
        "cvPatternMatching_MatchLevel",
        [&] {
            double maxVal = 0;
            // The best score over all positions of the template. When both pictures have the same
            // size there is one position, and the value is simply how alike they are.
            cv::minMaxLoc(matchResult(bgrOf(templ), bgrOf(image)), nullptr, &maxVal);
            return maxVal;
        },
        0.0);
}

namespace {

// Scores the part r of the template against the same part of the image at (hx, hy).
double partLevel(const vImage_Buffer& templ, const vImage_Buffer& image, Rect r, int hx, int hy) {
    OwnedBuffer a, b;
    Rect ir{short(r.top + hy), short(r.left + hx), short(r.bottom + hy), short(r.right + hx)};
    if (!vimage2vimage16to32(&templ, &a.b, r) || !vimage2vimage16to32(&image, &b.b, ir)) return 0;
    // With equal sizes the comparison has exactly one position, so the part cannot score better by
    // sliding inside the image.
    if (a.b.width != b.b.width || a.b.height != b.b.height) return 0;
    return cvPatternMatching_MatchLevel(&a.b, &b.b);
}

bool verified(const vImage_Buffer& templ, const vImage_Buffer& image, int hx, int hy, float threshold) {
    short w = short(templ.width), h = short(templ.height);
    // Both halves are built from the same rounded-down size, so they stay equal: a width of 9
    // gives columns 0..3 and 4..7, and the last column belongs to neither half.
    const Rect parts[6] = {
        {0, 0, short(h / 2), w},                    // top half
        {short(h / 2), 0, short(h / 2 + h / 2), w}, // bottom half
        {0, 0, h, short(w / 2)},                    // left half
        {0, short(w / 2), h, short(w / 2 + w / 2)}, // right half
        {short(h / 4), 0, short(h / 4 + h / 2), w}, // middle band
        {0, short(w / 4), h, short(w / 4 + w / 2)}, // middle column
    };
    for (const Rect& r : parts)
        if (partLevel(templ, image, r, hx, hy) < threshold / 2) return false;
    return true;
}

// Blanks a template-sized area of the score map around a position, clipped to the map. With a
// template 20 wide and a position at column 35, columns 25..44 are cleared.
void clearCentred(cv::Mat& r, int col, int row, int tw, int th) {
    cv::Rect box = cv::Rect(col - tw / 2, row - th / 2, tw, th) & cv::Rect(0, 0, r.cols, r.rows);
    if (box.area() > 0) r(box).setTo(0);
}

} // namespace

// Finds several places where the template occurs. On entry level holds the threshold, on return
// the best score of the whole map, which is set even if no hit is accepted. Hits are top-left
// corners of the template in the searched picture.
int cvPatternMatching(const vImage_Buffer* templ, const vImage_Buffer* image, float* level, int capacity,
                      CGPoint* hits, float* levels) {
    if (!cvUsable(templ) || !cvUsable(image) || !level || capacity < 1 || !hits || !levels) return 0;
    // The threshold must be saved now, since *level is overwritten with the best score before the
    // scan uses it.
    float threshold = *level;
    // Declared outside the block below because img may point to it until the search has ended; the
    // intermediate copy is needed just for the scaling.
    OwnedBuffer scaled;
    const vImage_Buffer* img = image;
    if (image->width < templ->width || image->height < templ->height) {
        // Too small to hold the template: searched enlarged to the larger size of the two.
        OwnedBuffer wide;
        Rect all = bufferBounds(*image);
        if (!vimage2vimage16to32(image, &wide.b, all)) return 0;
        // Each side is enlarged on its own, so proportions can change: an image of 50 by 200 with
        // a template of 80 by 60 is searched at 80 by 200. Hit positions then refer to the
        // enlarged picture, not to the caller's image.
        std::size_t w = std::max(image->width, templ->width), h = std::max(image->height, templ->height);
        if (!allocBuffer(&scaled.b, w, h, toolkitRowBytes(w, 4), false)) return 0;
        vImageScale_ARGB8888(&wide.b, &scaled.b, nullptr, kvImageNoFlags);
        img = &scaled.b;
    }
    return guarded(
        "cvPatternMatching",
        [&] {
            cv::Mat r = matchResult(bgrOf(templ), bgrOf(img));
            double maxVal;
            cv::Point maxLoc;
            cv::minMaxLoc(r, nullptr, &maxVal, nullptr, &maxLoc);
            *level = float(maxVal);
            // With room for one hit the best position is returned directly. Neither the threshold
            // nor the check of the parts applies, so the caller has to judge the returned level.
            if (capacity == 1) {
                hits[0] = CGPoint{float(maxLoc.x), float(maxLoc.y)};
                levels[0] = float(maxVal);
                return 1;
            }
            int tw = int(templ->width), th = int(templ->height), count = 0;
            // Scans the score map and thins out clusters. Example with a threshold of 0.7 and a
            // template 20 wide: 0.72 at column 30 opens the window of columns 20..39, and 0.91 at
            // column 35 inside it becomes the candidate. The clearing then covers columns 20..44,
            // so the neighbours do not produce hits of their own.
            for (int row = 0; row < r.rows; ++row)
                for (int col = 0; col < r.cols; ++col) {
                    if (!(r.at<float>(row, col) > threshold)) continue;
                    cv::Rect box =
                        cv::Rect(col - tw / 2, row - th / 2, tw, th) & cv::Rect(0, 0, r.cols, r.rows);
                    float best = 0;
                    cv::Point bestAt(0, 0);
                    for (int y = box.y; y < box.y + box.height; ++y)
                        for (int x = box.x; x < box.x + box.width; ++x)
                            if (r.at<float>(y, x) > best) {
                                best = r.at<float>(y, x);
                                bestAt = cv::Point(x, y);
                            }
                    // The window must be cleared after its best entry has been read and before the
                    // scan goes on; otherwise the next column would find the same peak again.
                    r(box).setTo(0);
                    if (!(best > threshold)) continue;
                    // The window was centred on the point that triggered it, not on the peak, so
                    // the area around the peak is cleared as well.
                    clearCentred(r, bestAt.x, bestAt.y, tw, th);
                    // A rejected candidate stays cleared and is not tried again. The check runs on
                    // img, since the position belongs to the picture that was actually searched.
                    if (!verified(*templ, *img, bestAt.x, bestAt.y, threshold)) continue;
                    // Position and score go to the same slot, so both are stored before the count
                    // moves on.
                    hits[hitSlot(count)] = CGPoint{float(bestAt.x), float(bestAt.y)};
                    levels[hitSlot(count)] = best;
                    count = countAfterHit(count, capacity);
                }
            return count;
        },
        0);
}

// Views the same rectangle of both worlds and scores one against the other; the first world plays
// the template. Unusable buffers give 0 through the check in the called function.
double cvMatchGlobal_ByGWorld(GWorldPtr a, GWorldPtr b, Rect rect) {
    vImage_Buffer ba, bb;
    GWorld2vImage_Buffer(a, rect, &ba);
    GWorld2vImage_Buffer(b, rect, &bb);
    return cvPatternMatching_MatchLevel(&ba, &bb);
}

// Searches for one part of the template picture inside one part of the image and returns the place
// in the image's own coordinates, vertical first. A result of (0, 0) can be a real place or a
// refusal, and the level, set to 0 at the start, helps to tell them apart.
Point cvPatternMatchingLocation(const vImage_Buffer* templ, Rect templRect, const vImage_Buffer* image,
                                Rect imageRect, double* level) {
    if (level) *level = 0;
    // 16-bit buffers are refused because the rectangle conversion reads four bytes per pixel.
    if (!cvUsable(templ) || !cvUsable(image) || is16Bit(*templ) || is16Bit(*image)) return Point{0, 0};
    return guarded(
        "cvPatternMatchingLocation",
        [&] {
            cv::Mat t, i;
            ARGB2BGRIpImageWithRect(templ, templRect, t);
            ARGB2BGRIpImageWithRect(image, imageRect, i);
            Point p{0, 0};
            if (t.empty() || i.empty()) return p;
            double maxVal;
            cv::Point loc;
            cv::minMaxLoc(matchResult(t, i), nullptr, &maxVal, nullptr, &loc);
            if (level) *level = maxVal;
            // The found place is relative to the clipped rectangle, so the clipped corner has to
            // be added. With a left edge of -10 clipped to 0 and a match at 7, the result is 7 and
            // not -3.
            Rect ir = sect(imageRect, bufferBounds(*image));
            return Point{short(ir.top + loc.y), short(ir.left + loc.x)};
        },
        Point{0, 0});
}

// Returns the best position without its score. The first position (0, 0) is also what refused
// input and a library fault give.
CGPoint cvPatternMatching(const vImage_Buffer* templ, const vImage_Buffer* image) {
    if (!cvUsable(templ) || !cvUsable(image) || is16Bit(*templ) || is16Bit(*image)) return CGPoint{0, 0};
    return guarded(
        "cvPatternMatching",
        [&] {
            auto t0 = std::chrono::steady_clock::now();
            cv::Point loc;
            cv::minMaxLoc(matchResult(bgrOf(templ), bgrOf(image)), nullptr, nullptr, nullptr, &loc);
            std::printf("cvMatchTemplate %0.3f mm/sec\n", elapsedMs(t0));
            return CGPoint{float(loc.x), float(loc.y)};
        },
        CGPoint{0, 0});
}

namespace {

// Compares the grey pictures by their shape moments, so a smaller value means more alike, the
// opposite sense of the correlation scores above.
double shapeDistance(const vImage_Buffer* templ, const vImage_Buffer* image, bool all) {
    auto t0 = std::chrono::steady_clock::now();
    cv::Mat t = libraryGrey(bgrOf(templ));
    cv::Mat i = bgrOf(image);
    // The image's region of interest: the template's size at its top-left.
    cv::Rect roi = cv::Rect(0, 0, t.cols, t.rows) & cv::Rect(0, 0, i.cols, i.rows);
    cv::Mat ig = libraryGrey(i(roi));
    double d3 = cv::matchShapes(t, ig, cv::CONTOURS_MATCH_I3, 0);
    // The third measure is the result in both modes; the other two are computed just for the
    // printed line.
    if (all) {
        double d1 = cv::matchShapes(t, ig, cv::CONTOURS_MATCH_I1, 0);
        double d2 = cv::matchShapes(t, ig, cv::CONTOURS_MATCH_I2, 0);
        std::printf("cvMatchTemplate %0.3f mm/sec 1:%0.5f 2:%0.5f 3:%0.5f\n", elapsedMs(t0), d1, d2, d3);
    }
    return d3;
}

} // namespace

double cvPatternMatching2(const vImage_Buffer* templ, const vImage_Buffer* image) {
    if (!cvUsable(templ) || !cvUsable(image) || is16Bit(*templ) || is16Bit(*image)) return 0;
    return guarded(
        "cvPatternMatching2", [&] { return shapeDistance(templ, image, true); }, 0.0);
}

double cvPatternMatching3(const vImage_Buffer* templ, const vImage_Buffer* image) {
    // Unlike cvPatternMatching2 this one takes 16-bit buffers too, which bgrOf converts, and
    // prints nothing.
    if (!cvUsable(templ) || !cvUsable(image)) return 0;
    return guarded(
        "cvPatternMatching3", [&] { return shapeDistance(templ, image, false); }, 0.0);
}

// ---- thresholds and smoothing --------------------------------------------------------------------

void cvThreshold(vImage_Buffer* buffer) {
    if (!cvUsable(buffer)) return;
    guardedVoid("cvThreshold", [&] {
        // Two matrices take turns: the blur goes from g to s, and the threshold writes back into
        // g.
        cv::Mat g = libraryGrey(bgrOf(buffer)), s;
        cv::GaussianBlur(g, s, cv::Size(5, 5), 0);
        // With the Otsu flag the library picks the threshold from the histogram and ignores the 0
        // passed here. The result is pure black and white.
        cv::threshold(s, g, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        BGRIpImage2ARGB(g, buffer);
    });
}

void cvAdaptiveThreshold(vImage_Buffer* buffer, int largestBlock, int constant) {
    if (!cvUsable(buffer)) return;
    guardedVoid("cvAdaptiveThreshold", [&] {
        cv::Mat g = libraryGrey(bgrOf(buffer)), s;
        cv::GaussianBlur(g, s, cv::Size(5, 5), 0);
        int block = adaptiveBlockSize(int(buffer->width), int(buffer->height), largestBlock);
        // Each pixel is compared with the weighted mean of its block minus the constant. With a
        // mean of 120 and a constant of 5 the limit is 115: a pixel of 116 turns white, one of 115
        // turns black. A larger constant therefore whitens more of an even area.
        cv::adaptiveThreshold(s, g, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, block, constant);
        BGRIpImage2ARGB(g, buffer);
    });
}

// Smooths and also turns the picture grey. The library accepts odd kernel sizes, or 0 to derive
// the size from sigma; an even one raises a fault that is reported, and the picture stays as it
// was.
void cvGaussian(vImage_Buffer* buffer, int width, int height, int sigmaX, int sigmaY) {
    if (!cvUsable(buffer)) return;
    guardedVoid("cvGaussian", [&] {
        cv::Mat g = libraryGrey(bgrOf(buffer)), s;
        // As the smoothing call of the older interface: a height of 0 means the width.
        cv::GaussianBlur(g, s, cv::Size(width, height ? height : width), double(sigmaX), double(sigmaY));
        BGRIpImage2ARGB(s, buffer);
    });
}

void cvMedian(vImage_Buffer* buffer) {
    cvMedian(buffer, 1);
}

int cvMedian(vImage_Buffer* buffer, int radius) {
    // A radius of 0 would change nothing, so it returns 0 without work, as negative radii and
    // unusable buffers do. Otherwise 1 comes back, also after a reported library fault.
    if (radius == 0) return 0;
    if (!cvUsable(buffer) || radius < 0) return 0;
    guardedVoid("cvMedian", [&] {
        cv::Mat c = bgrOf(buffer), s;
        // The library wants the odd full width: radius 1 means 3 by 3 pixels, radius 2 means 5 by
        // 5. Colours are kept, each channel being filtered by itself.
        cv::medianBlur(c, s, 2 * radius + 1);
        BGRIpImage2ARGB(s, buffer);
    });
    return 1;
}

// Reduces the picture to at most the given number of colours by giving each pixel the mean colour
// of its cluster.
void cvClustering(vImage_Buffer* buffer, int clusters) {
    if (!cvUsable(buffer) || clusters < 1) return;
    guardedVoid("cvClustering", [&] {
        cv::Mat c = bgrOf(buffer);
        int n = c.rows * c.cols;
        // The clustering needs at least one pixel per cluster; a picture with fewer is left
        // unchanged.
        if (clusters > n) return;
        cv::Mat samples;
        // One row per pixel and one column per channel. The reshape works without a copy because
        // the matrix was freshly allocated and has no gaps between its rows.
        c.reshape(1, n).convertTo(samples, CV_32F);
        cv::Mat labels;
        // A fixed seed: the same picture always gives the same clusters.
        cv::theRNG().state = 0x12345678;
        // One attempt, ended after 10 rounds or once the centres move less than 1.0. Just the
        // labels are used; the mean colours are worked out below.
        cv::kmeans(samples, clusters, labels,
                   cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 1.0), 1,
                   cv::KMEANS_RANDOM_CENTERS);
        std::vector<std::array<float, 3>> mean(std::size_t(clusters), {0, 0, 0});
        std::vector<int> members(std::size_t(clusters), 0);
        for (int i = 0; i < n; ++i) {
            int k = labels.at<int>(i);
            auto& m = mean[std::size_t(k)];
            // A running mean: each value moves the mean by its distance divided by the new member
            // count. The values 10, 20, 60 give 10, then 15, then 15 + 45 / 3 = 30. The count must
            // be raised first, or the first member would divide by zero.
            int cnt = ++members[std::size_t(k)];
            for (int ch = 0; ch < 3; ++ch)
                m[std::size_t(ch)] += (samples.at<float>(i, ch) - m[std::size_t(ch)]) / float(cnt);
        }
        for (int i = 0; i < n; ++i) {
            const auto& m = mean[std::size_t(labels.at<int>(i))];
            // Indexes the whole picture from the start of row 0, which relies on the rows being
            // stored without gaps.
            UInt8* p = c.ptr<UInt8>(0) + 3 * std::size_t(i);
            for (int ch = 0; ch < 3; ++ch) p[ch] = UInt8(int(m[std::size_t(ch)]));
        }
        BGRIpImage2ARGB(c, buffer);
    });
}

// ---- moments and shapes --------------------------------------------------------------------------

CGPoint cv_centroid(const vImage_Buffer* buffer) {
    // NaN marks a missing centre. A completely black picture gives NaN as well, since its total
    // brightness is 0 and the division below is 0 / 0.
    if (!cvUsable(buffer)) return CGPoint{NAN, NAN};
    cv::Moments m = cv::moments(greyOfBuffer(buffer), false);
    // The centre is weighted by brightness: a grey of 50 at x = 2 and one of 150 at x = 6 give
    // (100 + 900) / 200 = 5. Objects must therefore be bright on a dark ground to be located.
    return CGPoint{float(m.m10 / m.m00), float(m.m01 / m.m00)};
}

double cv_spatial_moment(const vImage_Buffer* buffer) {
    if (!cvUsable(buffer)) return 0;
    // The sum of the grey values, not a pixel count: ten white pixels of a 32-bit buffer give
    // 2550.
    return cv::moments(greyOfBuffer(buffer), false).m00;
}

// Looks for circles, paints them into a copy and returns the centre of the last one in the
// library's list, or (0, 0) when there is none.
CGPoint cvHoughOval(const vImage_Buffer* src, vImage_Buffer* dst) {
    if (!cvUsable(src) || is16Bit(*src)) return CGPoint{0, 0};
    return guarded(
        "cvHoughOval",
        [&] {
            cv::Mat c = bgrOf(src), g = libraryGrey(c), s;
            cv::GaussianBlur(g, s, cv::Size(11, 11), 0);
            std::vector<cv::Vec3f> circles;
            // Centres must be at least 100 pixels apart, and radii run from 10 to the longer side
            // of the picture.
            cv::HoughCircles(s, circles, cv::HOUGH_GRADIENT, 1.0, 100.0, 20.0, 50.0, 10,
                             int(std::max(src->width, src->height)));
            CGPoint last{0, 0};
            for (const auto& cc : circles) {
                // The negative thickness fills the disc, in red because the colour order is blue,
                // green, red.
                cv::circle(c, cv::Point(cvRound(cc[0]), cvRound(cc[1])), cvRound(cc[2]),
                           cv::Scalar(0, 0, 255), -1, cv::LINE_8);
                last = CGPoint{cc[0], cc[1]};
            }
            // Written also when no circle was found; the destination then receives the plain
            // source.
            if (cvUsable(dst)) BGRIpImage2ARGB(c, dst);
            return last;
        },
        CGPoint{0, 0});
}

// ---- resize and rotation -------------------------------------------------------------------------

void cv_Resize(const vImage_Buffer* src, vImage_Buffer* dst) {
    if (!cvUsable(src) || !cvUsable(dst)) return;
    guardedVoid("cv_Resize", [&] {
        cv::Mat s = argbOf(*src);
        cv::Size size(int(dst->width), int(dst->height));
        bool src16 = is16Bit(*src), dst16 = is16Bit(*dst);
        // The direct path needs separate memory, since the library would otherwise write over
        // pixels that it still has to read.
        if (!src16 && !dst16 && src->data != dst->data) {
            // 32 to 32 bits: straight into the destination's pixels.
            cv::Mat d = matOver(*dst, CV_8UC4);
            // The destination header already has the requested size and type, so the library keeps
            // its memory and the result lands in the buffer. Another size or type would make it
            // allocate a new image and leave the buffer untouched.
            cv::resize(s, d, size, 0, 0, cv::INTER_LINEAR);
            return;
        }
        cv::Mat d;
        cv::resize(s, d, size, 0, 0, cv::INTER_LINEAR);
        // The values keep the source's range, so it is the source's depth that is passed: 16 to 32
        // bits is scaled up by 8, 32 to 16 bits is scaled down.
        storeArgb(d, src16, *dst);
    });
}

// Rotates the picture in place about its centre; positive degrees turn counter-clockwise. The size
// stays the same, so corners turned outside are lost, and the uncovered area takes the fill colour
// given in buffer order: alpha, red, green, blue.
void cv_Roll(vImage_Buffer* buffer, float degrees, float a, float b, float c, float d) {
    if (!cvUsable(buffer)) return;
    guardedVoid("cv_Roll", [&] {
        bool deep16 = is16Bit(*buffer);
        cv::Mat s = argbOf(*buffer);
        cv::Scalar fill(a, b, c, d);
        if (deep16) {
            // The fill arrives as 8-bit values while the pixels are 5-bit here, so 255 must become
            // 31; unscaled values would be cut to their low five bits when packed.
            for (int i = 0; i < 4; ++i) fill[i] = double(int(fill[i]) >> 3);
        }
        cv::Mat m = cv::getRotationMatrix2D(
            cv::Point2f(float(buffer->width) * 0.5f, float(buffer->height) * 0.5f), double(degrees), 1.0);
        cv::Mat out;
        // The result goes into a matrix of its own, because the source can be a header over the
        // buffer itself.
        cv::warpAffine(s, out, m, s.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, fill);
        storeArgb(out, deep16, *buffer);
    });
}

void cv_Roll(vImage_Buffer* buffer, float degrees) {
    // The uncovered corners become black, with an alpha of 0 in a 32-bit buffer.
    cv_Roll(buffer, degrees, 0, 0, 0, 0);
}

// ---- toolbox filters -----------------------------------------------------------------------------

void cvCanny_filter(const vImage_Buffer* src, vImage_Buffer* dst) {
    if (!cvUsable(src) || is16Bit(*src) || !cvUsable(dst)) return;
    guardedVoid("cvCanny_filter", [&] {
        cv::Mat g = libraryGrey(bgrOf(src)), s, e;
        cv::GaussianBlur(g, s, cv::Size(5, 5), 0);
        // Gradients above 100 start an edge, and those above 25 continue one that touches it. The
        // output is white edges on black.
        cv::Canny(s, e, 25, 100, 3);
        BGRIpImage2ARGB(e, dst);
    });
}

void cvCorner(const vImage_Buffer* src, vImage_Buffer* dst) {
    if (!cvUsable(src) || is16Bit(*src) || !cvUsable(dst)) return;
    guardedVoid("cvCorner", [&] {
        cv::Mat c = bgrOf(src), g = libraryGrey(c);
        std::vector<cv::Point2f> corners;
        // At most 150 corners, at least 8 pixels apart, and none weaker than 2 percent of the
        // strongest one.
        cv::goodFeaturesToTrack(g, corners, 150, 0.02, 8, cv::noArray(), 3, false, 0.04);
        // Refines the positions to fractions of a pixel. Without corners this step is skipped and
        // the picture is stored unmarked.
        if (!corners.empty())
            cv::cornerSubPix(g, corners, cv::Size(3, 3), cv::Size(-1, -1),
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03));
        for (const auto& p : corners)
            cv::circle(c, cv::Point(cvRound(p.x), cvRound(p.y)), 3, cv::Scalar(0, 0, 255), 2);
        BGRIpImage2ARGB(c, dst);
    });
}

void cvMeanShift(const vImage_Buffer* src, vImage_Buffer* dst) {
    if (!cvUsable(src) || is16Bit(*src) || !cvUsable(dst)) return;
    guardedVoid("cvMeanShift", [&] {
        cv::Mat c = bgrOf(src);
        // The filter works on two halved levels, so the sides are cut to multiples of 4: 103 by 50
        // becomes 100 by 48.
        cv::Rect roi(0, 0, c.cols & ~3, c.rows & ~3);
        if (roi.area() == 0) return;
        // Starting from a full copy keeps the source's pixels in the strip of up to 3 columns and
        // rows that the filter does not cover.
        cv::Mat out = c.clone();
        // A view into out with the right size and type, so the filter writes its result straight
        // into the full picture.
        cv::Mat part = out(roi);
        cv::pyrMeanShiftFiltering(c(roi), part, 30, 30, 2,
                                  cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 5, 1.0));
        BGRIpImage2ARGB(out, dst);
    });
}

namespace {
// Colours nearer than this link to a parent (farther ones keep their own colour); top-level
// blocks within the second join into one region.
constexpr double kSegmentLink = 255, kSegmentJoin = 25;
} // namespace

void cvSegment(const vImage_Buffer* src, vImage_Buffer* dst) {
    // The library dropped its pyramid segmentation, so the segmentation is our own; it works on
    // the part of both buffers cut to multiples of 4 and leaves the rest and the alpha bytes alone.
    if (!cvUsable(src) || is16Bit(*src) || !cvUsable(dst) || is16Bit(*dst)) return;
    // The smaller of both sizes is taken before the cut: widths of 103 and 98 give 96.
    const int w = int(std::min(src->width, dst->width)) & ~3,
              h = int(std::min(src->height, dst->height)) & ~3;
    if (w == 0 || h == 0) return;
    // All source pixels are copied before anything is written, so source and destination may be
    // the same buffer. Colours are held as blue, green, red and must be swapped back when stored.
    std::vector<SegmentColour> pixels(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const UInt8* row = rowOf(*src, std::size_t(y));
        for (int x = 0; x < w; ++x)
            pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                SegmentColour{row[4 * x + 3], row[4 * x + 2], row[4 * x + 1]};
    }
    const std::vector<SegmentColour> out = pyramidSegmentation(pixels, w, h, kSegmentLink, kSegmentJoin);
    for (int y = 0; y < h; ++y) {
        UInt8* row = static_cast<UInt8*>(dst->data) + std::size_t(y) * dst->rowBytes;
        for (int x = 0; x < w; ++x) {
            const SegmentColour& c = out[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            row[4 * x + 1] = c[2];
            row[4 * x + 2] = c[1];
            row[4 * x + 3] = c[0];
        }
    }
}

int cvMorph(const vImage_Buffer* src, vImage_Buffer* dst) {
    // Returns 1 in each case, so the result does not tell whether the destination was written.
    if (!cvUsable(src) || is16Bit(*src) || !cvUsable(dst)) return 1;
    guardedVoid("cvMorph", [&] {
        cv::Mat c = bgrOf(src), out;
        // Closing spreads the bright areas by one pixel and then shrinks them again, which fills
        // dark gaps up to two pixels wide and leaves larger shapes about as they were.
        cv::morphologyEx(c, out, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)),
                         cv::Point(1, 1), 1);
        BGRIpImage2ARGB(out, dst);
    });
    return 1;
}

void cvColors(vImage_Buffer* buffer) {
    if (!cvUsable(buffer) || is16Bit(*buffer)) return;
    guardedVoid("cvColors", [&] {
        auto t0 = std::chrono::steady_clock::now();
        cv::Mat g = libraryGrey(bgrOf(buffer)), c;
        // The grey picture is read as a raw colour mosaic, where a pixel's position decides which
        // colour it stands for. The resulting colours thus come from brightness differences
        // between neighbours, not from the original colours.
        cv::cvtColor(g, c, cv::COLOR_BayerRG2BGR);
        std::printf("CV_BayerRG2BGR %0.3f mm/sec\n", elapsedMs(t0));
        BGRIpImage2ARGB(c, buffer);
    });
}

// Draws a hue and saturation histogram into a new buffer that is handed to the caller together
// with its memory. Null data means that nothing was made.
vImage_Buffer CalcHist(const vImage_Buffer* buffer) {
    vImage_Buffer out{nullptr, 0, 0, 0};
    if (!cvUsable(buffer)) return out;
    guardedVoid("CalcHist", [&] {
        cv::Mat hsv;
        cv::cvtColor(bgrOf(buffer), hsv, cv::COLOR_BGR2HSV);
        // 30 bins over the library's hue range of 0 to 180 are 6 wide each; 32 bins over the
        // saturation are 8 wide each.
        int sizes[] = {30, 32};
        float hr[] = {0, 180}, sr[] = {0, 256};
        const float* ranges[] = {hr, sr};
        int channels[] = {0, 1};
        cv::Mat hist;
        cv::calcHist(&hsv, 1, channels, cv::Mat(), hist, 2, sizes, ranges);
        double maxVal = 0;
        cv::minMaxLoc(hist, nullptr, &maxVal);
        // Sized for cells of 10 by 10: 30 hues across and 32 saturations down. Allocated after the
        // library calls, so a fault in one of them leaves the null buffer to be returned.
        if (!allocBuffer(&out, 300, 320, compactRowBytes(300), true)) return;
        for (int h = 0; h < 30; ++h)
            for (int s = 0; s < 32; ++s) {
                float bin = hist.at<float>(h, s);
                // Brightness is relative to the fullest bin: 50 pixels against a maximum of 200
                // give 63.75, drawn as 64. The test avoids dividing by 0 for an empty histogram.
                UInt8 v = UInt8(maxVal > 0 ? cvRound(bin / maxVal * 255) : 0);
                vImagePaintRect_ARGB8888(&out, LongRect{h * 10, s * 10, h * 10 + 10, s * 10 + 10}, 255, v, v,
                                         v);
            }
    });
    return out;
}

// ---- line angles ---------------------------------------------------------------------------------

namespace {

// The lean of a line of the standard transform from the nearest axis.
double leanOf(float theta) {
    // The library gives the direction of the line's normal, so 90 degrees is a horizontal line and
    // becomes 0. The result lies in -45..45, and both edge directions of a tilted rectangle agree:
    // normals of 92 and 2 degrees each give -2, which lets their values be averaged.
    double d = theta * 180.0 / CV_PI - 90.0;
    if (std::abs(d) > 45) return (d < 0 ? -90.0 : 90.0) - d;
    return -d;
}

// Mean of the angles, and the mean with 1, 2 or 3 values dropped at each end.
void means(std::vector<double> a, double* plain, double* trimmed) {
    double sum = 0;
    for (double v : a) sum += v;
    *plain = a.empty() ? 0 : sum / double(a.size());
    *trimmed = *plain;
    // With one or two values nothing can be dropped, so the trimmed mean stays equal to the plain
    // one.
    if (a.size() < 3) return;
    std::sort(a.begin(), a.end());
    // 3 to 9 values lose one at each end, 10 to 12 lose two, more lose three. Example: 1, 2, 2, 2,
    // 30 has a plain mean of 7.4, while the trimmed one is 2.
    std::size_t drop = a.size() < 10 ? 1 : a.size() < 13 ? 2 : 3;
    if (a.size() <= 2 * drop) return;
    double s = 0;
    for (std::size_t i = drop; i < a.size() - drop; ++i) s += a[i];
    *trimmed = s / double(a.size() - 2 * drop);
}

// Standard Hough tries: threshold from 50 in steps of 5 until more than 1 and fewer than limit lines.
std::vector<cv::Vec2f> houghTries(const cv::Mat& edges, int tries, std::size_t limit, int* threshold) {
    std::vector<cv::Vec2f> lines;
    *threshold = 50;
    // The threshold is the number of edge pixels that must support a line, so too many lines raise
    // it and too few lower it. Five tries stay within 30..70. If no try fits, the lines of the
    // last one are returned, and there may be none or many.
    for (int t = 0; t < tries; ++t) {
        lines.clear();
        cv::HoughLines(edges, lines, 1, CV_PI / 180, *threshold);
        if (lines.size() > 1 && lines.size() < limit) break;
        // Leaves before the last adjustment, so the reported threshold is the one that produced
        // the returned lines.
        if (t + 1 == tries) break;
        *threshold += lines.size() >= limit ? 5 : -5;
    }
    return lines;
}

} // namespace

// Measures the tilt in degrees from the long straight lines and draws what it found. The result is
// 0 when there are no lines, which a straight picture gives too.
double cvHoughLine(const vImage_Buffer* src, vImage_Buffer* dst) {
    if (!cvUsable(src)) return 0;
    return guarded(
        "cvHoughLine",
        [&] {
            cv::Mat c = bgrOf(src);
            // A line needs about 50 edge pixels of support, which a small picture can hardly
            // offer. Doubling both sides gives longer lines and leaves the angles unchanged.
            bool small = c.cols < 64 || c.rows < 64;
            if (small) cv::resize(c, c, cv::Size(c.cols * 2, c.rows * 2), 0, 0, cv::INTER_NEAREST);
            auto t0 = std::chrono::steady_clock::now();
            cv::Mat e;
            cv::Canny(libraryGrey(c), e, 50, 200, 3);
            double tCanny = elapsedMs(t0);
            int threshold;
            auto lines = houghTries(e, 5, 6, &threshold);
            std::printf("cvCanny %0.3f cvHoughLine %0.3f mm/sec ( line %d ) threshold %d isSmall %d\n",
                        tCanny, elapsedMs(t0), int(lines.size()), threshold, int(small));
            // Returns before anything is stored, so the destination keeps its old content when no
            // line was found.
            if (lines.empty()) {
                std::printf("cvHoughLine zero..\n");
                return 0.0;
            }
            std::vector<double> angles;
            for (std::size_t i = 0; i < lines.size() && i < 100; ++i) {
                angles.push_back(leanOf(lines[i][1]));
                float rho = lines[i][0], th = lines[i][1];
                // The line is given by its distance from the origin and the angle of its normal.
                // (x0, y0) is the foot of that normal, and the ends lie 1000 pixels away on either
                // side: a distance of 40 at 90 degrees gives (-1000, 40) to (1000, 40).
                double a = std::cos(th), b = std::sin(th), x0 = a * rho, y0 = b * rho;
                cv::line(c, cv::Point(cvRound(x0 - 1000 * b), cvRound(y0 + 1000 * a)),
                         cv::Point(cvRound(x0 + 1000 * b), cvRound(y0 - 1000 * a)), cv::Scalar(0, 0, 255), 3,
                         cv::LINE_8);
            }
            std::vector<cv::Vec4i> segs;
            // These finite segments are drawn in blue for display and do not enter the angle.
            cv::HoughLinesP(e, segs, 1, CV_PI / 180, 50, 50, 10);
            for (const auto& s : segs)
                cv::line(c, {s[0], s[1]}, {s[2], s[3]}, cv::Scalar(255, 0, 0), 3, cv::LINE_8);
            double theta90, average2;
            means(angles, &theta90, &average2);
            std::printf("theta90 %0.2f average2 %0.2f\n", theta90, average2);
            if (cvUsable(dst)) {
                // Back to the original size before storing, since the store would otherwise copy
                // just the top-left quarter.
                if (small) cv::resize(c, c, cv::Size(c.cols / 2, c.rows / 2), 0, 0, cv::INTER_NEAREST);
                BGRIpImage2ARGB(c, dst);
            }
            return average2;
        },
        0.0);
}

// The tilt alone, without a drawing or enlargement. It accepts up to 16 lines and makes three
// tries, so its result can differ from that of cvHoughLine on the same picture.
double getAngleByHough(const vImage_Buffer* buffer) {
    if (!cvUsable(buffer)) return 0;
    return guarded(
        "getAngleByHough",
        [&] {
            auto t0 = std::chrono::steady_clock::now();
            cv::Mat g = libraryGrey(bgrOf(buffer)), e;
            // Channels from 16-bit pixels move in steps of 8, and the median evens out
            // single-pixel jumps before the edge search.
            if (is16Bit(*buffer)) cv::medianBlur(g, g, 3);
            cv::Canny(g, e, 25, 100, 3);
            double tCanny = elapsedMs(t0);
            int threshold;
            auto lines = houghTries(e, 3, 17, &threshold);
            std::printf("cvCanny %0.3f cvHoughLine %0.3f mm/sec ( line %d ) threshold %d\n", tCanny,
                        elapsedMs(t0), int(lines.size()), threshold);
            std::vector<double> angles;
            for (std::size_t i = 0; i < lines.size() && i < 100; ++i) angles.push_back(leanOf(lines[i][1]));
            double theta90, average2;
            means(angles, &theta90, &average2);
            std::printf("theta90 %0.2f average2 %0.2f\n", theta90, average2);
            return average2;
        },
        0.0);
}

// Works with finite segments instead of endless lines and returns -180 for no usable result, a
// value that a measured angle cannot take.
double cvHoughLine2(const vImage_Buffer* src, vImage_Buffer* dst) {
    if (!cvUsable(src)) return -180;
    return guarded(
        "cvHoughLine2",
        [&] {
            cv::Mat c = bgrOf(src);
            bool small = c.cols < 128 || c.rows < 128;
            if (small) cv::resize(c, c, cv::Size(c.cols * 2, c.rows * 2), 0, 0, cv::INTER_NEAREST);
            cv::Mat g = libraryGrey(c);
            std::vector<cv::Vec4i> segs;
            int pass = 0;
            // The second pass, with smoothing and lower edge thresholds, runs just when the first
            // one ended without a single segment.
            for (; pass < 2; ++pass) {
                cv::Mat e;
                if (pass == 0) {
                    cv::Canny(g, e, 50, 200, 3);
                } else {
                    cv::Mat s;
                    cv::GaussianBlur(g, s, cv::Size(5, 5), 0);
                    cv::Canny(s, e, 25, 100, 3);
                }
                // Each pass starts again at 50 and makes up to five tries to get 2 to 6 segments.
                // Segments of the last try are kept even when their number is outside that range.
                int threshold = 50;
                for (int t = 0; t < 5; ++t) {
                    segs.clear();
                    cv::HoughLinesP(e, segs, 1, CV_PI / 180, threshold, 50, 10);
                    if (segs.size() > 1 && segs.size() < 7) break;
                    threshold += segs.size() >= 7 ? 5 : -5;
                }
                if (!segs.empty()) break;
            }
            for (const auto& s : segs)
                cv::line(c, {s[0], s[1]}, {s[2], s[3]}, cv::Scalar(255, 0, 0), 3, cv::LINE_8);
            if (cvUsable(dst)) {
                cv::Mat out = c;
                if (small) cv::resize(c, out, cv::Size(c.cols / 2, c.rows / 2), 0, 0, cv::INTER_NEAREST);
                BGRIpImage2ARGB(out, dst);
            }
            // Checked after the drawing, so the destination shows the segments even if their
            // number, 26 or more, makes the angle unusable.
            if (segs.empty() || segs.size() >= 26) return -180.0;
            std::vector<double> angles;
            for (const auto& s : segs) {
                // The angle to the nearest axis, without sign, in 0..45: a segment 100 across and
                // 5 down gives 2.86 degrees, and so does one 5 across and 100 down. A segment of
                // zero length counts as 0 instead of dividing by zero.
                double dx = std::abs(s[2] - s[0]), dy = std::abs(s[3] - s[1]);
                double hi = std::max(dx, dy), lo = std::min(dx, dy);
                angles.push_back(hi > 0 ? std::atan(lo / hi) * 180.0 / CV_PI : 0.0);
            }
            double plain, trimmed;
            means(angles, &plain, &trimmed);
            return pass == 1 ? -trimmed : trimmed;
        },
        -180.0);
}

// ---- region centres ------------------------------------------------------------------------------

int getGravityList(const vImage_Buffer* buffer, CGPoint* points, int key, int capacity) {
    if (!cvUsable(buffer) || !points || capacity < 1 || is16Bit(*buffer)) return 0;
    std::size_t W = buffer->width, H = buffer->height;
    // One label per pixel, 0 meaning not yet visited. The marks keep the scan from starting a
    // second fill inside a region already handled.
    std::vector<UInt16> labels(W * H, 0);
    int count = 0;
    UInt16 next = 1;
    for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x) {
            // The comparison uses the full integer, so a key outside 0..255 matches nothing and
            // the narrowing in the fill below loses nothing.
            if (labels[y * W + x] != 0 || rowOf(*buffer, y)[4 * x + 1] != key) continue;
            // Labels are 16-bit. The search ends with the centres found so far before the numbers
            // run out, since a wrapped label would merge with earlier regions.
            if (next == 0xFFFF) return count;
            UInt16 label = next++;
            long n = 0;
            Rect box = vImageFill(buffer, labels.data(), label, int(x), int(y), UInt8(key), 0, false, &n);
            // Regions of one or two pixels are ignored. Their labels stay set and are used up all
            // the same.
            if (n < 3) continue;
            // The position of the middle pixel in counting order: the 3rd of 5, the 4th of 6. For
            // three pixels in one row at columns 0, 1 and 10 the column becomes 1, where the mean
            // would be 3.67.
            long want = n / 2 + 1, seen = 0;
            int row = box.top, col = box.left;
            for (int yy = box.top; yy < box.bottom && seen < want; ++yy)
                for (int xx = box.left; xx < box.right && seen < want; ++xx)
                    if (labels[std::size_t(yy) * W + std::size_t(xx)] == label && ++seen == want) row = yy;
            // The same count is repeated column by column, so it has to start from 0 again. Row
            // and column are found separately, and for a ring or an L shape the resulting point
            // can lie outside the region.
            seen = 0;
            for (int xx = box.left; xx < box.right && seen < want; ++xx)
                for (int yy = box.top; yy < box.bottom && seen < want; ++yy)
                    if (labels[std::size_t(yy) * W + std::size_t(xx)] == label && ++seen == want) col = xx;
            points[hitSlot(count)] = CGPoint{float(col), float(row)};
            count = countAfterHit(count, capacity);
        }
    return count;
}
