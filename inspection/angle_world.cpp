// The upright copy of an object placed at an angle.
#include "inspection/angle_world.h"

#include <cmath>

#include "imaging/iutil/rotation.h"

namespace {

// The search margins (h, v) of the object: its per-axis range (+78: low byte horizontal, high
// byte vertical); else its side range (+182: high byte along the longer side, low byte along the
// shorter, a square counting as wide); else the signed high byte of its averaging word (+77).
void searchMargins(const OBJ& o, int& h, int& v) {
    if (o.searchMargins != 0) {
        h = o.searchMargins & 0xFF;
        v = o.searchMargins >> 8;
    } else if (o.searchMargins2 != 0) {
        const int longer = o.searchMargins2 >> 8, shorter = o.searchMargins2 & 0xFF;
        const bool wide = (o.rect.right - o.rect.left) >= (o.rect.bottom - o.rect.top);
        h = wide ? longer : shorter;
        v = wide ? shorter : longer;
    } else {
        h = v = o.searchMargin;
    }
}

} // namespace

GWorldPtr ForAngleWorld(OBJ** obj, GWorldPtr world, short dh, short dv) {
    if (!obj || !*obj || !world) return nullptr;
    const OBJ& o = **obj;
    if (o.rollAngle == 0 || o.rollRectFlag != 0 || o.kind == kKindLBADM) return nullptr;
    int mh = 0, mv = 0;
    searchMargins(o, mh, mv);
    long left = o.rect.left - (8 + dh + mh), right = o.rect.right + (8 + dh + mh);
    long top = o.rect.top - (8 + dv + mv), bottom = o.rect.bottom + (8 + dv + mv);
    const float w = float(right - left), h = float(bottom - top);
    const float d = std::sqrt(w * w + h * h);
    const long gh = long((d - w) * 0.5f), gv = long((d - h) * 0.5f);
    left -= gh, right += gh, top -= gv, bottom += gv;
    auto clamp16 = [](long x) { return short(std::max(-32767L, std::min(32767L, x))); };
    const Rect r{clamp16(top), clamp16(left), clamp16(bottom), clamp16(right)};
    return rotationGWorld(world, &r, -float(o.rollAngle));
}
