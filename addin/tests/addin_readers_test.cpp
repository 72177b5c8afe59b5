// The add-in's code reading, one kind of symbol after another, on pictures as the camera takes them
// of a label on a board (addin/tests/code_pictures.h), and on pictures with no code at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "addin/addin_readers.h"
#include "addin/tests/code_pictures.h"
#include "platform/cocoa/bitmap_image.h"

namespace {

using namespace q7n::addin::photos;
using q7n::addin::decodeCode;

cv::Mat dataMatrix() {
    return squareDataMatrix("Q7N-DM-0815");
}
cv::Mat qrCode() {
    return written(ZXing::BarcodeFormat::QRCode, "Q7N-QR-42");
}
cv::Mat code128() {
    return writtenBars(ZXing::BarcodeFormat::Code128, "C128-7731", 24);
}
cv::Mat code39() {
    return writtenBars(ZXing::BarcodeFormat::Code39, "AOI-42", 18);
}

// The symbol with a smear of ink over its middle, more than its error correction mends; on bars,
// a band across their whole height, so that no line through them is whole.
cv::Mat smeared(cv::Mat symbol) {
    symbol(cv::Rect(symbol.cols / 4, symbol.rows / 4, symbol.cols / 2, symbol.rows / 2)).setTo(0);
    return symbol;
}
cv::Mat smearedBars(cv::Mat bars) {
    bars(cv::Rect(bars.cols * 2 / 5, 0, bars.cols / 6, bars.rows)).setTo(0);
    return bars;
}

struct CodeCase {
    const char* name;
    cv::Mat (*symbol)();
    int codeType;
    Shot shot;
    const char* text;
};

const CodeCase kCodes[] = {
    {"DataMatrixInTheMiddle", dataMatrix, 1, {240, 180, 120, 90, 4.6, 4, 2}, "Q7N-DM-0815"},
    // Off the picture's middle lines, where ZXing's search does not reach.
    {"DataMatrixInACorner", dataMatrix, 1, {320, 240, 52, 48, 4.3, -3, 2}, "Q7N-DM-0815"},
    {"QRCode", qrCode, 2, {240, 200, 118, 104, 4.4, 6, 4}, "Q7N-QR-42"},
    {"MicroQRCode", microQr, 3, {160, 140, 82, 68, 4.7, -5, 2}, "Q7N-MQ-17"},
    {"Code128", code128, 4, {420, 120, 214, 58, 2.6, 2, 10}, "C128-7731"},
    {"Code39", code39, 4, {440, 110, 220, 56, 2.2, -2, 10}, "AOI-42"},
    // A micro QR object whose label carries a full QR code reads it, as it did before micro QR
    // codes could be read.
    {"QRCodeOfAMicroQRObject", qrCode, 3, {240, 200, 118, 104, 4.4, 6, 4}, "Q7N-QR-42"},
    // The inspection asks for the kind the object was taught as: another kind's symbol is not read.
    {"QRCodeAsDataMatrix", qrCode, 1, {240, 200, 118, 104, 4.4, 6, 4}, ""},
    {"QRCodeAsLinear", qrCode, 4, {240, 200, 118, 104, 4.4, 6, 4}, ""},
    {"DataMatrixAsQRCode", dataMatrix, 2, {240, 180, 120, 90, 4.6, 4, 2}, ""},
    {"DataMatrixOfNoKind", dataMatrix, 0, {240, 180, 120, 90, 4.6, 4, 2}, ""},
    // Symbols spoilt on the label give no text rather than a wrong one.
    {"SmearedDataMatrix", [] { return smeared(dataMatrix()); }, 1, {240, 180, 120, 90, 4.6, 4, 2}, ""},
    {"SmearedQRCode", [] { return smeared(qrCode()); }, 2, {240, 200, 118, 104, 4.4, 6, 4}, ""},
    {"SmearedMicroQRCode", [] { return smeared(microQr()); }, 3, {160, 140, 82, 68, 4.7, -5, 2}, ""},
    {"SmearedCode128", [] { return smearedBars(code128()); }, 4, {420, 120, 214, 58, 2.6, 2, 10}, ""},
};

class CodeReading : public testing::TestWithParam<CodeCase> {};

TEST_P(CodeReading, TheAnswerIsTheSymbolsTextOrNone) {
    const CodeCase& c = GetParam();
    const auto picture = photographed(c.symbol(), c.shot, 17);
    EXPECT_EQ(decodeCode(*picture, c.codeType), c.text);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CodeReading, testing::ValuesIn(kCodes),
                         [](const testing::TestParamInfo<CodeCase>& p) { return std::string(p.param.name); });

TEST(CodeReadingTurned, ABarcodeStandingUpReadsAcrossTheWiderSide) {
    cv::Mat bars;
    cv::rotate(code128(), bars, cv::ROTATE_90_COUNTERCLOCKWISE);
    const auto picture = photographed(bars, {120, 420, 58, 214, 2.6, 2, 10}, 5);
    EXPECT_EQ(decodeCode(*picture, 4), "C128-7731");
}

// Pictures with no code in them, however they came: each kind answers with no text.
TEST(CodeReadingNothing, NoiseBlankAndTinyPicturesGiveNoText) {
    std::vector<std::shared_ptr<NSBitmapImageRep>> pictures;
    auto noise = NSBitmapImageRep::make(320, 240, 4, NSBitmapFormatAlphaNonpremultiplied);
    cv::RNG rng(11);
    for (int y = 0; y < 240; ++y) {
        std::uint8_t* row = noise->row(y);
        for (int x = 0; x < 320 * 4; ++x) row[x] = x % 4 == 3 ? 255 : std::uint8_t(rng.uniform(0, 256));
    }
    pictures.push_back(noise);
    auto blank = NSBitmapImageRep::make(320, 240, 4, NSBitmapFormatAlphaNonpremultiplied);
    for (int y = 0; y < 240; ++y) std::fill(blank->row(y), blank->row(y) + 320 * 4, std::uint8_t(255));
    pictures.push_back(blank);
    pictures.push_back(NSBitmapImageRep::make(1, 1, 4, NSBitmapFormatAlphaNonpremultiplied));
    pictures.push_back(NSBitmapImageRep::make(3, 400, 1, 0));
    for (const auto& picture : pictures) {
        ASSERT_NE(picture, nullptr);
        for (int kind = 1; kind <= 4; ++kind)
            EXPECT_EQ(decodeCode(*picture, kind), "")
                << "kind " << kind << " on " << picture->pixelsWide() << "x" << picture->pixelsHigh();
    }
}

} // namespace
