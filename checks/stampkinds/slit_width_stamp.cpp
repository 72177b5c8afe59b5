// The SlitWidth object's defaults, the parameters its stamp hands on and its outline. Every
// SlitWidth field is addressed through the named offsets of model/objects/slit_width_fields.h.
#include "checks/stampkinds/slit_width_stamp.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "checks/chip/chip_drawing.h"
#include "checks/stampkinds/slit_width_check.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/quartz_drawing.h"
#include "model/objects/pick_fields.h"
#include "model/objects/slit_width_fields.h"
#include "platform/base/pascal_strings.h"
#include "platform/geometry/rotation.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::stampkinds {

namespace sl = q7n::obj::slit;

namespace {

constexpr short kSlitViewInset = 12;
// DrawString starts at the pen position, so the pen is set this far left of the centre to put the
// "?" roughly in the middle.
constexpr short kSlitQuestionLeft = 5;
constexpr float kSlitNGAlpha = 0.25f;

// The slit's 16-bit fields are words of the record, which the record converter swaps as words;
// the pipette leaves the picked colour in the same places for every kind.
static_assert(sl::kMin == offsetof(OBJ, filterParam72) && sl::kMax == offsetof(OBJ, filterFlags));
// Top at the start of rect2 and right 6 bytes on is the Rect order of 16-bit words: top, left,
// bottom, right.
static_assert(sl::kSlitTop == offsetof(OBJ, rect2) && sl::kSlitRight == offsetof(OBJ, rect2) + 6);
static_assert(sl::kSpuitRed >= offsetof(OBJ, params336) && sl::kOptions < offsetof(OBJ, originalCentreX) &&
              (sl::kSpuitRed - offsetof(OBJ, params336)) % 2 == 0);
// The pipette writes through the pick offsets and this kind reads through its own, so a field
// moved in only one of the two headers has to stop the build.
static_assert(std::size_t(sl::kSpuitRed) == std::size_t(q7n::obj::pick::kRed) &&
              std::size_t(sl::kSpuitGreen) == std::size_t(q7n::obj::pick::kGreen) &&
              std::size_t(sl::kSpuitBlue) == std::size_t(q7n::obj::pick::kBlue));

// One run of raw record bytes. The width must equal the field's size, since both users of the
// table copy bytes without knowing the type.
struct SlitField {
    std::size_t offset;
    std::size_t width;
};

// What a stamp hands to its objects.
constexpr SlitField kSlitParameters[] = {
    {sl::kMin, 2},        {sl::kMax, 2},       {kObjWorldNo, 1},  {sl::kSpuitP, 1},   {sl::kSpuitRed, 2},
    {sl::kSpuitGreen, 2}, {sl::kSpuitBlue, 2}, {sl::kOptions, 2}, {sl::kAverageW, 2},
};

bool slitColourMethod(OBJ** obj) {
    return q7n::obj::get<SInt8>(obj, sl::kSpuitP) != 0;
}

Rect slitRectOf(OBJ** obj) {
    return Rect{q7n::obj::get<SInt16>(obj, sl::kSlitTop), q7n::obj::get<SInt16>(obj, sl::kSlitLeft),
                q7n::obj::get<SInt16>(obj, sl::kSlitBottom), q7n::obj::get<SInt16>(obj, sl::kSlitRight)};
}

} // namespace

// A view 100 wide and 40 tall gives true for colour and false for brightness; a square view gives
// true for both.
bool slitMeasuresVertically(const Rect& view, bool colourMethod) {
    const int w = view.right - view.left, h = view.bottom - view.top;
    // The check's own scan rules: the brightness method scans columns when the rectangle is at
    // least as tall as wide, the colour method measures along columns unless it is narrower
    // than tall.
    return colourMethod ? w >= h : h >= w;
}

// An object not yet inspected and an empty slit rectangle, such as the zeros left by "not found",
// both fall back to the inset view. Otherwise the slit scales with the view: 20 to 30 across an
// object 100 wide becomes 40 to 60 in a view 200 wide.
Rect slitViewRect(OBJ** obj, const Rect& view) {
    Rect r = view;
    InsetRect(&r, kSlitViewInset, kSlitViewInset);
    if (!obj || !*obj || (**obj).inspected == 0) return r;
    Rect slit = slitRectOf(obj);
    if (slit.right <= slit.left || slit.bottom <= slit.top) return r;
    const Rect object = (**obj).rect;
    QDMapRect(&slit, &object, &view);
    return slit;
}

// Concatenates the table's fields in table order, 16 bytes in all, exactly as they lie in the
// record; a null or empty handle gives an empty vector instead.
std::vector<UInt8> slitWidthFieldsOf(OBJ** obj) {
    std::vector<UInt8> out;
    if (!obj || !*obj) return out;
    for (const SlitField& f : kSlitParameters) {
        const auto* at = reinterpret_cast<const UInt8*>(*obj) + f.offset;
        out.insert(out.end(), at, at + f.width);
    }
    return out;
}

// Copies only the table's bytes, so the target keeps its kind, rectangles and score. Copying a
// record onto itself returns early, because memcpy must not be given overlapping ranges.
void copySlitWidthFields(OBJ** from, OBJ** to) {
    if (!from || !*from || !to || !*to || from == to) return;
    for (const SlitField& f : kSlitParameters)
        std::memcpy(reinterpret_cast<char*>(*to) + f.offset, reinterpret_cast<const char*>(*from) + f.offset,
                    f.width);
}

} // namespace q7n::stampkinds

void initSlitWidth(OBJ** obj) {
    namespace sl = q7n::obj::slit;
    using namespace q7n::stampkinds;
    if (!obj || !*obj) return;
    (**obj).kind = kKindSLIT;
    // Placeholder limits for the trial only; both are overwritten below from the width it leaves
    // in the score.
    q7n::obj::set<SInt16>(obj, sl::kMin, kSlitStartMin);
    q7n::obj::set<SInt16>(obj, sl::kMax, kSlitStartMax);
    GWorldPtr world = ((**obj).flags & kObjFlagZoomed) ? gVDWorld : gWorld;
    CheckSlitWidth(nullptr, world, obj, 0);
    const long found = (**obj).score;
    // The sum is formed as a long and clamped before the cast, so it cannot wrap: a score of 200
    // gives 170 and 230, and 32760 gives 32730 and 32767.
    q7n::obj::set<SInt16>(obj, sl::kMin, SInt16(std::clamp(found - kSlitStartMargin, -32768L, 32767L)));
    q7n::obj::set<SInt16>(obj, sl::kMax, SInt16(std::clamp(found + kSlitStartMargin, -32768L, 32767L)));
    q7n::obj::set<UInt16>(obj, sl::kOptions, sl::kLPF | sl::kRCut);
}

void DrawSlitWidth(OBJ** obj, Rect view, short angle, short offsetH, short offsetV) {
    namespace sl = q7n::obj::slit;
    using namespace q7n::stampkinds;
    if (!obj || !*obj || (**obj).kind != kKindSLIT) return;
    frameRect(&view, angle, offsetH, offsetV);

    Rect slit = slitViewRect(obj, view);
    // The offset is turned back by the angle about the origin, and the slit moves by the
    // difference between the turned and the plain offset. With angle 0 the two are equal and
    // nothing moves; a quarter turn of (10, 0) moves the slit 10 left and 10 along the vertical.
    if (offsetH != 0 || offsetV != 0) {
        DoublePoint turned{.v = double(offsetV), .h = double(offsetH)};
        fRollPoint(0, 0, -double(angle), &turned);
        OffsetRect(&slit, short(turned.h - offsetH), short(turned.v - offsetV));
    }
    const bool colour = slitColourMethod(obj);
    // Centre of the view in floats, which keeps half pixels; arrows and NG lines all take it as
    // their pivot.
    const float cx = float(view.left + view.right) / 2.0f, cy = float(view.top + view.bottom) / 2.0f;
    // The board view's arrow, asked as the chip check asks it (unset: no arrows are drawn).
    auto& arrow = q7n::chip::chipDrawingHooks().ArrowLineAngle;
    if (slitMeasuresVertically(view, colour)) {
        // Starts at least one pixel above the slit, so the arrow keeps a length and points down
        // even when the slit touches the view's top: with both at 100 it runs from 99 to 100.
        const float top = float(std::min<int>(view.top, slit.top - 1));
        arrow(cx, top, cx, float(slit.top), cx, cy, float(angle));
        arrow(cx, float(view.bottom), cx, float(slit.bottom), cx, cy, float(angle));
    } else {
        const float left = float(std::min<int>(view.left, slit.left - 1));
        arrow(left, cy, float(slit.left), cy, cx, cy, float(angle));
        arrow(float(view.right), cy, float(slit.right), cy, cx, cy, float(angle));
    }

    const Rect object = (**obj).rect;
    const int objectW = object.right - object.left, objectH = object.bottom - object.top;
    Handle points = q7n::obj::pointMem(obj);
    // The positive sizes also guard the two divisions below.
    if (colour && points && (**obj).inspected != 0 && objectW > 0 && objectH > 0) {
        CGrafPtr port = nullptr;
        GetPort(reinterpret_cast<GrafPtr*>(&port));
        // View pixels per object pixel; the scale across the scan lines doubles as the stroke
        // width, so one NG line covers one scan line.
        const float sx = float(view.right - view.left) / float(objectW);
        const float sy = float(view.bottom - view.top) / float(objectH);
        const std::size_t n = std::size_t(GetHandleSize(points)) / sizeof(Point);
        // NG lines turn by the roll angle stored in the record, whereas the frame and arrows use
        // the angle passed in.
        const double turn = double((**obj).rollAngle);
        // The colour method keeps one point per scan line: rows of a tall object, else columns.
        const bool rows = objectW < objectH;
        for (std::size_t i = 0; i < n; ++i) {
            Point p{};
            // The handle is dereferenced anew for each point, as its block may move when memory is
            // allocated during drawing.
            std::memcpy(&p, *points + i * sizeof(Point), sizeof(Point));
            DoublePoint a{}, b{};
            if (rows) {
                // The half puts the line on the middle of its row: with view.top 100, a scale of 2
                // and p.v 3 it lies at 107 and its stroke covers 106 to 108.
                const double v = view.top + (p.v + 0.5) * sy;
                a = {.v = v, .h = double(view.left)}, b = {.v = v, .h = double(view.right)};
            } else {
                const double h = view.left + (p.h + 0.5) * sx;
                a = {.v = double(view.top), .h = h}, b = {.v = double(view.bottom), .h = h};
            }
            // Object angles run counter-clockwise on the screen, fRollPoint's clockwise.
            fRollPoint(cx, cy, -turn, &a);
            fRollPoint(cx, cy, -turn, &b);
            CGLine(port, QDFloatPoint{float(a.h), float(a.v)}, QDFloatPoint{float(b.h), float(b.v)}, 1, 0, 0,
                   kSlitNGAlpha, rows ? sy : sx);
        }
    }

    if (q7n::obj::get<SInt16>(obj, sl::kMin) == 0 || q7n::obj::get<SInt16>(obj, sl::kMax) == 0) {
        MoveTo(short(cx - kSlitQuestionLeft), short(cy));
        DrawString(q7n::PascalString("?").p());
    }
}
