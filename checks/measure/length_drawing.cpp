// Length-measurement link drawing: arrows, marks and dimension lines over the board view.
//
// Both ends of a link go through the same steps: result rectangle, moved to the field shown,
// converted between the zoomed and the unzoomed picture, then its drawing point chosen on the
// edge that the link measures. The geometry of clips and marks is kept in small pure functions
// (declared in the header) so that it can be checked without a port.
#include "checks/measure/length_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "camera/digital_zoom.h"
#include "checks/measure/length_links.h"
#include "checks/measure/length_measure.h"
#include "imaging/quartz/quartz_text.h"
#include "inspection/board_position.h"
#include "inspection/view_zoom.h"
#include "model/objects/obj_lists.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/cg_font_text.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/quickdraw.h"

Q7N_HOOK_BAG(q7n::measure::LengthDrawHooks)

namespace q7n::measure {

LengthDrawHooks& lengthDrawHooks() {
    return hooks::Hooks<LengthDrawHooks>::get();
}

LinkDrawSizes linkDrawSizes(short zoom) {
    if (zoom == 1) return LinkDrawSizes{10, 2, 11, 12};
    return LinkDrawSizes{5, 1, 6, 7};
}

std::array<LinkLine, 8> markCornerStrokes(const Rect& r, short least) {
    const float k = float(std::max(std::min((r.bottom - r.top) / 4, (r.right - r.left) / 4), int(least)));
    const float l = r.left, t = r.top, rt = r.right, b = r.bottom;
    return {{
        {{l, t}, {l + k, t}},
        {{rt - k, t}, {rt, t}},
        {{rt - k, b}, {rt, b}},
        {{l, b}, {l + k, b}},
        {{l, t}, {l, t + k}},
        {{rt, t}, {rt, t + k}},
        {{rt, b - k}, {rt, b}},
        {{l, b - k}, {l, b}},
    }};
}

namespace {

// The rectangle spanned by two points, truncated to whole pixels and put in order.
Rect spanOf(QDFloatPoint a, QDFloatPoint b) {
    Rect r{short(a.v), short(a.h), short(b.v), short(b.h)};
    FitRect(&r);
    return r;
}

// r cut to the view; an empty rectangle when they do not meet (nothing is then drawn).
Rect cutToView(const Rect& r, const Rect& view) {
    Rect out{};
    if (!SectRect(&r, &view, &out)) return Rect{0, 0, 0, 0};
    return out;
}

} // namespace

Rect measuredLinkClip(QDFloatPoint f, QDFloatPoint t, short inset, const Rect& view) {
    Rect r = spanOf(f, t);
    InsetRect(&r, inset, inset);
    return cutToView(r, view);
}

Rect dimensionClip(QDFloatPoint f, QDFloatPoint t, short pull, const Rect& view) {
    Rect r = spanOf(f, t);
    InsetRect(&r, -1, -1);
    // The Y line leaves F vertically and the X line reaches T horizontally: pull back the side
    // at F's end of the Y line and the side at T's end of the X line.
    if (t.h != f.h && t.v != f.v) {
        if (t.v > f.v)
            r.top = short(r.top + pull);
        else
            r.bottom = short(r.bottom - pull);
        if (t.h > f.h)
            r.right = short(r.right - pull);
        else
            r.left = short(r.left + pull);
    }
    return cutToView(r, view);
}

std::string dimensionText(float measured, float deviation) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f(%+.2f)", double(measured), double(deviation));
    return text;
}

} // namespace q7n::measure

using namespace q7n::measure;

namespace {

constexpr RGBColor kLinkYellow{0xFFFF, 0xFFFF, 0};
constexpr RGBColor kLinkMagenta{0xFFFF, 0, 0xFFFF};
constexpr const char* kDimensionFont = "Helvetica";
constexpr short kDimensionTextSize = 12;

CGrafPtr drawingPort() {
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    return port;
}

Rect liveViewRect() {
    return q7n::inspection::viewZoomState().tvRect;
}

void strokeLine(float x1, float y1, float x2, float y2, const Rect* clip, bool dashed) {
    // An empty clip lets nothing through; the drawing layer would read it as no clip at all.
    if (clip && EmptyRect(clip)) return;
    RGBColor fore{};
    GetForeColor(&fore);
    if (clip) CGSetClipRect(clip);
    const QDFloatPoint a{x1, y1}, b{x2, y2};
    const float r = fore.red / 65535.0f, g = fore.green / 65535.0f, bl = fore.blue / 65535.0f;
    if (dashed)
        CGLineDash(drawingPort(), a, b, r, g, bl, 1.0f, 1.0f);
    else
        CGLine(drawingPort(), a, b, r, g, bl, 1.0f, 1.0f);
}

// Where an object lies on the view: its result rectangle in the field shown, at the zoom state.
Rect linkViewRect(OBJ** obj, short zoom) {
    Rect r = getResultObjRect(obj);
    lengthDrawHooks().AdjustZoomUnZoomFramePosition(obj, &r, zoom);
    const bool zoomedFrame = ((**obj).flags & kObjFlagZoomed) != 0;
    if (zoom == 1) {
        if (!zoomedFrame) UnZoomToZoomRect(&r);
        // With a live frame of its own the zoomed view shows the zoom window of it.
        adjustViewPosition(&r, zoom);
    } else if (zoom == 0 && zoomedFrame) {
        ZoomToUnZoomRect(&r);
    }
    return r;
}

// Where an object lies on the board by its result rectangle; its own rectangle is put back.
LongPoint linkBoardPoint(OBJ** obj) {
    const Rect taught = (**obj).rect;
    (**obj).rect = getResultObjRect(obj);
    const LongPoint p = getObjRealLongPoint(obj);
    (**obj).rect = taught;
    return p;
}

float pickX(const Rect& r, short selector) {
    if (selector == 1) return r.left;
    if (selector == 2) return r.right;
    return (r.left + r.right) / 2.0f;
}
float pickY(const Rect& r, short selector) {
    if (selector == 1) return r.top;
    if (selector == 2) return r.bottom;
    return (r.top + r.bottom) / 2.0f;
}

bool ngKindMeasured(OBJ** obj) {
    return (**obj).ngCode == kLMNgKindMeasured || (**obj).ngCode == kLMNgKindOutside;
}

// The target counts as measured when its NG kind says so, or else when its result entry for
// this fiducial holds a result.
bool targetMeasured(OBJ** target, const ObjIdBytes& fiducialId) {
    if (ngKindMeasured(target)) return true;
    for (const q7n::plist::Value& entry : arrayFromObj(target)) {
        const auto id = entryObjId(entry);
        if (!id || *id != fiducialId) continue;
        const q7n::plist::Value* result = entry.find(kLMResult);
        const double value = result ? result->number().value_or(0) : 0;
        return value >= 1;
    }
    return false;
}

OBJ** visibleObjectWithId(const ObjIdBytes& id) {
    return findLengthMeasureObject(id);
}

struct LinkEnds {
    QDFloatPoint f;
    QDFloatPoint t;
    EdgeChoice x;
    EdgeChoice y;
};

void drawDimensions(OBJ** fiducial, OBJ** target, const LMSetting& s, const LinkEnds& ends, short zoom) {
    const LMRealPoint mf = LengthMeasure_GetRealObjPoint(fiducial, ends.x.fiducial, ends.y.fiducial);
    const LMRealPoint mt = LengthMeasure_GetRealObjPoint(target, ends.x.target, ends.y.target);
    if ((**fiducial).flags & kObjFlagInShownField)
        RGBForeColor(ngKindMeasured(target) ? &kLinkMagenta : &kLinkYellow);

    const Rect clip = dimensionClip(ends.f, ends.t, linkDrawSizes(zoom).dimensionPull, liveViewRect());
    const float fx = ends.f.h, fy = ends.f.v, tx = ends.t.h, ty = ends.t.v;
    if (s.notInspectionY)
        myLineDashTo(fx, fy, fx, ty, &clip);
    else
        myLineTo(fx, fy, fx, ty, &clip);
    if (s.notInspectionX)
        myLineDashTo(fx, ty, tx, ty, &clip);
    else
        myLineTo(fx, ty, tx, ty, &clip);

    auto text = [](const std::string& t, short h, short v) {
        CGDrawString(drawingPort(), t.c_str(), Point{v, h}, kDimensionTextSize, kDimensionFont, 1, 1, 1, 1, 0,
                     0, 0);
    };
    if (!s.notInspectionX) {
        const float v = float(std::labs(mt.x - mf.x)) / 100.0f;
        text(dimensionText(v, v - s.distanceX), short((fx + tx) * 0.5f), short(ty));
    }
    if (!s.notInspectionY) {
        const float w = float(std::labs(mt.y - mf.y)) / 100.0f;
        text(dimensionText(w, w - s.distanceY), short(fx), short((fy + ty) * 0.5f));
    }
}

// One setting entry of the fiducial: its link, and in link-edit mode its dimensions.
void drawLink(OBJ** fiducial, const ObjIdBytes& fiducialId, const q7n::plist::Value& entry, const Rect& vf,
              const LongPoint& bf, short zoom) {
    const auto targetId = entryObjId(entry);
    if (!targetId) return;
    OBJ** target = visibleObjectWithId(*targetId);
    if (!target) return;
    const LMSetting s = settingFromEntry(entry);
    const int px = s.notInspectionX ? 0 : s.positionX;
    const int py = s.notInspectionY ? 0 : s.positionY;

    const Rect vt = linkViewRect(target, zoom);
    const LongPoint bt = linkBoardPoint(target);
    LinkEnds ends;
    // The measurement's own edge rule; board X grows to the left of the picture and board Y
    // upwards, so the target lies right of (below) the fiducial when its board X (Y) is smaller.
    ends.x = chooseEdges(px, bt.h < bf.h);
    ends.y = chooseEdges(py, bt.v < bf.v);
    ends.f = QDFloatPoint{pickX(vf, ends.x.fiducial), pickY(vf, ends.y.fiducial)};
    ends.t = QDFloatPoint{pickX(vt, ends.x.target), pickY(vt, ends.y.target)};

    RGBColor saved{};
    GetForeColor(&saved);
    const bool inField = ((**fiducial).flags & kObjFlagInShownField) != 0;
    const bool measured = inField && targetMeasured(target, fiducialId);
    if (inField) RGBForeColor(measured ? &kLinkMagenta : &kLinkYellow);
    const Rect tv = liveViewRect();
    CGSetClipRect(&tv);
    if (measured) {
        drawFrameOfInspectedObject(fiducial, &vf);
        drawFrameOfInspectedObject(target, &vt);
        const Rect line = measuredLinkClip(ends.f, ends.t, linkDrawSizes(zoom).lineInset, tv);
        myLineTo(ends.f.h, ends.f.v, ends.t.h, ends.t.v, &line);
    } else {
        lengthDrawHooks().ArrowLine(ends.f.h, ends.f.v, ends.t.h, ends.t.v);
    }
    RGBForeColor(&saved);
    if (isLinkEditMode()) drawDimensions(fiducial, target, s, ends, zoom);
    RGBForeColor(&saved);
    // The clip is the next drawing's only once; leave none behind for drawings outside the links.
    CGSetClipRect(nullptr);
}

} // namespace

void myLineTo(float x1, float y1, float x2, float y2, const Rect* clip) {
    strokeLine(x1, y1, x2, y2, clip, false);
}

void myLineDashTo(float x1, float y1, float x2, float y2, const Rect* clip) {
    strokeLine(x1, y1, x2, y2, clip, true);
}

void drawFrameOfInspectedObject(OBJ** obj, const Rect* r) {
    if (!obj || !r) return;
    const short zoom = q7n::camera::getNowDZoom2();
    const LinkDrawSizes sizes = linkDrawSizes(zoom);
    const float ch = (r->left + r->right) / 2.0f, cv = (r->top + r->bottom) / 2.0f, h = sizes.crossHalf;
    const Rect tv = liveViewRect();
    myLineTo(ch - h, cv, ch + h, cv, &tv);
    myLineTo(ch, cv - h, ch, cv + h, &tv);

    RGBColor fore{};
    GetForeColor(&fore);
    const float red = fore.red / 65535.0f, green = fore.green / 65535.0f, blue = fore.blue / 65535.0f;
    for (const LinkLine& l : markCornerStrokes(*r, sizes.leastStroke)) {
        CGSetClipRect(&tv);
        CGLine_Angle(drawingPort(), l.from, l.to, red, green, blue, 1.0f, 1.0f, (**obj).rollAngle, ch, cv);
    }
}

void LengthMeasure_DrawLinkObject(OBJ** obj, const Rect* /*frame*/) {
    if (!obj || !*obj || ((**obj).flags & kObjFlagHidden) || !hasLengthMeasureData(obj)) return;
    const short zoom = q7n::camera::getNowDZoom2();
    const Rect vf = linkViewRect(obj, zoom);
    const LongPoint bf = linkBoardPoint(obj);
    const ObjIdBytes id = objIdOf(obj);
    // A deviation entry's mark changes the colour too: the caller gets its own colour back, so that
    // what it draws after the links is not drawn in magenta.
    RGBColor callers{};
    GetForeColor(&callers);
    for (const q7n::plist::Value& entry : arrayFromObj(obj)) {
        const int type = entryDataType(entry);
        if (type == kLMDeviationEntry) {
            if ((**obj).flags & kObjFlagInShownField) RGBForeColor(&kLinkMagenta);
            drawFrameOfInspectedObject(obj, &vf);
            continue;
        }
        if (type != kLMSettingEntry) continue;
        drawLink(obj, id, entry, vf, bf, zoom);
    }
    RGBForeColor(&callers);
}

StringBounds getStringBounds(const char* fontName, float size, const char* text) {
    if (!fontName || !*fontName || !text || !(size > 0) || !std::isfinite(size)) return StringBounds{};
    if (!q7n::cg::fontFamilyKnown(q7n::cg::faceForName(fontName).family)) return StringBounds{};
    // Text that is not UTF-8 is read as the older C strings were, so every C string converts.
    const std::string utf8 = GetNSStringFromUTF8CString(text);
    const q7n::cg::FontTextMetrics m = q7n::cg::measureFontText(utf8, fontName, size);
    return StringBounds{0, float(-m.descent), float(m.advance), float(m.ascent + m.descent)};
}
