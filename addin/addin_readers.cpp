/*
 * Turns a bitmap into recognised text lines, the text of a code, or a colour-stretched copy.
 * Character reading and code decoding both start from greyOf, whose rows have no padding, so the
 * libraries are given the plain width as row length. stretchedPicture works on the colour pixels
 * instead. A character reader keeps one Tesseract engine for its lifetime and each read loads a
 * new image into it, so calls on one reader must not overlap. Failure shows as an empty array, an
 * empty string or a null pointer.
 */
#include "addin/addin_readers.h"

#include <ZXing/ReadBarcode.h>
#include <dmtx.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace q7n::addin {

namespace {

// 8-bit grey of the picture as rgbaAt sees it (alpha premultiplied), row after row without padding:
// the library's colour conversion over the picture's own rows, at a fraction of the reader's time.
std::vector<std::uint8_t> greyOf(const NSBitmapImageRep& picture) {
    const int w = int(picture.pixelsWide()), h = int(picture.pixelsHigh());
    if (w <= 0 || h <= 0) return {};
    std::vector<std::uint8_t> grey(std::size_t(w) * std::size_t(h));
    // A header over the vector's own memory. The OpenCV calls below write through it because size
    // and type already match; with a mismatch OpenCV would allocate another buffer and the
    // returned vector would stay zero.
    cv::Mat out(h, w, CV_8UC1, grey.data());
    const int samples = picture.samplesPerPixel();
    // The explicit row step lets OpenCV skip padding at the row ends. The const_cast only
    // satisfies the constructor: the picture is read, not written.
    const cv::Mat in(h, w, CV_8UC(samples), const_cast<std::uint8_t*>(picture.row(0)),
                     std::size_t(picture.bytesPerRow()));
    if (samples == 1) {
        in.copyTo(out);
        return grey;
    }
    if (samples == 3) {
        cv::cvtColor(in, out, cv::COLOR_RGB2GRAY);
        return grey;
    }
    const bool alphaFirst = (picture.bitmapFormat() & NSBitmapFormatAlphaFirst) != 0;
    if (alphaFirst) {
        cv::Mat rgba(h, w, CV_8UC4);
        // Pairs of source and target channel: A,R,G,B becomes R,G,B,A, the order the conversion
        // expects.
        const int order[] = {1, 0, 2, 1, 3, 2, 0, 3};
        cv::mixChannels(&in, 1, &rgba, 1, order, 4);
        cv::cvtColor(rgba, out, cv::COLOR_RGBA2GRAY);
    } else {
        cv::cvtColor(in, out, cv::COLOR_RGBA2GRAY);
    }
    // Grey is a weighted sum of the colours, so scaling it once by alpha does the work of
    // premultiplying each channel, up to rounding: grey 200 at alpha 128 gives 200 * 128 / 255,
    // about 100. A fully opaque picture skips the step.
    if (picture.bitmapFormat() & NSBitmapFormatAlphaNonpremultiplied) {
        cv::Mat alpha;
        cv::extractChannel(in, alpha, alphaFirst ? 0 : 3);
        double least = 255;
        cv::minMaxLoc(alpha, &least);
        if (least < 255) cv::multiply(out, alpha, out, 1.0 / 255);
    }
    return grey;
}

plist::Data rectData(int left, int top, int right, int bottom) {
    // The stored order differs from the parameters: left 10, top 20, right 30, bottom 44 is stored
    // as 20, 10, 44, 30, in 8 bytes.
    const std::int16_t r[4] = {std::int16_t(top), std::int16_t(left), std::int16_t(bottom),
                               std::int16_t(right)};
    plist::Data d;
    d.bytes.resize(sizeof r);
    std::memcpy(d.bytes.data(), r, sizeof r);
    return d;
}

// One candidate of a character: its text and the reader's confidence (0..100) as a share.
plist::Dict candidate(const char* text, float confidence) {
    plist::Dict d;
    d.emplace("class", plist::Value(text));
    d.emplace("confidence", plist::Value(double(confidence) / 100.0));
    return d;
}

// The smallest Data Matrix has 10 modules a side; libdmtx aborts the process on a picture of a pixel.
constexpr long kDataMatrixLeastSide = 10;

// Tries only the first region libdmtx finds; if that one does not decode, the text stays empty.
// The image refers to the caller's pixels without copying them, and the decoder refers to the
// image, so they are released in reverse order of creation.
std::string decodeDataMatrix(std::vector<std::uint8_t>& grey, long w, long h) {
    std::string text;
    if (w < kDataMatrixLeastSide || h < kDataMatrixLeastSide) return text;
    DmtxImage* image = dmtxImageCreate(grey.data(), int(w), int(h), DmtxPack8bppK);
    if (image == nullptr) return text;
    DmtxDecode* decode = dmtxDecodeCreate(image, 1);
    if (decode != nullptr) {
        // The search gives up after 2000 ms, which bounds the time spent on a picture without a
        // symbol.
        DmtxTime limit = dmtxTimeAdd(dmtxTimeNow(), 2000);
        DmtxRegion* region = dmtxRegionFindNext(decode, &limit);
        if (region != nullptr) {
            DmtxMessage* message = dmtxDecodeMatrixRegion(decode, region, DmtxUndefined);
            if (message != nullptr) {
                // The length comes from the message, so a zero byte inside the data does not cut
                // the text short.
                text.assign(reinterpret_cast<const char*>(message->output), std::size_t(message->outputIdx));
                dmtxMessageDestroy(&message);
            }
            dmtxRegionDestroy(&region);
        }
        dmtxDecodeDestroy(&decode);
    }
    dmtxImageDestroy(&image);
    return text;
}

// The first symbol of the formats in the grey picture, as ZXing reads it; empty when none is whole.
std::string decodeZxing(const std::vector<std::uint8_t>& grey, long w, long h,
                        ZXing::BarcodeFormats formats) {
    const ZXing::ImageView view(grey.data(), int(w), int(h), ZXing::ImageFormat::Lum);
    const ZXing::Result result =
        ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(formats).setTryHarder(true));
    return result.isValid() ? result.text() : std::string();
}

} // namespace

// Keeps the Tesseract types out of the header. While ready is false, read and fonts return empty
// arrays without touching the engine.
struct CharacterReader::Impl {
    tesseract::TessBaseAPI api;
    bool ready = false;
};

CharacterReader::CharacterReader() : impl_(std::make_unique<Impl>()) {
    // Init returns 0 on success; the null path leaves Tesseract to look for its language data in
    // its default place.
    impl_->ready = impl_->api.Init(nullptr, "eng") == 0;
    if (impl_->ready) impl_->api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
}

// Defined here because destroying the unique_ptr needs the complete Impl.
CharacterReader::~CharacterReader() {
    impl_->api.End();
}

bool CharacterReader::ready() const {
    return impl_->ready;
}

plist::Array CharacterReader::read(const NSBitmapImageRep& picture) {
    plist::Array results;
    if (!impl_->ready) return results;
    const long w = picture.pixelsWide(), h = picture.pixelsHigh();
    std::vector<std::uint8_t> grey = greyOf(picture);
    tesseract::TessBaseAPI& api = impl_->api;
    api.SetImage(grey.data(), int(w), int(h), 1, int(w));
    // Raw pixels carry no resolution, so one is given. It must follow SetImage, which provides the
    // image it applies to.
    api.SetSourceResolution(300);
    if (api.Recognize(nullptr) != 0) return results;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return results;
    plist::Dict line;
    // Gathered for the current text line. The two arrays grow together, one entry a symbol, while
    // text also gets the spaces between words: "AB 12" has five characters but four entries in
    // each array.
    std::string text;
    plist::Array confidences, rects;
    auto flush = [&] {
        // Without this check the first line's beginning, where nothing is gathered yet, would add
        // an empty result.
        if (text.empty()) return;
        plist::Dict found;
        found.emplace("ocr_text", plist::Value(text));
        found.emplace("ocr_confidences", plist::Value(confidences));
        found.emplace("ocr_rect", plist::Value(rects));
        found.emplace("ocr_angle", plist::Value(0));
        results.emplace_back(std::move(found));
        text.clear();
        confidences.clear();
        rects.clear();
    };
    do {
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) flush();
        std::unique_ptr<char[]> symbol(it->GetUTF8Text(tesseract::RIL_SYMBOL));
        // In a do-while loop, continue still evaluates the condition, so the iterator moves on to
        // the next symbol.
        if (!symbol || symbol[0] == 0) continue;
        // After a flush the text is empty, so a line does not begin with a space.
        if (it->IsAtBeginningOf(tesseract::RIL_WORD) && !text.empty()) text += ' ';
        text += symbol.get();
        plist::Array candidates;
        candidates.emplace_back(candidate(symbol.get(), it->Confidence(tesseract::RIL_SYMBOL)));
        tesseract::ChoiceIterator choice(*it);
        do {
            // This string belongs to the choice iterator and must not be freed, unlike the
            // symbol's text above, which the caller owns. The choice equal to the symbol is
            // skipped, as it already stands first in the list.
            const char* c = choice.GetUTF8Text();
            if (c == nullptr || std::strcmp(c, symbol.get()) == 0) continue;
            candidates.emplace_back(candidate(c, choice.Confidence()));
        } while (choice.Next());
        confidences.emplace_back(std::move(candidates));
        int left = 0, top = 0, right = 0, bottom = 0;
        it->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom);
        rects.emplace_back(rectData(left, top, right, bottom));
    } while (it->Next(tesseract::RIL_SYMBOL));
    // No further line beginning follows the last line, so it is stored here.
    flush();
    return results;
}

plist::Array CharacterReader::fonts() {
    plist::Array fonts;
    if (!impl_->ready) return fonts;
    std::vector<std::string> languages;
    impl_->api.GetAvailableLanguagesAsVector(&languages);
    for (const std::string& language : languages) {
        // Tesseract's orientation and script detection data is listed among the languages but
        // reads no text.
        if (language == "osd") continue;
        plist::Dict font;
        font.emplace("fontname", plist::Value(language));
        font.emplace("has0-9", plist::Value(true));
        font.emplace("hasA-Z", plist::Value(true));
        fonts.emplace_back(std::move(font));
    }
    return fonts;
}

std::string decodeCode(const NSBitmapImageRep& picture, int codeType) {
    long w = picture.pixelsWide(), h = picture.pixelsHigh();
    std::vector<std::uint8_t> grey = greyOf(picture);
    if (grey.empty()) return {};
    if (codeType == 1) {
        // ZXing finds a Data Matrix only across the picture's middle lines; libdmtx searches the
        // whole picture, more slowly, for the symbols ZXing passes over.
        std::string text = decodeZxing(grey, w, h, ZXing::BarcodeFormat::DataMatrix);
        // The slower search runs only when ZXing returns no text.
        return text.empty() ? decodeDataMatrix(grey, w, h) : text;
    }
    if (codeType == 2) return decodeZxing(grey, w, h, ZXing::BarcodeFormat::QRCode);
    // A micro QR object whose label carries a full QR code reads, as it always has.
    if (codeType == 3)
        return decodeZxing(grey, w, h, ZXing::BarcodeFormat::MicroQRCode | ZXing::BarcodeFormat::QRCode);
    if (codeType != 4) return {};
    if (h > w) {
        // A quarter turn clockwise: the bars run across the wider side.
        std::vector<std::uint8_t> turned(grey.size());
        // Pixel (x, y) moves to row x, column h - 1 - y of a picture h wide. With w = 2 and h = 3,
        // the top left pixel goes from index 0 to index 2, the top right corner.
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x)
                turned[std::size_t(x) * std::size_t(h) + std::size_t(h - 1 - y)] =
                    grey[std::size_t(y * w + x)];
        grey.swap(turned);
        // Swapped only after the loops, which index by the old sides.
        std::swap(w, h);
    }
    return decodeZxing(grey, w, h, ZXing::BarcodeFormat::LinearCodes);
}

std::shared_ptr<NSBitmapImageRep> stretchedPicture(const NSBitmapImageRep& picture) {
    const long w = picture.pixelsWide(), h = picture.pixelsHigh();
    auto out = NSBitmapImageRep::make(w, h, 4, NSBitmapFormatAlphaNonpremultiplied);
    if (!out) return nullptr;
    // Starting limits are reversed so that the first pixel replaces both. The whole picture is
    // measured before any pixel is scaled.
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            std::uint8_t p[4];
            picture.rgbaAt(x, y, p);
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min<int>(low[c], p[c]);
                high[c] = std::max<int>(high[c], p[c]);
            }
        }
    for (long y = 0; y < h; ++y) {
        std::uint8_t* row = out->row(y);
        for (long x = 0; x < w; ++x, row += 4) {
            std::uint8_t p[4];
            picture.rgbaAt(x, y, p);
            for (int c = 0; c < 3; ++c) {
                const int span = high[c] - low[c];
                // Half the span is added to round to nearest: with low 50 and high 150, a value of
                // 100 becomes (50 * 255 + 50) / 100 = 128. A channel with a single value keeps it,
                // which also avoids dividing by zero.
                row[c] = span == 0 ? p[c] : std::uint8_t(((p[c] - low[c]) * 255 + span / 2) / span);
            }
            row[3] = 255;
        }
    }
    return out;
}

} // namespace q7n::addin
