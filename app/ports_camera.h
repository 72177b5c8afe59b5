// The application's answers to what the camera layer asks of the layers above it, and the camera's
// answers to the shell's camera services.
#pragma once

namespace q7n::app {

// Fills the camera's ports and the shell's camera services (once, at start-up).
void registerCameraPorts();

} // namespace q7n::app
