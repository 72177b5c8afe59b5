// The add-in's readers on the pictures the system sends (32-bit R, G, B, A bitmaps, as decoded from
// the request's TIFF), against the library each calls, given the grey picture directly: a Data
// Matrix in the picture's middle and in its corner (libdmtx, ZXing), a QR code on a 640 x 480
// picture, a micro QR code and a Code 39 (ZXing), and a marking of four characters (Tesseract).
// The codes are photographed labels (addin/tests/code_pictures.h). The add-in's time holds its
// grey conversion and its handling of the result; the ratios (add-in / library) are printed after
// the run.
#include <benchmark/benchmark.h>

#include <ZXing/ReadBarcode.h>
#include <cairo.h>
#include <dmtx.h>
#include <tesseract/baseapi.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "addin/addin_readers.h"
#include "addin/tests/code_pictures.h"
#include "bench/ratio_reporter.h"
#include "platform/cocoa/bitmap_image.h"

namespace {

using q7n::addin::CharacterReader;
using q7n::addin::decodeCode;

// A picture as the add-in receives it, and the same as grey.
struct Picture {
    std::shared_ptr<NSBitmapImageRep> rgba;
    cv::Mat grey;
};

Picture fromGrey(const cv::Mat& grey) {
    Picture p;
    p.grey = grey.clone();
    p.rgba = NSBitmapImageRep::make(grey.cols, grey.rows, 4, NSBitmapFormatAlphaNonpremultiplied);
    for (int y = 0; y < grey.rows; ++y) {
        std::uint8_t* row = p.rgba->row(y);
        for (int x = 0; x < grey.cols; ++x, row += 4) {
            row[0] = row[1] = row[2] = grey.at<std::uint8_t>(y, x);
            row[3] = 255;
        }
    }
    return p;
}

// The grey the libraries are given: the add-in's own conversion of the same picture.
Picture photographed(const cv::Mat& modules, const q7n::addin::photos::Shot& shot) {
    Picture p;
    p.rgba = q7n::addin::photos::photographed(modules, shot, 7);
    const cv::Mat in(int(shot.height), int(shot.width), CV_8UC4, p.rgba->row(0),
                     std::size_t(p.rgba->bytesPerRow()));
    cv::cvtColor(in, p.grey, cv::COLOR_RGBA2GRAY);
    return p;
}

// "Q7N-DM-0815", 16 by 16 modules, in the middle of its object's picture and in a corner.
Picture dataMatrix() {
    return photographed(q7n::addin::photos::squareDataMatrix("Q7N-DM-0815"), {240, 180, 120, 90, 4.6, 4, 2});
}
Picture dataMatrixInACorner() {
    return photographed(q7n::addin::photos::squareDataMatrix("Q7N-DM-0815"), {320, 240, 52, 48, 4.3, -3, 2});
}

// "Q7N-QR-42" on a whole camera frame.
Picture qrCode() {
    return photographed(q7n::addin::photos::written(ZXing::BarcodeFormat::QRCode, "Q7N-QR-42"),
                        {640, 480, 300, 260, 4.4, 6, 4});
}

Picture microQrCode() {
    return photographed(q7n::addin::photos::microQr(), {160, 140, 82, 68, 4.7, -5, 2});
}

// "AOI-42" in Code 39, a narrow bar of 2.2 pixels.
Picture code39() {
    return photographed(q7n::addin::photos::writtenBars(ZXing::BarcodeFormat::Code39, "AOI-42", 18),
                        {440, 110, 220, 56, 2.2, -2, 10});
}

// "12AB" in black on white, 48 points.
Picture marking() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 260, 90);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 48);
    cairo_move_to(cr, 30, 64);
    cairo_show_text(cr, "12AB");
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const cv::Mat ink(90, 260, CV_8UC1, cairo_image_surface_get_data(surface),
                      std::size_t(cairo_image_surface_get_stride(surface)));
    cv::Mat grey = 255 - ink;
    cairo_surface_destroy(surface);
    return fromGrey(grey);
}

// libdmtx as the add-in calls it, on the grey picture.
std::string libdmtxReads(cv::Mat& grey) {
    std::string text;
    DmtxImage* image = dmtxImageCreate(grey.data, grey.cols, grey.rows, DmtxPack8bppK);
    DmtxDecode* decode = dmtxDecodeCreate(image, 1);
    DmtxTime limit = dmtxTimeAdd(dmtxTimeNow(), 2000);
    if (DmtxRegion* region = dmtxRegionFindNext(decode, &limit)) {
        if (DmtxMessage* message = dmtxDecodeMatrixRegion(decode, region, DmtxUndefined)) {
            text.assign(reinterpret_cast<const char*>(message->output), std::size_t(message->outputIdx));
            dmtxMessageDestroy(&message);
        }
        dmtxRegionDestroy(&region);
    }
    dmtxDecodeDestroy(&decode);
    dmtxImageDestroy(&image);
    return text;
}

// ZXing as the add-in calls it, on the grey picture.
std::string zxingReads(const cv::Mat& grey, ZXing::BarcodeFormats formats) {
    const ZXing::ImageView view(grey.data, grey.cols, grey.rows, ZXing::ImageFormat::Lum, int(grey.step));
    const ZXing::Result result =
        ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(formats).setTryHarder(true));
    return result.isValid() ? result.text() : std::string();
}

void readCode(benchmark::State& s, Picture (*make)(), int type, const char* text) {
    const Picture p = make();
    for (auto _ : s) {
        const std::string read = decodeCode(*p.rgba, type);
        if (read != text) s.SkipWithError(("read " + read).c_str());
    }
}

void BM_Addin_DataMatrix(benchmark::State& s) {
    readCode(s, dataMatrix, 1, "Q7N-DM-0815");
}
void BM_Addin_DataMatrixCorner(benchmark::State& s) {
    readCode(s, dataMatrixInACorner, 1, "Q7N-DM-0815");
}
void BM_Addin_QR(benchmark::State& s) {
    readCode(s, qrCode, 2, "Q7N-QR-42");
}
void BM_Addin_MicroQR(benchmark::State& s) {
    readCode(s, microQrCode, 3, "Q7N-MQ-17");
}
void BM_Addin_Code39(benchmark::State& s) {
    readCode(s, code39, 4, "AOI-42");
}

void BM_Libdmtx_DataMatrix(benchmark::State& s) {
    Picture p = dataMatrix();
    for (auto _ : s)
        if (libdmtxReads(p.grey) != "Q7N-DM-0815") s.SkipWithError("not read");
}
void BM_Libdmtx_DataMatrixCorner(benchmark::State& s) {
    Picture p = dataMatrixInACorner();
    for (auto _ : s)
        if (libdmtxReads(p.grey) != "Q7N-DM-0815") s.SkipWithError("not read");
}
void BM_Zxing_DataMatrix(benchmark::State& s) {
    const Picture p = dataMatrix();
    for (auto _ : s)
        if (zxingReads(p.grey, ZXing::BarcodeFormat::DataMatrix) != "Q7N-DM-0815")
            s.SkipWithError("not read");
}
void BM_Zxing_QR(benchmark::State& s) {
    const Picture p = qrCode();
    for (auto _ : s)
        if (zxingReads(p.grey, ZXing::BarcodeFormat::QRCode) != "Q7N-QR-42") s.SkipWithError("not read");
}
void BM_Zxing_MicroQR(benchmark::State& s) {
    const Picture p = microQrCode();
    for (auto _ : s)
        if (zxingReads(p.grey, ZXing::BarcodeFormat::MicroQRCode | ZXing::BarcodeFormat::QRCode) !=
            "Q7N-MQ-17")
            s.SkipWithError("not read");
}
void BM_Zxing_Code39(benchmark::State& s) {
    const Picture p = code39();
    for (auto _ : s)
        if (zxingReads(p.grey, ZXing::BarcodeFormat::LinearCodes) != "AOI-42") s.SkipWithError("not read");
}

void BM_Addin_OCR(benchmark::State& s) {
    const Picture p = marking();
    CharacterReader reader;
    for (auto _ : s) {
        const auto lines = reader.read(*p.rgba);
        if (lines.size() != 1) s.SkipWithError("not one line read");
    }
}

// Tesseract as the add-in sets it up, its text and each character's confidence and box.
void BM_Tesseract_OCR(benchmark::State& s) {
    const Picture p = marking();
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng") != 0) {
        s.SkipWithError("no language data");
        return;
    }
    api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    for (auto _ : s) {
        api.SetImage(p.grey.data, p.grey.cols, p.grey.rows, 1, int(p.grey.step));
        api.SetSourceResolution(300);
        if (api.Recognize(nullptr) != 0) s.SkipWithError("not recognised");
        std::unique_ptr<char[]> text(api.GetUTF8Text());
        benchmark::DoNotOptimize(text.get());
    }
    api.End();
}

} // namespace

BENCHMARK(BM_Addin_DataMatrix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libdmtx_DataMatrix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Zxing_DataMatrix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Addin_DataMatrixCorner)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libdmtx_DataMatrixCorner)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Addin_QR)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Zxing_QR)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Addin_MicroQR)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Zxing_MicroQR)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Addin_Code39)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Zxing_Code39)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Addin_OCR)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tesseract_OCR)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // In the middle ZXing reads the Data Matrix before libdmtx is asked; in the corner ZXing finds
    // nothing and libdmtx reads it.
    std::printf("add-in / libdmtx, Data Matrix:   %.2f (aim <= 1.2)\n",
                reporter.ratio("BM_Addin_DataMatrix", "BM_Libdmtx_DataMatrix"));
    std::printf("add-in / ZXing, Data Matrix:     %.2f (aim <= 1.2)\n",
                reporter.ratio("BM_Addin_DataMatrix", "BM_Zxing_DataMatrix"));
    std::printf("add-in / libdmtx, corner:        %.2f (aim <= 1.2)\n",
                reporter.ratio("BM_Addin_DataMatrixCorner", "BM_Libdmtx_DataMatrixCorner"));
    std::printf("add-in / ZXing, QR code:         %.2f (aim <= 1.2)\n",
                reporter.ratio("BM_Addin_QR", "BM_Zxing_QR"));
    std::printf("add-in / ZXing, micro QR code:   %.2f (aim <= 1.2)\n",
                reporter.ratio("BM_Addin_MicroQR", "BM_Zxing_MicroQR"));
    std::printf("add-in / ZXing, Code 39:         %.2f (aim <= 1.2)\n",
                reporter.ratio("BM_Addin_Code39", "BM_Zxing_Code39"));
    std::printf("add-in / Tesseract, marking:     %.2f (aim <= 1.2)\n",
                reporter.ratio("BM_Addin_OCR", "BM_Tesseract_OCR"));
    benchmark::Shutdown();
    return 0;
}
