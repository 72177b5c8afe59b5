// The calibration meter: the mean red, green and blue of a centred sample area of the live world,
// its hue, saturation and lightness, and the needle and hover geometry the meter view draws with.
//
// The measure is what the calibration loops steer by, so it follows the colour picker's HSL
// (RGB2HSL, imaging/filters/hsl.h) of the mean colour widened to 16 bits as (sum / n) * 257, and
// reports the 16-bit values divided by 256. No Qt here: the view (calibration/panels) only draws
// what this model says. Main thread only.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

namespace q7n::calibration {

// The sample area of a world of `bounds` at `ratio`: side = min(W * ratio, H * ratio) (each
// truncated) pixels wide, H * ratio high, centred by integer halving. Empty for ratio 0.
Rect meterSampleArea(const Rect& bounds, float ratio);

// Channel sums of `area` of a world: 32-bit pixels as bytes A, R, G, B; 16-bit big-endian 1-5-5-5
// pixels with each 5-bit channel c widened to c * 8 + c / 4; any other depth sums to zero. The
// area is clipped to the world.
struct MeterSums {
    double red = 0, green = 0, blue = 0;
    long pixels = 0;
};
MeterSums meterSums(GWorldPtr world, const Rect& area);

// The six meter values, each 0..255 (hue, saturation and lightness up to 255.996).
struct MeterValues {
    float red = 0, green = 0, blue = 0;
    float hue = 0, saturation = 0, lightness = 0;
};
MeterValues meterValues(const MeterSums& sums);

// The level a needle shows: the level rounded; an offset other than 0 moves it by -(offset - 128),
// limited to 0..255.
float meterNeedleLevel(float level, float offset);
// The needle's end in top-down view coordinates: level 0 points left, 128 straight up.
struct MeterPoint {
    double x = 0, y = 0;
};
MeterPoint meterNeedleEnd(double cx, double cy, double length, double level);

// The meter layout (centre from the top of the view, needle length) and the hover boxes (top,
// left, bottom, right from the top of the view): 1 the colour box around the three channel
// meters, 2 the lightness box.
struct MeterDial {
    double cx, cy, length;
};
inline constexpr MeterDial kMeterRed{50, 35, 28}, kMeterGreen{50, 75, 28}, kMeterBlue{50, 115, 28};
inline constexpr MeterDial kMeterHue{135, 35, 28}, kMeterSaturation{135, 75, 28},
    kMeterLightness{135, 115, 28};
inline constexpr MeterDial kMeterTarget{135, 115, 30};
inline constexpr Rect kMeterBoxes[2] = {{6, 22, 115, 79}, {85, 107, 115, 165}};

// The meter instrument: its settings and the values of its last measure.
class CalibMeter {
public:
    // Measures the board world gWorld when the ratio is 1.0 or more, else the live frame gVDWorld;
    // zeros without that world.
    void getRGB_HSL();
    void measure(GWorldPtr world);
    // Copies the six values into those given (any may be null).
    void rgb_hsl(float* red, float* green, float* blue, float* hue, float* saturation,
                 float* lightness) const;

    // The hover box under `mouse` (top-down view coordinates) at a drawing: 0 none; always 0 for
    // a camera that is neither FireWire nor IIDC and on a machine with the RGB-LED board.
    int hoverBox(double x, double y, bool rgbLedBoard) const;
    // The item a click asks of the calibration panel: 14 white balance on the colour box, 13
    // automatic lightness on the lightness box, 4 elsewhere; 0 when no click is pending.
    int clickItem() const;
    void mouseDown() { calibItemPartClick = calibItemPart != 0 ? 1 : 2; }

    float _red = 0, _green = 0, _blue = 0;
    float _hue = 0, _saturation = 0, _lightness = 0;
    float _ratio = 1.0f;
    int calibItemPart = 0;
    int calibItemPartClick = 0;
    int _FWType = 0;
    int _fwGainIndex = 0;
    float offsetR = 128, offsetG = 128, offsetB = 128;
};

} // namespace q7n::calibration
