// The Doughnut object's defaults and geometry. Every Doughnut field is addressed through the named
// offsets of model/objects/doughnut_fields.h.
#include "checks/stampkinds/doughnut_stamp.h"

#include <algorithm>
#include <cmath>

#include "model/objects/doughnut_fields.h"

namespace q7n::stampkinds {

namespace dn = q7n::obj::doughnut;

namespace {

// trunc(min(max(1, W × k), max(1, H × k))) in floating point, as the ring's geometry is defined.
short ringStep(const Rect& r, double k) {
    const double w = double(r.right - r.left), h = double(r.bottom - r.top);
    return short(std::trunc(std::min(std::max(1.0, w * k), std::max(1.0, h * k))));
}

} // namespace

short doughnutInsetOf(const Rect& outer, int insetPercent) {
    return ringStep(outer, double(insetPercent) / 100.0);
}

int doughnutOutsetOf(const Rect& pad, int insetPercent) {
    // Grown by W × f − W with f = 100 / (100 − inset); an inset above 99 would divide by zero or
    // turn the pad inside out, so it grows by the pad's own size instead.
    const double f = insetPercent > 99 ? 2.0 : 100.0 / double(100 - insetPercent);
    const double w = double(pad.right - pad.left), h = double(pad.bottom - pad.top);
    return int(std::trunc(std::min(std::max(1.0, w * f - w), std::max(1.0, h * f - h))));
}

int doughnutSectorStart(int start, int arc, int turn) {
    int s = start + turn;
    if (s > 360) s -= 360;
    return s - arc / 2;
}

} // namespace q7n::stampkinds

using namespace q7n::stampkinds;
namespace dn = q7n::obj::doughnut;
using q7n::obj::set;

void initDoughnut(OBJ** obj) {
    if (!obj || !*obj) return;
    (**obj).kind = kKindDONUT;
    set<SInt16>(obj, dn::kStartAngle2, kDoughnutStartAngle2);
    set<SInt16>(obj, dn::kArcAngle2, kDoughnutArcAngle2);
    set<SInt16>(obj, dn::kStartAngle1, kDoughnutStartAngle1);
    set<SInt16>(obj, dn::kArcAngle1, kDoughnutArcAngle1);
    set<SInt8>(obj, dn::kInset, kDoughnutInset);
    set<SInt8>(obj, dn::kSens, kDoughnutSens);
    set<UInt8>(obj, dn::kArea, kDoughnutArea);
    set<UInt8>(obj, dn::kRgb, kDoughnutRgbAuto);
    set<UInt8>(obj, dn::kShape, kDoughnutOval);
    set<UInt8>(obj, dn::kShortNGOnly, 0);
    set<SInt16>(obj, dn::kDetectBridge, 0);
    set<SInt16>(obj, dn::kRedEyeCheck, 0);
    set<SInt16>(obj, dn::kRedEyeVolume, kDoughnutRedEyeVolume);
    set<SInt16>(obj, dn::kRedEyeSense, kDoughnutRedEyeSense);
    set<SInt16>(obj, dn::kRedEyeDOAL, 0);
    set<SInt16>(obj, dn::kFoilResult, 0);
    set<UInt8>(obj, kObjWorldNo, kDoughnutWorld);
}

void RectDoughnut(OBJ** obj, Rect* outer, Rect* inner) {
    if (!obj || !*obj) return;
    const Rect r = (**obj).rect;
    if (outer) *outer = r;
    if (!inner) return;
    const short d = doughnutInsetOf(r, q7n::obj::get<SInt8>(obj, dn::kInset));
    *inner = Rect{short(r.top + d), short(r.left + d), short(r.bottom - d), short(r.right - d)};
}

void OuterRectDoughnut(OBJ** obj, Rect* r) {
    if (!obj || !*obj || !r) return;
    const int d = doughnutOutsetOf(*r, q7n::obj::get<SInt8>(obj, dn::kInset));
    // A large pad with a large inset grows past the coordinate range: stop at its edge rather
    // than wrap round into a turned-over rectangle.
    auto at = [](int v) { return short(std::clamp(v, -32768, 32767)); };
    *r = Rect{at(r->top - d), at(r->left - d), at(r->bottom + d), at(r->right + d)};
}

void CaptureDoughnut(OBJ**) {}
