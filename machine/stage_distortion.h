// The stage's own distortion, corrected by the robot markers' corner tables of the preference
// record (model/settings/robot_marker_prefs.h): every move maps its nominal target onto the
// machine (aidDistortion) and the read-back position goes the other way (UnAidDistortion). The
// calibration that measures the tables is the robot markers' (inspection/markers/robot_markers.h).
// While no calibration is valid both leave every point alone.
#pragma once

#include <cstddef>

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"

namespace q7n::machine {

struct FloatCorner {
    float x = 0;
    float y = 0;
};

// Corner k of a table of the preference record (kPrefRobotMeasured or kPrefRobotNominal); all
// four corners of a table.
FloatCorner robotCorner(std::size_t table, int k);
void setRobotCorner(std::size_t table, int k, FloatCorner c);
void robotCorners(std::size_t table, FloatCorner out[4]);

} // namespace q7n::machine

// Nominal to machine and machine to nominal by the corner tables; 1 when corrected.
short aidDistortion(LongPoint* p);
short UnAidDistortion(LongPoint* p);
