#include "imaging/numeric/fft2d.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "imaging/formats/bitmap_worlds.h"
#include "imaging/formats/mat_pictures.h"
#include "imaging/tasks/mp_tasks.h"
#include "imaging/vimage/vimage.h"
#include "platform/base/not_yet.h"
#include "platform/system/folders.h"
#include "platform/toolbox/qd_copy.h"

namespace {

long fft_log2Floor(unsigned long v) {
    long k = -1;
    while (v) {
        v >>= 1;
        ++k;
    }
    return k;
}

// Negates the values at even positions of the flat array (with N even: the even columns).
void fft_negateEven(cv::Mat& m) {
    for (int y = 0; y < m.rows; ++y) {
        auto* p = m.ptr<cv::Vec2f>(y);
        for (int x = 0; x < m.cols; x += 2) p[x] = -p[x];
    }
}

// The work arrays of the correlation and the transposes, one set per thread (a pool task has its
// own, nothing is shared). Kept between calls: a fresh set costs more in page faults than the
// transforms of a 256 x 256 window take.
struct FftCompWork {
    cv::Mat a, b;    // N x N complex: the two spectra
    cv::Mat turned;  // N x N complex: the transpose between the row and the column passes
    cv::Mat product; // N x N complex: the normalised cross spectrum and its inverse
    cv::Mat power;   // N x N real
};

// The largest transform side whose work arrays stay with the thread (10 MB at 512).
constexpr int kFftKeptCompSide = 512;

FftCompWork& fft_compWork() {
    thread_local FftCompWork work;
    return work;
}

// Lets a large transform's arrays go once its call is done.
void fft_trimCompWork(int n) {
    if (n > kFftKeptCompSide) fft_compWork() = FftCompWork{};
}

// dst = the transpose of the N x N complex src, with the signs the centring gives: an element of
// src at (x, y) is negated when x is even (rowsToo false), or when exactly one of x and y is even
// (rowsToo true: the column signs of src and then the row signs of its transpose). Negation is
// exact, so the values are the bytes the separate passes give. Tiles of 16 x 16 elements keep both
// the rows read and the rows written in the cache.
void fft_transposeSigned(const cv::Mat& src, cv::Mat& dst, bool rowsToo) {
    constexpr int kTile = 16;
    const int n = src.rows;
    dst.create(n, n, CV_32FC2);
    for (int y0 = 0; y0 < n; y0 += kTile)
        for (int x0 = 0; x0 < n; x0 += kTile) {
            const int y1 = std::min(n, y0 + kTile), x1 = std::min(n, x0 + kTile);
            for (int y = y0; y < y1; ++y) {
                const auto* s = src.ptr<cv::Vec2f>(y);
                const bool rowEven = rowsToo && (y & 1) == 0;
                for (int x = x0; x < x1; ++x) {
                    const bool negate = ((x & 1) == 0) != rowEven;
                    dst.ptr<cv::Vec2f>(x)[y] = negate ? cv::Vec2f(-s[x]) : s[x];
                }
            }
        }
}

// The centred two-dimensional transform of an N x N complex matrix, in place; turned is the work
// array of the transpose.
void fftCentred2d(cv::Mat& m, int direction, cv::Mat& turned) {
    const int flags = cv::DFT_ROWS | (direction < 0 ? cv::DFT_INVERSE : 0);
    fft_negateEven(m);
    cv::dft(m, m, flags);
    fft_transposeSigned(m, turned, true);
    cv::dft(turned, turned, flags);
    fft_transposeSigned(turned, m, false);
}

void fftCentred2d(cv::Mat& m, int direction) {
    fftCentred2d(m, direction, fft_compWork().turned);
    fft_trimCompWork(m.rows);
}

// N x N grey values of the buffer from its top-left corner into m; pixels beyond the buffer are 0.
// The values are divided by (sum / 255) unless the sum is 0.
void fft_greyInto(const vImage_Buffer* b, int n, cv::Mat& m) {
    m.create(n, n, CV_32FC2);
    m = cv::Scalar(0, 0);
    const std::size_t h = std::min<std::size_t>(b->height, std::size_t(n));
    const std::size_t w = std::min<std::size_t>(b->width, std::size_t(n));
    double sum = 0.0;
    for (std::size_t y = 0; y < h; ++y) {
        const UInt8* s = static_cast<const UInt8*>(b->data) + y * b->rowBytes;
        auto* d = m.ptr<cv::Vec2f>(int(y));
        for (std::size_t x = 0; x < w; ++x) {
            const UInt8* p = s + x * 4;
            const float g = float((int(p[1]) + p[2] + p[3]) / 3);
            d[x][0] = g;
            sum += g;
        }
    }
    if (sum != 0.0) m /= sum / 255.0;
}

cv::Mat fft_greyMatrix(const vImage_Buffer* b, int n) {
    cv::Mat m;
    fft_greyInto(b, n, m);
    return m;
}

int fft_sizeFor(const vImage_Buffer* b) {
    return 1 << std::max(fft_log2Floor(b->width), 7L);
}

bool fft_usable(const vImage_Buffer* b) {
    return b && b->data && b->width > 0 && b->height > 0;
}

// Results of the window tasks of offsetRowWorld, one slot per window.
float offsetX_forMP[9], offsetY_forMP[9], average_forMP[9];

} // namespace

namespace q7n::numeric {
void FftHooks::noPattern(vImage_Buffer* buffer) {
    Q7N_NOT_YET("vImage_LBP");
    if (buffer) buffer->width = 0;
}
std::filesystem::path dumpFolder() {
    return q7n::folders::path(q7n::folders::Folder::Documents).parent_path() / "Desktop" / "IMS";
}
} // namespace q7n::numeric

FFTSetup vDSP_create_fftsetup(long log2n, int) {
    if (log2n < 0 || log2n > 24) return nullptr;
    auto* setup = new (std::nothrow) FFTSetupRec{log2n};
    if (!setup) return nullptr;
    const std::size_t half = log2n >= 1 ? std::size_t(1) << (log2n - 1) : 0;
    const std::size_t full = std::size_t(1) << log2n;
    try {
        setup->cosTable.resize(half);
        setup->sinTable.resize(half);
        setup->stageCos.resize(full > 1 ? full - 1 : 0);
        setup->stageSin.resize(full > 1 ? full - 1 : 0);
    } catch (const std::bad_alloc&) {
        delete setup;
        return nullptr;
    }
    const double step = 2.0 * std::numbers::pi / double(std::size_t(1) << log2n);
    for (std::size_t k = 0; k < half; ++k) {
        setup->cosTable[k] = float(std::cos(step * double(k)));
        setup->sinTable[k] = float(std::sin(step * double(k)));
    }
    for (std::size_t h = 1; h < full; h <<= 1)
        for (std::size_t j = 0; j < h; ++j) {
            setup->stageCos[h - 1 + j] = setup->cosTable[j * (full / (2 * h))];
            setup->stageSin[h - 1 + j] = setup->sinTable[j * (full / (2 * h))];
        }
    return setup;
}

void vDSP_fft_zip(FFTSetup setup, DSPSplitComplex* data, long stride, long log2n, int direction) {
    if (!setup || !data || !data->realp || !data->imagp || log2n < 1 || log2n > setup->log2n || stride < 1)
        return;
    const std::size_t n = std::size_t(1) << log2n;
    const auto st = std::size_t(stride);
    float* re = data->realp;
    float* im = data->imagp;
    // Bit-reversed order first, then the butterflies of every stage in place.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i * st], re[j * st]);
            std::swap(im[i * st], im[j * st]);
        }
    }
    const float sign = direction == kFFTDirection_Inverse ? 1.0f : -1.0f;
    const std::size_t full = std::size_t(1) << setup->log2n;
    // The first stage multiplies by 1 only.
    for (std::size_t i = 0; i < n; i += 2) {
        const std::size_t a = i * st, b = (i + 1) * st;
        const float tr = re[b], ti = im[b];
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
    }
    if (st == 1) {
        // Contiguous data: each stage walks its factors in order, which the compiler vectorises.
        for (std::size_t len = 4; len <= n; len <<= 1) {
            const std::size_t half = len >> 1;
            const float* wc = setup->stageCos.data() + (half - 1);
            const float* ws = setup->stageSin.data() + (half - 1);
            for (std::size_t i = 0; i < n; i += len) {
                float* ar = re + i;
                float* ai = im + i;
                float* br = re + i + half;
                float* bi = im + i + half;
                for (std::size_t j = 0; j < half; ++j) {
                    const float wr = wc[j], wi = sign * ws[j];
                    const float tr = br[j] * wr - bi[j] * wi;
                    const float ti = br[j] * wi + bi[j] * wr;
                    br[j] = ar[j] - tr;
                    bi[j] = ai[j] - ti;
                    ar[j] += tr;
                    ai[j] += ti;
                }
            }
        }
        return;
    }
    for (std::size_t len = 4; len <= n; len <<= 1) {
        const std::size_t half = len >> 1, tstep = full / len;
        for (std::size_t j = 0; j < half; ++j) {
            const float wr = setup->cosTable[j * tstep], wi = sign * setup->sinTable[j * tstep];
            for (std::size_t i = j; i < n; i += len) {
                const std::size_t a = i * st, b = (i + half) * st;
                const float tr = re[b] * wr - im[b] * wi;
                const float ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
}

void vDSP_destroy_fftsetup(FFTSetup setup) {
    delete setup;
}

void my_vDSP_fft2d_zip(FFTSetup, DSPSplitComplex* data, long, long, long log2n, long, int direction) {
    if (!data || !data->realp || !data->imagp || log2n < 1 || log2n > 14) return;
    const int n = 1 << log2n;
    cv::Mat re(n, n, CV_32F, data->realp), im(n, n, CV_32F, data->imagp);
    cv::Mat m;
    cv::merge(std::vector<cv::Mat>{re, im}, m);
    fftCentred2d(m, direction);
    cv::Mat parts[2];
    cv::split(m, parts);
    parts[0].copyTo(re);
    parts[1].copyTo(im);
}

FFTSetup vDSP_FFT2D_Compare(const vImage_Buffer* buffer, DSPSplitComplex* spectrum, long* count,
                            long* log2n) {
    if (spectrum) spectrum->realp = spectrum->imagp = nullptr;
    if (!fft_usable(buffer) || !spectrum) return nullptr;
    const int n = fft_sizeFor(buffer);
    const std::size_t total = std::size_t(n) * std::size_t(n);
    spectrum->realp = static_cast<float*>(std::malloc(total * sizeof(float)));
    spectrum->imagp = static_cast<float*>(std::malloc(total * sizeof(float)));
    FFTSetup setup = vDSP_create_fftsetup(fft_log2Floor(unsigned(n)), 0);
    if (!spectrum->realp || !spectrum->imagp || !setup) {
        std::free(spectrum->realp);
        std::free(spectrum->imagp);
        spectrum->realp = spectrum->imagp = nullptr;
        vDSP_destroy_fftsetup(setup);
        return nullptr;
    }
    cv::Mat m = fft_greyMatrix(buffer, n);
    fftCentred2d(m, kFFTDirection_Forward);
    cv::Mat parts[2] = {cv::Mat(n, n, CV_32F, spectrum->realp), cv::Mat(n, n, CV_32F, spectrum->imagp)};
    cv::split(m, parts);
    if (count) *count = long(total);
    if (log2n) *log2n = setup->log2n;
    return setup;
}

CGPoint vDSP_FFT2D_Comp(const vImage_Buffer* a, const vImage_Buffer* b, float* score) {
    if (score) *score = 256.0f;
    if (!fft_usable(a) || !fft_usable(b)) return CGPoint{0, 0};
    // Both spectra on the transform size of the second picture, so that their elements pair.
    const int n = fft_sizeFor(b);
    FftCompWork& work = fft_compWork();
    cv::Mat &fa = work.a, &fb = work.b, &g = work.product, &power = work.power;
    fft_greyInto(a, n, fa);
    fft_greyInto(b, n, fb);
    fftCentred2d(fa, kFFTDirection_Forward, work.turned);
    fftCentred2d(fb, kFFTDirection_Forward, work.turned);
    // mulSpectrums conjugates its second argument: FA . conj(FB), whose conjugate is conj(FA) . FB.
    cv::mulSpectrums(fa, fb, g, 0, true);
    for (int y = 0; y < n; ++y) {
        auto* p = g.ptr<cv::Vec2f>(y);
        for (int x = 0; x < n; ++x) {
            const float re = p[x][0], im = -p[x][1];
            const float d = std::sqrt(re * re + im * im) + 1.0f;
            p[x] = cv::Vec2f(re / d, im / d);
        }
    }
    fftCentred2d(g, kFFTDirection_Inverse, work.turned);
    power.create(n, n, CV_32F);
    for (int y = 0; y < n; ++y) {
        const auto* p = g.ptr<cv::Vec2f>(y);
        auto* q = power.ptr<float>(y);
        for (int x = 0; x < n; ++x) q[x] = p[x][0] * p[x][0] + p[x][1] * p[x][1];
    }
    double lo = 0, hi = 0;
    cv::minMaxLoc(power, &lo, &hi);
    int px = 0, py = 0;
    float best = -1.0f;
    for (int y = 0; y < n; ++y) {
        const float* q = power.ptr<float>(y);
        for (int x = 0; x < n; ++x)
            if (q[x] > best) {
                best = q[x];
                px = x;
                py = y;
            }
    }
    if (score && hi > lo) *score = float((cv::mean(power)[0] - lo) * 255.0 / (hi - lo));
    double fx = px, fy = py;
    if (px != 0 && px != n - 1) {
        const double l = power.at<float>(py, px - 1), c = power.at<float>(py, px),
                     r = power.at<float>(py, px + 1);
        const double den = 2 * l + 2 * r - 4 * c;
        if (den != 0.0) fx += (l - r) / den;
        if (py != 0 && py != n - 1) {
            const double u = power.at<float>(py - 1, px), d = power.at<float>(py + 1, px);
            const double den2 = 2 * u + 2 * d - 4 * c;
            if (den2 != 0.0) fy += (u - d) / den2;
        }
    }
    fft_trimCompWork(n);
    // The peak of no shift lies at the centre of the transform.
    return CGPoint{float(fx - n / 2), float(fy - n / 2)};
}

namespace {

GWorldPtr fft_windowWorld(GWorldPtr source, Rect window) {
    GWorldPtr w = nullptr;
    Rect local{0, 0, SInt16(window.bottom - window.top), SInt16(window.right - window.left)};
    if (NewGWorld(&w, 32, &local, nullptr, nullptr, 0) != noErr || !w) return nullptr;
    PixMapHandle s = GetGWorldPixMap(source), d = GetGWorldPixMap(w);
    CopyBits(reinterpret_cast<const BitMap*>(*s), reinterpret_cast<const BitMap*>(*d), &window, &local,
             srcCopy, nullptr);
    return w;
}

vImage_Buffer fft_bufferOf(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect b = (**pm).bounds;
    return vImage_Buffer{(**pm).baseAddr, vImagePixelCount(b.bottom - b.top),
                         vImagePixelCount(b.right - b.left), std::size_t(GetPixRowBytes(pm))};
}

void fft_measureWindow(GWorldPtr a, GWorldPtr b, int slot) {
    offsetX_forMP[slot] = offsetY_forMP[slot] = 0.0f;
    average_forMP[slot] = 256.0f;
    if (!a || !b) return;
    vImage_Buffer ba = fft_bufferOf(a), bb = fft_bufferOf(b);
    const auto& lbp = q7n::numeric::fftHooks().vImage_LBP;
    lbp(&ba);
    lbp(&bb);
    float score = 256.0f;
    const CGPoint p = vDSP_FFT2D_Comp(&ba, &bb, &score);
    offsetX_forMP[slot] = float(p.x);
    offsetY_forMP[slot] = float(p.y);
    average_forMP[slot] = score;
}

Rect fft_windowAt(const Rect& b, int index) {
    constexpr int s = 256;
    const int cx = (b.left + b.right) / 2 - s / 2, cy = (b.top + b.bottom) / 2 - s / 2;
    int left = cx, top = cy;
    switch (index) {
    case 1:
        left = b.left + 16;
        top = b.top + 16;
        break;
    case 2:
        left = b.right - 16 - s;
        top = b.top + 16;
        break;
    case 3:
        left = b.right - 16 - s;
        top = b.bottom - 16 - s;
        break;
    case 4:
        left = b.left + 16;
        top = b.bottom - 16 - s;
        break;
    case 5:
        left = b.left + 32;
        break;
    case 6:
        left = b.right - 32 - s;
        break;
    case 7:
        top = b.top + 32;
        break;
    case 8:
        top = b.bottom - 32 - s;
        break;
    default:
        break;
    }
    return Rect{SInt16(top), SInt16(left), SInt16(top + s), SInt16(left + s)};
}

// Moves the world's pixels inside its bounds by (h, v), within the world; pixels the move does not
// cover keep their values.
void fft_moveWorld(GWorldPtr w, int h, int v) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect b = (**pm).bounds;
    const int width = b.right - b.left, height = b.bottom - b.top;
    const std::size_t bpp = std::size_t((**pm).pixelSize / 8), rb = std::size_t(GetPixRowBytes(pm));
    auto* base = reinterpret_cast<UInt8*>((**pm).baseAddr);
    std::vector<UInt8> copy(base, base + rb * std::size_t(height));
    const int x0 = std::max(0, h), x1 = std::min(width, width + h);
    if (x1 <= x0) return;
    for (int y = std::max(0, v); y < std::min(height, height + v); ++y)
        std::memcpy(base + std::size_t(y) * rb + std::size_t(x0) * bpp,
                    copy.data() + std::size_t(y - v) * rb + std::size_t(x0 - h) * bpp,
                    std::size_t(x1 - x0) * bpp);
}

} // namespace

SInt32 MP_vDSP_FFT2D_Comp(MPTaskRec* record) {
    fft_measureWindow(record->world1, record->world2, int(record->param1));
    return 0;
}

int offsetRowWorld(GWorldPtr w1, GWorldPtr w2, Point* shift, long limit) {
    if (shift) *shift = Point{0, 0};
    if (!w1 || !w2) return 0;
    Rect b;
    GetPortBounds(w1, &b);
    if (b.bottom - b.top <= 256) return 0;
    if (b.right - b.left < 256 + 64) return 0; // no window fits beside the margins
    GWorldPtr wa[9] = {}, wb[9] = {};
    for (int i = 0; i < 9; ++i) {
        const Rect r = fft_windowAt(b, i);
        wa[i] = fft_windowWorld(w1, r);
        wb[i] = fft_windowWorld(w2, r);
    }
    int first = 0;
    const bool pooled = numProcessors >= 8 && q7n::tasks::runJob(kMPJobCallback, [&](MPTaskRec& rec, int i) {
                            if (i >= 8) return;
                            rec.world1 = wa[i + 1];
                            rec.world2 = wb[i + 1];
                            rec.rect1 = fft_windowAt(b, i + 1);
                            rec.param1 = i + 1;
                            rec.callback = MP_vDSP_FFT2D_Comp;
                        });
    if (pooled)
        first = 1;
    else
        for (int i = 0; i < 9; ++i) fft_measureWindow(wa[i], wb[i], i);
    for (int i = 0; i < 9; ++i) {
        if (wa[i]) DisposeGWorld(wa[i]);
        if (wb[i]) DisposeGWorld(wb[i]);
    }
    int winner = -1;
    for (int i = first; i < 9; ++i)
        if (average_forMP[i] < 256.0f && (winner < 0 || average_forMP[i] < average_forMP[winner])) winner = i;
    if (winner < 0) return 0;
    const float dx = offsetX_forMP[winner], dy = offsetY_forMP[winner];
    if (std::fabs(dx) <= 2.0f && std::fabs(dy) <= 2.0f) return 0;
    if (std::fabs(dx) >= float(limit) || std::fabs(dy) >= float(limit)) return -1;
    const int h = int(std::nearbyint(-dx)), v = int(std::nearbyint(-dy));
    if (shift) *shift = Point{SInt16(v), SInt16(h)};
    fft_moveWorld(w2, h, v);
    return 1;
}

float preGetHZ(const vImage_Buffer* buffer, float* profile, const Rect* centreRect, long* count) {
    if (count) *count = 0;
    if (!fft_usable(buffer) || !profile) return 0.0f;
    const long width = long(buffer->width), height = long(buffer->height);
    long cx = 0, cy = 0;
    if (centreRect) {
        cx = std::lround((centreRect->left + centreRect->right) / 2.0);
        cy = std::lround((centreRect->top + centreRect->bottom) / 2.0);
    } else {
        cv::Mat argb(int(height), int(width), CV_8UC4, buffer->data, buffer->rowBytes);
        cv::Mat grey(int(height), int(width), CV_8U);
        for (int y = 0; y < grey.rows; ++y)
            for (int x = 0; x < grey.cols; ++x) {
                const auto& p = argb.at<cv::Vec4b>(y, x);
                grey.at<UInt8>(y, x) = UInt8((p[1] + p[2] + p[3]) / 3);
            }
        const cv::Moments mo = cv::moments(grey);
        if (mo.m00 == 0.0) return 0.0f;
        cx = std::lround(mo.m10 / mo.m00);
        cy = std::lround(mo.m01 / mo.m00);
    }
    const int step = std::max(int(360.0 / (std::numbers::pi * double((width + height) / 2))), 1);
    const long start = long(std::sqrt(double(width * width + height * height)) / 2.0);
    float largest = 0.0f, smallest = 0.0f;
    long n = 0;
    for (int a = 0; a < 360; a += step) {
        const double rad = a * std::numbers::pi / 180.0, s = std::sin(rad), c = std::cos(rad);
        long radius = 1;
        for (long r = start; r >= 2; --r) {
            const long x = cx + long(std::floor(double(r) * s)), y = cy + long(std::floor(double(r) * c));
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            const UInt8* p = static_cast<const UInt8*>(buffer->data) + std::size_t(y) * buffer->rowBytes +
                             std::size_t(x) * 4;
            if (p[1] == 255 && p[2] == 255 && p[3] == 255) {
                radius = r;
                break;
            }
        }
        profile[n] = float(radius);
        largest = n == 0 ? profile[n] : std::max(largest, profile[n]);
        smallest = n == 0 ? profile[n] : std::min(smallest, profile[n]);
        ++n;
    }
    if (count) *count = n;
    return smallest > 0.0f ? largest / smallest : 0.0f;
}

int GetHZ_(const float* values, long count) {
    if (!values || count < 4) return 0;
    const long k = fft_log2Floor(unsigned(count));
    const int m = 1 << k;
    std::vector<float> bins(std::size_t(m), 0.0f);
    for (long i = 0; i < count; ++i) bins[std::size_t(i * m / count)] = values[i];
    double sum = 0.0;
    for (float v : bins) sum += v;
    cv::Mat c(1, m, CV_32FC2, cv::Scalar(0, 0));
    for (int i = 0; i < m; ++i)
        c.at<cv::Vec2f>(0, i)[0] = sum != 0.0 ? float(bins[std::size_t(i)] / sum) : 0.0f;
    cv::dft(c, c);
    int best = 0;
    float power = 0.0f;
    for (int i = 1; i < m / 2; ++i) {
        const auto& v = c.at<cv::Vec2f>(0, i);
        const float p = v[0] * v[0] + v[1] * v[1];
        if (p > power) {
            power = p;
            best = i;
        }
    }
    return best;
}

int GetHZ(const vImage_Buffer* buffer) {
    float profile[360];
    long count = 0;
    preGetHZ(buffer, profile, nullptr, &count);
    // A profile of fewer than 360 angles does not describe the outline one degree at a time.
    if (count < 360) return 0;
    return GetHZ_(profile, count);
}

void vDSP_Phase_Image(vImage_Buffer* buffer) {
    if (!fft_usable(buffer)) return;
    const int n = fft_sizeFor(buffer);
    cv::Mat argb(int(buffer->height), int(buffer->width), CV_8UC4, buffer->data, buffer->rowBytes);
    cv::Mat square;
    cv::resize(argb, square, cv::Size(n, n));
    vImage_Buffer sb{square.data, vImagePixelCount(n), vImagePixelCount(n), square.step[0]};
    cv::Mat m = fft_greyMatrix(&sb, n);
    fftCentred2d(m, kFFTDirection_Forward);
    for (int y = 0; y < n; ++y) {
        auto* p = m.ptr<cv::Vec2f>(y);
        for (int x = 0; x < n; ++x) {
            const float d = std::sqrt(p[x][0] * p[x][0] + p[x][1] * p[x][1]) + 1.0f;
            p[x] /= d;
        }
    }
    fftCentred2d(m, kFFTDirection_Inverse);
    cv::Mat sum(n, n, CV_32F);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) sum.at<float>(y, x) = m.at<cv::Vec2f>(y, x)[0] + m.at<cv::Vec2f>(y, x)[1];
    double lo = 0, hi = 0;
    cv::minMaxLoc(sum, &lo, &hi);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double v = hi > lo ? (sum.at<float>(y, x) - lo) * 255.0 / (hi - lo) : 0.0;
            const auto g = UInt8(std::clamp(std::lround(v), 0L, 255L));
            auto& p = square.at<cv::Vec4b>(y, x);
            p[1] = p[2] = p[3] = g;
        }
    cv::Mat back;
    cv::resize(square, back, argb.size());
    back.copyTo(argb);
}

long vDSP_FFT2D_InvertOrder(unsigned long width, unsigned long height) {
    // Each side's nearer power of two; a side half-way between two takes the lower one.
    auto sideOrder = [](unsigned long side) {
        const long e = fft_log2Floor(side);
        if (e < 0) return 0L;
        const double lower = std::ldexp(1.0, int(e)), upper = std::ldexp(1.0, int(e + 1));
        return std::fabs(upper - double(side)) < std::fabs(lower - double(side)) ? e + 1 : e;
    };
    return std::max({sideOrder(width), sideOrder(height), 8L});
}

namespace {

// The work arrays of the tile transform, one set per thread (each pool task has its own, nothing
// is shared). Kept between calls: a fresh set of a few megabytes per tile would spend more time in
// page faults than in the transforms, and threads faulting together wait on one another.
struct FftInvertWork {
    cv::Mat square;   // N x N, 8-bit A, R, G, B
    cv::Mat grey;     // N x N real values
    cv::Mat spectrum; // N x N complex
};

// The largest transform side whose work arrays stay with the thread (4 MB at 512).
constexpr int kFftKeptWorkSide = 512;

FftInvertWork& fft_invertWork() {
    thread_local FftInvertWork work;
    return work;
}

} // namespace

void vDSP_FFT2D_Invert(vImage_Buffer* buffer) {
    if (!fft_usable(buffer)) return;
    const long order = vDSP_FFT2D_InvertOrder(buffer->width, buffer->height);
    if (order > 14) return; // beyond any tile: the work arrays alone would exceed a gigabyte
    const int n = 1 << order;
    try {
        FftInvertWork& work = fft_invertWork();
        work.square.create(n, n, CV_8UC4);
        work.grey.create(n, n, CV_32F);
        cv::Mat& square = work.square;
        cv::Mat& grey = work.grey;
        vImage_Buffer sb{square.data, vImagePixelCount(n), vImagePixelCount(n), square.step[0]};
        if (vImageScale_ARGB8888(buffer, &sb, nullptr, kvImageNoFlags) != kvImageNoError) return;
        for (int y = 0; y < n; ++y) {
            const UInt8* p = square.ptr<UInt8>(y);
            auto* g = grey.ptr<float>(y);
            for (int x = 0; x < n; ++x, p += 4) g[x] = float((int(p[1]) + p[2] + p[3]) / 3);
        }
        // The grey values are real: the forward transform of the real plane is the complex
        // transform of (grey, 0), in full.
        cv::dft(grey, work.spectrum, cv::DFT_COMPLEX_OUTPUT);
        for (int y = 0; y < n; ++y) {
            auto* p = work.spectrum.ptr<cv::Vec2f>(y);
            for (int x = 0; x < n; ++x) {
                const float d = std::sqrt(p[x][0] * p[x][0] + p[x][1] * p[x][1]) + 1.0f;
                p[x][0] /= d;
                p[x][1] /= d;
            }
        }
        // Dividing by the magnitude keeps the spectrum of a real picture conjugate-symmetric, so
        // the unscaled inverse is real: its imaginary part, which re + im would add, is 0.
        cv::dft(work.spectrum, grey, cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT);
        double lo = 0, hi = 0;
        cv::minMaxLoc(grey, &lo, &hi);
        // A flat result has no range to stretch: it reads 0 throughout.
        const float low = float(lo), range = float(hi) - float(lo);
        for (int y = 0; y < n; ++y) {
            const auto* g = grey.ptr<float>(y);
            UInt8* p = square.ptr<UInt8>(y);
            for (int x = 0; x < n; ++x, p += 4) {
                const float v = range > 0 ? (g[x] - low) / range * 255.0f : 0.0f;
                p[1] = p[2] = p[3] = UInt8(std::clamp(v, 0.0f, 255.0f));
            }
        }
        vImageScale_ARGB8888(&sb, buffer, nullptr, kvImageNoFlags);
        // Only the arrays of search-sized tiles are worth keeping; a larger picture's go at once.
        if (n > kFftKeptWorkSide) work = FftInvertWork{};
    } catch (const cv::Exception&) {
        return; // no memory for the work arrays: the tile stays as it was
    } catch (const std::bad_alloc&) {
        return;
    }
}

SInt32 _MP_vDSP_FFT2D_Invert(MPTaskRec* record) {
    if (record && record->ptrParam) vDSP_FFT2D_Invert(static_cast<vImage_Buffer*>(record->ptrParam));
    return 0;
}

void MP_vDSP_FFT2D_Invert(vImage_Buffer* buffers, long count) {
    if (!buffers || count <= 0) return;
    long next = 0;
    // One buffer per task and batch; every batch is joined before the next is handed out.
    while (next < count && q7n::tasks::poolReady()) {
        const long first = next;
        const bool ran = q7n::tasks::runJob(kMPJobCallback, [&](MPTaskRec& rec, int i) {
            rec.callback = _MP_vDSP_FFT2D_Invert;
            if (first + i < count) rec.ptrParam = &buffers[first + i];
        });
        if (!ran) break;
        next = first + long(numProcessors);
    }
    for (; next < count; ++next) vDSP_FFT2D_Invert(&buffers[next]);
}

namespace {

std::mutex fft_gDumpLock;

int fft_numberFor(int& counter, int number) {
    if (number != -1) return number;
    return counter++;
}

// Writes the bytes under the name, through a temporary file renamed into place.
void fft_writeDump(const std::vector<UInt8>& bytes, const char* format, int number, int second) {
    const std::filesystem::path folder = q7n::numeric::dumpFolder();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return;
    char name[64];
    std::snprintf(name, sizeof name, format, number, second);
    const std::filesystem::path target = folder / name, temp = folder / (std::string(".") + name + ".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            out.close();
            std::filesystem::remove(temp, ec);
            return;
        }
    }
    std::filesystem::rename(temp, target, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

void fft_encodeAndWrite(const cv::Mat& bgr, bool jpeg, int number, int second) {
    if (bgr.empty()) return;
    const auto bytes = q7n::formats::encodePicture(
        bgr, jpeg ? q7n::formats::PictureFormat::Jpeg : q7n::formats::PictureFormat::Png, 50);
    if (!bytes) return;
    fft_writeDump(*bytes, jpeg ? "IM_%d_%d.jpg" : "IM_%d_%d.png", number, second);
}

cv::Mat fft_imageToMat(const NSImage* image) {
    if (!image) return {};
    auto bitmap = image->lockFocusBitmap();
    if (!bitmap) return {};
    cv::Mat bgr(int(bitmap->pixelsHigh()), int(bitmap->pixelsWide()), CV_8UC3);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            std::uint8_t rgba[4];
            bitmap->rgbaAt(x, y, rgba);
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(rgba[2], rgba[1], rgba[0]);
        }
    return bgr;
}

cv::Mat fft_argbToMat(const vImage_Buffer* b) {
    if (!fft_usable(b)) return {};
    cv::Mat bgr(int(b->height), int(b->width), CV_8UC3);
    for (int y = 0; y < bgr.rows; ++y) {
        const UInt8* s = static_cast<const UInt8*>(b->data) + std::size_t(y) * b->rowBytes;
        for (int x = 0; x < bgr.cols; ++x)
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(s[x * 4 + 3], s[x * 4 + 2], s[x * 4 + 1]);
    }
    return bgr;
}

int fft_gWorldCounter = 0, fft_gNSImageCounter = 0, fft_gVImageCounter = 0, fft_gPNGCounter = 0;

} // namespace

void writeGWorldImage(GWorldPtr world, int number, int second) {
    std::lock_guard<std::mutex> lock(fft_gDumpLock);
    const int used = fft_numberFor(fft_gWorldCounter, number);
    if (!world) return;
    NSImagePtr image = GWorld2NSImage(world);
    fft_encodeAndWrite(fft_imageToMat(image.get()), true, used, second);
}

void write_NSImageImage(const NSImage* image, int number, int second) {
    std::lock_guard<std::mutex> lock(fft_gDumpLock);
    const int used = fft_numberFor(fft_gNSImageCounter, number);
    fft_encodeAndWrite(fft_imageToMat(image), true, used, second);
}

void write_vImageImage(const vImage_Buffer* buffer, int number, int second) {
    std::lock_guard<std::mutex> lock(fft_gDumpLock);
    const int used = fft_numberFor(fft_gVImageCounter, number);
    fft_encodeAndWrite(fft_argbToMat(buffer), false, used, second);
}

void writePixMapImage(PixMapHandle pixMap, Rect rect, int number, int second) {
    std::lock_guard<std::mutex> lock(fft_gDumpLock);
    if (!pixMap || !*pixMap || rect.right <= rect.left || rect.bottom <= rect.top) return;
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, 32, &rect, nullptr, nullptr, 0) != noErr || !w) return;
    CopyBits(reinterpret_cast<const BitMap*>(*pixMap), reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w)),
             &rect, &rect, srcCopy, nullptr);
    const vImage_Buffer b = fft_bufferOf(w);
    fft_encodeAndWrite(fft_argbToMat(&b), false, number, second);
    DisposeGWorld(w);
}

void writePNGImage(const void* bytes, long length, int number, int second) {
    std::lock_guard<std::mutex> lock(fft_gDumpLock);
    const int used = fft_numberFor(fft_gPNGCounter, number);
    if (!bytes || length <= 0) return;
    const auto* p = static_cast<const UInt8*>(bytes);
    fft_writeDump(std::vector<UInt8>(p, p + length), "IM_%d_%d.png", used, second);
}

Q7N_HOOK_BAG(q7n::numeric::FftHooks)
