// The small floating panel "VuzoMAIN_LED" that sets one light's brightness with a slider: the main
// white LED (kind 0, machines without the DOAL window) or the side white LED of the red and white
// side LED (kind 1). It shows the level, stores it as the preference level (tag 1), reverts to the
// level it had when it opened (tag 2) and, for the side white LED, switches the LED on and off with
// its on/off box (tag 3).
//
// The level is a property bound to the slider: setting it only stores the value (gWLED_PWM or
// gSideRedWhiteLED_PWM); reading it applies it to the light, and the panel reads it back after
// every change, as a binding does. A level command goes out only when the level differs from the
// copy last sent.
//
// One controller serves both kinds and one panel is open at a time: opening either while one is
// open does nothing. The panel itself sits above this layer with the window toolkit, asked for
// once through MainLEDPanelHooks; without a toolkit there is no window and the model works alone.
// Main thread only.
#pragma once

#include <memory>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

// The side white LED's level (100 at start) and the level last sent for it (-1: nothing sent yet,
// so the first level always goes out).
extern SInt32 gSideRedWhiteLED_PWM;
extern SInt32 gSideRedWhiteLED_PWM0;

namespace q7n::camera {

class VuzoMAIN_LED;

// The panel as the model sees it.
class MainLEDFace {
public:
    virtual ~MainLEDFace() = default;
    // The model's kind, titles, level and on/off state changed: the controls show them again.
    virtual void showModel() = 0;
    // At the floating level, to the front and key.
    virtual void orderFront() = 0;
};

// What the model asks of the window toolkit.
struct MainLEDPanelHooks {
    static constexpr const char* kHookBag = "camera.mainLedPanel";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Builds the "VuzoMAIN_LED" panel for the controller; none without a window toolkit.
    Slot<std::unique_ptr<MainLEDFace>(VuzoMAIN_LED& owner)> loadVuzoMAIN_LEDNib{
        "loadVuzoMAIN_LEDNib", [](VuzoMAIN_LED&) { return std::unique_ptr<MainLEDFace>(); }};
};

inline MainLEDPanelHooks& mainLEDPanelHooks() {
    return hooks::Hooks<MainLEDPanelHooks>::get();
}

// The panel's buttons by tag.
enum : int { kMainLEDStore = 1, kMainLEDRevert = 2, kMainLEDOnOff = 3 };

class VuzoMAIN_LED {
public:
    // The one controller, made on first use (its panel with its first opening); the second answers
    // null until then.
    static VuzoMAIN_LED& getSharedController();
    static VuzoMAIN_LED* sharedControllerIfMade();
    // Drops the controller and its panel (tests and the end of the run); the panel counts as closed.
    static void releaseSharedController();
    ~VuzoMAIN_LED();
    VuzoMAIN_LED(const VuzoMAIN_LED&) = delete;
    VuzoMAIN_LED& operator=(const VuzoMAIN_LED&) = delete;

    // Opens for kind 0 (main LED) or 1 (side white LED), unless a panel is open; false when one was.
    bool open(long kind);
    // The panel was closed: hidden, no longer open; the side white LED goes off.
    void windowClosed();

    // The `mainLED` property: the setter stores, the getter applies the level to the light and
    // answers it (0 for another kind).
    void setMainLED(long level);
    long mainLED();
    // The value the slider shows, without applying it.
    long level() const;
    // The slider moved: stored, then read back (applied), as the binding does.
    void levelChanged(long level);

    // The on/off box (kind 1 only): shown, and its state.
    bool useTurnOnOff() const { return useTurnOnOff_ != 0; }
    bool turnOn() const { return turnOn_ != 0; }
    void setTurnOn(bool on) { turnOn_ = on ? 1 : 0; }

    // A button of the panel by tag; other tags do nothing.
    void mAction(int tag);

    long kindOfLED() const { return _kindOfLED; }
    // The level the panel opened with (what Revert goes back to).
    long originalLevel() const;
    const char* windowTitle() const;
    const char* boxTitle() const;
    MainLEDFace* mWindow() const { return face_.get(); }

private:
    VuzoMAIN_LED() = default;

    SInt32 _kindOfLED = 0;
    UInt8 useTurnOnOff_ = 0;
    UInt8 turnOn_ = 0;
    std::unique_ptr<MainLEDFace> face_;
    bool faceAsked_ = false;
};

// Whether a main or side LED panel is open now.
bool isOpenMainLEDPanel();

} // namespace q7n::camera

// Open the panel for the main LED (kind 0) or the side white LED (kind 1) unless a panel is open;
// 0.
short Open_VuzoMAIN_LED_Win(void*);
short Open_SideRedWhiteLED_Win(void*);
// Sends the side white LED level: 1 without sending on the RGB board or when the level equals the
// one last sent, else the command's result.
short SideRedWhiteLED_PWM(long level);
// Switch the side white LED on ("O24") and off ("O-23", then "O-24" when that succeeded), only on
// machines with the red and white side LED.
void sideWhiteON();
void sideWhiteOFF();

extern template class q7n::hooks::Hooks<q7n::camera::MainLEDPanelHooks>;
