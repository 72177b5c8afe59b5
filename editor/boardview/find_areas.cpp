/*
 * Draws overlays of the board view: search margin marks, object outlines on the array preview, the
 * cross lines with the current stamp's outline, the gold stamp icon and arrows. For the search
 * marks, drawFindArea takes scaled margins from findMargins, sets up a Marks with the turn of the
 * display frame, and lets outerTicks and secondArea draw through it. Turned points go through
 * turn(), so callers choose the sign of their angle to suit it. Marks and arrows go to the current
 * port in its foreground colour, while the array preview and the icon without a port use image
 * layers.
 */
#include "editor/boardview/find_areas.h"

#include <cmath>
#include <cstdio>

#include "checks/measure/length_links.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_support.h"
#include "editor/boardview/frame_shapes.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/view_hooks.h"
#include "editor/boardview/view_navigation.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/quartz_drawing.h"
#include "inspection/view_zoom.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/main_mode.h"
#include "model/stamps/stamp_cursor.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/marks.h"
#include "platform/qd/snapshot_files.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::boardview {

namespace {

using namespace draw;

// The drawing context of main view layer n (null: no such layer) and its clip box.
CGContextRef layerContext(int layer, CGRect* clip) {
    // The caller releases the context. After a null return clip keeps the value it had.
    CGContextRef c = getCGImageContext(layer);
    if (c && clip) *clip = CGContextGetClipBoundingBox(c);
    return c;
}

struct XY {
    double x, y;
};

// A point turned about c by t degrees: x' = cx + cos t (x - cx) - sin t (y - cy),
// y' = cy + cos t (y - cy) + sin t (x - cx), t in degrees.
XY turn(XY p, XY c, double degrees) {
    // With y growing downwards a positive angle turns clockwise on the screen: (0, -16) turned
    // about (0, 0) by 90 becomes (16, 0).
    if (degrees == 0) return p;
    const double t = degrees * kPi / 180.0, s = std::sin(t), k = std::cos(t);
    return XY{c.x + k * (p.x - c.x) - s * (p.y - c.y), c.y + k * (p.y - c.y) + s * (p.x - c.x)};
}

CGrafPtr currentPort() {
    GrafPtr port = nullptr;
    GetPort(&port);
    return port;
}

// A stamp outline drawn at r; the outline may move its rectangle, the caller's stays put.
template <class Outline, class Arg> void drawOutline(Outline outline, CGrafPtr port, Rect r, Arg arg) {
    outline(port, &r, arg);
}

void smoothLine(XY a, XY b, float width) {
    RGBColor fore;
    GetForeColor(&fore);
    // The port's 16-bit colour components are scaled to the range 0 to 1, and the line is fully
    // opaque.
    CGLine(currentPort(), QDFloatPoint{float(a.x), float(a.y)}, QDFloatPoint{float(b.x), float(b.y)},
           fore.red / 65535.0f, fore.green / 65535.0f, fore.blue / 65535.0f, 1.0f, width);
}

// Where the ticks go: plain whole pixels, or turned about the display frame's centre.
struct Marks {
    // While this is false, angle and centre are ignored and marks are drawn in whole pixels.
    bool turned = false;
    double angle = 0;
    XY centre{0, 0};

    // A tick of len pixels from the pixel (x, y) in the direction (dx, dy).
    void tick(int x, int y, int dx, int dy, int len) const {
        // Without this check a length of 0 would still paint two pixels in the plain branch,
        // because x2 or y2 would lie one step behind the start.
        if (len <= 0) return;
        if (turned) {
            line(XY{double(x), double(y)}, XY{double(x + dx * len), double(y + dy * len)});
            return;
        }
        // The starting pixel counts towards len, and a rectangle's right and bottom edges are
        // exclusive: going left from x = 9 with len 4 gives left 6 and right 10, which paints
        // pixels 6 to 9.
        const int x2 = x + dx * (len - 1), y2 = y + dy * (len - 1);
        const Rect px{short(std::min(y, y2)), short(std::min(x, x2)), short(std::max(y, y2) + 1),
                      short(std::max(x, x2) + 1)};
        PaintRect(&px);
    }
    void line(XY a, XY b) const {
        if (turned) {
            smoothLine(turn(a, centre, angle), turn(b, centre, angle), 0.5f);
            return;
        }
        MoveTo(short(std::lround(a.x)), short(std::lround(a.y)));
        LineTo(short(std::lround(b.x)), short(std::lround(b.y)));
    }
    XY corner(XY p) const { return turned ? turn(p, centre, angle) : p; }
};

// Starts at the pixels diagonally outside the corners of r, running h pixels sideways and v pixels
// up or down, so the tick lengths show the margins. Right and bottom already lie outside the
// rectangle, so only left and top step by one.
void outerTicks(const Marks& m, const Rect& r, int h, int v) {
    m.tick(r.left - 1, r.top - 1, -1, 0, h);
    m.tick(r.left - 1, r.top - 1, 0, -1, v);
    m.tick(r.right, r.top - 1, 1, 0, h);
    m.tick(r.right, r.top - 1, 0, -1, v);
    m.tick(r.left - 1, r.bottom, -1, 0, h);
    m.tick(r.left - 1, r.bottom, 0, 1, v);
    m.tick(r.right, r.bottom, 1, 0, h);
    m.tick(r.right, r.bottom, 0, 1, v);
}

// The second rectangle of a rotated-rectangle polygon in view coordinates; the object's frame is
// first centred on the polygon's box for good.
Rect secondRectInView(OBJ** o, const Rect& r, int zf) {
    // The object must have a polygon here; drawFindArea ensures it through rotPoly.
    PolyHandle poly = obj::fromId<MacPolygon>((**o).poly);
    const Rect box = (**poly).polyBBox;
    Rect frame = (**o).rect;
    const short bh = short((box.left + box.right) / 2), bv = short((box.top + box.bottom) / 2);
    // Centres are compared in whole pixels, and the record is written only when they differ.
    // Drawing can therefore move the object's frame for later users.
    if (bh != (frame.left + frame.right) / 2 || bv != (frame.top + frame.bottom) / 2) {
        MoveRect(&frame, bh, bv);
        (**o).rect = frame;
    }
    Rect R = (**o).rect2;
    // On a live frame zf picks the conversion of rect2: -1 needs no change of scale and is fitted
    // to the polygon's box, 0 and 1 go through the two inset calls. Otherwise RectToViewRect
    // converts it for the object.
    const bool live = boardWorldIsLiveFrame();
    if (live && zf == -1) {
        Rect out;
        arrangeRect(&R, &box, &out);
        return out;
    }
    if (!live) {
        RectToViewRect(&R, o);
    } else if (zf == 0) {
        InsetRect12(&R);
    } else if (zf == 1) {
        InsetRect21(&R);
    }
    // The steps above settle the size; the position comes from r.
    centerRectRect(&r, &R);
    return R;
}

bool secondAreaShown(OBJ** o) {
    const UInt32 flags = (**o).flags;
    if (!(flags & kFlagSecondArea)) return false;
    if (flags & kObjFlagSelected) return true;
    // An unselected object with a neighbour in its list stays unmarked. One without neighbours is
    // marked only when gSelObj is a selected PACK whose view rectangle holds it.
    if ((**o).next || (**o).prev) return false;
    OBJ** sel = gSelObj;
    if (!sel || (**sel).kind != kKindPACK || !((**sel).flags & kObjFlagSelected)) return false;
    const Rect inner = (**o).viewRect, outer = (**sel).viewRect;
    return RectInRect(&inner, &outer);
}

// Here a grows the area across its long side and b along it: 40 wide and 100 high with a = 3 and b
// = 10 becomes 46 by 120. A square is treated as wide. The 6-pixel ticks run along the edges that
// moved, so a margin of 0 drops the ticks on its edges.
void secondArea(const Marks& m, Rect R, int a, int b, int t) {
    const int W = R.right - R.left, H = R.bottom - R.top;
    const Rect before = R;
    int th, tv;
    if (H > W) {
        InsetRect(&R, short(-a), short(-b));
        th = b ? 6 : 0;
        tv = a ? 6 : 0;
    } else {
        InsetRect(&R, short(-b), short(-a));
        th = a ? 6 : 0;
        tv = b ? 6 : 0;
    }
    // Unlike outerTicks, these start on the area's own corner pixels and run inwards, hence right
    // - 1 and bottom - 1.
    m.tick(R.left, R.top, 1, 0, th);
    m.tick(R.left, R.top, 0, 1, tv);
    m.tick(R.right - 1, R.top, -1, 0, th);
    m.tick(R.right - 1, R.top, 0, 1, tv);
    m.tick(R.right - 1, R.bottom - 1, -1, 0, th);
    m.tick(R.right - 1, R.bottom - 1, 0, -1, tv);
    m.tick(R.left, R.bottom - 1, 1, 0, th);
    m.tick(R.left, R.bottom - 1, 0, -1, tv);
    if (t == 0) return;
    // Limit lines from the corners of the area before it grew, turned about their corners.
    Marks plain;
    auto limit = [&](XY from, XY to, double degrees) {
        const XY c = m.corner(from), e = m.corner(to);
        const XY end = turn(e, c, degrees);
        // Both ends already include the frame's turn, and m.line would turn them a second time.
        if (m.turned)
            smoothLine(c, end, 0.5f);
        else
            plain.line(c, end);
    };
    const double l = before.left, tp = before.top, rt = before.right, bt = before.bottom;
    // The signs make the two lines spread apart: at 10 degrees the lower end of a left side 100
    // high moves about 17 pixels left, and that of the right side as far right. In a wide area the
    // left ends stay fixed and the right ends spread up and down.
    if (H > W) {
        limit(XY{l, tp}, XY{l, bt}, t);
        limit(XY{rt, tp}, XY{rt, bt}, -t);
    } else {
        limit(XY{l, tp}, XY{rt, tp}, -t);
        limit(XY{l, bt}, XY{rt, bt}, t);
    }
}

} // namespace

FindMargins findMargins(OBJ** o) {
    FindMargins m;
    const UInt16 word = (**o).searchMargins;
    // The low byte is horizontal and the high byte vertical: 0x0A14 gives h = 20 and v = 10. An
    // SCRA object uses one margin for both directions instead.
    m.h = word & 0xFF;
    m.v = word >> 8;
    if ((**o).kind == kKindSCRA) m.h = m.v = UInt8((**o).searchMargin);
    const UInt16 second = (**o).searchMargins2;
    m.a = second & 0xFF;
    m.b = second >> 8;
    // Judged on the stored word before scaling, so a margin of 1 that halves to 0 still counts as
    // present.
    m.present = word != 0 || (**o).kind == kKindSCRA;
    const short z = getNowDZoom2();
    const bool zoomedObj = ((**o).flags & kObjFlagZoomed) != 0;
    // Margins follow the difference between the object's zoom and the view's: doubled for an
    // unzoomed object in view 1, halved for a zoomed one in view 0, otherwise unchanged.
    if (z == 1 && !zoomedObj) {
        m.h *= 2;
        m.v *= 2;
        m.a *= 2;
        m.b *= 2;
    } else if (z == 0 && zoomedObj) {
        m.h /= 2;
        m.v /= 2;
        // A margin of 1 is kept, since halving would make it 0 and secondArea would drop its
        // ticks.
        if (m.a > 1) m.a /= 2;
        if (m.b > 1) m.b /= 2;
    }
    return m;
}

void drawFindArea(OBJ** o, Rect* rp) {
    if (!o || !rp) return;
    const Rect r = *rp;
    const FindMargins fm = findMargins(o);
    const short z = getNowDZoom2();
    const bool zoomedObj = ((**o).flags & kObjFlagZoomed) != 0;
    // Makes the same scale decision as findMargins, so rectangle and margins change together: 1
    // for doubling, 0 for halving, -1 for neither.
    const int zf = (z == 1 && !zoomedObj) ? 1 : ((z == 0 && zoomedObj) ? 0 : -1);
    const SInt16 angle = (**o).rollAngle;
    const bool rotRect = (**o).rollRectFlag != 0;
    // Rotated rectangles are excluded because they turn by +angle about the view centre, while a
    // merely rolled object turns by -angle.
    const bool rotated = angle != 0 && !rotRect && (**o).kind != kKindLBADM;
    const bool rotPoly = (**o).poly && rotRect;
    const Rect view = (**o).viewRect;
    const XY viewCentre{(view.left + view.right) / 2.0, (view.top + view.bottom) / 2.0};

    Rect R = r;
    Marks m;
    bool haveR = false;
    if (fm.present) {
        if (rotPoly) {
            R = secondRectInView(o, r, zf);
            haveR = true;
            m = Marks{true, double(angle), viewCentre};
            outerTicks(m, R, fm.h, fm.v);
        } else if (rotated) {
            m = Marks{true, -double(angle), viewCentre};
            outerTicks(m, r, fm.h, fm.v);
        } else {
            outerTicks(m, r, fm.h, fm.v);
        }
    }
    if (!secondAreaShown(o)) return;
    // The limit is stored in tenths of a degree and cut to whole degrees: 155 gives 15, while 9
    // gives 0 and so no limit lines.
    const int t = obj::get<SInt16>(o, kObjThetaLimit) / 10;
    // The second area can be shown without search margins, in which case the rectangle and the
    // turn have not been prepared yet.
    if (rotPoly && !haveR) {
        R = secondRectInView(o, r, zf);
        m = Marks{true, double(angle), viewCentre};
    } else if (rotated) {
        m = Marks{true, -double(angle), viewCentre};
    }
    secondArea(m, R, fm.a, fm.b, t);
}

void drawObjFrameForArrayPreview(OBJ** o, Rect* rp) {
    if (!o || !rp) return;
    CGRect clip{};
    CGContextRef c = layerContext(2, &clip);
    if (!c) return;
    Rect r = *rp;
    const Rect tv = currentTvRect();
    OffsetRect(&r, short(-tv.left), short(-tv.top));
    const double height = clip.size.height;
    // Quartz measures y from the bottom, so the lower edge becomes the origin: in a layer 480
    // high, a bottom of 60 gives y = 420.
    const CGRect cr{{CGFloat(r.left), CGFloat(height - r.bottom)},
                    {CGFloat(r.right - r.left), CGFloat(r.bottom - r.top)}};
    CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
    // White in difference mode inverts what is beneath, making the outline light on dark ground
    // and dark on light.
    CGContextSetBlendMode(c, kCGBlendModeDifference);
    // A polygon outranks the stored kind. SOLD follows its mask only while gAreaMeasureDrawRgn is
    // set, and a region kind without a mask ends up as a plain rectangle.
    short kind = (**o).poly ? short(kKindPOLY) : (**o).kind;
    if (kind == kKindSOLD && !gAreaMeasureDrawRgn) kind = kKindRECT;
    RgnHandle mask = (**o).maskRgn ? obj::fromId<MacRegion>((**o).maskRgn) : nullptr;
    if (kind == kKindOVAL) {
        CGContextStrokeEllipseInRect(c, cr);
    } else if ((kind == kKindRGN || kind == kKindSOLD) && mask) {
        // The mask belongs to the object, so a copy is mapped to the preview's size.
        RgnHandle copy = NewRgn();
        CopyRgn(mask, copy);
        Rect frame = (**o).rect;
        MapRgn(copy, &frame, &r);
        CGMutablePathRef path = nullptr;
        if (ConvertRegionToPath(copy, &path) == noErr && path) {
            CGContextSaveGState(c);
            // The path keeps top-down coordinates, so the context is flipped for it; cr was
            // already converted by hand and needs no flip.
            CGContextTranslateCTM(c, 0, CGFloat(height));
            CGContextScaleCTM(c, 1, -1);
            CGContextAddPath(c, path);
            CGContextStrokePath(c);
            CGContextRestoreGState(c);
            CGPathRelease(path);
        }
        DisposeRgn(copy);
    } else if (kind == kKindPOLY && (**o).poly) {
        PolyHandle copy = obj::fromId<MacPolygon>((**o).poly);
        Handle h = reinterpret_cast<Handle>(copy);
        // HandToHand replaces h with a duplicate, so the mapping and KillPoly leave the object's
        // polygon untouched.
        if (HandToHand(&h) == noErr) {
            PolyHandle mapped = reinterpret_cast<PolyHandle>(h);
            Rect frame = (**o).rect;
            MapPoly(mapped, &frame, &r);
            CGContextSaveGState(c);
            CGContextTranslateCTM(c, 0, CGFloat(height));
            CGContextScaleCTM(c, 1, -1);
            strokePoly(c, mapped);
            CGContextRestoreGState(c);
            KillPoly(mapped);
        }
    } else {
        CGContextStrokeRect(c, cr);
    }
    ::drawLayerItem(2);
    CGContextFlush(c);
    CGContextRelease(c);
}

void drawCrossLine(CGrafPtr port, Rect* area, unsigned char atCentre) {
    // Holds the last accepted point across calls; a locked cross is drawn there instead of at the
    // mouse. A point outside the area ends the call before this is updated.
    static Point last{0, 0};
    if (!area || gPassRunIdle != 0) return;
    Point p;
    if (atCentre)
        p = Point{short((area->top + area->bottom) / 2), short((area->left + area->right) / 2)};
    else
        p = passHooks().crossLocked() ? last : passHooks().mouse();
    if (!PtInRect(p, area)) return;
    last = p;
    const q7n::qd::SavedPort saved(port);
    ::drawCrossLine(p, area);
    if (!atCentre && gNowTool == 3 && gObjHitPart == 0) {
        Rect s{};
        if (OBJ** stamp = ::getShapeRect(&s)) {
            const short w = short(s.right - s.left), h = short(s.bottom - s.top);
            // The rectangle is moved to zero and then centred on p: a width of 41 puts its left
            // edge at p.h - 20.
            OffsetRect(&s, short(-s.left), short(-s.top));
            OffsetRect(&s, short(p.h - w / 2), short(p.v - h / 2));
            const SInt16 kind = (**stamp).kind;
            const bool donut = kind == kKindDONUT;
            // For a doughnut without group or polygon this byte decides both outlines: nonzero
            // makes the outer and inner ones rectangles, 0 makes them ovals.
            const bool innerByte = donut && (**stamp).kindBytes206[1] != 0;
            const bool oval = kind == kKindOVAL || kind == kKindCAPT || kind == kKindMKNG ||
                              kind == kKindMKOK || kind == kKindMKAW || (donut && !innerByte);
            if ((**stamp).groupNo != 0)
                ::drawStampGroupCus(port, stamp, p);
            else if ((**stamp).poly)
                drawOutline(::drawStampPolyCus, port, s, stamp);
            else if (oval)
                drawOutline(::drawStampOvalCus, port, s, true);
            else
                drawOutline(::drawStampRectCus, port, s, true);
            if (donut) {
                Rect inner = s;
                ::RectDoughnut(stamp, nullptr, &inner);
                centerRectRect(&s, &inner);
                if (innerByte)
                    drawOutline(::drawStampRectCus, port, inner, false);
                else
                    drawOutline(::drawStampOvalCus, port, inner, false);
            }
        }
    }
}

void drawGoldStampIcon(CGrafPtr port, Rect r) {
    const Rect box{r.top, short(r.right - 16), short(r.top + 12), r.right};
    const short number = GetMainMode() == 3 ? 209 : 149;
    if (port) {
        const q7n::qd::SavedPort saved(port);
        draw::plotIcon(number, box);
    } else {
        CGRect clip{};
        if (CGContextRef c = layerContext(4, &clip)) {
            char name[32];
            std::snprintf(name, sizeof name, "images/%d_.png", number);
            if (auto bytes = draw::resourceBytes(name)) {
                if (auto image = codec::decodePng(*bytes); image && image->width > 0 && image->height > 0) {
                    const long w = box.right - box.left, h = box.bottom - box.top;
                    for (long y = 0; y < h; ++y)
                        for (long x = 0; x < w; ++x) {
                            // Picks the nearest source pixel by integer scaling: with an image 32
                            // wide, column 5 of the 16-wide box reads column 10. Byte 0 is the
                            // alpha, followed by red, green and blue.
                            const std::uint8_t* px =
                                image->row(y * image->height / h) + std::size_t(x * image->width / w) * 4;
                            // Pixels less than about half opaque are skipped and the rest are
                            // painted at full opacity.
                            if (px[0] < 128) continue;
                            CGContextSetRGBFillColor(c, px[1] / 255.0f, px[2] / 255.0f, px[3] / 255.0f, 1);
                            CGContextFillRect(c, CGRect{{CGFloat(box.left + x),
                                                         CGFloat(clip.size.height - box.top - y - 1)},
                                                        {1, 1}});
                        }
                }
            }
            ::drawLayerItem(4);
            CGContextRelease(c);
        }
    }
    gGoldStampDrawed = 1;
}

void drawGoldStampIcon() {
    // The null port selects the drawing on layer 4.
    drawGoldStampIcon(nullptr, gPreviewRect);
}

void drawArrow2(Point at, short angle, short distance, float size) {
    // Tip, two barbs and tail: at angle 0 the arrow stands distance pixels above the point and
    // points down at it. At 90 it stands to the right and points left.
    XY pts[4] = {{0, 0}, {-3, -5}, {3, -5}, {0, -16}}; // (h, v) offsets
    const XY c{double(at.h), double(at.v)};
    for (XY& p : pts) {
        // Only the arrow's shape grows with size, not its distance, and sizes of 1 or less leave
        // it at its basic dimensions.
        if (size > 1) {
            p.x *= size;
            p.y *= size;
        }
        p = turn(XY{c.x + p.x, c.y - distance + p.y}, c, angle);
    }
    for (int i = 1; i < 4; ++i) smoothLine(pts[0], pts[i], 2);
}

void ArrowLine(float x1, float y1, float x2, float y2) {
    // This is the direction from the head back to the tail. base lies straight above the head, so
    // d + 90 swings it onto the shaft and the 15 degrees open the barbs. An arrow from (0, 0) to
    // (100, 0) has d = 180 and barbs ending near (88.4, 3.1) and (88.4, -3.1).
    const double d = std::atan2(double(y1 - y2), double(x1 - x2)) * 180.0 / kPi;
    const XY head{x2, y2}, base{x2, y2 - 12.0};
    const XY b1 = turn(base, head, d + 90 + 15), b2 = turn(base, head, d + 90 - 15);
    // Copied before the first stroke and set again before the other two, so both barbs and the
    // shaft are drawn under the same clip.
    const Rect clip = gCGClipRect;
    smoothLine(head, b1, 1);
    CGSetClipRect(&clip);
    smoothLine(head, b2, 1);
    CGSetClipRect(&clip);
    smoothLine(head, XY{x1, y1}, 1);
}

void ArrowLineAngle(float x1, float y1, float x2, float y2, float cx, float cy, float angle) {
    if (angle == 0) return ArrowLine(x1, y1, x2, y2);
    const XY c{cx, cy};
    // The ends are turned before the arrow is built, so the barbs follow the turned shaft. The
    // minus sign makes a positive angle run anticlockwise on the screen.
    const XY a = turn(XY{x1, y1}, c, -angle), b = turn(XY{x2, y2}, c, -angle);
    ArrowLine(float(a.x), float(a.y), float(b.x), float(b.y));
}

} // namespace q7n::boardview
