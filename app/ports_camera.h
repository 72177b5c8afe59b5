// The application's answers to what the camera layer asks of the layers above it, and the camera's
// answers to the shell's camera services.
#pragma once

namespace q7n::app {

// Fills the camera's ports and the shell's camera services (once, at start-up).
void registerCameraPorts();
// The A/B continuous check's side button and its answers to the machine's put-position move and the
// product-number check (part of registerCameraPorts).
void registerABContinuousCheck();

} // namespace q7n::app
