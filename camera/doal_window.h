// The DOAL window: the engineer's bench for the machine's lights, over the DOAL pane's controls
// (camera/doal_pane_face.h). One window at a time; while it is open every live frame passes
// through OperationDOAL instead of the ordinary DOAL step.
//
// Invariants:
//  - every light command goes out with the change of its mirrored flag or last-sent level
//    (machine/lighting_state.h), so a level is never sent twice in a row and an output command
//    only when its flag says the output is in the other state;
//  - in separate mode a frame may be shown under another world kind than the one wanted (the side
//    colour kept, saturation rejected, mixed red), but gWantsWorld is the wanted kind again when
//    OperationDOAL returns, so the rest of the system never sees the shown kind;
//  - the timing test saves at most 63 pictures per switch-on; it lives until it is switched off,
//    also across openings of the window.
#pragma once

#include <array>

#include "camera/doal_pane_face.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::camera {

// What the DOAL window asks of the layers above the camera: the unevenness reference file and the
// colour services of the colour checks, the picture file of a timing error, and the side lamp's
// stored level. Until registered: no file is written or erased, frames keep their colours, no
// picture is saved and the side lamp layer keeps its level.
struct DOALWindowHooks {
    static constexpr const char* kHookBag = "camera.doalWindow";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Writes the world as the unevenness reference file: 0 when written, else the failure.
    Slot<int(GWorldPtr world)> SaveUnevenWorldFile{"SaveUnevenWorldFile", [](GWorldPtr) { return 0; }};
    // Deletes the reference file: 0 deleted, -43 none.
    Slot<OSErr()> KillUnevenWorldFile{"KillUnevenWorldFile", [] { return OSErr(-43); }};
    // Subtracts each channel's minimum over rect.
    Slot<void(GWorldPtr world, Rect rect)> BrightnessUnevennessMinusMin{"BrightnessUnevennessMinusMin",
                                                                        [](GWorldPtr, Rect) {}};
    // Turns rect grey, noting its mean colour.
    Slot<void(GWorldPtr world, Rect rect, RGBColor* mean)> ToGray{"ToGray",
                                                                  [](GWorldPtr, Rect, RGBColor*) {}};
    // The DOAL colour correction and the mean lightness with the channel differences.
    Slot<void(GWorldPtr world, long stepG, long stepX, long mode)> Aid_DOAL_Color{
        "Aid_DOAL_Color", [](GWorldPtr, long, long, long) {}};
    Slot<long(GWorldPtr world, Rect* rect, long* diffG, long* diffX, long mode)> Aid_DOAL_Color_GetDiff{
        "Aid_DOAL_Color_GetDiff", [](GWorldPtr, Rect*, long* g, long* x, long) {
            if (g) *g = 0;
            if (x) *x = 0;
            return 0L;
        }};
    // Saves the picture as an image file named after the date and time.
    Slot<void(GWorldPtr world)> SaveGWorldImage{"SaveGWorldImage", [](GWorldPtr) {}};
};

// The window's logic. The pane is its face; without one the object exists but has no controls.
class TDOALWin {
public:
    TDOALWin();
    TDOALWin(const TDOALWin&) = delete;
    TDOALWin& operator=(const TDOALWin&) = delete;
    // Puts the lights back (RemoveParam), clears both view switches and the open window.
    virtual ~TDOALWin();
    // The pane was closed: deletes the object; 0.
    virtual long windowClosed();
    // The lights back to the registered levels and white; the LEDs asleep at the put position.
    virtual void RemoveParam();
    virtual void controlHit(const DOALControl& control);
    // Hides a showing help tag; 0.
    virtual long mouseMoved(WindowRef window, void* event);

    // A slider's value applied to its light or level (sliders 1 to 6), then the live view.
    void setLightnessWithControl(const DOALControl& slider);
    // One live frame.
    void OperationDOAL(GWorldPtr world);

    // Fields, as the window keeps them.
    DOALPaneFace* pane = nullptr;
    UInt8 gray = 0;
    UInt8 separate = 0;
    SInt32 darkLevel = 100;
    UInt8 unevenness = 0;
    GWorldPtr videoWorld = nullptr;
    SInt32 hiLevel = 100;
    RGBColor meanColor{};
    UInt8 priority = 1;
    std::array<DOALControl, 7> sliders{};
    UInt8 helpShown = 0;
    UInt32 lights = 0; // bit 0 white, bit 1 steady DOAL, bit 2 side lamp

private:
    SInt32 value(OSType kind, SInt32 number) const;
    bool ticked(SInt32 box) const;
    void tick(SInt32 box, bool on);
    void setSliderFromText(SInt32 slider, SInt32 text);
    void whiteOn();
    void whiteOff();
    void sideLampOff();
    void steadyDOALOn();
    void uniformityBox(bool ticked);
    void enterColourAid();
    void RemoveDOALColor();
    void sleepLights();
};

// The open window, or none.
TDOALWin* isOpendDOALWin();
// Opens the window unless one is open; offline: opened for editing without a machine.
void newDOALWin(unsigned char offline);
// Puts the lights back to white; the window object stays.
void closeDOALWin();

// The pane's controls forwarded to the open window; nothing without one.
void checkAction(const DOALControl& control);
void buttonAction(const DOALControl& control);
void sliderAction(const DOALControl& control);
void SliderFeedbackProc(const DOALControl& control, short part);
// The pane was closed: the window object goes.
void DOAL_windowClosed();

// One live frame through the open window's processing step.
void OperationDOAL(GWorldPtr world);

// The timing test's counter (0 off; 1 + the pictures saved since it was switched on).
long doalTimingTestCounter();

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::DOALWindowHooks>;
