// The IIDC feature table and the one access routine. The remembered digitiser is only used while it
// is still the current one, so that a replaced digitiser is never reached through the table.
#include "camera/iidc_features.h"

#include <algorithm>

using q7n::camera::Digitiser;
using q7n::camera::IIDCFeatureSettings;

namespace {

// Taking the text as an array of exactly five chars makes a specifier that is not four characters
// long a compile error.
constexpr IIDCFeature entry(const char (&spec)[5], const char* name) {
    return IIDCFeature{FOUR_CHAR_CODE(spec), name, 0, 0, 0, 0};
}

// Capability bits of a usable feature, and of one with an automatic mode.
constexpr UInt32 kUsableMask = 0x25;
constexpr UInt32 kAutoCapable = 0x08;

// Compares addresses only, so the remembered pointer is not followed until it matches the current
// digitiser.
Digitiser* rememberedDigitiser() {
    if (!iiDC_VideoChannel) return nullptr;
    if (!q7n::camera::hasDigitiser() || &q7n::camera::currentDigitiser() != iiDC_VideoChannel) return nullptr;
    return iiDC_VideoChannel;
}

} // namespace

// iiDC_Getparms reads in this order and answers with the last read, so the final entry decides its
// result.
const std::array<IIDCFeature, kIIDCFeatureCount> iiDCFeatureList0 = {{
    entry("hue ", "Hue"),         entry("satu", "Saturation"),   entry("shrp", "Sharpness"),
    entry("brit", "Brightness"),  entry("gain", "Gain"),         entry("iris", "Iris"),
    entry("shtr", "Shutter"),     entry("xpsr", "Exposure"),     entry("whbu", "BalanceU"),
    entry("whbv", "BalanceV"),    entry("gmma", "Gamma"),        entry("temp", "Temperature"),
    entry("zoom", "Zoom"),        entry("fcus", "Focus"),        entry("pan ", "Pan"),
    entry("tilt", "Tilt"),        entry("opft", "OpticalFL."),   entry("trgr", "Trigger"),
    entry("cpsz", "CaptureSize"), entry("cpql", "CaptureQ"),     entry("fpnt", "FocusPoint"),
    entry("eden", "EdgeEnhan"),   entry("lhnt", "LightingHint"),
}};

std::array<IIDCFeature, kIIDCFeatureRoom> iiDCFeatureList{};
Digitiser* iiDC_VideoChannel = nullptr;

// Searches the 23 filled entries and leaves out the spare one. Until iiDC_Getparms has run, the
// specifiers are all 0 and no real code is found.
IIDCFeature* iiDC_find(OSType specifier) {
    auto end = iiDCFeatureList.begin() + kIIDCFeatureCount;
    auto it = std::find_if(iiDCFeatureList.begin(), end,
                           [&](const IIDCFeature& f) { return f.specifier == specifier; });
    return it == end ? nullptr : &*it;
}

// Reads the feature's settings first in both directions, because a write needs the capability bits
// and the raw span too. Each pointer may be null; a write then takes flags or value as 0.
short iiDC_setGetdata(OSType specifier, UInt32* flags, double* value, double* min, double* max, bool write) {
    Digitiser* dig = rememberedDigitiser();
    if (!dig || !dig->isIIDC()) return 0;
    IIDCFeatureSettings settings;
    if (dig->getIIDCFeature(specifier, &settings) != 0) return 0;
    if ((settings.capability & kUsableMask) == 0) return 0;
    const double span = double(settings.rawMaximum) - double(settings.rawMinimum);
    if (write) {
        const UInt32 asked = flags ? *flags : 0;
        // Bit 0x2 in the asked flags selects 0x26 instead of 0x25, and bit 0x8 is carried over:
        // asked 0x0A gives 0x2E.
        UInt32 state = (asked & 0x2) ? 0x26 : 0x25;
        if (asked & 0x8) state |= 0x08;
        settings.stateFlags = state;
        // A feature without span cannot take a fraction of it: write its only value.
        settings.stateValue = span != 0 ? float((value ? *value : 0) / span) : 0.0f;
        dig->setIIDCFeature(specifier, settings);
        return 1;
    }
    if (flags) *flags = settings.stateFlags | ((settings.capability & kAutoCapable) ? 0 : kIIDCNoAutoMode);
    if (min) *min = settings.rawMinimum;
    if (max) *max = settings.rawMaximum;
    // Adding 0.5 before the cut to long rounds to the nearest step. With a raw range of 100 to
    // 300, a state value of 0.25 gives 50, not 150, since the minimum is not added.
    if (value) *value = double(long(double(settings.stateValue) * span + 0.5));
    return 1;
}

short iiDC_getdata(OSType specifier, UInt32* flags, double* value, double* min, double* max) {
    return iiDC_setGetdata(specifier, flags, value, min, max, false);
}

short iiDC_setdata(OSType specifier, UInt32 flags, double value) {
    return iiDC_setGetdata(specifier, &flags, &value, nullptr, nullptr, true);
}

// The digitiser is remembered before the loop because iiDC_getdata reaches it through that
// pointer. A feature that cannot be read keeps its zero range and is marked not available.
short iiDC_Getparms(Digitiser* digitiser) {
    iiDC_VideoChannel = digitiser;
    iiDCFeatureList = {};
    std::copy(iiDCFeatureList0.begin(), iiDCFeatureList0.end(), iiDCFeatureList.begin());
    short result = 0;
    for (int i = 0; i < kIIDCFeatureCount; ++i) {
        IIDCFeature& f = iiDCFeatureList[std::size_t(i)];
        UInt32 flags = 0;
        result = iiDC_getdata(f.specifier, &flags, &f.value, &f.minimum, &f.maximum);
        if (result == 0) {
            f.flags |= kIIDCNotAvailable;
            continue;
        }
        // Bit 31 belongs to the table, so it is cleared from what the camera reported.
        f.flags = flags & ~kIIDCNotAvailable;
        const OSType s = f.specifier;
        // Only the table entry takes the middle value; nothing is sent to the camera.
        if (s == FOUR_CHAR_CODE("brit") || s == FOUR_CHAR_CODE("gain") || s == FOUR_CHAR_CODE("hue ") ||
            s == FOUR_CHAR_CODE("satu"))
            f.value = (f.minimum + f.maximum) * 0.5;
    }
    return result;
}

// Reads the camera again and refreshes the table entry before converting. With a span of 255, raw
// 128 becomes 128 * 257 = 32896.
short iiDC_getValue(OSType specifier, UInt16* value) {
    IIDCFeature* f = iiDC_find(specifier);
    if (!f || (f->flags & kIIDCNotAvailable)) return -1;
    UInt32 flags = 0;
    double raw = 0, min = 0, max = 0;
    if (iiDC_getdata(specifier, &flags, &raw, &min, &max) == 0) return -1;
    f->flags = flags & ~kIIDCNotAvailable;
    f->value = raw;
    f->minimum = min;
    f->maximum = max;
    const double span = max - min;
    // An empty span would divide by zero; the entry is already refreshed by then.
    if (span <= 0) return -1;
    const double v = std::clamp(raw * 65535.0 / span + 0.5, 0.0, 65535.0);
    if (value) *value = UInt16(v);
    return 0;
}

// Scales by the range held in the table without reading it again, so iiDC_Getparms must have run.
// The stored flags go back with the value and keep the modes last read.
short iiDC_setValue(OSType specifier, UInt16 value) {
    IIDCFeature* f = iiDC_find(specifier);
    if (!f || (f->flags & kIIDCNotAvailable)) return -1;
    const double raw = (f->maximum - f->minimum) * value / 65535.0 + 0.5;
    iiDC_setdata(specifier, f->flags, raw);
    return 0;
}
