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

struct CodeCase {
    const char* name;
    cv::Mat (*symbol)();
    int codeType;
    Shot shot;
    const char* text;
};

const CodeCase kCodes[] = {
    {"DataMatrixInTheMiddle",
     [] { return squareDataMatrix("Q7N-DM-0815"); },
     1,
     {240, 180, 120, 90, 4.6, 4, 2},
     "Q7N-DM-0815"},
    // Off the picture's middle lines, where ZXing's search does not reach.
    {"DataMatrixInACorner",
     [] { return squareDataMatrix("Q7N-DM-0815"); },
     1,
     {320, 240, 52, 48, 4.3, -3, 2},
     "Q7N-DM-0815"},
    {"QRCode",
     [] { return written(ZXing::BarcodeFormat::QRCode, "Q7N-QR-42"); },
     2,
     {240, 200, 118, 104, 4.4, 6, 4},
     "Q7N-QR-42"},
    {"MicroQRCode", microQr, 3, {160, 140, 82, 68, 4.7, -5, 2}, "Q7N-MQ-17"},
    {"Code128",
     [] { return writtenBars(ZXing::BarcodeFormat::Code128, "C128-7731", 24); },
     4,
     {420, 120, 214, 58, 2.6, 2, 10},
     "C128-7731"},
    {"Code39",
     [] { return writtenBars(ZXing::BarcodeFormat::Code39, "AOI-42", 18); },
     4,
     {440, 110, 220, 56, 2.2, -2, 10},
     "AOI-42"},
};

class CodeReading : public testing::TestWithParam<CodeCase> {};

TEST_P(CodeReading, TheSymbolReadsWithItsText) {
    const CodeCase& c = GetParam();
    const auto picture = photographed(c.symbol(), c.shot, 17);
    EXPECT_EQ(decodeCode(*picture, c.codeType), c.text);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CodeReading, testing::ValuesIn(kCodes),
                         [](const testing::TestParamInfo<CodeCase>& p) { return std::string(p.param.name); });

TEST(CodeReadingTurned, ABarcodeStandingUpReadsAcrossTheWiderSide) {
    cv::Mat bars;
    cv::rotate(writtenBars(ZXing::BarcodeFormat::Code128, "C128-7731", 24), bars,
               cv::ROTATE_90_COUNTERCLOCKWISE);
    const auto picture = photographed(bars, {120, 420, 58, 214, 2.6, 2, 10}, 5);
    EXPECT_EQ(decodeCode(*picture, 4), "C128-7731");
}

// Each kind reads only its own symbols: the inspection asks for the kind the object was taught as.
TEST(CodeReadingKinds, ASymbolOfAnotherKindGivesNoText) {
    const auto qr = photographed(written(ZXing::BarcodeFormat::QRCode, "Q7N-QR-42"), kCodes[2].shot, 3);
    EXPECT_EQ(decodeCode(*qr, 1), "");
    EXPECT_EQ(decodeCode(*qr, 4), "");
    const auto dm = photographed(squareDataMatrix("Q7N-DM-0815"), kCodes[0].shot, 3);
    EXPECT_EQ(decodeCode(*dm, 2), "");
    EXPECT_EQ(decodeCode(*dm, 0), "");
    EXPECT_EQ(decodeCode(*dm, 5), "");
}

// A micro QR object whose label carries a full QR code reads it, as it did before micro QR reading.
TEST(CodeReadingKinds, AMicroQrObjectReadsAFullQrCode) {
    const auto qr = photographed(written(ZXing::BarcodeFormat::QRCode, "Q7N-QR-42"), kCodes[2].shot, 9);
    EXPECT_EQ(decodeCode(*qr, 3), "Q7N-QR-42");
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
