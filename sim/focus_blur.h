// The camera simulator's depth of field: a frame taken with the focus plane `distance` away from
// the board (0.01 mm) is blurred by a Gaussian whose standard deviation grows with the distance,
// so that a focus search on the simulated camera finds a single sharpest height.
#pragma once

#include <opencv2/core.hpp>

namespace q7n::sim {

// The lens's own blur in focus, and the standard deviation in pixels each 0.01 mm of defocus adds.
// (Without the blur in focus, a slightly defocused frame of the sharp generated board would show
// more strong edges than the focused one: each step edge spreads over two pixels.)
inline constexpr double kFocusSigma = 0.8;
inline constexpr double kDefocusSigmaPerUnit = 0.02;

// The picture as the camera sees it `distance` away from its focus plane (the sign does not
// matter): blurred with sigma = focusSigma + |distance| x sigmaPerUnit.
cv::Mat defocus(const cv::Mat& picture, double distance, double sigmaPerUnit = kDefocusSigmaPerUnit,
                double focusSigma = kFocusSigma);

} // namespace q7n::sim
