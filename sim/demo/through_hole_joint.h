// A through-hole solder joint as the camera sees it from the board's solder side: a round pad of
// tinned copper round the drilled hole, the lead's cut end in the middle (bare copper, matte from
// the cutter), and the solder's fillet, a concave cone from the lead down to the pad's rim, its
// slope falling from `filletTop` degrees by the lead to `filletFoot` at the rim, so that each ring
// light shows a band of it.
//
// The faults: missing solder leaves the pad flat and the hole open round the lead (the dark gap
// between the lead and the hole's wall), the lead resting off the hole's centre where the part's
// insertion left it, as the solder's pull no longer centres it; a blowhole is a void that gas
// left in the fillet, a round pit whose walls keep every light out.
//
// Sizes are in µm and drawn from a seed within what such joints measure (pads of 1.8 to 2.2 mm,
// leads of 0.6 to 0.8 mm); the joint is drawn at the scene's scale (µm per scene pixel).
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>

#include "sim/board_scene.h"

namespace q7n::sim::demo {

enum class JointFault { None, MissingSolder, Blowhole };

struct ThroughHoleJoint {
    double padDiameter = 2000;  // µm
    double holeDiameter = 1000; // µm
    double leadDiameter = 700;  // µm
    double filletTop = 50;      // degrees, by the lead
    double filletFoot = 18;     // degrees, at the pad's rim
    JointFault fault = JointFault::None;
    double blowholeDiameter = 450; // µm
    double blowholeAngle = 0;      // degrees in the picture, where round the lead the void lies
    double blowholePlace = 0.5;    // from the lead's edge (0) to the pad's rim (1)
    // Without solder: how far off the hole's centre the lead rests, from centred (0) to against
    // the wall (1), and towards where (degrees in the picture).
    double leadRest = 0;
    double leadRestAngle = 0;
};

// A joint of the seed with the fault.
ThroughHoleJoint seededJoint(std::uint32_t seed, JointFault fault);
// Draws the joint centred at `centre` (scene pixels), `micronsPerPixel` µm a scene pixel.
void drawThroughHoleJoint(BoardScene& scene, cv::Point2d centre, const ThroughHoleJoint& joint,
                          double micronsPerPixel);

} // namespace q7n::sim::demo
