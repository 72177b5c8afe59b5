/*
 * Converts values into display text or images and, for percentages, back into fractions. The
 * conversions keep no state of their own; registerSharedValueTransformers wraps the two percent
 * ones as functions over plist::Value and puts them in one shared table, where
 * valueTransformerForName finds them by name. Until that registration has run, looking up either
 * name gives null.
 */
#include "ui/value_transformers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "imaging/formats/argb_images.h"

namespace {

struct ResultLabel {
    int code;
    const char* label;
};
// The labels of the negative result codes; every code not here reads "???".
constexpr ResultLabel kResultLabels[] = {
    {-1, ""},        {-2, "Hue"},   {-3, "S.-"},   {-4, "S.+"},   {-5, "L.-"},   {-6, "L.+"},
    {-7, "DIFF"},    {-8, "NoSol"}, {-9, "GAP"},   {-10, "F.NG"}, {-11, "A.-"},  {-12, "A.+"},
    {-13, "A.XY"},   {-15, "A.ER"}, {-16, "A.ER"}, {-17, "F.-"},  {-18, "F.+"},  {-19, "F.S"},
    {-20, "NG.PIC"}, {-21, "P.X"},  {-22, "P.Y"},  {-23, "P.XY"}, {-24, "P.?"},  {-26, "T.-+"},
    {-27, "F.f-"},   {-28, "V.+"},  {-29, "V.-"},  {-50, "EP.x"}, {-51, "EP.x"}, {-54, "C.ER"},
    {-55, "C.FER"},  {-56, "C.?"},
};

// The margin the inside image drops on every side, in points.
constexpr float kInsideImageMargin = 12;

} // namespace

namespace q7n::ui {

std::optional<std::string> TransformerInspectionResult::transformedValue(std::optional<int> value) {
    if (!value) return std::nullopt;
    if (*value >= 0) return std::to_string(*value);
    for (const ResultLabel& r : kResultLabels)
        if (r.code == *value) return std::string(r.label);
    return std::string("???");
}

NSImagePtr TransformerInsideImage::transformedValue(const NSImagePtr& image) {
    if (!image) return nullptr;
    const NSSize size = image->size();
    // The origin moves in by one margin and each side shrinks by two: a 100 x 50 image yields 76 x
    // 26 at (12, 12).
    const NSRect inside{{kInsideImageMargin, kInsideImageMargin},
                        {size.width - 2 * kInsideImageMargin, size.height - 2 * kInsideImageMargin}};
    // An image of 24 points or less in either direction has no inside left.
    if (inside.size.width <= 0 || inside.size.height <= 0) return nullptr;
    return Image2Image(image, inside);
}

std::string MyPercentTransformer::transformedValue(double fraction) {
    // lrint rounds in the current rounding mode: to nearest, halves to the even neighbour.
    char text[32];
    // 0.125 gives "12%" and 0.375 gives "38%". Nothing is clamped, so 1.5 gives "150%", which the
    // reverse turns into 1.0.
    std::snprintf(text, sizeof text, "%ld%%", std::lrint(fraction * 100.0));
    return text;
}

float MyPercentTransformer::reverseTransformedValue(double value) {
    // Only the top is limited: 250 becomes 1.0, but -20 becomes -0.2.
    return float(std::min(value, 100.0) / 100.0);
}

float MyPercentTransformer::reverseTransformedValue(std::string_view text) {
    // strtod needs a terminating zero, which a string_view does not promise. It stops at the first
    // character that is not part of a number, so "45%" gives 0.45 and text without a number gives
    // 0.
    const std::string copy(text);
    return reverseTransformedValue(std::strtod(copy.c_str(), nullptr));
}

std::string PercentCharTransformer::transformedValue(double value) {
    int whole = 0;
    // Converting an out-of-range double to int is undefined, hence the limits first; NaN fails
    // both comparisons and stays 0. The value is already in percent, and its fraction is cut off:
    // 99.9 gives "99%".
    if (value >= double(INT_MAX))
        whole = INT_MAX;
    else if (value <= double(INT_MIN))
        whole = INT_MIN;
    else if (!std::isnan(value))
        whole = int(value);
    char text[24];
    std::snprintf(text, sizeof text, "%d%%", whole);
    return text;
}

} // namespace q7n::ui

namespace q7n::ui {

namespace {

std::map<std::string, NamedValueTransformer, std::less<>>& registeredTransformers() {
    // Built on the first call, so registering during static initialization works too.
    static std::map<std::string, NamedValueTransformer, std::less<>> table;
    return table;
}

} // namespace

void setValueTransformer(std::string_view name, NamedValueTransformer transformer) {
    registeredTransformers().insert_or_assign(std::string(name), std::move(transformer));
}

const NamedValueTransformer* valueTransformerForName(std::string_view name) {
    auto& table = registeredTransformers();
    auto it = table.find(name);
    // The pointer survives the adding of other names, since map nodes do not move; registering the
    // same name again changes the object it points to.
    return it == table.end() ? nullptr : &it->second;
}

void registerSharedValueTransformers() {
    setValueTransformer(
        "MyPercentTransformer",
        {[](const plist::Value& v) {
             return plist::Value(MyPercentTransformer::transformedValue(v.number().value_or(0)));
         },
         [](const plist::Value& v) {
             // Text is tried first, then a number; a value that is neither counts as 0.
             if (const std::string* text = v.string())
                 return plist::Value(MyPercentTransformer::reverseTransformedValue(*text));
             return plist::Value(MyPercentTransformer::reverseTransformedValue(v.number().value_or(0)));
         }});
    // The empty second member leaves this one without a reverse conversion.
    setValueTransformer("PercentCharTransformer",
                        {[](const plist::Value& v) {
                             return plist::Value(
                                 PercentCharTransformer::transformedValue(v.number().value_or(0)));
                         },
                         {}});
}

} // namespace q7n::ui
