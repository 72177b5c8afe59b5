// The calibration's answers for the layers below it: the temporary camera and lighting sets.
#pragma once

namespace q7n::calibration {

// Fills the slots; called once by the application's start-up list.
void registerCalibration();

} // namespace q7n::calibration
