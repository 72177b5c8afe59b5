// The camera simulator's depth of field: a frame taken with the focus plane `distance` away from
// the board (0.01 mm) is blurred by a Gaussian whose standard deviation grows with the distance,
// so that a focus search on the simulated camera finds a single sharpest height.
#pragma once

#include <opencv2/core.hpp>

namespace q7n::sim {

// Standard deviation in pixels for 0.01 mm of defocus.
inline constexpr double kDefocusSigmaPerUnit = 0.05;

// The picture as the camera sees it `distance` away from its focus plane (the sign does not
// matter); an unchanged copy below a tenth of a pixel.
cv::Mat defocus(const cv::Mat& picture, double distance, double sigmaPerUnit = kDefocusSigmaPerUnit);

} // namespace q7n::sim
