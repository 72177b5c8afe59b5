// The panels' value transformers on the values their fields show: result codes, fractions and
// percentages, and images that lose their margin.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "imaging/formats/argb_images.h"
#include "platform/cocoa/bitmap_image.h"
#include "ui/value_transformers.h"

namespace q7n::ui {
namespace {

TEST(TransformerInspectionResult, ShowsNumbersAndShortLabelsOfTheResultKinds) {
    struct Case {
        std::optional<int> code;
        std::optional<std::string> label;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {42, "42"},
        {0, "0"},
        {-1, ""},
        {-2, "Hue"},
        {-8, "NoSol"},
        {-13, "A.XY"},
        {-14, "???"},
        {-15, "A.ER"},
        {-16, "A.ER"},
        {-20, "NG.PIC"},
        {-25, "???"},
        {-26, "T.-+"},
        {-29, "V.-"},
        {-30, "???"},
        {-49, "???"},
        {-50, "EP.x"},
        {-51, "EP.x"},
        {-52, "???"},
        {-54, "C.ER"},
        {-55, "C.FER"},
        {-56, "C.?"},
        {-57, "???"},
        {-60, "???"},
        {-2147483647 - 1, "???"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code ? std::to_string(*c.code) : "nothing");
        EXPECT_EQ(TransformerInspectionResult::transformedValue(c.code), c.label);
    }
    EXPECT_FALSE(TransformerInspectionResult::allowsReverseTransformation());
}

TEST(MyPercentTransformer, RoundsHalvesToEvenAndReadsBackWithoutALowerLimit) {
    // Eighths are exact in binary, so 0.125 gives exactly 12.5 and is a true tie. It goes to the
    // even 12, 0.375 goes from 37.5 to 38 and 0.625 from 62.5 to 62; rounding halves up would give
    // 13 and 63.
    const std::pair<double, const char*> shown[] = {
        {0.125, "12%"}, {0.375, "38%"}, {0.625, "62%"}, {-0.125, "-12%"}, {0.5, "50%"},
        {1.0, "100%"},  {2.5, "250%"},  {-0.2, "-20%"}, {0.994, "99%"},   {0.996, "100%"},
    };
    for (const auto& [fraction, text] : shown)
        EXPECT_EQ(MyPercentTransformer::transformedValue(fraction), text) << fraction;

    // Reading back divides by 100 and limits the result only at the top: 250 becomes 1, while -20
    // stays -0.2.
    const std::pair<double, float> back[] = {{250, 1.0f}, {100, 1.0f}, {50, 0.5f}, {-20, -0.2f}, {0, 0.0f}};
    for (const auto& [value, fraction] : back)
        EXPECT_FLOAT_EQ(MyPercentTransformer::reverseTransformedValue(value), fraction);
    // A typed text reads its leading number.
    EXPECT_FLOAT_EQ(MyPercentTransformer::reverseTransformedValue(" 45%"), 0.45f);
    EXPECT_FLOAT_EQ(MyPercentTransformer::reverseTransformedValue("120"), 1.0f);
    // A text without a leading number reads as 0 and is not refused, so a mistyped field can't be
    // told from a typed 0.
    EXPECT_FLOAT_EQ(MyPercentTransformer::reverseTransformedValue("abc"), 0.0f);
    EXPECT_TRUE(MyPercentTransformer::allowsReverseTransformation());
}

TEST(PercentCharTransformer, TruncatesTowardsZero) {
    // The fraction is dropped, so -0.5 becomes 0 and shows no minus sign. Values outside the int
    // range stop at its ends and NaN gives 0; both need handling before the conversion, because
    // C++ leaves converting such a double to int undefined.
    const std::pair<double, const char*> cases[] = {
        {99.9, "99%"}, {-0.5, "0%"},          {-1.5, "-1%"},           {100, "100%"},
        {0, "0%"},     {1e12, "2147483647%"}, {-1e12, "-2147483648%"}, {std::nan(""), "0%"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(PercentCharTransformer::transformedValue(value), text) << value;
}

TEST(TransformerInsideImage, CutsTwelvePointsFromEverySide) {
    // A 40 × 30 image whose rows are numbered in their red channel.
    auto rep = MakeNewImageRep_ARGB(40, 30);
    ASSERT_TRUE(rep);
    auto image = std::make_shared<NSImage>(NSSize{40, 30});
    image->addRepresentation(rep);
    for (int row = 0; row < 30; ++row)
        for (int column = 0; column < 40; ++column) {
            // Rows are stepped by bytesPerRow, which may be more than the 160 bytes that 40 pixels
            // take. Row and column numbers stay below 40 and so fit in one byte each, and a
            // pixel's colour tells where it came from.
            std::uint8_t* p = rep->bitmapData() + row * rep->bytesPerRow() + column * 4;
            p[0] = 255;
            p[1] = std::uint8_t(row);
            p[2] = std::uint8_t(column);
            p[3] = 0;
        }
    const NSImagePtr inside = TransformerInsideImage::transformedValue(image);
    ASSERT_TRUE(inside);
    // Twelve points go from both sides of each direction: 40 - 24 = 16 and 30 - 24 = 6. The first
    // pixel left must then be the one from row 12, column 12.
    EXPECT_EQ(inside->size().width, 16);
    EXPECT_EQ(inside->size().height, 6);
    vImage_Buffer b{};
    ASSERT_EQ(NSImage2VImage(inside.get(), &b), 1);
    const auto* first = static_cast<const std::uint8_t*>(b.data);
    EXPECT_EQ(first[1], 12); // row 12
    EXPECT_EQ(first[2], 12); // column 12

    EXPECT_EQ(TransformerInsideImage::transformedValue(nullptr), nullptr);
    // A width of 24 is used up entirely by the two margins. With nothing left inside, the result
    // is null and not an image of zero width, although the height would still leave 16.
    EXPECT_EQ(TransformerInsideImage::transformedValue(std::make_shared<NSImage>(NSSize{24, 40})), nullptr);
    EXPECT_EQ(TransformerInsideImage::reverseTransformedValue(image), nullptr);
}

TEST(NamedValueTransformers, TheSharedOnesAnswerByNameAndALaterRegistrationReplaces) {
    // The shared transformers have to be registered before they are looked up; an unknown name
    // gives null, so callers must check the pointer.
    registerSharedValueTransformers();
    const NamedValueTransformer* percent = valueTransformerForName("MyPercentTransformer");
    ASSERT_NE(percent, nullptr);
    EXPECT_EQ(percent->transformedValue(0.125), plist::Value("12%"));
    ASSERT_TRUE(percent->allowsReverseTransformation());
    EXPECT_FLOAT_EQ(float(*percent->reverseTransformedValue(" 45%").number()), 0.45f);
    EXPECT_FLOAT_EQ(float(*percent->reverseTransformedValue(250).number()), 1.0f);
    const NamedValueTransformer* chars = valueTransformerForName("PercentCharTransformer");
    ASSERT_NE(chars, nullptr);
    EXPECT_EQ(chars->transformedValue(99.9), plist::Value("99%"));
    EXPECT_FALSE(chars->allowsReverseTransformation());
    EXPECT_EQ(valueTransformerForName("NoSuchTransformer"), nullptr);

    // Both registrations use a name that the other checks here do not look up, so replacing it
    // can't disturb them. The lookup gives 2, which shows that the later one won.
    setValueTransformer("TestOnlyTransformer", {[](const plist::Value&) { return plist::Value(1); }, {}});
    setValueTransformer("TestOnlyTransformer", {[](const plist::Value&) { return plist::Value(2); }, {}});
    EXPECT_EQ(valueTransformerForName("TestOnlyTransformer")->transformedValue(0), plist::Value(2));
}

} // namespace
} // namespace q7n::ui
