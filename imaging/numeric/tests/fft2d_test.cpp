/*
 * Tests the Fourier transforms and the image measures built on them against OpenCV, against a
 * plain reference and against pictures with known content. Pictures are drawn from seeded noise or
 * simple shapes into an Argb buffer or a World, passed to the function under test, and compared
 * with tables of expected shifts, orders, lobes or file names. Tests that touch shared state,
 * namely the hook table, the task pool and the dump folder, hold a guard object for the time they
 * need it.
 */
#include "imaging/numeric/fft2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <opencv2/imgproc.hpp>
#include <random>
#include <thread>
#include <vector>

#include "tests/support/pool_guard.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_support.h"

namespace q7n::fft_test {
namespace {

// An ARGB buffer over its own bytes (rows padded, so that row bytes matter).
struct Argb {
    // Each row has 32 spare bytes, so code that takes the width for the row length reads wrong
    // pixels: 100 pixels occupy 432 bytes. The picture starts black and opaque.
    Argb(int w, int h) : bytes(std::size_t(w * 4 + 32) * std::size_t(h), 0) {
        b = vImage_Buffer{bytes.data(), vImagePixelCount(h), vImagePixelCount(w), std::size_t(w * 4 + 32)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px(x, y)[0] = 255;
    }
    // Byte 0 is alpha, 1 to 3 are red, green and blue.
    UInt8* px(int x, int y) { return bytes.data() + std::size_t(y) * b.rowBytes + std::size_t(x) * 4; }
    void grey(int x, int y, UInt8 g) { px(x, y)[1] = px(x, y)[2] = px(x, y)[3] = g; }
    std::vector<UInt8> bytes;
    // Points into bytes, so an Argb must not be copied: the copy's buffer would still refer to the
    // original's memory.
    vImage_Buffer b;
};

// A smooth grey texture: blurred noise, larger than any window cut from it.
cv::Mat texture(int w, int h, unsigned seed) {
    // Takes the raw generator output, which the C++ standard fixes for a given seed, so the noise
    // is the same with every standard library.
    cv::Mat m(h, w, CV_32F);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at<float>(y, x) = float(rng() % 256);
    cv::GaussianBlur(m, m, cv::Size(0, 0), 2.0);
    // Blurring narrows the range of values; this stretches it back to the full 0 to 255 that paint
    // stores in bytes.
    cv::normalize(m, m, 0, 255, cv::NORM_MINMAX);
    return m;
}

// Copies a window of m whose top-left corner is (dx, dy), so a larger dx moves the content to the
// left. The window must lie wholly inside m.
void paint(Argb& a, const cv::Mat& m, int dx, int dy) {
    for (int y = 0; y < int(a.b.height); ++y)
        for (int x = 0; x < int(a.b.width); ++x)
            a.grey(x, y, UInt8(std::lround(m.at<float>(y + dy, x + dx))));
}

// The one-dimensional transform against OpenCV's on random values at every order, both directions,
// including a set-up made for a larger order than the transform and a strided layout.
TEST(FFTZip, MatchesTheReferenceTransformAtEveryOrder) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    FFTSetup setup = vDSP_create_fftsetup(11, 0);
    ASSERT_TRUE(setup);
    for (long log2n = 1; log2n <= 11; ++log2n) {
        const int n = 1 << log2n;
        for (int direction : {kFFTDirection_Forward, kFFTDirection_Inverse}) {
            for (long stride : {1L, 3L}) {
                // Only every stride-th element is set and compared; with stride 3 and n = 4 these
                // are 0, 3, 6 and 9.
                std::vector<float> re(std::size_t(n * stride)), im(std::size_t(n * stride));
                cv::Mat ref(1, n, CV_32FC2);
                for (int i = 0; i < n; ++i) {
                    re[std::size_t(i * stride)] = value(rng);
                    im[std::size_t(i * stride)] = value(rng);
                    ref.at<cv::Vec2f>(0, i) =
                        cv::Vec2f(re[std::size_t(i * stride)], im[std::size_t(i * stride)]);
                }
                // Without a scale flag OpenCV leaves the inverse undivided, and the tested
                // transform is held to the same convention.
                cv::dft(ref, ref, direction == kFFTDirection_Forward ? 0 : cv::DFT_INVERSE);
                DSPSplitComplex c{re.data(), im.data()};
                vDSP_fft_zip(setup, &c, stride, log2n, direction);
                double worst = 0;
                for (int i = 0; i < n; ++i) {
                    worst = std::max(
                        worst, double(std::abs(re[std::size_t(i * stride)] - ref.at<cv::Vec2f>(0, i)[0])));
                    worst = std::max(
                        worst, double(std::abs(im[std::size_t(i * stride)] - ref.at<cv::Vec2f>(0, i)[1])));
                }
                // The bound grows with the size of the results, about the square root of n for
                // random input: 0.0045 at n = 2048.
                EXPECT_LT(worst, 1e-4 * std::sqrt(double(n))) << n << " " << direction << " " << stride;
            }
        }
    }
    // Beyond the set-up's order nothing is touched.
    std::vector<float> re(4096, 1.0f), im(4096, 0.0f);
    // The arrays do hold 4096 values; only the set-up, made for order 11, is too small for order
    // 12.
    DSPSplitComplex c{re.data(), im.data()};
    vDSP_fft_zip(setup, &c, 1, 12, kFFTDirection_Forward);
    // A transform of all ones would give 4096 here and 0 in the next element, so either check
    // would show that it ran.
    EXPECT_EQ(re[0], 1.0f);
    EXPECT_EQ(re[1], 1.0f);
    vDSP_destroy_fftsetup(setup);
}

TEST(FFT2D, ZeroFrequencyAtTheCentreAndUnscaledRoundTrip) {
    const int n = 128;
    std::vector<float> re(n * n, 1.0f), im(n * n, 0.0f);
    DSPSplitComplex c{re.data(), im.data()};
    // Runs without a set-up from the caller and with the second order left at 0, on a full 128 x
    // 128 array.
    my_vDSP_fft2d_zip(nullptr, &c, 0, 0, 7, 0, kFFTDirection_Forward);
    // The sum of 16384 ones, found at row 64, column 64. The magnitude is compared, so the test
    // does not depend on a sign or phase.
    EXPECT_NEAR(std::hypot(re[n / 2 * n + n / 2], im[n / 2 * n + n / 2]), double(n) * n, 1e-2);
    double elsewhere = 0;
    for (int i = 0; i < n * n; ++i)
        if (i != n / 2 * n + n / 2)
            elsewhere = std::max(elsewhere, double(std::hypot(re[std::size_t(i)], im[std::size_t(i)])));
    EXPECT_LT(elsewhere, 1e-2);

    std::mt19937 rng(3);
    std::vector<float> orig(n * n);
    for (float& v : orig) v = float(rng() % 1000) / 10.0f;
    // c still points into re, so this assignment must not move the buffer; the sizes are equal and
    // no new memory is needed.
    re = orig;
    std::fill(im.begin(), im.end(), 0.0f);
    my_vDSP_fft2d_zip(nullptr, &c, 0, 0, 7, 0, kFFTDirection_Forward);
    my_vDSP_fft2d_zip(nullptr, &c, 0, 0, 7, 0, kFFTDirection_Inverse);
    // Neither direction scales, so the round trip multiplies by 16384. A step of 97 samples
    // changing columns, as it shares no factor with 128.
    for (int i = 0; i < n * n; i += 97)
        EXPECT_NEAR(re[std::size_t(i)] / (n * n), orig[std::size_t(i)], 1e-3) << i;
}

TEST(FFT2D, SpectrumOfSmallAndBlackBuffers) {
    // The order is not simply rounded up: 100 becomes 128 with zero padding, whereas 130 is cut to
    // 128. For 256 x 40 the longer side decides.
    struct Case {
        const char* name;
        int w, h;
        UInt8 grey;
        long log2n;
        float dc; // |value| at the centre: 255 after the grey sum is scaled to 255, 0 for black
    } cases[] = {
        {"100 x 100 read as 128 x 128 padded", 100, 100, 200, 7, 255.0f},
        {"256 x 40", 256, 40, 90, 8, 255.0f},
        {"black: no division by zero", 130, 130, 0, 7, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Argb a(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) a.grey(x, y, c.grey);
        DSPSplitComplex s{};
        long count = 0, k = 0;
        // The function allocates both spectrum arrays and the set-up; they belong to the caller
        // and are released at the end of the loop.
        FFTSetup setup = vDSP_FFT2D_Compare(&a.b, &s, &count, &k);
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(k, c.log2n);
        const long n = 1L << k;
        EXPECT_EQ(count, n * n);
        EXPECT_NEAR(std::hypot(s.realp[n / 2 * n + n / 2], s.imagp[n / 2 * n + n / 2]), c.dc, 1e-2);
        // For the black picture the grey sum is 0, and dividing by it would fill the spectrum with
        // values that are not finite.
        bool finite = true;
        for (long i = 0; i < count; ++i)
            finite = finite && std::isfinite(s.realp[i]) && std::isfinite(s.imagp[i]);
        EXPECT_TRUE(finite);
        std::free(s.realp);
        std::free(s.imagp);
        vDSP_destroy_fftsetup(setup);
    }
}

TEST(FFT2D, PhaseCorrelationMeasuresShifts) {
    // Larger than the pictures, so that windows shifted by up to 7 pixels around the offset 20
    // stay inside.
    const cv::Mat tex = texture(300, 300, 7);
    struct Case {
        const char* name;
        int size;
        int dx, dy; // b's content moved right and down by this much
    } cases[] = {
        {"same picture", 256, 0, 0},
        {"5 right", 256, 5, 0},
        {"3 left, 7 down", 256, -3, 7},
        {"100 x 100 picture", 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Argb a(c.size, c.size), b(c.size, c.size);
        paint(a, tex, 20, 20);
        // Reading from further left moves the content right: for dx = 5 the window starts at
        // column 15 instead of 20. The shift brings in real texture at the edges, not a blank
        // border.
        paint(b, tex, 20 - c.dx, 20 - c.dy);
        float score = -1;
        const CGPoint p = vDSP_FFT2D_Comp(&a.b, &b.b, &score);
        EXPECT_NEAR(p.x, c.dx, 0.1);
        EXPECT_NEAR(p.y, c.dy, 0.1);
        EXPECT_GE(score, 0.0f);
        EXPECT_LT(score, 40.0f); // a sharp single peak
    }
    // Unrelated pictures give no sharp peak: a higher score than a match.
    Argb a(256, 256), b(256, 256);
    // The score falls as the match gets better, so the picture against itself must stay below the
    // pair from different seeds.
    paint(a, tex, 0, 0);
    paint(b, texture(256, 256, 99), 0, 0);
    float matched = 0, unrelated = 0;
    vDSP_FFT2D_Comp(&a.b, &a.b, &matched);
    vDSP_FFT2D_Comp(&a.b, &b.b, &unrelated);
    EXPECT_GT(unrelated, matched);
}

// The centred transform the plain way: every sign pass and both transposes on their own, each
// into a new matrix.
cv::Mat plainCentredSpectrum(const vImage_Buffer& b, int n) {
    // The zero fill is the padding for pictures smaller than n; larger ones are cut by the limits
    // of the loops.
    cv::Mat m(n, n, CV_32FC2, cv::Scalar(0, 0));
    double sum = 0.0;
    for (int y = 0; y < std::min(n, int(b.height)); ++y)
        for (int x = 0; x < std::min(n, int(b.width)); ++x) {
            const UInt8* p =
                static_cast<const UInt8*>(b.data) + std::size_t(y) * b.rowBytes + std::size_t(x) * 4;
            // Whole-number division before the conversion, since the comparison is to the bit and
            // a fractional grey would change it.
            const float g = float((int(p[1]) + p[2] + p[3]) / 3);
            m.at<cv::Vec2f>(y, x)[0] = g;
            sum += g;
        }
    // Scales the grey sum to 255; a black picture is left at zero.
    if (sum != 0.0) m /= sum / 255.0;
    // Multiplies column x by -1 for even x and +1 for odd x. Before a transform this moves the
    // zero frequency to column n / 2, and after it the phase origin moves to the middle as well.
    // The two extra minus signs cancel: four ones become -1, 1, -1, 1, whose transform at column 2
    // is -4, and the second pass makes it +4.
    auto negateEven = [](cv::Mat& a) {
        for (int y = 0; y < a.rows; ++y)
            for (int x = 0; x < a.cols; x += 2) a.at<cv::Vec2f>(y, x) = -a.at<cv::Vec2f>(y, x);
    };
    negateEven(m);
    // Transforms each row separately; the transposes let the same row pass do the columns, and the
    // last one restores the orientation.
    cv::dft(m, m, cv::DFT_ROWS);
    negateEven(m);
    cv::Mat t = m.t();
    negateEven(t);
    cv::dft(t, t, cv::DFT_ROWS);
    negateEven(t);
    return t.t();
}

// The spectrum of the blocked, sign-folded transposes is the plain passes' to the bit, and the
// work arrays kept between calls change no result: a correlation gives the same bits after calls
// on other sizes (a smaller picture padded with zeros again, a large transform whose arrays go),
// and on a fresh thread.
TEST(FFT2D, KeptWorkArraysAndBlockedTransposesGiveThePlainBits) {
    const cv::Mat tex = texture(1100, 1100, 3);
    Argb small(100, 90), window(256, 256), moved(256, 256), large(1024, 1024);
    paint(small, tex, 5, 5);
    paint(window, tex, 20, 20);
    // Compared with window, the content lies 3 pixels to the right and 4 up.
    paint(moved, tex, 17, 24);
    paint(large, tex, 40, 40);
    // Covers a padded picture, one of exactly the transform size, and a large one.
    for (Argb* a : {&small, &window, &large}) {
        DSPSplitComplex spectrum{};
        long count = 0, order = 0;
        FFTSetup setup = vDSP_FFT2D_Compare(&a->b, &spectrum, &count, &order);
        ASSERT_NE(setup, nullptr);
        const int n = 1 << order;
        const cv::Mat want = plainCentredSpectrum(a->b, n);
        // OpenCV interleaves real and imaginary parts, so they are separated first to match the
        // layout of the tested spectrum.
        std::vector<float> re(static_cast<std::size_t>(count)), im(static_cast<std::size_t>(count));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                re[std::size_t(y * n + x)] = want.at<cv::Vec2f>(y, x)[0];
                im[std::size_t(y * n + x)] = want.at<cv::Vec2f>(y, x)[1];
            }
        EXPECT_EQ(std::memcmp(spectrum.realp, re.data(), re.size() * sizeof(float)), 0) << a->b.width;
        EXPECT_EQ(std::memcmp(spectrum.imagp, im.data(), im.size() * sizeof(float)), 0) << a->b.width;
        std::free(spectrum.realp);
        std::free(spectrum.imagp);
        vDSP_destroy_fftsetup(setup);
    }
    struct Result {
        CGPoint p;
        float score;
        bool operator==(const Result& o) const {
            // Compares bytes, because == would accept 0 and -0 as equal and the claim is about
            // identical bits.
            return std::memcmp(&p, &o.p, sizeof p) == 0 && std::memcmp(&score, &o.score, sizeof score) == 0;
        }
    };
    auto correlate = [](const vImage_Buffer& a, const vImage_Buffer& b) {
        Result r{};
        r.p = vDSP_FFT2D_Comp(&a, &b, &r.score);
        return r;
    };
    Result fresh{};
    // The join comes before fresh is read, and the calls never overlap. The main thread has
    // already run other transforms by now, while this one starts with none behind it.
    std::thread([&] { fresh = correlate(window.b, moved.b); }).join();
    const Result first = correlate(window.b, moved.b);
    // Results are dropped on purpose: these calls only put other sizes through the work arrays
    // between two equal correlations.
    correlate(large.b, large.b);
    correlate(small.b, small.b);
    EXPECT_TRUE(correlate(window.b, moved.b) == first);
    EXPECT_TRUE(first == fresh);
    const Result smallFirst = correlate(small.b, small.b);
    // A full 256 x 256 picture in between would show up in the next result if the padding around
    // the small one were not cleared again.
    correlate(window.b, window.b);
    EXPECT_TRUE(correlate(small.b, small.b) == smallFirst);
}

// offsetRowWorld with the pictures themselves in place of the local bit patterns.
void keepPicture(vImage_Buffer*) {}

// Owns a 32-bit graphics world and disposes of it at the end, hence no copies. The rectangle lists
// top, left, bottom, right, so the height comes before the width.
struct World {
    World(int w, int h) {
        const Rect r{0, 0, SInt16(h), SInt16(w)};
        EXPECT_EQ(NewGWorld(&g, 32, &r, nullptr, nullptr, 0), noErr);
    }
    ~World() { DisposeGWorld(g); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    UInt8* px(int x, int y) {
        // The row length is asked from the pixel map rather than computed from the width, as rows
        // may be padded.
        PixMapHandle pm = GetGWorldPixMap(g);
        return reinterpret_cast<UInt8*>((**pm).baseAddr) + std::size_t(y) * std::size_t(GetPixRowBytes(pm)) +
               std::size_t(x) * 4;
    }
    // Here positive dx and dy move the content right and down, unlike the offsets of the free
    // paint function. Fractions are interpolated.
    void paint(const cv::Mat& m, double dx, double dy) {
        cv::Mat moved;
        const cv::Mat t = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
        cv::warpAffine(m, moved, t, m.size(), cv::INTER_CUBIC, cv::BORDER_REFLECT);
        PixMapHandle pm = GetGWorldPixMap(g);
        const Rect b = (**pm).bounds;
        for (int y = 0; y < b.bottom; ++y)
            for (int x = 0; x < b.right; ++x) {
                UInt8* p = px(x, y);
                p[0] = 255;
                // Cubic interpolation can overshoot the range of the texture, and an unclamped
                // value would wrap around in a byte.
                p[1] = p[2] = p[3] = UInt8(std::clamp(std::lround(moved.at<float>(y, x)), 0L, 255L));
            }
    }
    // Takes in the row padding too, so comparing two snapshots also reveals writes outside the
    // visible pixels.
    std::vector<UInt8> snapshot() {
        PixMapHandle pm = GetGWorldPixMap(g);
        auto* p = reinterpret_cast<UInt8*>((**pm).baseAddr);
        return std::vector<UInt8>(p, p + std::size_t(GetPixRowBytes(pm)) * std::size_t((**pm).bounds.bottom));
    }
    GWorldPtr g = nullptr;
};

TEST(OffsetRowWorld, MovesTheSecondWorldIntoRegister) {
    // The next test expects the hook to be unset, so it must be undone when this object goes out
    // of scope.
    hooks::Hooks<numeric::FftHooks>::Scoped restore;
    numeric::fftHooks().vImage_LBP = keepPicture;
    const cv::Mat tex = texture(480, 400, 11);
    // result is 1 when the second world was moved, 0 when nothing was done and -1 when the
    // measured shift exceeds the limit. h and v are the correction, so they have the opposite sign
    // of dx and dy: content drawn 5 to the right gives h = -5.
    struct Case {
        const char* name;
        int height;
        double dx, dy;
        long limit;
        int result;
        SInt16 h, v;
        bool moved;
    } cases[] = {
        {"5 right", 400, 5, 0, 20, 1, -5, 0, true},
        {"4 left, 6 down", 400, -4, 6, 20, 1, 4, -6, true},
        {"1.6 right: no move", 400, 1.6, 0, 20, 0, 0, 0, false},
        {"beyond the limit", 400, 6, 0, 5, -1, 0, 0, false},
        {"beyond the limit in y", 400, 0, -7, 6, -1, 0, 0, false},
        {"256 high: nothing measured", 256, 5, 0, 20, 0, 0, 0, false},
    };
    // The same table runs with one and with eight tasks, as the result must not depend on how the
    // work is divided.
    for (int tasks : {1, 8}) {
        test::PoolOf pool(tasks);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", tasks " << tasks);
            World w1(480, c.height), w2(480, c.height);
            w1.paint(tex(cv::Rect(0, 0, 480, c.height)), 0, 0);
            w2.paint(tex(cv::Rect(0, 0, 480, c.height)), c.dx, c.dy);
            const std::vector<UInt8> before = w2.snapshot();
            // Starts at values that no case expects, so the zeros in the table prove that the
            // point was written.
            Point shift{99, 99};
            EXPECT_EQ(offsetRowWorld(w1.g, w2.g, &shift, c.limit), c.result);
            EXPECT_EQ(shift.h, c.h);
            EXPECT_EQ(shift.v, c.v);
            if (!c.moved) {
                EXPECT_TRUE(w2.snapshot() == before);
                continue;
            }
            // Inside the part the move covers, the second world now matches the first.
            long differ = 0;
            // The shifts go up to 6 pixels and leave a strip without matching content, so 20
            // pixels on each side are not compared. One grey level of difference is tolerated.
            for (int y = 20; y < c.height - 20; ++y)
                for (int x = 20; x < 460; ++x)
                    differ += std::abs(int(w1.px(x, y)[1]) - int(w2.px(x, y)[1])) > 1;
            EXPECT_EQ(differ, 0);
        }
    }
}

TEST(OffsetRowWorld, WithoutTheLocalBitPatternKernelMeasuresNothing) {
    // Pictures a measurement would bring into register: nothing is measured and nothing moves.
    const cv::Mat tex = texture(480, 400, 11);
    // The same pair as the first case above, which is moved by 5 when the hook is set, so a result
    // of 0 here comes from the unset hook alone.
    World w1(480, 400), w2(480, 400);
    w1.paint(tex, 0, 0);
    w2.paint(tex, 5, 0);
    const std::vector<UInt8> before = w2.snapshot();
    Point shift{1, 1};
    EXPECT_EQ(offsetRowWorld(w1.g, w2.g, &shift, 20), 0);
    EXPECT_EQ(shift.h, 0);
    EXPECT_TRUE(w2.snapshot() == before);
}

TEST(GetHZ, CountsTheLobesOfABlob) {
    // lobes is the number of places where the outline reaches farthest out: the corners of the
    // square and the triangle, and the two ends of the ellipse's long axis. The 40 pixel picture
    // must give 0 although it holds a square.
    struct Case {
        const char* name;
        int size;
        std::vector<cv::Point> polygon; // empty: an ellipse
        int lobes;
    } cases[] = {
        {"square", 256, {{78, 78}, {178, 78}, {178, 178}, {78, 178}}, 4},
        {"triangle", 256, {{128, 40}, {210, 190}, {46, 190}}, 3},
        {"ellipse", 256, {}, 2},
        {"too small for one-degree steps", 40, {{10, 10}, {30, 10}, {30, 30}, {10, 30}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat m(c.size, c.size, CV_8U, cv::Scalar(0));
        if (c.polygon.empty())
            cv::ellipse(m, cv::Point(128, 128), cv::Size(90, 45), 0, 0, 360, cv::Scalar(255), cv::FILLED);
        else
            cv::fillPoly(m, std::vector<std::vector<cv::Point>>{c.polygon}, cv::Scalar(255));
        // The mask is copied into the colour channels, because the function takes an ARGB buffer.
        Argb a(c.size, c.size);
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) a.grey(x, y, m.at<UInt8>(y, x));
        EXPECT_EQ(GetHZ(&a.b), c.lobes);
    }
}

TEST(GetHZ, ProfileOfACentredDisc) {
    Argb a(200, 200);
    cv::Mat m(200, 200, CV_8U, cv::Scalar(0));
    cv::circle(m, cv::Point(100, 100), 50, cv::Scalar(255), cv::FILLED);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) a.grey(x, y, m.at<UInt8>(y, x));
    // Receives one distance per degree, so it needs room for 360 values.
    float profile[360];
    long count = 0;
    // A small square around (100, 100), the middle of the disc, so the distance to the edge is its
    // radius in each direction.
    const Rect centre{99, 99, 101, 101};
    const float ratio = preGetHZ(&a.b, profile, &centre, &count);
    EXPECT_EQ(count, 360);
    // The edge of a drawn disc runs along whole pixels, hence a tolerance of 1.5 around the radius
    // of 50.
    EXPECT_NEAR(profile[0], 50.0f, 1.5f);
    EXPECT_NEAR(profile[90], 50.0f, 1.5f);
    EXPECT_LT(ratio, 1.1f);
}

struct DumpFolder {
    // Members are built before this body runs, so the temporary root is already in place when the
    // dump folder is asked for. The folder must be created here, since the dump functions do not
    // create it.
    DumpFolder() { std::filesystem::create_directories(numeric::dumpFolder()); }
    bool has(const char* name) const { return std::filesystem::exists(numeric::dumpFolder() / name); }
    // A missing file reads as an empty vector, which the callers' checks on size or content then
    // report.
    std::vector<UInt8> bytes(const char* name) const {
        std::ifstream in(numeric::dumpFolder() / name, std::ios::binary);
        return std::vector<UInt8>(std::istreambuf_iterator<char>(in), {});
    }
    test::TempRoot root;
};

TEST(Dumps, NumberFilesByCounterOrAsGiven) {
    DumpFolder folder;
    World w(32, 16);
    w.paint(texture(32, 16, 1), 0, 0);
    // -1 takes the next number of a running count. The 7 is used as given and does not advance the
    // count, so the calls produce 0, 1, 7 and 2.
    writeGWorldImage(w.g, -1, 3);
    writeGWorldImage(w.g, -1, 3);
    writeGWorldImage(w.g, 7, 3);
    writeGWorldImage(w.g, -1, 3);
    for (const char* name : {"IM_0_3.jpg", "IM_1_3.jpg", "IM_7_3.jpg", "IM_2_3.jpg"}) {
        SCOPED_TRACE(name);
        const std::vector<UInt8> b = folder.bytes(name);
        ASSERT_GE(b.size(), 2u);
        EXPECT_EQ(b[0], 0xFF); // JPEG
        EXPECT_EQ(b[1], 0xD8);
    }
    EXPECT_FALSE(folder.has("IM_3_3.jpg"));

    // A buffer as PNG, read back pixel for pixel.
    Argb a(5, 4);
    a.px(2, 1)[1] = 200;
    a.px(2, 1)[2] = 100;
    a.px(2, 1)[3] = 50;
    write_vImageImage(&a.b, 4, 9);
    const cv::Mat back = q7n::test::readPicture((numeric::dumpFolder() / "IM_4_9.png").string());
    ASSERT_FALSE(back.empty());
    // The buffer holds red 200, green 100, blue 50, whereas OpenCV returns blue first; at() takes
    // the row before the column.
    EXPECT_EQ(back.at<cv::Vec3b>(1, 2), cv::Vec3b(50, 100, 200));

    // PNG data are written as they come.
    const UInt8 data[] = {1, 2, 3};
    // The count starts at 0 again here, although the worlds above have already used 0 to 2 with 3
    // as their second number.
    writePNGImage(data, 3, -1, 5);
    EXPECT_EQ(folder.bytes("IM_0_5.png"), std::vector<UInt8>(data, data + 3));
    // The pixel-map dump uses the number as given.
    const Rect r{0, 0, 16, 32};
    writePixMapImage(GetGWorldPixMap(w.g), r, -1, 6);
    EXPECT_TRUE(folder.has("IM_-1_6.png"));
}

TEST(Dumps, WithoutTheFolderNothingIsWritten) {
    // Only the temporary root is set up, not the folder inside it, so the dump must neither write
    // nor create it.
    test::TempRoot root;
    World w(8, 8);
    writeGWorldImage(w.g, 1, 1);
    EXPECT_FALSE(std::filesystem::exists(numeric::dumpFolder()));
}

TEST(PhaseImage, FlattensMagnitudesInPlace) {
    Argb a(150, 100);
    paint(a, texture(150, 100, 5), 0, 0);
    vDSP_Phase_Image(&a.b);
    int lo = 255, hi = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x) {
            // The result must stay grey, and the comparison of the extremes below rules out a
            // uniform picture.
            EXPECT_EQ(a.px(x, y)[1], a.px(x, y)[3]);
            lo = std::min<int>(lo, a.px(x, y)[1]);
            hi = std::max<int>(hi, a.px(x, y)[1]);
        }
    EXPECT_LT(lo, hi);
}

// The tile transform of the flexible-PCB search: a regular stripe pattern levels out and a small
// spot on it becomes the strongest feature of the tile, whatever the tile's size (enlarged or
// reduced to the transform size and back); grey in, grey out, the buffer's size and alpha kept.
TEST(TileInvert, ASpotOnStripesStandsOut) {
    struct Case {
        int w, h, spotX, spotY;
    };
    // Sides below, equal to and above the transform size, including long narrow tiles, each with
    // the spot in a different place.
    for (const Case c : {Case{150, 140, 70, 60}, Case{256, 256, 200, 40}, Case{266, 266, 30, 220},
                         Case{300, 120, 150, 90}, Case{800, 160, 600, 80}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        Argb a(c.w, c.h);
        std::mt19937 rng(unsigned(c.w));
        std::normal_distribution<double> noise(0.0, 2.0);
        // Stripes of 5 pixels at 160 and 5 at 60 with slight noise. The 3 x 3 spot at 250 is 90
        // above the bright ones, less than the 100 between the stripes themselves, so it cannot
        // win before they are levelled.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                a.grey(
                    x, y,
                    UInt8(std::clamp(int((x % 10) < 5 ? 160 : 60) + int(std::lround(noise(rng))), 0, 255)));
        for (int y = c.spotY; y < c.spotY + 3; ++y)
            for (int x = c.spotX; x < c.spotX + 3; ++x) a.grey(x, y, 250);
        vDSP_FFT2D_Invert(&a.b);
        std::vector<int> values;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                ASSERT_EQ(a.px(x, y)[0], 255);
                ASSERT_EQ(a.px(x, y)[1], a.px(x, y)[2]);
                ASSERT_EQ(a.px(x, y)[1], a.px(x, y)[3]);
                values.push_back(a.px(x, y)[1]);
            }
        // The median stands for the tile's usual level, as a spot of 9 pixels barely affects it.
        // Only the middle element needs to be in place, so no full sort is made.
        std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
        const int median = values[values.size() / 2];
        // The pixel farthest from the tile's usual level lies at the spot.
        int best = -1, bx = 0, by = 0;
        // The outer 8 pixels are left out of the search and of the comparison below.
        for (int y = 8; y < c.h - 8; ++y)
            for (int x = 8; x < c.w - 8; ++x)
                if (std::abs(a.px(x, y)[1] - median) > best)
                    best = std::abs(a.px(x, y)[1] - median), bx = x, by = y;
        // The middle of a 3 pixel spot lies one pixel beyond its first: 70 to 72 has its centre at
        // 71. Resizing there and back may move the peak slightly.
        EXPECT_LE(std::abs(bx - (c.spotX + 1)), 3);
        EXPECT_LE(std::abs(by - (c.spotY + 1)), 3);
        std::vector<int> away;
        // Collects the deviations of pixels more than 6 from the spot's centre in at least one
        // direction, so the spot's own surroundings do not count.
        for (int y = 8; y < c.h - 8; ++y)
            for (int x = 8; x < c.w - 8; ++x)
                if (std::abs(x - c.spotX - 1) > 6 || std::abs(y - c.spotY - 1) > 6)
                    away.push_back(std::abs(a.px(x, y)[1] - median));
        std::sort(away.begin(), away.end());
        // The stripes have levelled out: away from the spot nothing comes near it.
        EXPECT_LT(away.back() * 3, best);
    }
}

TEST(TileInvert, AFlatTileHasNoRangeAndReadsZero) {
    // With equal pixels no lowest and highest value can be stretched apart, so the output must be
    // 0 and not the grey that went in.
    Argb a(100, 90);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 100; ++x) a.grey(x, y, 128);
    vDSP_FFT2D_Invert(&a.b);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(a.px(x, y)[1], 0) << x << ", " << y;
    // A buffer with null data and zero size, and then a null pointer with a count of 3, must both
    // return without reading memory.
    vImage_Buffer empty{};
    vDSP_FFT2D_Invert(&empty); // nothing to do, nothing touched
    MP_vDSP_FFT2D_Invert(nullptr, 3);
}

TEST(TileInvert, OrderFollowsTheNearerPowerOfTwo) {
    struct Case {
        unsigned long w, h;
        long order;
    };
    // The longer side decides, with 8 as the smallest order. The halfway point still rounds down:
    // 384 lies midway between 256 and 512 and gives 8, 385 gives 9. Likewise 700 is below 768 and
    // gives 9, while 800 gives 10.
    const Case table[] = {{100, 100, 8}, {266, 266, 8}, {383, 100, 8},  {384, 100, 8},
                          {385, 100, 9}, {100, 700, 9}, {200, 800, 10}, {1, 1, 8}};
    for (const Case& c : table) EXPECT_EQ(vDSP_FFT2D_InvertOrder(c.w, c.h), c.order) << c.w << " x " << c.h;
}

} // namespace
} // namespace q7n::fft_test
