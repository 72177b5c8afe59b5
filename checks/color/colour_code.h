// The resistor colour-code calculator behind the colour-code window: a resistor's bands held as
// colour codes, the resistance text derived from them, and a typed resistance turned back into
// the codes of a four-band (two digits, multiplier, tolerance) or five-band (three digits,
// multiplier, tolerance) resistor. Nothing here is stored in a program and no inspection reads it.
//
// Codes: a digit band holds 0..9 (black, brown, red, orange, yellow, green, blue, violet, grey,
// white); a multiplier band 0..11, where m of 0..9 multiplies by 10^m, 10 (gold) by 0.1 and 11
// (silver) by 0.01; a tolerance band holds the code of its colour and never enters a value.
//
// The conversion functions work on C strings in buffers of kColourCodeTextSize bytes (31
// characters and the terminator); band codes travel as an array of 8-bit codes, one per band in
// reading order, which the caller clears (at least 5 bytes) before a conversion. Typed texts are
// read whole whatever their length; only the texts the functions write are bounded by the buffer.
// Numbers are read and written in the C locale's form (a point, never a comma), whatever the
// process's locale. Main thread only (the model's observers run on the caller's thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace q7n::color {

inline constexpr std::size_t kColourCodeTextSize = 32;

// Multiplier codes below 10^0.
inline constexpr int kMultiplierGold = 10;   // x 0.1
inline constexpr int kMultiplierSilver = 11; // x 0.01

// Writes the value's text: above 1000 the value divided by 1000 while the quotient stays above
// 1000, printed with one decimal and "K", "M", "G" or "T" for one to four divisions (nothing for
// more); otherwise the value as "%g" prints it (4700 -> 4.7K, 1000000 -> 1000.0K, 0.47 -> 0.47).
// A value that is not finite is printed as "%g" does. Nothing happens for a null buffer.
void valueToUnitString(char* buffer, float value);

// Writes the normalised text of a typed value into the caller's cleared buffer: a trailing K/k or
// M/m multiplies by 1000 or 1000000 in single precision, truncated to a whole number ("4.7K" ->
// "4700"); a trailing G/g/T/t writes nothing; any other text is read as a single-precision number
// and written with at most six significant digits, no trailing zeros and never in exponent form
// ("4.70" -> "4.7", "1000000" stays). Nothing happens for a null buffer or text.
void unitStringToValue(char* buffer, const char* text);

// The resistance of the first 3 (four bands) or 4 (five bands) codes in ohms; -1 when codes is
// null or bands is not 4 or 5.
float getResistanceValueByColorCode(const std::uint8_t* codes, int bands);

// Writes the codes of a typed value for the band count: digits and multiplier, then the tolerance
// code (10 for four bands, 1 for five). Writes nothing when a pointer is null or bands is not 4 or
// 5. Always answers -1.
int getColorCodeByResistanceValue(std::uint8_t* codes, const char* text, int bands);

// A resistor's bands. Every setter tells the observers the key it changed and every key that
// depends on it (keyPathsForValuesAffectingValueForKey, followed to the end), each key once.
class ColorCode {
public:
    using Observer = std::function<void(const std::string& key)>;
    using Token = std::uint64_t;

    // A 10 ohm resistor of four bands: brown, black, black, gold ("10").
    ColorCode();

    // The value text, recomputed from the bands first.
    std::string resistanceValue();
    // Takes a typed value when it is not null, not empty, numeric, not exactly "0", in range for
    // the band count and representable with it: the digit and multiplier bands become its codes,
    // the tolerance stays. Any other text changes nothing and tells no one.
    void setResistanceValue(const char* text);
    // Recomputes the value text from the bands; a band count other than 4 or 5 keeps the old text.
    void calcRasistanceValue();

    int firstBand() const { return firstBand_; }
    int secondBand() const { return secondBand_; }
    int thirdBand() const { return thirdBand_; }
    int fourthBand() const { return fourthBand_; }
    int fifthBand() const { return fifthBand_; }
    int toleranceValue() const { return toleranceValue_; }
    int band() const { return band_; }
    void setFirstBand(int code);
    void setSecondBand(int code);
    void setThirdBand(int code);
    // With four bands the fourth band is the tolerance: toleranceValue follows it.
    void setFourthBand(int code);
    // With five bands the fifth band is the tolerance: toleranceValue follows it.
    void setFifthBand(int code);
    // Sets the fourth band with four bands, the fifth otherwise.
    void setToleranceValue(int code);
    // 5: brown, black, black, red, brown (10 kohm); 4: brown, black, black, gold (10 ohm), the
    // fifth band left alone; another count is only stored.
    void setBand(int count);

    static bool isNumericalValue(std::string_view text);
    static bool isInRangeValue(std::string_view text, int bands);
    // Reads the text as typed, unit letter included.
    static bool isRepresentable(std::string_view text, int bands);
    static bool isRepresentable_4bands(std::string_view text);
    static bool isRepresentable_5bands(std::string_view text);
    // The keys whose change changes key.
    static std::vector<std::string> keyPathsForValuesAffectingValueForKey(std::string_view key);

    // A token for removeObserver (never 0).
    Token addObserver(Observer observer);
    void removeObserver(Token token);

private:
    void changed(const std::string& key);

    std::string resistanceValue_;
    int firstBand_ = 1;
    int secondBand_ = 0;
    int thirdBand_ = 0;
    int fourthBand_ = 10;
    int fifthBand_ = -1;
    int toleranceValue_ = 10;
    int band_ = 4;
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> observers_;
    Token next_ = 1;
};

} // namespace q7n::color
