// The Doughnut object's defaults and geometry. Every Doughnut field is addressed through the named
// offsets of model/objects/doughnut_fields.h.
#include "checks/stampkinds/doughnut_stamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "imaging/quartz/quartz_drawing.h"
#include "model/objects/doughnut_fields.h"
#include "model/stamps/stamp_copy.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"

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

namespace {

struct DoughnutField {
    std::size_t offset;
    std::size_t width;
};

// The parameters a stamp hands to its objects; the last four are the copper-foil ones.
constexpr DoughnutField kDoughnutParameters[] = {
    {dn::kInset, 1},       {dn::kSens, 1},         {dn::kArea, 1},        {dn::kRgb, 1},
    {dn::kShape, 1},       {dn::kShortNGOnly, 1},  {dn::kSwitches, 1},    {dn::kStartAngle2, 2},
    {dn::kArcAngle2, 2},   {dn::kStartAngle1, 2},  {dn::kArcAngle1, 2},   {dn::kDetectBridge, 2},
    {dn::kRedEyeCheck, 2}, {dn::kRedEyeVolume, 2}, {dn::kRedEyeSense, 2}, {dn::kRedEyeDOAL, 2},
};
constexpr std::size_t kDoughnutFoilFirst = 12;
static_assert(kDoughnutParameters[kDoughnutFoilFirst].offset == dn::kRedEyeCheck);

void copyFields(OBJ** from, OBJ** to, std::size_t first) {
    if (!from || !*from || !to || !*to || from == to) return;
    const std::size_t n = std::size(kDoughnutParameters);
    for (std::size_t i = first; i < n; ++i) {
        const DoughnutField& f = kDoughnutParameters[i];
        std::memcpy(reinterpret_cast<char*>(*to) + f.offset, reinterpret_cast<const char*>(*from) + f.offset,
                    f.width);
    }
}

} // namespace

std::vector<UInt8> doughnutFieldsOf(OBJ** obj) {
    std::vector<UInt8> out;
    if (!obj || !*obj) return out;
    for (const DoughnutField& f : kDoughnutParameters) {
        const auto* at = reinterpret_cast<const UInt8*>(*obj) + f.offset;
        out.insert(out.end(), at, at + f.width);
    }
    return out;
}

void copyDoughnutFields(OBJ** from, OBJ** to) {
    copyFields(from, to, 0);
}

void copyDoughnutFoilFields(OBJ** from, OBJ** to) {
    copyFields(from, to, kDoughnutFoilFirst);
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

namespace {

// Length of the direction tick, pixels; also how far inside the outline the sectors lie.
constexpr short kDoughnutMarkInset = 2;

// The excluded sectors just inside the outline, and the tick from the middle of that inner
// outline's edge that the object's top faces, out towards the outline.
void drawSectorsAndTick(OBJ** obj, const Rect& view) {
    Rect inside = view;
    InsetRect(&inside, kDoughnutMarkInset, kDoughnutMarkInset);
    const short turn = rollFlag2Angle((**obj).rollFlag);
    const std::pair<std::size_t, std::size_t> sectors[] = {{dn::kStartAngle1, dn::kArcAngle1},
                                                           {dn::kStartAngle2, dn::kArcAngle2}};
    for (const auto& [startAt, arcAt] : sectors) {
        const SInt16 arc = q7n::obj::get<SInt16>(obj, arcAt);
        if (arc == 0) continue;
        FrameArc(&inside, short(doughnutSectorStart(q7n::obj::get<SInt16>(obj, startAt), arc, turn)), arc);
    }
    const short midH = short((inside.left + inside.right) / 2),
                midV = short((inside.top + inside.bottom) / 2);
    constexpr short n = kDoughnutMarkInset - 1; // a pen line covers both of its ends
    switch (turn) {
    case 90:
        MoveTo(inside.right, midV);
        LineTo(short(inside.right + n), midV);
        break;
    case 180:
        MoveTo(midH, inside.bottom);
        LineTo(midH, short(inside.bottom + n));
        break;
    case 270:
        MoveTo(short(inside.left - 1), midV);
        LineTo(short(inside.left - 1 - n), midV);
        break;
    default:
        MoveTo(midH, short(inside.top - 1));
        LineTo(midH, short(inside.top - 1 - n));
        break;
    }
}

} // namespace

void DrawDoughnut(OBJ** obj, Rect view, short angle, short offsetH, short offsetV) {
    if (!obj || !*obj || (**obj).kind != kKindDONUT) return;
    const bool rectangle = q7n::obj::get<UInt8>(obj, dn::kShape) == kDoughnutRectangle;
    Rect outer{}, inner{};
    RectDoughnut(obj, &outer, &inner);
    QDMapRect(&inner, &outer, &view);
    if (rectangle) {
        frameRect(&view, angle, offsetH, offsetV);
        centerRectRect(&view, &inner);
        frameRect(&inner, angle, offsetH, offsetV);
        return;
    }
    frameOval(&view, angle, offsetH, offsetV);
    // The inner oval is centred exactly, not to the pixel, so a ring drawn small stays even.
    const float w = float(inner.right - inner.left), h = float(inner.bottom - inner.top);
    const float cx = float(view.left + view.right) / 2.0f, cy = float(view.top + view.bottom) / 2.0f;
    frameOval(QDFloatRect{cx - w / 2.0f, cy - h / 2.0f, cx + w / 2.0f, cy + h / 2.0f}, angle, offsetH,
              offsetV);
    if (angle == 0) drawSectorsAndTick(obj, view);
}

void CaptureDoughnut(OBJ**) {}

bool isDoughnutEdtting = false;
bool mydelayTime = false;
bool viewRedEyeAreaScale = false;
