// The add-in's readers on the pictures the system sends (32-bit R, G, B, A bitmaps, as decoded from
// the request's TIFF), against the library each calls, given the grey picture directly: a Data
// Matrix (libdmtx), a QR code and a Code 39 (zbar), and a marking of four characters (Tesseract).
// The add-in's time holds its grey conversion and its handling of the result; the ratios (add-in /
// library) are printed after the run.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <dmtx.h>
#include <tesseract/baseapi.h>
#include <zbar.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "addin/addin_readers.h"
#include "bench/ratio_reporter.h"
#include "checks/matching/code39.h"
#include "imaging/formats/mat_pictures.h"
#include "platform/cocoa/bitmap_image.h"

namespace {

using q7n::addin::CharacterReader;
using q7n::addin::decodeCode;

// A picture as the add-in receives it, and the same as grey.
struct Picture {
    std::shared_ptr<NSBitmapImageRep> rgba;
    // Rows lie back to back with no padding, because libdmtxReads and zbarReads pass the data
    // pointer with a width and height but no stride.
    cv::Mat grey;
};

// Expects an 8-bit single-channel matrix. The clone gives the picture its own packed pixels, so
// the source may be a view of memory that is freed afterwards.
Picture fromGrey(const cv::Mat& grey) {
    Picture p;
    p.grey = grey.clone();
    p.rgba = NSBitmapImageRep::make(grey.cols, grey.rows, 4, NSBitmapFormatAlphaNonpremultiplied);
    for (int y = 0; y < grey.rows; ++y) {
        std::uint8_t* row = p.rgba->row(y);
        for (int x = 0; x < grey.cols; ++x, row += 4) {
            // Equal red, green and blue with opaque alpha carry the same grey that the library
            // side gets, so both sides read the same picture.
            row[0] = row[1] = row[2] = grey.at<std::uint8_t>(y, x);
            row[3] = 255;
        }
    }
    return p;
}

// "Q7N-DM-0815" as libdmtx encodes it, 5 pixels a module, in a margin of 20.
Picture dataMatrix() {
    DmtxEncode* enc = dmtxEncodeCreate();
    // The packing, module size and margin must be set before the encoding call, which creates the
    // image from them.
    dmtxEncodeSetProp(enc, DmtxPropPixelPacking, DmtxPack8bppK);
    dmtxEncodeSetProp(enc, DmtxPropModuleSize, 5);
    dmtxEncodeSetProp(enc, DmtxPropMarginSize, 20);
    std::string text = "Q7N-DM-0815";
    // The encoder takes a pointer to mutable bytes, hence the non-const string above.
    dmtxEncodeDataMatrix(enc, int(text.size()), reinterpret_cast<unsigned char*>(text.data()));
    const int w = dmtxImageGetProp(enc->image, DmtxPropWidth),
              h = dmtxImageGetProp(enc->image, DmtxPropHeight);
    cv::Mat grey(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = 0;
            dmtxImageGetPixelValue(enc->image, x, y, 0, &v);
            grey.at<std::uint8_t>(h - 1 - y, x) = std::uint8_t(v); // libdmtx's rows run from the bottom
        }
    // This also frees the encoder's image, so the pixels have to be copied out first.
    dmtxEncodeDestroy(&enc);
    return fromGrey(grey);
}

// "AOI-42" in Code 39, narrow bars of 3 and wide of 9 pixels, 60 high.
Picture code39() {
    // Three of a character's nine elements are wide, so it takes 6 x 3 + 3 x 9 = 45 pixels, and 48
    // with its gap. The eight characters starting at 24 end at 24 + 8 x 48 - 3 = 405, which leaves
    // 15 white pixels on the right. A longer text needs a wider matrix, as a bar outside it makes
    // OpenCV throw.
    cv::Mat grey(80, 420, CV_8UC1, cv::Scalar(255));
    int x = 24;
    // The asterisks are Code 39's start and stop characters; the readers are expected to return
    // the text without them.
    for (const char c : std::string("*AOI-42*")) {
        std::uint16_t pattern = 0;
        // An entry with a zero character ends the table. A character not found there keeps pattern
        // 0 and would be drawn as nine narrow elements.
        for (const auto* e = q7n::matching::code39; e->character; ++e)
            if (e->character == c) pattern = e->pattern;
        // Bit 8 is the leftmost element. Bars and spaces alternate starting with a bar, so k = 8,
        // 6, 4, 2, 0 are painted and k = 7, 5, 3, 1 just advance x.
        for (int k = 8; k >= 0; --k) {
            const int w = (pattern >> k) & 1 ? 9 : 3;
            if ((8 - k) % 2 == 0) grey(cv::Rect(x, 10, w, 60)).setTo(0);
            x += w;
        }
        // A character ends with a bar, so without this narrow gap it would merge with the first
        // bar of the next one.
        x += 3;
    }
    return fromGrey(grey);
}

// The stored picture must hold "Q7N-QR-42", the text both QR benchmarks compare with.
Picture qrCode() {
    return fromGrey(q7n::formats::readPicture(std::string(Q7N_ADDIN_FIXTURES) + "/addin_qr.png", true));
}

// "12AB" in black on white, 48 points.
Picture marking() {
    // An A8 surface keeps coverage alone: 0 where nothing is drawn, up to 255 under the glyphs.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 260, 90);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 48);
    cairo_move_to(cr, 30, 64);
    cairo_show_text(cr, "12AB");
    cairo_destroy(cr);
    // Cairo requires a flush before its pixels are read directly.
    cairo_surface_flush(surface);
    // This matrix borrows the surface's memory and follows cairo's stride, which may exceed the
    // width.
    const cv::Mat ink(90, 260, CV_8UC1, cairo_image_surface_get_data(surface),
                      std::size_t(cairo_image_surface_get_stride(surface)));
    // Inverting turns full ink, 255, into black 0 and the empty ground into white 255. The result
    // has its own memory, so the surface can be destroyed next.
    cv::Mat grey = 255 - ink;
    cairo_surface_destroy(surface);
    return fromGrey(grey);
}

// libdmtx as the add-in calls it, on the grey picture.
std::string libdmtxReads(cv::Mat& grey) {
    std::string text;
    DmtxImage* image = dmtxImageCreate(grey.data, grey.cols, grey.rows, DmtxPack8bppK);
    DmtxDecode* decode = dmtxDecodeCreate(image, 1);
    // The limit is a point in time, 2000 ms from now, so it has to be computed anew for each call.
    DmtxTime limit = dmtxTimeAdd(dmtxTimeNow(), 2000);
    // Just the first region found is tried. With no region or no decodable message the text stays
    // empty and the caller's comparison fails.
    if (DmtxRegion* region = dmtxRegionFindNext(decode, &limit)) {
        if (DmtxMessage* message = dmtxDecodeMatrixRegion(decode, region, DmtxUndefined)) {
            text.assign(reinterpret_cast<const char*>(message->output), std::size_t(message->outputIdx));
            dmtxMessageDestroy(&message);
        }
        dmtxRegionDestroy(&region);
    }
    // The decoder refers to the image, so it goes first; neither call frees the pixels, which
    // belong to grey.
    dmtxDecodeDestroy(&decode);
    dmtxImageDestroy(&image);
    return text;
}

// zbar as the add-in calls it, on the grey picture.
std::string zbarReads(const cv::Mat& grey, bool qr) {
    zbar::ImageScanner scanner;
    // Switches every symbology off, so that the scan spends time on those enabled below and no
    // others.
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    if (qr) {
        scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    } else {
        for (zbar::zbar_symbol_type_t t :
             {zbar::ZBAR_CODE128, zbar::ZBAR_CODE39, zbar::ZBAR_CODE93, zbar::ZBAR_EAN13, zbar::ZBAR_EAN8,
              zbar::ZBAR_UPCA, zbar::ZBAR_UPCE, zbar::ZBAR_I25, zbar::ZBAR_CODABAR})
            scanner.set_config(t, zbar::ZBAR_CFG_ENABLE, 1);
    }
    zbar::Image image(unsigned(grey.cols), unsigned(grey.rows), "Y800", grey.data,
                      static_cast<unsigned long>(grey.total()));
    // Zero means no symbol was found and a negative result is an error; both give an empty string.
    if (scanner.scan(image) <= 0) return {};
    return image.symbol_begin()->get_data();
}

// The picture is made once, outside the timed loop, while the text comparison is timed, as it is
// in the library benchmarks.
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
void BM_Addin_QR(benchmark::State& s) {
    readCode(s, qrCode, 2, "Q7N-QR-42");
}
void BM_Addin_Code39(benchmark::State& s) {
    readCode(s, code39, 4, "AOI-42");
}

void BM_Libdmtx_DataMatrix(benchmark::State& s) {
    Picture p = dataMatrix();
    for (auto _ : s)
        if (libdmtxReads(p.grey) != "Q7N-DM-0815") s.SkipWithError("not read");
}
void BM_Zbar_QR(benchmark::State& s) {
    const Picture p = qrCode();
    for (auto _ : s)
        if (zbarReads(p.grey, true) != "Q7N-QR-42") s.SkipWithError("not read");
}
void BM_Zbar_Code39(benchmark::State& s) {
    const Picture p = code39();
    for (auto _ : s)
        if (zbarReads(p.grey, false) != "AOI-42") s.SkipWithError("not read");
}

void BM_Addin_OCR(benchmark::State& s) {
    const Picture p = marking();
    // Made before the loop, as Tesseract's Init is below, so that construction is not timed.
    CharacterReader reader;
    for (auto _ : s) {
        const auto lines = reader.read(*p.rgba);
        // Checks the number of lines, not the characters read.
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
        // Must follow SetImage, as the resolution applies to the image just set.
        api.SetSourceResolution(300);
        if (api.Recognize(nullptr) != 0) s.SkipWithError("not recognised");
        // The caller owns the returned text, which is allocated with new[].
        std::unique_ptr<char[]> text(api.GetUTF8Text());
        benchmark::DoNotOptimize(text.get());
    }
    api.End();
}

} // namespace

// The names registered here, without arguments or a minimum time to add a suffix, are the strings
// main passes to ratio.
BENCHMARK(BM_Addin_DataMatrix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libdmtx_DataMatrix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Addin_QR)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Zbar_QR)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Addin_Code39)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Zbar_Code39)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Addin_OCR)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tesseract_OCR)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("add-in / libdmtx, Data Matrix:   %.2f (aim <= 1.2)\n",
                reporter.ratio("BM_Addin_DataMatrix", "BM_Libdmtx_DataMatrix"));
    std::printf("add-in / zbar, QR code:          %.2f (aim <= 1.2)\n",
                reporter.ratio("BM_Addin_QR", "BM_Zbar_QR"));
    std::printf("add-in / zbar, Code 39:          %.2f (aim <= 1.2)\n",
                reporter.ratio("BM_Addin_Code39", "BM_Zbar_Code39"));
    std::printf("add-in / Tesseract, marking:     %.2f (aim <= 1.2)\n",
                reporter.ratio("BM_Addin_OCR", "BM_Tesseract_OCR"));
    benchmark::Shutdown();
    return 0;
}
