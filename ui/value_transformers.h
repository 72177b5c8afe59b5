// The value transformers of the newer panels: model values turned into what the panels show.
// Inspection result codes become short labels, an image loses its 12-point margin, and fractions
// or numbers become percent texts. The panels call them where their fields show such values.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cocoa/bitmap_image.h"
#include "platform/system/property_list.h"

namespace q7n::ui {

class TransformerInspectionResult {
public:
    static bool allowsReverseTransformation() { return false; }
    // Nothing for nothing; 0 and above as the number ("%d"); -1 the empty text; the result
    // kinds below 0 as their short labels ("Hue", "S.-" ... "C.?"); any other code "???".
    static std::optional<std::string> transformedValue(std::optional<int> value);
};

class TransformerInsideImage {
public:
    static bool allowsReverseTransformation() { return true; }
    // Null for null; a copy of the image cut to its bounds inset by 12 points on every side
    // (null when nothing is left).
    static NSImagePtr transformedValue(const NSImagePtr& image);
    static NSImagePtr reverseTransformedValue(const NSImagePtr&) { return nullptr; }
};

class MyPercentTransformer {
public:
    static bool allowsReverseTransformation() { return true; }
    // "%ld%%" of fraction × 100 rounded to the nearest integer, halves to the even one.
    static std::string transformedValue(double fraction);
    // min(value, 100) / 100; no lower limit.
    static float reverseTransformedValue(double value);
    // The number at the start of the text (leading blanks skipped; 0 without one), as above.
    static float reverseTransformedValue(std::string_view text);
};

class PercentCharTransformer {
public:
    static bool allowsReverseTransformation() { return false; }
    // "%d%%" of the value truncated towards zero (held to the range of an int).
    static std::string transformedValue(double value);
};

// A transformer a panel's binding names: forward, and reverse where the transformer allows it,
// over the values a panel's dictionary holds.
struct NamedValueTransformer {
    std::function<plist::Value(const plist::Value&)> transformedValue;
    std::function<plist::Value(const plist::Value&)> reverseTransformedValue; // empty: none
    bool allowsReverseTransformation() const { return bool(reverseTransformedValue); }
};

// Registers the transformer under the name (a later one replaces an earlier of that name).
void setValueTransformer(std::string_view name, NamedValueTransformer transformer);
// The transformer registered under the name, or null.
const NamedValueTransformer* valueTransformerForName(std::string_view name);
// "MyPercentTransformer" and "PercentCharTransformer" registered by their names, over numbers (a
// text reads back through MyPercentTransformer as its leading number).
void registerSharedValueTransformers();

} // namespace q7n::ui
