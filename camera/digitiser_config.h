// The choice of the camera's back end by configuration: the user defaults name it, and
// openConfiguredDigitiser() makes it, opens it and installs it as the current digitiser.
//
// Keys of the user defaults:
//   "cameraBackEnd"     "simulated" (the simulator's camera; the default), "v4l2" (a real camera),
//                       or "none" (no camera: the null digitiser stays)
//   "cameraSimSocket"   the simulator camera's socket (default: q7n-camera.sock in the runtime
//                       folder)
//   "cameraV4L2Device"  the V4L2 device (default "/dev/video0")
//   "cameraV4L2Turn180" whether the V4L2 camera's picture is turned by 180 degrees (default no)
//   "cameraCaptureKind" the kind of camera the back end serves: "firewire" (the default: a
//                       FireWire camera whose kind the path reads from its format), a capture
//                       board "board2", "board4", "board8", "board16", or a USB 3 camera
//                       "usb3-4", "usb3-8", "usb3-17", "usb3-18" (the number is the kind of
//                       isPCIVideo / isUSB3Video the path sets; its display mode, live view, frame
//                       rate and frame geometry follow, camera/live_capture.h)
// An unknown back-end name is refused with a log line and no digitiser, never guessed; an unknown
// capture kind is refused with a log line and the FireWire kind is kept.
#pragma once

#include "camera/digitiser.h"
#include "platform/system/user_defaults.h"

#include <memory>
#include <string>

inline constexpr const char* kCameraBackEndKey = "cameraBackEnd";
inline constexpr const char* kCameraSimSocketKey = "cameraSimSocket";
inline constexpr const char* kCameraV4L2DeviceKey = "cameraV4L2Device";
inline constexpr const char* kCameraV4L2Turn180Key = "cameraV4L2Turn180";
inline constexpr const char* kCameraCaptureKindKey = "cameraCaptureKind";

namespace q7n::camera {

enum class BackEnd { none, simulated, v4l2, unknown };

struct DigitiserConfig {
    BackEnd backEnd = BackEnd::simulated;
    std::string backEndName = "simulated"; // as configured
    std::string simSocket;
    std::string v4l2Device = "/dev/video0";
    bool turn180 = false;
    // The declared capture kind: at most one of the two is non-zero (both 0: FireWire).
    SInt32 captureBoardKind = 0;
    SInt32 usb3Kind = 0;
};

// The capture kind of a "cameraCaptureKind" name into config; false (config untouched) for a name
// that is not one of the kinds above.
bool parseCaptureKind(const std::string& name, DigitiserConfig& config);

// The configuration as the user defaults give it, with the defaults above for absent keys.
DigitiserConfig readDigitiserConfig(UserDefaults& defaults = UserDefaults::standard());
// The back end of a configuration, not yet opened; null for none and unknown.
std::unique_ptr<Digitiser> makeDigitiser(const DigitiserConfig& config);
// Makes and opens the configured back end and installs it as the current digitiser. Answers 0,
// or the failure (kDigitiserAbsent for "none" or an unknown name, the open's failure otherwise);
// on failure the null digitiser is current.
OSErr openConfiguredDigitiser();
OSErr openConfiguredDigitiser(const DigitiserConfig& config);

} // namespace q7n::camera
