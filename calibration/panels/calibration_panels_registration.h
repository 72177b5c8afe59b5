// The calibration windows' answers for the setting panels below them.
#pragma once

namespace q7n::calibration {

// Fills the slots; called once by the application's start-up list.
void registerCalibrationPanels();

} // namespace q7n::calibration
