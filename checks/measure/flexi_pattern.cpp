#include "checks/measure/flexi_pattern.h"

#include <cmath>
#include <cstdint>

#include <opencv2/core.hpp>

namespace q7n::measure {

namespace {

constexpr int kFlexiIgnoredBins = 3;
constexpr float kFlexiClearRatio = 0.3f;
constexpr int kFlexiAlongWindow = 64;
constexpr int kFlexiNoProposal = 48;

float flexiPixelSum(const vImage_Buffer& image, std::size_t x, std::size_t y) {
    const auto* p = static_cast<const std::uint8_t*>(image.data) + y * image.rowBytes + x * 4;
    return float(int(p[1]) + int(p[2]) + int(p[3]));
}

// Half the period of a profile of n points with f cycles, to the nearest pixel: the refined
// frequency scatters a little about the true one with the picture's noise, and cutting the
// fraction off would give 7 for a 16-pixel period whenever the estimate lands a hair above 16.
int flexiHalfPeriod(std::size_t n, float f) {
    return int(std::lround(double(n) / double(f) * 0.5));
}

} // namespace

FlexiFrequency pattern_frequency(std::span<const float> profile) {
    FlexiFrequency f;
    const std::size_t n = profile.size();
    if (n == 0) return f;
    const int M = 1 << (int(std::floor(std::log2(double(n)))) + 1);
    const int half = M / 2;
    cv::Mat signal(1, M, CV_32FC2);
    for (int i = 0; i < M; ++i)
        signal.at<cv::Vec2f>(0, i) = cv::Vec2f(profile[std::size_t(i) * n / std::size_t(M)], 0);
    cv::Mat spectrum;
    cv::dft(signal, spectrum, cv::DFT_COMPLEX_OUTPUT);
    f.length = half;
    f.wave.assign(std::size_t(half), 0.0f);
    int best = 0;
    for (int k = kFlexiIgnoredBins; k < half; ++k) {
        const cv::Vec2f z = spectrum.at<cv::Vec2f>(0, k);
        const float p = z[0] * z[0] + z[1] * z[1];
        f.wave[std::size_t(k)] = p;
        f.ttl += p;
        if (p > f.max) {
            f.max = p;
            best = k;
        }
    }
    f.frequency = float(best);
    if (best != 0 && best != half - 1) {
        const float a = f.wave[std::size_t(best - 1)], b = f.wave[std::size_t(best)],
                    c = f.wave[std::size_t(best + 1)];
        const float d = 2 * a - 4 * b + 2 * c;
        // A flat top (no curvature) keeps the bin itself.
        if (d != 0) f.frequency = float(best) + (a - c) / d;
    }
    return f;
}

FlexiWindowProposal pattern_check(const vImage_Buffer& image) {
    FlexiWindowProposal none;
    none.integralW = none.integralH = kFlexiNoProposal;
    const std::size_t W = image.width, H = image.height;
    if (!image.data || W == 0 || H == 0) return none;
    std::vector<float> row(W), column(H);
    for (std::size_t x = 0; x < W; ++x) row[x] = flexiPixelSum(image, x, H / 2);
    for (std::size_t y = 0; y < H; ++y) column[y] = flexiPixelSum(image, W / 2, y);
    const FlexiFrequency fx = pattern_frequency(row), fy = pattern_frequency(column);
    if (fx.frequency == 0 || fy.frequency == 0 || fx.ttl == 0 || fy.ttl == 0) return none;
    const float mx = fx.ttl / float(fx.length), my = fy.ttl / float(fy.length);
    FlexiWindowProposal p = none;
    if (mx > my && my / mx <= kFlexiClearRatio) {
        p.direction = -1;
        p.integralW = flexiHalfPeriod(W, fx.frequency);
        p.integralH = kFlexiAlongWindow;
    } else if (mx <= my && mx / my <= kFlexiClearRatio) {
        p.direction = 1;
        p.integralW = kFlexiAlongWindow;
        p.integralH = flexiHalfPeriod(H, fy.frequency);
    }
    return p;
}

} // namespace q7n::measure
