// The stage calibration's fields of the preference record: the rectangle of the four robot
// markers at the corners of the stage travel, their marker records, the measured and nominal
// corner tables that correct the stage's own distortion, and the linear-scale factors.
//
// Corner order of the nominal table: 0 = (origin x, origin y), 1 = (origin x - span x, origin y),
// 2 = (origin x - span x, origin y - span y), 3 = (origin x, origin y - span y). Each table holds
// four (f32 x, f32 y) pairs in stage units; the measured table is where the stage must be sent to
// reach each nominal corner.
#pragma once

#include <cstddef>

#include "model/settings/prefers.h"

enum RobotMarkerPrefField : std::size_t {
    kPrefRobotOriginX = 76,           // s32: x of corner 0 of the robot-marker rectangle
    kPrefRobotOriginY = 80,           // s32: y of corner 0
    kPrefRobotSpanX = 84,             // s32: width of the rectangle (the same word as kPrefStageAreaX)
    kPrefRobotSpanY = 88,             // s32: height (the same word as kPrefStageAreaY)
    kPrefRobotMarkers = 200,          // 4 x 90-byte MarkerRec, one per corner
    kPrefRobotMeasured = 560,         // 4 x (f32 x, f32 y): measured corners
    kPrefRobotNominal = 592,          // 4 x (f32 x, f32 y): nominal corners
    kPrefDistortionValid = 624,       // s32: 1 while the corner tables are valid
    kPrefCalibrationCounter = 682,    // s32: raised when a calibration is accepted (kPrefUpdateFlag)
    kPrefNewMarkerSize = 686,         // s32: size handed to the editor for a new board marker
    kPrefRobotMarkerSize = 690,       // s32: size handed to the editor while a robot marker is taught
    kPrefRobotSearchSetting = 1118,   // s32: the marker search's setting word (syscon2 entry 108)
    kPrefRobotPictureSettings = 1138, // 4 x 5 s32: the teaching object's flags and filter values
    kPrefRobotPictureSettingsSize = 20,
    kPrefLinearScaleOn = 1694, // s32: bit 0 stores the measured linear-scale factors
    kPrefLinearScaleX = 1698,  // f32: stage-to-encoder factor x, 1.0 by default
    kPrefLinearScaleY = 1702,  // f32: factor y
};

inline constexpr int kRobotMarkerCount = 4;

static_assert(offsetof(Prefers, robotMarker) == kPrefRobotMarkers);
static_assert(offsetof(Prefers, roboConer) == kPrefRobotMeasured);
static_assert(offsetof(Prefers, realConer) == kPrefRobotNominal);
static_assert(offsetof(Prefers, distortionAvtive) == kPrefDistortionValid);
static_assert(offsetof(Prefers, updateflag) == kPrefCalibrationCounter);
static_assert(kPrefNewMarkerSize == offsetof(Prefers, syscon2));
static_assert(kPrefRobotMarkers + kRobotMarkerCount * 90 == kPrefRobotMeasured);
static_assert(kPrefRobotMeasured + kRobotMarkerCount * 8 == kPrefRobotNominal);

// The robot marker k's record and its picture settings.
constexpr std::size_t robotMarkerOffset(int k) {
    return kPrefRobotMarkers + std::size_t(k) * 90;
}
constexpr std::size_t robotPictureSettingsOffset(int k) {
    return kPrefRobotPictureSettings + std::size_t(k) * kPrefRobotPictureSettingsSize;
}
// Corner k's x in a table (the y follows 4 bytes later).
constexpr std::size_t robotCornerOffset(std::size_t table, int k) {
    return table + std::size_t(k) * 8;
}
