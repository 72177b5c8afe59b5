// Code symbols as the camera photographs them on a label on a board: a few pixels a module, a
// quiet zone of paper around the symbol, turned a little, blurred by the optics and grainy from the
// sensor. The symbols come from the libraries' writers; the micro QR code, which neither writes, is
// a fixed symbol of a known text.
#pragma once

#include <dmtx.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/cocoa/bitmap_image.h"

namespace q7n::addin::photos {

// Module maps: 0 ink, 255 paper, one pixel a module, the symbol alone.
inline cv::Mat modulesOf(const ZXing::BitMatrix& m, int barHeight = 1) {
    cv::Mat out(m.height() * barHeight, m.width(), CV_8UC1);
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) out.at<std::uint8_t>(y, x) = m.get(x, y / barHeight) ? 0 : 255;
    return out;
}

inline cv::Mat written(ZXing::BarcodeFormat format, const std::string& text) {
    return modulesOf(ZXing::MultiFormatWriter(format).setMargin(0).encode(text, 0, 0));
}

// Linear codes a module a pixel wide and `height` modules high.
inline cv::Mat writtenBars(ZXing::BarcodeFormat format, const std::string& text, int height) {
    return modulesOf(ZXing::MultiFormatWriter(format).setMargin(0).encode(text, 0, 1), height);
}

// Square Data Matrix symbols, as label printers make them (ZXing's writer picks a long rectangle
// for short texts).
inline cv::Mat squareDataMatrix(std::string text) {
    DmtxEncode* enc = dmtxEncodeCreate();
    dmtxEncodeSetProp(enc, DmtxPropPixelPacking, DmtxPack8bppK);
    dmtxEncodeSetProp(enc, DmtxPropModuleSize, 1);
    dmtxEncodeSetProp(enc, DmtxPropMarginSize, 0);
    dmtxEncodeDataMatrix(enc, int(text.size()), reinterpret_cast<unsigned char*>(text.data()));
    const int w = dmtxImageGetProp(enc->image, DmtxPropWidth),
              h = dmtxImageGetProp(enc->image, DmtxPropHeight);
    cv::Mat out(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = 0;
            dmtxImageGetPixelValue(enc->image, x, y, 0, &v);
            out.at<std::uint8_t>(h - 1 - y, x) = v < 128 ? 0 : 255; // libdmtx's rows run from the bottom
        }
    dmtxEncodeDestroy(&enc);
    return out;
}

// "Q7N-MQ-17", micro QR version M3, error correction L, '#' ink.
inline cv::Mat microQr() {
    static const char* const rows[] = {
        "#######.#.#.#.#", "#.....#.#..####", "#.###.#.###.##.", "#.###.#.#.#.###", "#.###.#.#..#.##",
        "#.....#..#..###", "#######..##..##", "........###.#..", "####..##.##.#..", ".#.#..###.##.##",
        "##.###.#.....#.", "..#.####.####.#", "####........#.#", ".#.#....#..###.", "##..###.###.##.",
    };
    cv::Mat out(15, 15, CV_8UC1);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) out.at<std::uint8_t>(y, x) = rows[y][x] == '#' ? 0 : 255;
    return out;
}

// Where and how the camera sees the label.
struct Shot {
    int width, height;   // the picture the add-in is sent
    double cx, cy;       // the symbol's centre in it
    double modulePixels; // the size of one module
    double degrees;      // the label's turn
    int quietModules;    // the paper around the symbol
};

// The symbol printed dark grey on off-white paper, on a board lit unevenly, then through a lens
// that blurs it and a sensor that adds grain. Drawn four times finer, then averaged down, so that
// module edges fall between pixels as they do on a real sensor.
inline std::shared_ptr<NSBitmapImageRep> photographed(const cv::Mat& modules, const Shot& shot,
                                                      std::uint64_t seed) {
    constexpr int fine = 4;
    cv::Mat label(modules.rows + 2 * shot.quietModules, modules.cols + 2 * shot.quietModules, CV_8UC1,
                  cv::Scalar(255));
    modules.copyTo(label(cv::Rect(shot.quietModules, shot.quietModules, modules.cols, modules.rows)));
    cv::Mat printed;
    label.convertTo(printed, CV_8UC1, (215.0 - 45.0) / 255.0, 45.0);

    cv::Mat board(shot.height * fine, shot.width * fine, CV_8UC1);
    for (int y = 0; y < board.rows; ++y)
        for (int x = 0; x < board.cols; ++x)
            board.at<std::uint8_t>(y, x) = std::uint8_t(70 + 30 * x / board.cols + 15 * y / board.rows);
    const double s = shot.modulePixels * fine;
    cv::Mat turn =
        cv::getRotationMatrix2D(cv::Point2f(float(label.cols) / 2, float(label.rows) / 2), shot.degrees, s);
    turn.at<double>(0, 2) += shot.cx * fine - label.cols / 2.0;
    turn.at<double>(1, 2) += shot.cy * fine - label.rows / 2.0;
    cv::warpAffine(printed, board, turn, board.size(), cv::INTER_NEAREST, cv::BORDER_TRANSPARENT);

    cv::Mat grey;
    cv::resize(board, grey, cv::Size(shot.width, shot.height), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 0.9);
    cv::Mat grain(grey.size(), CV_16SC1);
    cv::RNG rng(seed);
    rng.fill(grain, cv::RNG::NORMAL, 0, 6);
    cv::Mat noisy;
    grey.convertTo(noisy, CV_16SC1);
    noisy += grain;
    noisy.convertTo(grey, CV_8UC1);

    auto picture = NSBitmapImageRep::make(shot.width, shot.height, 4, NSBitmapFormatAlphaNonpremultiplied);
    for (int y = 0; y < shot.height; ++y) {
        std::uint8_t* row = picture->row(y);
        for (int x = 0; x < shot.width; ++x, row += 4) {
            const std::uint8_t v = grey.at<std::uint8_t>(y, x);
            row[0] = v;
            row[1] = v;
            row[2] = std::uint8_t(v * 9 / 10); // the white lighting is a little warm
            row[3] = 255;
        }
    }
    return picture;
}

} // namespace q7n::addin::photos
