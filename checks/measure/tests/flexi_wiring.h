// Generated flexible wiring as the camera sees it: copper conductors at a fixed pitch on a darker
// polyimide base, edges softened by the optics, camera noise on top, and the defects the pattern
// check is for drawn into it: bright spots (copper splashes or dust on the base), dark spots (a
// nick or a pinhole in a conductor) and bright-dark pairs (a splash beside a nick). The conductors
// run vertically (the pattern varies along the rows) or horizontally. Pictures are RGB, 8 bits.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace q7n::test {

struct WiringDefect {
    enum Kind { Bright, Dark } kind;
    cv::Rect r;
};

struct Wiring {
    int width = 0;
    int height = 0;
    int pitch = 16;          // conductor period, pixels
    int copper = 8;          // conductor width, pixels
    bool horizontal = false; // conductors along the rows
    int copperLevel = 160;   // grey of a conductor
    int baseLevel = 110;     // grey of the base between conductors
    double noise = 2.5;      // standard deviation of the camera noise
    unsigned seed = 1;
    std::vector<WiringDefect> defects;
};

// Whether pixel (x, y) lies on a conductor.
inline bool onCopper(const Wiring& w, int x, int y) {
    const int across = w.horizontal ? y : x;
    return across % w.pitch < w.copper;
}

inline cv::Mat drawWiring(const Wiring& w) {
    cv::Mat grey(w.height, w.width, CV_32F);
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x)
            grey.at<float>(y, x) = float(onCopper(w, x, y) ? w.copperLevel : w.baseLevel);
    for (const WiringDefect& d : w.defects)
        grey(d.r & cv::Rect(0, 0, w.width, w.height)).setTo(d.kind == WiringDefect::Bright ? 240.0 : 25.0);
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 0.8);
    cv::Mat noise(grey.size(), CV_32F);
    cv::RNG rng(w.seed);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, w.noise);
    grey += noise;
    // A faint copper tint: red above green above blue.
    cv::Mat rgb(w.height, w.width, CV_8UC3);
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x) {
            const float g = grey.at<float>(y, x);
            rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(g + 12), cv::saturate_cast<uchar>(g),
                                                cv::saturate_cast<uchar>(g - 12));
        }
    return rgb;
}

} // namespace q7n::test
