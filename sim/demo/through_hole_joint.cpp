// A through-hole solder joint drawn into a lit scene.
#include "sim/demo/through_hole_joint.h"

#include <cmath>
#include <random>

namespace q7n::sim::demo {
namespace {

// The cut end of a lead: bare copper, roughened by the cutter.
const Material kLeadCut{{70, 125, 190}, Finish::Matte};
// Into the hole past the lead, and into a void, no light reaches far enough to come back.
const Material kHoleDark{{12, 12, 12}, Finish::Matte};

} // namespace

ThroughHoleJoint seededJoint(std::uint32_t seed, JointFault fault) {
    std::mt19937 random(seed);
    auto within = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    ThroughHoleJoint j;
    j.padDiameter = within(1800, 2200);
    j.leadDiameter = within(600, 800);
    j.holeDiameter = j.leadDiameter + within(250, 400);
    j.filletTop = within(45, 55);
    j.filletFoot = within(16, 20);
    j.fault = fault;
    j.blowholeDiameter = within(400, 550);
    j.blowholeAngle = within(0, 360);
    j.blowholePlace = within(0.4, 0.6);
    j.leadRest = within(0.3, 1.0);
    j.leadRestAngle = within(0, 360);
    return j;
}

void drawThroughHoleJoint(BoardScene& scene, cv::Point2d centre, const ThroughHoleJoint& j, double um) {
    const cv::Point2f c(centre);
    const double padR = j.padDiameter / 2 / um, leadR = j.leadDiameter / 2 / um,
                 holeR = j.holeDiameter / 2 / um;
    auto disc = [&](cv::Point2f at, double r, const Material& m, Slope s = {}) {
        scene.fillEllipse(at, cv::Size2f(float(2 * r), float(2 * r)), 0, m, s);
    };
    disc(c, padR, material::kPad);
    if (j.fault == JointFault::MissingSolder) {
        disc(c, holeR, kHoleDark);
    } else {
        // The fillet's rings from the rim inwards, each drawn over the one outside it: concave, so
        // its slope rises quickest near the lead.
        for (double r = padR; r > leadR; r -= 0.5) {
            const double t = (padR - r) / (padR - leadR); // 0 at the rim, 1 at the lead
            const double slope = j.filletFoot + (j.filletTop - j.filletFoot) * t * t;
            disc(c, r, material::kFillet, Slope{slope, 0});
        }
    }
    cv::Point2f lead = c;
    if (j.fault == JointFault::MissingSolder) {
        const double a = j.leadRestAngle * M_PI / 180, r = j.leadRest * (holeR - leadR);
        lead = cv::Point2f(float(centre.x + r * std::cos(a)), float(centre.y + r * std::sin(a)));
    }
    disc(lead, leadR, kLeadCut);
    if (j.fault == JointFault::Blowhole) {
        const double a = j.blowholeAngle * M_PI / 180, r = leadR + j.blowholePlace * (padR - leadR);
        const cv::Point2f at(float(centre.x + r * std::cos(a)), float(centre.y + r * std::sin(a)));
        disc(at, j.blowholeDiameter / 2 / um, kHoleDark);
    }
}

} // namespace q7n::sim::demo
