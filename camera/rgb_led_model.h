// What the RGB LED window shows and asks: the narrow interface between the window (its sliders,
// check boxes, buttons and meters, addressed by tag) and the lighting layer that drives the lights.
// No Qt here, so that the lighting layer implements it without the widgets.
#pragma once

#include <array>

namespace q7n::panels {

// Channels in the window's order.
enum RgbChannel { kRgbRed = 0, kRgbGreen = 1, kRgbBlue = 2 };

struct RgbLedState {
    std::array<int, 3> level{};  // current levels 0..255
    std::array<int, 3> stored{}; // levels of the preference record
    std::array<bool, 3> enabled{};
    int gain = 0;
};

class RgbLedModel {
public:
    virtual ~RgbLedModel() = default;
    virtual RgbLedState state() const = 0;
    virtual void setLevel(RgbChannel channel, int level) = 0;
    virtual void setEnabled(RgbChannel channel, bool on) = 0;
    virtual void setGain(int gain) = 0;
    // Buttons: 1 restore the stored levels, 2 save the current ones, 3 the automatic balance.
    virtual void buttonAction(int tag) = 0;
};

} // namespace q7n::panels
