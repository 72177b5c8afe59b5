// The reference-colour plots' arithmetic. Rectangles are worked out in double precision and kept
// as the view's floats; every rounding the plots show (centres, half sizes, tolerances) is rint.
#include "checks/color/hsv_plot_geometry.h"

#include <algorithm>
#include <cmath>

#include "checks/color/colour_extraction.h"
#include "checks/color/spuit_color.h"
#include "platform/system/byte_order.h"

namespace q7n::color {
namespace {

// The plots' smallest half size of a rectangle in a dimension a tolerance decides.
constexpr double kMinimumHalf = 3;
// The brightness rectangle spans the plot's width from 0.1 to 0.9.
constexpr double kBrightnessLeft = 0.1, kBrightnessSpan = 0.8;
// A tolerance t reaches t / kToleranceScale of the plot to either side of the centre.
constexpr double kToleranceScale = 200;

// The pointer leads into the dictionary itself, so it lasts only as long as that entry does.
const plist::Value* member(const plist::Dict& d, std::string_view key) {
    const auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// The little-endian word of 4-byte data, or of an integer number; nothing for anything else.
std::optional<UInt32> wordOf(const plist::Value* value, bool numbersToo) {
    if (!value) return std::nullopt;
    if (const plist::Data* data = value->data()) {
        if (data->bytes.size() < 4) return std::nullopt;
        return getLE32(data->bytes.data());
    }
    // Only the low 32 bits survive, so a negative number keeps its bit pattern: -1 becomes
    // 0xFFFFFFFF.
    if (numbersToo && value->isInteger()) return UInt32(std::get<std::int64_t>(value->storage()));
    return std::nullopt;
}

plist::Data dataOfWord(UInt32 word) {
    plist::Data d{std::vector<std::uint8_t>(4)};
    putLE32(d.bytes.data(), word);
    return d;
}

double fraction(int tolerance) {
    return tolerance / kToleranceScale;
}

// The word's fields are thousandths: a hue of 500 is 180 degrees, and a saturation of 250 is 0.25.
HSVPlotColour colourOfWord(UInt32 word) {
    const ColourHsvWord f = hsvFieldsOf(word);
    return {360.0 * f.hue / 1000.0, float(f.saturation) / 1000.0f, float(f.brightness) / 1000.0f};
}

} // namespace

// The HSV word wins over the RGB one and must be data; a plain number under kHsvColor is passed
// over. The RGB word may be data or an integer, with red in bits 8 to 15, green in 16 to 23 and
// blue in 24 to 31, so 0x0000FF00 is full red. With neither word the default colour comes back.
HSVPlotColour hsvPlotColourOf(const plist::Dict& spuit) {
    if (const auto word = wordOf(member(spuit, cex::kHsvColor), false)) return colourOfWord(*word);
    HSVPlotColour c;
    if (const auto word = wordOf(member(spuit, cex::kColor), true)) {
        float h = 0;
        rgb2hsv(float((*word >> 8) & 0xFF) / 255.0f, float((*word >> 16) & 0xFF) / 255.0f,
                float((*word >> 24) & 0xFF) / 255.0f, &h, &c.saturation, &c.brightness);
        c.hue = h;
    }
    return c;
}

// The dictionary is not const because reading the older form rewrites it, after which the next
// call takes the data path. A number such as 276 (0x114) has the low byte 20, which becomes the
// tolerance of hue, saturation and brightness alike. The fallback leaves the entry as it was.
HSVPlotTolerances hsvPlotTolerancesOf(plist::Dict& spuit, HSVPlotTolerances fallback) {
    const auto it = spuit.find(cex::kGroup);
    if (it == spuit.end()) return fallback;
    if (const auto word = wordOf(&it->second, false)) {
        const ColourTolerances t = tolerancesOf(*word);
        return {t.hue, t.saturation, t.brightness};
    }
    // The older form: one tolerance in a number's low byte, made the data form in place.
    if (it->second.isString()) return fallback;
    const auto number = it->second.number();
    if (!number || !std::isfinite(*number)) return fallback;
    // The detour through a signed 64-bit integer keeps small negative numbers defined, since
    // converting a negative double straight to unsigned is not. -1 gives 255.
    const int t = int(UInt32(std::int64_t(*number)) & 0xFF);
    it->second = dataOfWord(groupWordOf({t, t, t}));
    return {t, t, t};
}

int hsvPlotModeOf(const plist::Dict& spuit) {
    const auto it = spuit.find(cex::kColorGray);
    if (it == spuit.end() || it->second.isString()) return 0;
    const auto number = it->second.number();
    return number && std::isfinite(*number) ? int(*number) : 0;
}

// Adding 60 before cutting into thirds centres each third on its angle. Hue 50 gives 110 and so 0,
// hue 70 gives 130 and so 120, and hue 310 wraps to 10 and so 0 again.
float hsvPlotViewAngle(double hue) {
    return float(std::trunc(std::fmod(hue + 60.0, 360.0) / 120.0) * 120.0);
}

// The hue at the plot's left edge lies opposite the view angle, which puts the view angle in the
// middle of the width: 0 gives 180, 120 gives 300 and 240 gives 60.
float hsvPlotEdgeAngle(float viewAngle) {
    return std::fmod(viewAngle + 180.0f, 360.0f);
}

// Gives the hue's place across the plot as a fraction of the width, counted from the left edge's
// angle. std::fmod keeps the sign of the difference, so a hue below that angle needs a whole turn
// added: hue 30 with edge 180 gives -150 / 360, about -0.417, and so 0.583.
double hsvPlotPosition(double hue, float lastAngle) {
    double p = std::fmod(hue - double(lastAngle), 360.0) / 360.0;
    if (p < 0)
        p += 1;
    else if (p > 1)
        p -= 1;
    return p;
}

// The dot is not rounded to whole units as the rectangle's centre is, so the two can differ by a
// fraction. In a brightness plot 200 wide, a position of 0.5 lands at 20 + 80 = 100.
std::optional<NSPoint> hsvPlotDotPoint(const plist::Value& dot, NSRect b, bool isBrightness,
                                       float lastAngle) {
    const auto word = wordOf(&dot, false);
    if (!word) return std::nullopt;
    const HSVPlotColour c = colourOfWord(*word);
    const double p = hsvPlotPosition(c.hue, lastAngle), w = b.size.width, h = b.size.height;
    if (isBrightness)
        return NSMakePoint(float(b.origin.x + kBrightnessLeft * w + kBrightnessSpan * p * w),
                           float(b.origin.y + h * c.brightness));
    return NSMakePoint(float(b.origin.x + p * w), float(b.origin.y + h * c.saturation));
}

// Mode 1 has no brightness rectangle and mode 2 no hue and saturation rectangle; the empty result
// is then skipped by hsvPlotHitTest. In a plot 100 high with its origin at 0, brightness 0.5 and
// tolerance 20 give a centre of 50 and a half size of 10, so the rectangle runs from 40 to 60. It
// may hang over the bounds, which hsvPlotWrappedCopies deals with for hue.
NSRect hsvPlotFrameRect(NSRect b, bool isBrightness, float lastAngle, int mode, HSVPlotColour colour,
                        HSVPlotTolerances t) {
    const double w = b.size.width, h = b.size.height;
    if (isBrightness) {
        if (mode == 1) return NSRect{};
        const double half = std::max(std::rint(fraction(t.brightness) * h), kMinimumHalf);
        const double centre = b.origin.y + std::rint(h * colour.brightness);
        return NSMakeRect(float(b.origin.x + kBrightnessLeft * w), float(centre - half),
                          float(kBrightnessSpan * w), float(2 * half));
    }
    if (mode == 2) return NSRect{};
    const double p = hsvPlotPosition(colour.hue, lastAngle);
    const double cx = b.origin.x + std::rint(p * w), cy = b.origin.y + std::rint(h * colour.saturation);
    const double halfW = std::max(std::rint(fraction(t.hue) * w), kMinimumHalf);
    const double halfH = std::max(std::rint(fraction(t.saturation) * h), kMinimumHalf);
    return NSMakeRect(float(cx - halfW), float(cy - halfH), float(2 * halfW), float(2 * halfH));
}

// Hue is cyclic, so what hangs over one side must reappear at the other. In bounds from 0 to 200,
// a rectangle from 190 to 210 gets a copy from -10 to 10. The original comes first, and the result
// is the number of entries filled.
int hsvPlotWrappedCopies(NSRect rect, NSRect bounds, bool isBrightness, NSRect out[3]) {
    int n = 0;
    out[n++] = rect;
    if (isBrightness) return n;
    const float w = bounds.size.width;
    if (NSMaxX(rect) > NSMaxX(bounds)) out[n++] = NSOffsetRect(rect, -w, 0);
    if (NSMinX(rect) < NSMinX(bounds)) out[n++] = NSOffsetRect(rect, w, 0);
    return n;
}

int hsvPlotWhichParts(NSRect r, NSPoint p, bool isBrightness) {
    if (NSIsEmptyRect(r)) return kHSVPartNone;
    const NSRect inner = NSInsetRect(r, 2, 2);
    // The grab band is the ring from 1 unit outside the edge to 2 inside it. The inner rectangle
    // lies within the outer one, so the two tests differ just in that ring.
    const bool inBand = NSPointInRect(p, NSInsetRect(r, -1, -1)) != NSPointInRect(p, inner);
    if (!inBand) return NSPointInRect(p, r) ? kHSVPartInside : kHSVPartNone;
    int parts = kHSVPartNone;
    if (p.y <= NSMinY(inner))
        parts = kHSVPartBottom;
    else if (p.y >= NSMaxY(inner))
        parts = kHSVPartTop;
    // The horizontal part is added to the vertical one, so a corner carries both, and
    // hsvPlotDragStep tests them as separate bits.
    if (p.x <= NSMinX(inner))
        parts += kHSVPartLeft;
    else if (p.x >= NSMaxX(inner))
        parts += kHSVPartRight;
    // The brightness rectangle spans the plot's width: only its height is the operator's.
    if (isBrightness && parts != kHSVPartTop && parts != kHSVPartBottom) parts = kHSVPartInside;
    return parts;
}

// The smallest rectangle under the point wins, so one lying inside a larger one can still be
// picked. Of equal areas the earlier wins, and -1 means no hit.
int hsvPlotHitTest(std::span<const NSRect> rects, NSPoint p) {
    int best = -1;
    double bestArea = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const NSRect& r = rects[i];
        if (NSIsEmptyRect(r) || !NSPointInRect(p, r)) continue;
        const double area = double(r.size.width) * double(r.size.height);
        if (best < 0 || area < bestArea) {
            best = int(i);
            bestArea = area;
        }
    }
    return best;
}

namespace {

// The new position of a moving edge: where the pointer takes it, at most `outer` (the bounds' edge)
// and no nearer than the minimum size to the opposite edge; a rectangle already smaller than that
// does not shrink further. Towards larger coordinates when `upper`.
float movedEdge(float edge, float delta, float opposite, float outer, bool upper) {
    if (upper) {
        const float inner = std::min(opposite + kHSVPlotMinimumSize, std::max(edge, opposite));
        // The minimum size is applied last, so it prevails where it conflicts with the bounds.
        return std::max(std::min(edge + delta, outer), inner);
    }
    const float inner = std::max(opposite - kHSVPlotMinimumSize, std::min(edge, opposite));
    return std::min(std::max(edge + delta, outer), inner);
}

// How far a span must move to lie inside [lo, hi]: back from the upper end first.
float pushBack(float minimum, float maximum, float lo, float hi) {
    // Only one correction is made, so a span longer than the range ends flush with its upper end.
    if (maximum > hi) return hi - maximum;
    if (minimum < lo) return lo - minimum;
    return 0;
}

} // namespace

// Each call works from the state the previous one returned, so the caller has to keep the result.
// Its last point advances by the distance really moved, not by the pointer's. If the pointer goes
// 30 to the right but the rectangle has room for 10, last advances by 10, and the rectangle stays
// at the edge until the pointer has come back the other 20.
HSVPlotDrag hsvPlotDragStep(HSVPlotDrag drag, NSPoint pointer, int whichParts, bool isBrightness, NSRect b) {
    if (whichParts == kHSVPartNone) return drag;
    const float dx = pointer.x - drag.last.x, dy = pointer.y - drag.last.y;
    NSRect& r = drag.rect;
    if (whichParts == kHSVPartInside) {
        // A brightness rectangle moves only vertically, as its horizontal extent is fixed.
        r = NSOffsetRect(r, isBrightness ? 0 : dx, dy);
        const float cx = pushBack(NSMinX(r), NSMaxX(r), NSMinX(b), NSMaxX(b));
        const float cy = pushBack(NSMinY(r), NSMaxY(r), NSMinY(b), NSMaxY(b));
        r = NSOffsetRect(r, cx, cy);
        drag.last = NSMakePoint(pointer.x + cx, pointer.y + cy);
        return drag;
    }
    float movedX = 0, movedY = 0;
    // The edges are taken before anything changes, because r is altered in place while the
    // opposite edges are still needed.
    const float left = r.origin.x, right = r.origin.x + r.size.width;
    const float bottom = r.origin.y, top = r.origin.y + r.size.height;
    if (whichParts & kHSVPartTop) {
        const float edge = movedEdge(top, dy, bottom, NSMaxY(b), true);
        movedY = edge - top;
        r.size.height = edge - bottom;
    } else if (whichParts & kHSVPartBottom) {
        const float edge = movedEdge(bottom, dy, top, NSMinY(b), false);
        movedY = edge - bottom;
        // Moving the lower edge changes origin and height together, so that the top stays put.
        r.origin.y = edge;
        r.size.height = top - edge;
    }
    if (whichParts & kHSVPartLeft) {
        const float edge = movedEdge(left, dx, right, NSMinX(b), false);
        movedX = edge - left;
        r.origin.x = edge;
        r.size.width = right - edge;
    } else if (whichParts & kHSVPartRight) {
        const float edge = movedEdge(right, dx, left, NSMaxX(b), true);
        movedX = edge - right;
        r.size.width = edge - left;
    }
    drag.last = NSMakePoint(drag.last.x + movedX, drag.last.y + movedY);
    return drag;
}

// Reverses hsvPlotFrameRect, and values the plot doesn't show pass through unchanged. A half width
// of 30 in a plot 300 wide gives a hue tolerance of 20. A centre at 150 with the left edge at 240
// degrees gives hue 420, which is not folded back into one turn here.
HSVPlotValues hsvPlotReleasedValues(NSRect r, NSRect b, bool isBrightness, float lastAngle, HSVPlotValues v) {
    const double w = b.size.width, h = b.size.height;
    // A view not laid out yet stands for no colour.
    if (!(w > 0) || !(h > 0)) return v;
    const double halfW = r.size.width / 2.0, halfH = r.size.height / 2.0;
    const double cx = r.origin.x - b.origin.x + halfW, cy = r.origin.y - b.origin.y + halfH;
    const auto tolerance = [](double half, double extent) {
        return int(std::trunc(std::rint(half / extent * 200)));
    };
    if (isBrightness) {
        v.colour.brightness = float(cy / h);
        v.tolerances.brightness = tolerance(halfH, h);
        return v;
    }
    v.colour.hue = double(lastAngle) + cx / w * 360.0;
    v.tolerances.hue = tolerance(halfW, w);
    v.colour.saturation = float(cy / h);
    v.tolerances.saturation = tolerance(halfH, h);
    return v;
}

// Both words are written as data, the form that hsvPlotColourOf and hsvPlotTolerancesOf look for
// first, so an RGB word left in the dictionary no longer decides the colour.
void hsvPlotStoreValues(plist::Dict& spuit, const HSVPlotValues& values) {
    const HSVPlotColour& c = values.colour;
    const HSVPlotTolerances& t = values.tolerances;
    spuit.insert_or_assign(std::string(cex::kHsvColor),
                           dataOfWord(hsvWordOfHSV(c.hue, c.saturation, c.brightness)));
    spuit.insert_or_assign(std::string(cex::kGroup),
                           dataOfWord(groupWordOf({t.hue, t.saturation, t.brightness})));
    float r = 0, g = 0, bl = 0;
    // The hue can exceed a full turn after a drag, so it is folded for the swatch: 420 becomes 60.
    hsv2rgb(float(360.0 * std::fmod(values.colour.hue, 360.0) / 360.0), values.colour.saturation,
            values.colour.brightness, &r, &g, &bl);
    spuit.insert_or_assign(std::string(cex::kImage), spuitSwatchData(makeSpuitColorImage2(r, g, bl, 0)));
}

// Four bytes per pixel in the swatch's order, low byte first whatever the machine's own byte
// order.
plist::Data spuitSwatchData(const SpuitSwatch& swatch) {
    plist::Data data;
    data.bytes.reserve(swatch.pixels.size() * 4);
    for (const UInt32 word : swatch.pixels) {
        data.bytes.resize(data.bytes.size() + 4);
        putLE32(data.bytes.data() + data.bytes.size() - 4, word);
    }
    return data;
}

// Hue runs one full turn across the width, starting at the edge angle, while saturation climbs
// from 0 at the bottom to 1 at the top and brightness from 0.5 to 1. Halfway up they are 0.5 and
// 0.75. The size must not be zero, as both coordinates are divided by it.
cocoa::Color hsvPlotBackgroundColour(float x, float y, NSSize size, float edgeAngle) {
    float hue = x / size.width + edgeAngle / 360.0f;
    // One subtraction is enough while x lies within the width and the edge angle is below 360,
    // because the sum then stays under 2.
    if (hue > 1) hue -= 1;
    float r = 0, g = 0, b = 0;
    hsv2rgb(hue * 360.0f, y / size.height, y / (2 * size.height) + 0.5f, &r, &g, &b);
    return cocoa::Color{r, g, b, 1};
}

} // namespace q7n::color
