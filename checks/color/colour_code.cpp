// The resistor colour-code calculator. Invariants: the band fields are the state and the value
// text is a cache rebuilt from them on every read; a typed text reaches the bands only after it
// passed the numeric, "0", range and representability tests for the current band count, so the
// codes written into the bands are always digits and multipliers of a value the bands can show.
#include "checks/color/colour_code.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace q7n::color {

namespace {

constexpr float kKilo = 1000.0f;
constexpr float kMinFourBands = 0.095f;
constexpr float kMinFiveBands = 0.995f;
constexpr float kMaxValue = 10500000.0f;
constexpr int kSignificantDigits = 6;
constexpr std::uint8_t kFourBandTolerance = 10; // gold
constexpr std::uint8_t kFiveBandTolerance = 1;  // brown

// Copies text into a buffer of kColourCodeTextSize bytes, cut to 31 characters.
void ccPut(char* buffer, std::string_view text) {
    const std::size_t n = std::min(text.size(), kColourCodeTextSize - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Reads the number at the start of text as the C library's float reading does: leading blanks
// and a sign allowed, the longest number taken, 0 when there is none, an infinity when it is too
// large for a float and 0 when too small - but always with a point, whatever the locale.
float ccReadFloat(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    float value = 0.0f;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range) {
        double wide = 0.0;
        std::from_chars(first, last, wide);
        value = std::fabs(wide) >= 1.0 ? HUGE_VALF : 0.0f;
    } else if (error != std::errc()) {
        value = 0.0f;
    }
    (void)end;
    return negative ? -value : value;
}

std::string ccFormat(double value, std::chars_format format, int precision) {
    std::array<char, 400> out{};
    const auto result = std::to_chars(out.data(), out.data() + out.size(), value, format, precision);
    return std::string(out.data(), result.ptr);
}

// The value with at most six significant digits, without trailing zeros and never in exponent
// form: the digits "%g" would print, written out positionally.
std::string ccPositional(float value) {
    if (!std::isfinite(value)) return ccFormat(value, std::chars_format::general, kSignificantDigits);
    const std::string sci = ccFormat(value, std::chars_format::scientific, kSignificantDigits - 1);
    std::size_t i = 0;
    std::string sign;
    if (sci[0] == '-') sign = "-", i = 1;
    std::string digits;
    const std::size_t e = sci.find('e');
    for (std::size_t k = i; k < e; ++k)
        if (sci[k] != '.') digits += sci[k];
    int exponent = 0;
    const char* expFirst = sci.data() + e + 1;
    if (*expFirst == '+') ++expFirst;
    std::from_chars(expFirst, sci.data() + sci.size(), exponent);
    std::string whole;
    std::string fraction;
    if (exponent >= 0) {
        const std::size_t wholeDigits = std::size_t(exponent) + 1;
        if (digits.size() <= wholeDigits) {
            whole = digits + std::string(wholeDigits - digits.size(), '0');
        } else {
            whole = digits.substr(0, wholeDigits);
            fraction = digits.substr(wholeDigits);
        }
    } else {
        whole = "0";
        fraction = std::string(std::size_t(-exponent - 1), '0') + digits;
    }
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return sign + whole + (fraction.empty() ? "" : "." + fraction);
}

// The normalised value of a K or M text: the number times 1000 per step in single precision,
// truncated toward zero.
std::string ccScaled(std::string_view number, int steps) {
    float value = ccReadFloat(number);
    for (int k = 0; k < steps; ++k) value = value * kKilo;
    if (!std::isfinite(value)) return {};
    const float whole = std::trunc(value);
    if (whole >= float(INT_MIN) && whole < -float(INT_MIN)) {
        std::array<char, 16> out{};
        const auto result = std::to_chars(out.data(), out.data() + out.size(), int(whole));
        return std::string(out.data(), result.ptr);
    }
    // Beyond a 32-bit integer the float is whole already: written out in full, it still reads as
    // the value (and no range takes it).
    return ccFormat(whole, std::chars_format::fixed, 0);
}

int ccDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

bool ccHasNonZeroDigit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '1' && c <= '9'; });
}

// The parts of a typed text that the representability tests look at.
struct TypedParts {
    std::size_t point;         // position of the first point, npos without one
    std::string_view fraction; // after the first point up to the next point or the end
    bool leadingZero;          // starts with "0" not followed by a point
};

TypedParts ccParts(std::string_view text) {
    TypedParts parts{text.find('.'), {}, false};
    if (parts.point != std::string_view::npos) {
        const std::string_view after = text.substr(parts.point + 1);
        parts.fraction = after.substr(0, after.find('.'));
    }
    parts.leadingZero = text.size() >= 2 && text[0] == '0' && text[1] != '.';
    return parts;
}

bool ccIsBandCount(int bands) {
    return bands == 4 || bands == 5;
}

constexpr std::array<const char*, 8> kKeys = {"resistanceValue", "firstBand", "secondBand",     "thirdBand",
                                              "fourthBand",      "fifthBand", "toleranceValue", "band"};

} // namespace

void valueToUnitString(char* buffer, float value) {
    if (buffer == nullptr) return;
    if (!std::isfinite(value) || !(value > 1000.0f)) {
        ccPut(buffer, ccFormat(value, std::chars_format::general, kSignificantDigits));
        return;
    }
    float quotient = value / kKilo;
    int divisions = 1;
    while (quotient > 1000.0f) {
        quotient = quotient / kKilo;
        ++divisions;
    }
    static constexpr std::array<const char*, 5> kUnits = {"", "K", "M", "G", "T"};
    std::string text = ccFormat(quotient, std::chars_format::fixed, 1);
    if (divisions < int(kUnits.size())) text += kUnits[std::size_t(divisions)];
    ccPut(buffer, text);
}

void unitStringToValue(char* buffer, const char* text) {
    if (buffer == nullptr || text == nullptr) return;
    const std::string_view typed(text);
    const char last = typed.empty() ? '\0' : typed.back();
    const std::string_view number = typed.substr(0, typed.empty() ? 0 : typed.size() - 1);
    switch (last) {
    case 'K':
    case 'k':
        ccPut(buffer, ccScaled(number, 1));
        return;
    case 'M':
    case 'm':
        ccPut(buffer, ccScaled(number, 2));
        return;
    case 'G':
    case 'g':
    case 'T':
    case 't':
        return;
    default:
        ccPut(buffer, ccPositional(ccReadFloat(typed)));
    }
}

float getResistanceValueByColorCode(const std::uint8_t* codes, int bands) {
    if (codes == nullptr || !ccIsBandCount(bands)) return -1.0f;
    const auto power = [](int m) {
        const int e = m == kMultiplierGold ? -1 : m == kMultiplierSilver ? -2 : m;
        return std::pow(10.0, double(e));
    };
    if (bands == 4) return float(double(codes[0] * 10 + codes[1]) * power(codes[2]));
    return float(double(codes[0] * 100 + codes[1] * 10 + codes[2]) * power(codes[3]));
}

int getColorCodeByResistanceValue(std::uint8_t* codes, const char* text, int bands) {
    if (codes == nullptr || text == nullptr || !ccIsBandCount(bands)) return -1;
    // The terminator and the cleared rest stand for the characters past the end ("0.4" reads as
    // "0.40").
    char s[kColourCodeTextSize] = {};
    unitStringToValue(s, text);
    const int n = int(std::strlen(s));
    const auto d = [&s](int i) { return std::uint8_t(ccDigit(s[i])); };
    if (bands == 4) {
        if (n <= 1) {
            codes[0] = d(0), codes[1] = 0, codes[2] = kMultiplierGold;
        } else if (s[0] == '0' && s[1] == '.') {
            codes[0] = d(2), codes[1] = d(3), codes[2] = kMultiplierSilver;
        } else if (s[1] == '.') {
            codes[0] = d(0), codes[1] = d(2), codes[2] = kMultiplierGold;
        } else {
            codes[0] = d(0), codes[1] = d(1), codes[2] = std::uint8_t(n - 2);
        }
        codes[3] = kFourBandTolerance;
        return -1;
    }
    if (n <= 1) {
        codes[0] = d(0), codes[1] = 0, codes[2] = 0, codes[3] = kMultiplierSilver;
    } else if (n == 2) {
        codes[0] = d(0), codes[1] = d(1), codes[2] = 0, codes[3] = kMultiplierGold;
    } else if (s[1] == '.') {
        codes[0] = d(0), codes[1] = d(2), codes[2] = d(3), codes[3] = kMultiplierSilver;
    } else if (s[2] == '.') {
        codes[0] = d(0), codes[1] = d(1), codes[2] = d(3), codes[3] = kMultiplierGold;
    } else {
        codes[0] = d(0), codes[1] = d(1), codes[2] = d(2), codes[3] = std::uint8_t(n - 3);
    }
    codes[4] = kFiveBandTolerance;
    return -1;
}

// ---- ColorCode ----------------------------------------------------------------------------------

ColorCode::ColorCode() {
    calcRasistanceValue();
}

std::string ColorCode::resistanceValue() {
    calcRasistanceValue();
    return resistanceValue_;
}

void ColorCode::setResistanceValue(const char* text) {
    if (text == nullptr || *text == '\0') return;
    const std::string_view typed(text);
    if (!isNumericalValue(typed) || typed == "0") return;
    if (!isInRangeValue(typed, band_) || !isRepresentable(typed, band_)) return;
    resistanceValue_ = typed;
    std::uint8_t codes[8] = {};
    getColorCodeByResistanceValue(codes, text, band_);
    firstBand_ = codes[0];
    secondBand_ = codes[1];
    thirdBand_ = codes[2];
    if (band_ == 5) fourthBand_ = codes[3];
    changed("resistanceValue");
}

void ColorCode::calcRasistanceValue() {
    const std::uint8_t codes[4] = {std::uint8_t(firstBand_), std::uint8_t(secondBand_),
                                   std::uint8_t(thirdBand_), std::uint8_t(fourthBand_)};
    const float value = getResistanceValueByColorCode(codes, band_);
    if (value == -1.0f) return;
    char text[kColourCodeTextSize] = {};
    valueToUnitString(text, value);
    resistanceValue_ = text;
}

void ColorCode::setFirstBand(int code) {
    firstBand_ = code;
    changed("firstBand");
}

void ColorCode::setSecondBand(int code) {
    secondBand_ = code;
    changed("secondBand");
}

void ColorCode::setThirdBand(int code) {
    thirdBand_ = code;
    changed("thirdBand");
}

void ColorCode::setFourthBand(int code) {
    fourthBand_ = code;
    if (band_ == 4) toleranceValue_ = code;
    changed("fourthBand");
}

void ColorCode::setFifthBand(int code) {
    fifthBand_ = code;
    if (band_ == 5) toleranceValue_ = code;
    changed("fifthBand");
}

void ColorCode::setToleranceValue(int code) {
    toleranceValue_ = code;
    (band_ == 4 ? fourthBand_ : fifthBand_) = code;
    changed("toleranceValue");
}

void ColorCode::setBand(int count) {
    band_ = count;
    if (count == 5) {
        firstBand_ = 1, secondBand_ = 0, thirdBand_ = 0, fourthBand_ = 2;
        fifthBand_ = kFiveBandTolerance, toleranceValue_ = kFiveBandTolerance;
    } else if (count == 4) {
        firstBand_ = 1, secondBand_ = 0, thirdBand_ = 0;
        fourthBand_ = kFourBandTolerance, toleranceValue_ = kFourBandTolerance;
    }
    changed("band");
}

bool ColorCode::isNumericalValue(std::string_view text) {
    if (text.empty()) return false;
    if (std::string_view("kKmM").find(text.back()) != std::string_view::npos) {
        if (text.size() < 2) return false;
        text.remove_suffix(1);
    }
    return text.find_first_not_of("0123456789.") == std::string_view::npos;
}

bool ColorCode::isInRangeValue(std::string_view text, int bands) {
    if (!ccIsBandCount(bands)) return false;
    char normalised[kColourCodeTextSize] = {};
    unitStringToValue(normalised, std::string(text).c_str());
    const float value = ccReadFloat(normalised);
    const float least = bands == 4 ? kMinFourBands : kMinFiveBands;
    return value >= least && value <= kMaxValue;
}

bool ColorCode::isRepresentable(std::string_view text, int bands) {
    if (bands == 4) return isRepresentable_4bands(text);
    if (bands == 5) return isRepresentable_5bands(text);
    return false;
}

bool ColorCode::isRepresentable_4bands(std::string_view text) {
    if (text.size() < 3) return true;
    const TypedParts parts = ccParts(text);
    const bool pointSecond = parts.point == 1;
    // Below 1 ohm only 0.dd fits: two digits times 0.01.
    if (pointSecond && parts.fraction.size() >= 2) return text[0] == '0' && parts.fraction.size() == 2;
    if (ccHasNonZeroDigit(text.substr(pointSecond ? 3 : 2))) return false;
    if (parts.leadingZero) return false;
    return pointSecond ? !parts.fraction.empty() : true;
}

bool ColorCode::isRepresentable_5bands(std::string_view text) {
    if (text.size() < 4) return true;
    const TypedParts parts = ccParts(text);
    const bool pointEarly = parts.point == 1 || parts.point == 2;
    if (pointEarly && parts.fraction.size() >= 4) return false;
    if (ccHasNonZeroDigit(text.substr(pointEarly ? 4 : 3))) return false;
    if (parts.leadingZero) return false;
    return pointEarly ? !parts.fraction.empty() : true;
}

std::vector<std::string> ColorCode::keyPathsForValuesAffectingValueForKey(std::string_view key) {
    if (key == "resistanceValue") return {"firstBand", "secondBand", "thirdBand", "fourthBand"};
    if (key == "firstBand" || key == "secondBand") return {"resistanceValue"};
    if (key == "thirdBand") return {"resistanceValue", "band"};
    if (key == "fourthBand" || key == "fifthBand") return {"resistanceValue", "toleranceValue", "band"};
    if (key == "toleranceValue") return {"fourthBand", "fifthBand"};
    return {};
}

ColorCode::Token ColorCode::addObserver(Observer observer) {
    const Token token = next_++;
    observers_.emplace_back(token, std::make_shared<Observer>(std::move(observer)));
    return token;
}

void ColorCode::removeObserver(Token token) {
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void ColorCode::changed(const std::string& key) {
    // The changed key, then every key that depends on one already reached.
    std::vector<std::string> reached{key};
    for (std::size_t i = 0; i < reached.size(); ++i) {
        for (const char* candidate : kKeys) {
            if (std::find(reached.begin(), reached.end(), candidate) != reached.end()) continue;
            const auto affecting = keyPathsForValuesAffectingValueForKey(candidate);
            if (std::find(affecting.begin(), affecting.end(), reached[i]) != affecting.end())
                reached.emplace_back(candidate);
        }
    }
    // An observer removed by another one during this change is not called afterwards.
    const auto snapshot = observers_;
    for (const std::string& k : reached) {
        for (const auto& [token, observer] : snapshot) {
            const bool registered = std::any_of(observers_.begin(), observers_.end(),
                                                [t = token](const auto& entry) { return entry.first == t; });
            if (registered) (*observer)(k);
        }
    }
}

} // namespace q7n::color
