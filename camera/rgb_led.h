// The board light mixed from three channels (red, green, blue) on controller boards with coloured
// LEDs: which light each channel drives, the level and on/off setters, the automatic balance to a
// neutral mid-grey, the stored levels and the RGB LED window's model and meter refresh.
//
// Channel mapping (side LED red / blue; RGB DOAL2 = second DOAL unit on the RGB board):
//   red   -> side lamp           | blue LED (RGB DOAL2) or white LED
//   green -> green LED (RGB DOAL2) or the steady DOAL light
//   blue  -> blue LED (RGB DOAL2) or white LED | side lamp
// A level command goes out only when the level differs from the one last sent; the white level is
// never sent on RGB DOAL2 machines.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "camera/rgb_led_model.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::camera {

enum class RgbLight { sideLamp, greenLED, blueLED, doalSteady, whiteLED };

// The light a channel (0 red, 1 green, 2 blue) drives on this machine.
RgbLight rgbChannelLight(int channel);
// The level setter of a channel (without the live-view refresh) and its on/off switch.
void applyRGBChannelLevel(int channel, long level);
void applyRGBChannelOn(int channel, bool on);
// The level of a channel read back from its light, and whether it is on.
long rgbChannelLevel(int channel);
bool rgbChannelOn(int channel);

// The mean colour of the world over its bounds as fractions of full scale (16-bit mean / 65535).
std::array<double, 3> rgbFractionsOf(GWorldPtr world);

// The automatic balance's course, for the callers that report it.
struct AutoRGBResult {
    bool success = false;         // all three fractions inside (0.495, 0.505)
    int iterations = 0;           // measurements taken
    int nearHits = 0;             // measurements inside (0.48, 0.52) counted as near hits
    bool bestApplied = false;     // the levels of the best near hit were applied at the end
    std::string error;            // the limit text shown, or empty
    std::array<long, 3> levels{}; // the levels in use at the end
};

// The balance with its measurement given: `measure(frames)` grabs that many frames and answers the
// fractions of the picture. AutoRGB_LED runs it on the camera's board view.
using RGBMeasure = std::function<std::array<double, 3>(int frames)>;
AutoRGBResult runAutoRGB(const RGBMeasure& measure, void (*idle)());
// The balance on the camera: grabs, the live frame into the board view, its mean colour.
AutoRGBResult autoRGBOnCamera(void (*idle)());

// The window's model over the lights (one per window; stateless apart from the levels kept).
class RgbLedLights final : public panels::RgbLedModel {
public:
    RgbLedLights();
    panels::RgbLedState state() const override;
    void setLevel(panels::RgbChannel channel, int level) override;
    void setEnabled(panels::RgbChannel channel, bool on) override;
    void setGain(int gain) override;
    void buttonAction(int tag) override;
    // Re-reads the on/off states and the gain (the window shown again).
    void refresh();

private:
    panels::RgbLedState state_;
};

// The window's side of the camera layer: opening it (once) and redrawing its meters with the
// three fractions. Until the window layer registers, there is no window.
struct RgbLedWindowHooks {
    static constexpr const char* kHookBag = "camera.rgbLedWindow";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    Slot<bool(panels::RgbLedModel& model)> openRgbLedWindow{"openRgbLedWindow",
                                                            [](panels::RgbLedModel&) { return false; }};
    Slot<void(double red, double green, double blue)> showLevels{"showLevels", [](double, double, double) {}};
};

// The window was closed: the next idle refresh finds it shut.
void rgbLedWindowClosed();

} // namespace q7n::camera

short Open_VuzoRGB_LED_Win(void*);
// Called with each new frame: refreshes the meters at most every 6 ticks while the window is open;
// answers whether it is open.
bool idle_Open_VuzoRGB_LED_Win(GWorldPtr world);
void AutoRGB_LED(void (*idle)());
void Set2NowRGBLevel();
// The meter strip: picture 149 copied three times, 51 pixels apart, into a 153 x 31 32-bit world;
// the first call only, later calls answer none. The caller owns the world.
GWorldPtr GetRGBMeterImage();

extern template class q7n::hooks::Hooks<q7n::camera::RgbLedWindowHooks>;
