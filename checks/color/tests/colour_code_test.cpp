// The resistor colour-code calculator: typed values turned into bands and read back, the texts it
// refuses leaving the bands alone, the band-count switch and tolerance coupling, and the text
// conversions at their edges (units, exponent-free output, values a float or an int cannot hold).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "checks/color/colour_code.h"

namespace q7n::test {
namespace {

using color::ColorCode;

// Runs tables of inputs through the model's setters and the free conversion functions, and checks
// the bands, the text read back and the notifications. The typed-value table builds a new model
// for each row, so its rows can be moved freely. The coupling table runs its steps on one shared
// model, so a row's expected bands depend on the steps before it. Both take a snapshot of the
// bands and compare it in printed form. The text tests call the conversions directly with buffers
// that are filled beforehand, which shows what was written.
struct CcBands {
    int first, second, third, fourth, fifth, tolerance;
};

// The braces fill the fields by position. All six are int, so a getter out of step with the field
// order would still compile and put the wrong numbers in the comparison.
CcBands ccBandsOf(const ColorCode& c) {
    return {c.firstBand(), c.secondBand(), c.thirdBand(), c.fourthBand(), c.fifthBand(), c.toleranceValue()};
}

// One string for the whole set lets EXPECT_EQ compare it without an operator== and print every
// band on a failure. The four-band default shows as "1,0,0,10,-1 tol 10".
std::string ccShow(const CcBands& b) {
    return std::to_string(b.first) + "," + std::to_string(b.second) + "," + std::to_string(b.third) + "," +
           std::to_string(b.fourth) + "," + std::to_string(b.fifth) + " tol " + std::to_string(b.tolerance);
}

// The bands a fresh model has after choosing the count: four bands 10 ohm, five bands 10 kohm.
constexpr CcBands kCcFourDefault{1, 0, 0, 10, -1, 10};
// The value is 100 x 10^2. The fifth band and the tolerance are both 1 because the fifth band
// carries the tolerance here, as the fourth does in the default above.
constexpr CcBands kCcFiveDefault{1, 0, 0, 2, 1, 1};

// For a refused text, after and reads hold the defaults of that band count. For a taken one, reads
// is the model's own spelling, so "470000" is expected back as "470.0K".
struct CcTypedCase {
    int bands;
    const char* typed;
    bool taken;
    CcBands after;
    const char* reads;
};

TEST(ColourCodeModel, TypedValuesBecomeBandsOrChangeNothing) {
    // With four bands "470K" is 47 x 10^4, hence 4, 7, 4, and "7" has to become 70 x 0.1, hence 7,
    // 0, 10. With five bands "10.5M" is 105 x 10^5, and "3" becomes 300 x 0.01, hence multiplier
    // 11.
    const CcTypedCase cases[] = {
        // Four bands: two digits, a multiplier (10 is x 0.1, 11 x 0.01), the tolerance kept.
        {4, "0.1", true, {1, 0, 11, 10, -1, 10}, "0.1"},
        {4, "4.7", true, {4, 7, 10, 10, -1, 10}, "4.7"},
        {4, "0.47", true, {4, 7, 11, 10, -1, 10}, "0.47"},
        {4, "470K", true, {4, 7, 4, 10, -1, 10}, "470.0K"},
        {4, "470000", true, {4, 7, 4, 10, -1, 10}, "470.0K"},
        {4, "470k", true, {4, 7, 4, 10, -1, 10}, "470.0K"},
        {4, "47K", true, {4, 7, 3, 10, -1, 10}, "47.0K"},
        {4, "2200000", true, {2, 2, 5, 10, -1, 10}, "2.2M"},
        {4, "22K", true, {2, 2, 3, 10, -1, 10}, "22.0K"},
        {4, "4700", true, {4, 7, 2, 10, -1, 10}, "4.7K"},
        {4, "1000000", true, {1, 0, 5, 10, -1, 10}, "1000.0K"},
        {4, "7", true, {7, 0, 10, 10, -1, 10}, "7"},
        // Three significant digits, and the unit letter read as a digit place, do not fit four bands.
        {4, "10.5M", false, kCcFourDefault, "10"},
        {4, "4.7K", false, kCcFourDefault, "10"},
        {4, "2.2M", false, kCcFourDefault, "10"},
        {4, "0.475", false, kCcFourDefault, "10"},
        {4, "010", false, kCcFourDefault, "10"},
        {4, "1.2.3", false, kCcFourDefault, "10"},
        // Below 0.1 ohm and above 10.5 Mohm, and texts that are no value.
        {4, "0.05", false, kCcFourDefault, "10"},
        {4, "11M", false, kCcFourDefault, "10"},
        {4, "0", false, kCcFourDefault, "10"},
        {4, "", false, kCcFourDefault, "10"},
        {4, "abc", false, kCcFourDefault, "10"},
        {4, "12a", false, kCcFourDefault, "10"},
        {4, "1.5G", false, kCcFourDefault, "10"},
        {4, "K", false, kCcFourDefault, "10"},
        // Too large for a float or an int once scaled: refused, never undefined.
        {4, "99999999999K", false, kCcFourDefault, "10"},
        {4, "1000000000000000000000000000000000000000000", false, kCcFourDefault, "10"},
        // Five bands: three digits, the multiplier in the fourth band, the tolerance (fifth) kept.
        {5, "10.5M", true, {1, 0, 5, 5, 1, 1}, "10.5M"},
        {5, "10500000", true, {1, 0, 5, 5, 1, 1}, "10.5M"},
        {5, "47", true, {4, 7, 0, 10, 1, 1}, "47"},
        {5, "4.7", true, {4, 7, 0, 11, 1, 1}, "4.7"},
        {5, "100", true, {1, 0, 0, 0, 1, 1}, "100"},
        {5, "4.7K", true, {4, 7, 0, 1, 1, 1}, "4.7K"},
        {5, "12.3", true, {1, 2, 3, 10, 1, 1}, "12.3"},
        {5, "1.25", true, {1, 2, 5, 11, 1, 1}, "1.25"},
        {5, "3", true, {3, 0, 0, 11, 1, 1}, "3"},
        {5, "0.5", false, kCcFiveDefault, "10.0K"},
        {5, "1234", false, kCcFiveDefault, "10.0K"},
        {5, "0123", false, kCcFiveDefault, "10.0K"},
        {5, "1.2345", false, kCcFiveDefault, "10.0K"},
    };
    for (const CcTypedCase& c : cases) {
        ColorCode code;
        // The count is chosen before the observer is added, because switching to five bands
        // announces resistanceValue too and would be counted with the typed value.
        code.setBand(c.bands);
        int heard = 0;
        code.addObserver([&heard](const std::string& key) { heard += key == "resistanceValue"; });
        code.setResistanceValue(c.typed);
        EXPECT_EQ(ccShow(ccBandsOf(code)), ccShow(c.after)) << c.bands << " bands, typed " << c.typed;
        EXPECT_EQ(code.resistanceValue(), c.reads) << c.bands << " bands, typed " << c.typed;
        // A taken value is announced exactly once, however many bands it changes, and a refused
        // one not at all.
        EXPECT_EQ(heard, c.taken ? 1 : 0) << c.bands << " bands, typed " << c.typed;
    }
    ColorCode code;
    // A null text is refused like the other bad ones. No count is set here, so this also relies on
    // a new model having four bands.
    code.setResistanceValue(nullptr);
    EXPECT_EQ(ccShow(ccBandsOf(code)), ccShow(kCcFourDefault));
}

TEST(ColourCodeModel, BandCountAndToleranceStayCoupled) {
    ColorCode code;
    EXPECT_EQ(code.band(), 4);
    EXPECT_EQ(code.resistanceValue(), "10") << "a new model is 10 ohm";
    // The bands in after are the state accumulated over the steps so far, so inserting or moving a
    // step changes the rows below it.
    struct Step {
        std::function<void(ColorCode&)> act;
        CcBands after;
        const char* reads;
        const char* what;
    };
    // With five bands, fourth band 3 gives 100 x 10^3, or 100.0K. Going back to four bands resets
    // the fourth band and the tolerance to 10 but leaves 8 in the fifth. A first band of 0 is
    // accepted from its setter and reads 0.9, that is 09 x 0.1, although typed texts such as "010"
    // are refused.
    const Step steps[] = {
        {[](ColorCode& c) { c.setBand(5); }, kCcFiveDefault, "10.0K", "five bands"},
        {[](ColorCode& c) { c.setFifthBand(2); }, {1, 0, 0, 2, 2, 2}, "10.0K", "fifth is the tolerance"},
        {[](ColorCode& c) { c.setFourthBand(3); }, {1, 0, 0, 3, 2, 2}, "100.0K", "fourth is a multiplier"},
        {[](ColorCode& c) { c.setToleranceValue(8); },
         {1, 0, 0, 3, 8, 8},
         "100.0K",
         "tolerance sets the fifth"},
        {[](ColorCode& c) { c.setBand(4); }, {1, 0, 0, 10, 8, 10}, "10", "four bands leave the fifth"},
        {[](ColorCode& c) { c.setFourthBand(11); }, {1, 0, 0, 11, 8, 11}, "10", "fourth is the tolerance"},
        {[](ColorCode& c) { c.setToleranceValue(1); }, {1, 0, 0, 1, 8, 1}, "10", "tolerance sets the fourth"},
        {[](ColorCode& c) { c.setFifthBand(5); }, {1, 0, 0, 1, 5, 1}, "10", "fifth is unused"},
        {[](ColorCode& c) { c.setResistanceValue("3300"); },
         {3, 3, 2, 1, 5, 1},
         "3.3K",
         "tolerance survives"},
        {[](ColorCode& c) { c.setThirdBand(10); }, {3, 3, 10, 1, 5, 1}, "3.3", "gold multiplier"},
        {[](ColorCode& c) { c.setSecondBand(9); }, {3, 9, 10, 1, 5, 1}, "3.9", "digit"},
        {[](ColorCode& c) { c.setFirstBand(0); }, {0, 9, 10, 1, 5, 1}, "0.9", "digit"},
        // Another count is only stored and the value text stays what it was.
        {[](ColorCode& c) { c.setBand(3); }, {0, 9, 10, 1, 5, 1}, "0.9", "three bands"},
        {[](ColorCode& c) { c.setFirstBand(2); }, {2, 9, 10, 1, 5, 1}, "0.9", "no value for three bands"},
        {[](ColorCode& c) { c.setResistanceValue("47"); }, {2, 9, 10, 1, 5, 1}, "0.9", "nothing is taken"},
    };
    for (const Step& s : steps) {
        std::vector<std::string> heard;
        // The observer holds a reference to this step's heard, so it has to be removed before the
        // vector goes out of scope. Otherwise the next step would write to a dead object.
        const auto token = code.addObserver([&heard](const std::string& key) { heard.push_back(key); });
        s.act(code);
        code.removeObserver(token);
        EXPECT_EQ(ccShow(ccBandsOf(code)), ccShow(s.after)) << s.what;
        EXPECT_EQ(code.resistanceValue(), s.reads) << s.what;
        // Whoever shows the value hears of every band change.
        if (std::string(s.what) != "nothing is taken") {
            // One mention is enough, as the number of announcements is not fixed here. The steps
            // on three bands that change the count or a band must announce the value even though
            // its text stays the same.
            EXPECT_NE(std::find(heard.begin(), heard.end(), "resistanceValue"), heard.end()) << s.what;
        }
    }
}

TEST(ColourCodeModel, BandsOutsideTheirCodesGiveATextWithoutHanging) {
    // A multiplier code far beyond 11 makes the value infinite; the text must still come back.
    ColorCode code;
    // 10 x 10^255 is far above the largest float, about 3.4 x 10^38. Infinity divided by 1000 is
    // still infinity, so scaling down to a unit cannot end by the value becoming small.
    code.setThirdBand(255);
    EXPECT_EQ(code.resistanceValue(), "inf");
    char text[color::kColourCodeTextSize] = {};
    // Comparisons of NaN with a limit are false, so no unit range can select its text.
    color::valueToUnitString(text, std::nanf(""));
    EXPECT_EQ(std::string(text), "nan");
}

TEST(ColourCodeText, ValuesAndTypedTextsConvert) {
    struct ValueCase {
        float value;
        const char* text;
    };
    // A unit starts strictly above 1000: 1000 stays "1000" while 1001 becomes "1.0K", and 1000000
    // is still "1000.0K" rather than a number of M. T is the last letter, so 5.0e15 comes out as
    // "5.0" with none.
    const ValueCase values[] = {
        {4700.0f, "4.7K"}, {10000.0f, "10.0K"}, {2200000.0f, "2.2M"},
        {1000.0f, "1000"}, {0.47f, "0.47"},     {1000000.0f, "1000.0K"},
        {1.5e9f, "1.5G"},  {2.0e12f, "2.0T"},   {5.0e15f, "5.0"},
        {0.0f, "0"},       {1001.0f, "1.0K"},   {0.01f, "0.01"},
    };
    for (const ValueCase& c : values) {
        char text[color::kColourCodeTextSize];
        // The filler leaves no terminator in the buffer, so the comparison depends on the
        // conversion writing its own.
        std::memset(text, 'x', sizeof text);
        color::valueToUnitString(text, c.value);
        EXPECT_EQ(std::string(text), c.text) << c.value;
    }
    // A null buffer only has to be survived; there is no result to compare.
    color::valueToUnitString(nullptr, 1.0f);

    struct TypedText {
        const char* typed;
        const char* normalised;
    };
    // K and M are read in either case, while G and T give an empty text. Reading "1.2.3" stops at
    // the second point, and a text without digits counts as 0. 12345678 keeps six significant
    // digits, and 99999999999K comes out as the float nearest to 99999999999000.
    const TypedText typed[] = {
        {"4.7K", "4700"},
        {"4.7k", "4700"},
        {"2.2M", "2200000"},
        {"2.2m", "2200000"},
        {"4.70", "4.7"},
        {"1000000", "1000000"},
        {"10500000", "10500000"},
        {"12345678", "12345700"},
        {"0.000001", "0.000001"},
        {"1.5G", ""},
        {"7t", ""},
        {"1.2.3", "1.2"},
        {"0.10", "0.1"},
        {"", "0"},
        {".", "0"},
        {"K", "0"},
        {"99999999999K", "100000000376832"},
    };
    for (const TypedText& c : typed) {
        char text[color::kColourCodeTextSize] = {};
        color::unitStringToValue(text, c.typed);
        EXPECT_EQ(std::string(text), c.normalised) << c.typed;
    }
    char text[color::kColourCodeTextSize] = {};
    // The buffer starts empty, so the check below holds whether a null text leaves it alone or
    // empties it.
    color::unitStringToValue(text, nullptr);
    color::unitStringToValue(nullptr, "1");
    EXPECT_EQ(std::string(text), "");
}

TEST(ColourCodeText, NumbersKeepTheirPointInALocaleWithAComma) {
    const char* kept = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string that the pointer
    // refers to.
    const std::string before = kept ? kept : "C";
    // A failed setlocale returns null and changes nothing, so the second locale is tried only when
    // the first is not installed.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    ColorCode code;
    code.setResistanceValue("4.7");
    // The text is fetched while the comma locale is active, since formatting that followed the
    // locale would show its comma only now.
    const std::string reads = code.resistanceValue();
    char text[color::kColourCodeTextSize] = {};
    color::valueToUnitString(text, 4700.0f);
    // The locale belongs to the whole process, so it is put back before the checks and before
    // other tests run.
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(reads, "4.7");
    EXPECT_EQ(std::string(text), "4.7K");
}

TEST(ColourCodeText, BandCodesAndValuesRefuseBadArguments) {
    // Read as four bands this is 10 x 10^2 = 1000, and as five bands 102 x 10^1 = 1020. The
    // tolerance entry does not enter the value.
    const std::uint8_t codes[5] = {1, 0, 2, 1, 0};
    EXPECT_EQ(color::getResistanceValueByColorCode(nullptr, 4), -1.0f);
    EXPECT_EQ(color::getResistanceValueByColorCode(codes, 3), -1.0f);
    EXPECT_EQ(color::getResistanceValueByColorCode(codes, 4), 1000.0f);
    EXPECT_EQ(color::getResistanceValueByColorCode(codes, 5), 1020.0f);
    for (int bands : {0, 3, 6}) {
        std::array<std::uint8_t, 8> out;
        // The 0xAA pattern differs from the band codes used here, so a write into any of the eight
        // bytes would show.
        out.fill(0xAA);
        EXPECT_EQ(color::getColorCodeByResistanceValue(out.data(), "47", bands), -1);
        for (std::uint8_t b : out) EXPECT_EQ(b, 0xAA) << bands << " bands: nothing written";
    }
    std::array<std::uint8_t, 8> out{};
    EXPECT_EQ(color::getColorCodeByResistanceValue(out.data(), nullptr, 4), -1);
    EXPECT_EQ(color::getColorCodeByResistanceValue(nullptr, "47", 4), -1);
    // The array started as zeros, so equality shows that the null text wrote no bands.
    EXPECT_EQ(out, (std::array<std::uint8_t, 8>{}));
}

TEST(ColourCodeText, TheWindowsTestsExplainRefusals) {
    struct Case {
        const char* text;
        int bands;
        bool numeric, inRange, representable;
    };
    // The three answers are independent. "12a" is not numeric yet in range, because its leading 12
    // is, and "-5" is out of range yet representable. For four bands 0.095 and 10.5M are still in
    // range while 0.09 and 10.6M are not; for five bands 1 is in and 0.5 is out. Counts 3 and 6
    // fail both tests that take a count.
    const Case cases[] = {
        {"12a", 4, false, true, true},   {"1.2.3", 4, true, true, false},  {"4.7k", 4, true, true, false},
        {"47K", 4, true, true, true},    {"0.047M", 4, true, true, false}, {"0.47", 4, true, true, true},
        {"4.75", 4, true, true, false},  {"0.09", 4, true, false, true},   {"0.095", 4, true, true, false},
        {"10.5M", 4, true, true, false}, {"10.6M", 4, true, false, false}, {"470.", 4, true, true, true},
        {"4.75", 5, true, true, true},   {"4.755", 5, true, true, false},  {"0.5", 5, true, false, true},
        {"1", 5, true, true, true},      {"1230", 5, true, true, true},    {"0123", 5, true, true, false},
        {"M", 4, false, false, true},    {"-5", 4, false, false, true},    {" 5", 4, false, true, true},
        {"1e5", 4, false, true, false},  {"47", 3, true, false, false},    {"47", 6, true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorCode::isNumericalValue(c.text), c.numeric) << c.text;
        EXPECT_EQ(ColorCode::isInRangeValue(c.text, c.bands), c.inRange) << c.text << " " << c.bands;
        EXPECT_EQ(ColorCode::isRepresentable(c.text, c.bands), c.representable) << c.text << " " << c.bands;
    }
    // The empty text is not numeric, although unitStringToValue turns it into "0".
    EXPECT_FALSE(ColorCode::isNumericalValue(""));
}

} // namespace
} // namespace q7n::test
