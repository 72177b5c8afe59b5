// The system's own camera path opened on a simulated camera, and closed again, the way the camera
// tests and the board view's tests on the simulator do it.
#pragma once

#include <string>

#include "camera/digitiser.h"
#include "camera/digitiser_config.h"
#include "camera/live_capture.h"
#include "platform/system/user_defaults.h"

namespace q7n::test {

// Chooses the simulated back end on socket and opens the camera path; the caller checks
// gCameraOpenError and cameraPathOpen().
inline void openSimulatedCameraPath(const std::string& socket) {
    UserDefaults::standard().set(kCameraBackEndKey, std::string("simulated"));
    UserDefaults::standard().set(kCameraSimSocketKey, socket);
    doSetUpRecode(nullptr, 0);
}

// Closes the path, drops the digitiser and forgets the back-end choice, so that no later test
// reads a stale socket.
inline void closeSimulatedCameraPath() {
    doCloseRecode();
    camera::installDigitiser(nullptr);
    UserDefaults::standard().remove(kCameraSimSocketKey);
    UserDefaults::standard().remove(kCameraBackEndKey);
}

} // namespace q7n::test
