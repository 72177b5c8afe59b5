// The solder-ball check. Images of one check, all the size of the main-light world:
//   A  main light, then the masked image, then the pixel classes and group marks (alpha 254 ring,
//      253 centre; 255 again once a found ball consumed the pixel);
//   B  side + DOAL light;  O  A after masking (display);  H  highlight image;  E  edge image;
//   M  mask image (green: a placed object, red: a chip end zone), only when objects are masked.
// Everything lives inside one call except the object's result block and the re-arrange counter.
#include "checks/measure/solder_ball_check.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/field_capture.h"
#include "checks/chip/chip_record.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/filters.h"
#include "checks/matching/point_ops.h"
#include "checks/measure/length_links.h"
#include "checks/measure/solder_ball_measures.h"
#include "imaging/formats/mat_pictures.h"
#include "imaging/labelling/colour_groups.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/quartz_drawing.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/view_zoom.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/side_lamp.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/board_units.h"
#include "model/settings/prefers.h"
#include "model/stamps/main_mode.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/dda_line.h"
#include "platform/geometry/rotation.h"
#include "platform/system/folders.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/keyboard_mouse.h"

// Explicit instantiation: the hook holder's members for SolderBallHooks are generated in this
// translation unit, and solderBallHooks() below hands out the object that its get() returns.
template class q7n::hooks::Hooks<q7n::measure::SolderBallHooks>;

namespace q7n::measure {

// A request flag kept as a count. SloderBallCheck raises it, solderBallNeedArrangeBlock overwrites
// it with 1 or 0, and arrangeForSloderBallType clears it. Its reader compares it with zero only,
// so the size of the count has no meaning.
long gSolderBallNeedArrange = 0;

SolderBallHooks& solderBallHooks() {
    return hooks::Hooks<SolderBallHooks>::get();
}

namespace {

using labelling::LabelChannelRange;
using labelling::LabelColourTest;
using labelling::LabelGroup;
using labelling::labelGroupRect;
using labelling::LabelGroups;

// Dividing the diagonal of a box by this gives the side of a square with the same diagonal. A 12
// by 16 group has the diagonal 20 and so counts as about 14.1 pixels in the size tests.
constexpr double kSqrt2 = 1.414213562373095;

// Pixel access over a 32-bit buffer: bytes A, R, G, B.
inline UInt8* ballPixel(const vImage_Buffer& b, long x, long y) {
    // Rows are stepped by rowBytes because a buffer copied from a world may have padding after its
    // last pixel. Nothing is range-checked here, so callers must keep x and y inside the buffer.
    return static_cast<UInt8*>(b.data) + y * long(b.rowBytes) + x * 4;
}
// Alpha is left out of this test, so the users that read the mask image check alpha 255
// themselves.
inline bool isRingMarker(const UInt8* p) {
    return p[1] == 255 && p[2] == 0 && p[3] == 0;
}
inline bool isGreenMarker(const UInt8* p) {
    return p[0] == 255 && p[1] == 0 && p[2] == 255 && p[3] == 0;
}
inline void setPixel(UInt8* p, UInt8 a, UInt8 r, UInt8 g, UInt8 b) {
    p[0] = a, p[1] = r, p[2] = g, p[3] = b;
}

// A zeroed 32-bit buffer of the size.
bool allocBuffer(OwnedVimageBuffer& o, long width, long height) {
    const std::size_t rowBytes = std::size_t(width) * 4;
    // The extra byte keeps the request above zero for an empty size. On failure the owner passed
    // in keeps whatever it held.
    void* data = std::calloc(std::size_t(height) * rowBytes + 1, 1);
    if (!data) return false;
    o.reset(vImage_Buffer{data, vImagePixelCount(height), vImagePixelCount(width), rowBytes});
    return true;
}
bool copyBuffer(OwnedVimageBuffer& o, const vImage_Buffer& src) {
    // The copy has tightly packed rows while the source may be padded, which is why the pixels are
    // moved row by row and not as one block.
    if (!allocBuffer(o, long(src.width), long(src.height))) return false;
    for (vImagePixelCount y = 0; y < src.height; ++y)
        std::memcpy(ballPixel(o.b, 0, long(y)), ballPixel(src, 0, long(y)), src.width * 4);
    return true;
}
// Only the top-left area common to both buffers is copied, so a size mismatch cannot write past
// either of them.
void copyInto(vImage_Buffer& dst, const vImage_Buffer& src) {
    for (vImagePixelCount y = 0; y < std::min(src.height, dst.height); ++y)
        std::memcpy(ballPixel(dst, 0, long(y)), ballPixel(src, 0, long(y)),
                    std::min(src.width, dst.width) * 4);
}

// A context over a buffer whose origin is the buffer's top-left pixel, without antialiasing.
struct TopDownContext {
    CGContextRef c = nullptr;
    explicit TopDownContext(const vImage_Buffer& b) : c(vImageContext(&b)) {
        if (!c) return;
        // Without this, edge pixels would get blended colours, and the tests for channel values of
        // exactly 255 in BallModel and in the mask image would miss them.
        CGContextSetShouldAntialias(c, false);
        // Quartz puts y = 0 at the bottom. Moving up by the height and then flipping sends y = 0
        // to the top row: with height 100, y = 0 lands at 100 and y = 100 at 0. The move must come
        // before the flip, since the flip also reverses later moves.
        CGContextTranslateCTM(c, 0, CGFloat(b.height));
        CGContextScaleCTM(c, 1, -1);
    }
    ~TopDownContext() {
        if (c) CGContextRelease(c);
    }
    // The destructor releases the context, so a copy would release it twice.
    TopDownContext(const TopDownContext&) = delete;
    TopDownContext& operator=(const TopDownContext&) = delete;
};

CGRect cgRect(Rect r) {
    return CGRectMake(r.left, r.top, r.right - r.left, r.bottom - r.top);
}
Rect qdRect(const NSRect& r) {
    return labelGroupRect(r);
}
NSRect nsRect(Rect r) {
    return NSRect{{float(r.left), float(r.top)}, {float(r.right - r.left), float(r.bottom - r.top)}};
}
inline short rw(Rect r) {
    return short(r.right - r.left);
}
inline short rh(Rect r) {
    return short(r.bottom - r.top);
}
// SectRect reports false for an empty intersection, so rectangles that merely share an edge do not
// count as intersecting.
bool intersects(Rect a, Rect b) {
    Rect s;
    return SectRect(&a, &b, &s);
}
// b lies inside a (edges may touch).
bool inside(Rect a, Rect b) {
    return b.left >= a.left && b.top >= a.top && b.right <= a.right && b.bottom <= a.bottom;
}
// The margin is added on both sides, so a 20 pixel wide rectangle grown by 8 becomes 36 wide. Rect
// is filled in the order top, left, bottom, right.
Rect grown(Rect r, int dh, int dv) {
    return Rect{short(r.top - dv), short(r.left - dh), short(r.bottom + dv), short(r.right + dh)};
}
// The square of the side centred on the rectangle's centre.
Rect squareAround(Rect r, double side) {
    // The centre is worked out in double and the corners are cut to short at the end. A box from
    // 10 to 20 with side 30 has its centre at 15 and gives 0 to 30.
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const double h = side / 2.0;
    return Rect{short(cy - h), short(cx - h), short(cy + h), short(cx + h)};
}
double diagonal(Rect r) {
    return std::sqrt(double(rw(r)) * rw(r) + double(rh(r)) * rh(r));
}

// The rasterised ball model, drawn into a scratch buffer of exactly the judged rectangle's size:
// the working image keeps its own pixels everywhere, its top-left corner included.
struct BallModel {
    OwnedVimageBuffer buf;
    long ringArea = 0;
    long centreArea = 0;
    bool make(int w, int h, CGRect centre) {
        if (w <= 0 || h <= 0 || !allocBuffer(buf, w, h)) return false;
        TopDownContext ctx(buf.b);
        if (!ctx.c) return false;
        // The order of painting builds the classes: green everywhere, the red ball over it, the
        // blue centre over the red. Red therefore ends up only in the ring between the two
        // ellipses, and the corners outside the ball stay green and count for neither area.
        CGContextSetRGBFillColor(ctx.c, 0, 1, 0, 1);
        CGContextFillRect(ctx.c, CGRectMake(0, 0, w, h));
        CGContextSetRGBFillColor(ctx.c, 1, 0, 0, 1);
        CGContextFillEllipseInRect(ctx.c, CGRectMake(0, 0, w, h));
        CGContextSetRGBFillColor(ctx.c, 0, 0, 1, 1);
        CGContextFillEllipseInRect(ctx.c, centre);
        ringArea = centreArea = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const UInt8* p = ballPixel(buf.b, x, y);
                // Each comparison adds 0 or 1. The areas are counted from the drawn pixels, not
                // computed from a formula, so a perfect match in the image gives a ratio of
                // exactly 1.
                ringArea += p[1] == 255;
                centreArea += p[3] == 255;
            }
        return true;
    }
    // Coordinates are relative to the model's own top-left corner. Callers subtract the corner of
    // the judged rectangle before asking.
    bool red(int x, int y) const { return ballPixel(buf.b, x, y)[1] == 255; }
    bool blue(int x, int y) const { return ballPixel(buf.b, x, y)[3] == 255; }
};

long toPixels(long board) {
    return q7n::model::realToPixelZoom(board, 1);
}

OBJ** fieldSource(OBJ** obj) {
    // A stamped object takes its settings from its stamp. If the number is not positive or the
    // lookup finds nothing, the object itself is used. slblParams also writes through this result,
    // so its defaults and senses land in the stamp, not in the object.
    if ((**obj).stampNo > 0)
        if (OBJ** stamp = getShapeObj2((**obj).stampNo)) return stamp;
    return obj;
}

bool sameField(OBJ** a, OBJ** b) {
    // Two objects share a camera field only when their stage positions are exactly equal; there is
    // no tolerance.
    return (**a).moveX == (**b).moveX && (**a).moveY == (**b).moveY;
}

// The object's rectangle offset by its position correction when it was inspected in this run.
Rect correctedRect(OBJ** o) {
    Rect r = (**o).rect;
    if ((**o).inspected) {
        const SInt8 dh = obj::get<SInt8>(o, kObjPosCorrectionH), dv = obj::get<SInt8>(o, kObjPosCorrectionV);
        if (dh || dv) OffsetRect(&r, dh, dv);
    }
    return r;
}
Rect zoomedRect(OBJ** o, Rect r) {
    if (!((**o).flags & kObjFlagZoomed)) UnZoomToZoomRect(&r);
    return r;
}

// The OK branch does not clear the NG flag. It relies on SloderBallCheck having cleared it before
// any result is written.
void writeResult(OBJ** obj, bool ng) {
    char text[256] = {0};
    if (ng) {
        GetCStringsByKey(kSlblNgKey, text);
        setUniInspectionResultMessage(kSlblNgSlot, text);
        (**obj).ngCode = kSlblNgCode;
        (**obj).flags |= kObjFlagNG;
    } else {
        GetCStringsByKey(kSlblOkKey, text);
        setUniInspectionResultMessage(kSlblOkSlot, text);
        (**obj).ngCode = kSlblOkCode;
    }
}

// Appends the polygon turned by -angle degrees about (cx, cy).
void addTurnedRect(CGMutablePathRef path, Rect r, short angle, double cx, double cy) {
    // Points are turned in image coordinates, where y grows downwards. With angle 90 the cosine is
    // 0 and the sine -1, so a point 10 to the right of the centre moves to 10 above it:
    // counter-clockwise on screen.
    const double a = -angle * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const double xs[4] = {double(r.left), double(r.right), double(r.right), double(r.left)};
    // The corners are listed in order round the rectangle; another order would make the outline
    // cross itself.
    const double ys[4] = {double(r.top), double(r.top), double(r.bottom), double(r.bottom)};
    for (int i = 0; i < 4; ++i) {
        const double dx = xs[i] - cx, dy = ys[i] - cy;
        const double x = cx + dx * c - dy * s, y = cy + dx * s + dy * c;
        if (i == 0)
            CGPathMoveToPoint(path, nullptr, x, y);
        else
            CGPathAddLineToPoint(path, nullptr, x, y);
    }
    CGPathCloseSubpath(path);
}

// The end zones of a chip whose rectangle (image coordinates of the camera field) is chipRect.
CGMutablePathRef chipZones(OBJ** chip, Rect chipRect, short angle, Rect bounds, short offX, short offY,
                           short wChip) {
    // A null result means that there are no zones. Otherwise the caller owns the returned path and
    // must release it.
    if (!chip || (**chip).kind != kKindCHIP) return nullptr;
    Rect r = chipRect;
    // The zones are worked out for a lying chip. A chip taller than wide is turned by 90 first,
    // and the finished rectangles are turned back into its real position below.
    const short t = rh(r) > rw(r) ? 90 : 0;
    if (t) turnRect(&r, t);
    Rect body = getChipBody_Rect(chip);
    const short W = wChip ? wChip : 8;
    // The band covers the body's columns and reaches W beyond both chip edges, while the body is
    // widened to the full chip width. For a 100 by 40 chip with its body at columns 20 to 80 and
    // rows 5 to 35 and W = 8, the band is rows -8 to 48 of columns 20 to 80. Cutting the body out
    // leaves two strips, rows -8 to 5 and 35 to 48.
    Rect band{short(-W), body.left, short(rh(r) + W), body.right};
    body = Rect{body.top, 0, body.bottom, rw(r)};
    if (t) {
        turnRect(&band, t);
        turnRect(&body, t);
    }
    const short cx = short((chipRect.left + chipRect.right) / 2),
                cy = short((chipRect.top + chipRect.bottom) / 2);
    // Turning may leave the rectangles anywhere, so each is moved onto the chip's centre and then
    // from field into buffer coordinates by taking off the origin of the bounds.
    auto centreOn = [&](Rect& x) {
        OffsetRect(&x, short(cx - (x.left + x.right) / 2), short(cy - (x.top + x.bottom) / 2));
        OffsetRect(&x, short(-bounds.left), short(-bounds.top));
    };
    centreOn(band);
    centreOn(body);
    Rect z1, z2;
    // After a turn back to upright the body is taller than wide, and the strips then lie to its
    // left and right instead of above and below.
    if (rw(body) < rh(body)) {
        z1 = Rect{band.top, band.left, band.bottom, body.left};
        z2 = Rect{band.top, body.right, band.bottom, band.right};
    } else {
        z1 = Rect{band.top, band.left, body.top, band.right};
        z2 = Rect{body.bottom, band.left, band.bottom, band.right};
    }
    CGMutablePathRef path = CGPathCreateMutable();
    if (!path) return nullptr;
    // The extra offset takes effect in this branch only. The strips and the turning centre are
    // shifted together, so the zones turn about the chip's moved centre. Callers working with
    // angle 0 have no offset to apply.
    if (angle) {
        Rect rr = chipRect;
        OffsetRect(&rr, short(-bounds.left + offX), short(-bounds.top + offY));
        OffsetRect(&z1, offX, offY);
        OffsetRect(&z2, offX, offY);
        const double ccx = (rr.left + rr.right) / 2.0, ccy = (rr.top + rr.bottom) / 2.0;
        addTurnedRect(path, z1, angle, ccx, ccy);
        addTurnedRect(path, z2, angle, ccx, ccy);
    } else {
        CGPathAddRect(path, nullptr, cgRect(z1));
        CGPathAddRect(path, nullptr, cgRect(z2));
    }
    return path;
}

// What the masking leaves for the later steps.
struct Masking {
    // Stays empty when the allocation fails, and then no object is masked at all. It may be read
    // as a zone mask only when chipPath is true.
    OwnedVimageBuffer M;
    bool chipPath = false;
};

// The end-zone paths of the field's chips, released together.
struct ChipPaths {
    std::vector<CGMutablePathRef> paths;
    ChipPaths() = default;
    ChipPaths(const ChipPaths&) = delete;
    ChipPaths& operator=(const ChipPaths&) = delete;
    ~ChipPaths() {
        for (CGMutablePathRef p : paths) CGPathRelease(p);
    }
    // Takes over the path: a usable one is kept until the destructor, an empty one is released at
    // once, and null is ignored.
    void add(CGMutablePathRef p) {
        if (p && !CGPathIsEmpty(p))
            paths.push_back(p);
        else if (p)
            CGPathRelease(p);
    }
};

void maskPlacedObjects(OBJ** obj, vImage_Buffer& A, vImage_Buffer& B, vImage_Buffer& H, Masking& mask,
                       const SlblParams& p, Rect bounds) {
    // Without the mask image neither the darkening nor the zones are drawn, so a failure here
    // leaves A, B and H as they were.
    if (!allocBuffer(mask.M, long(A.width), long(A.height))) return;
    ChipPaths chips;
    {
        TopDownContext ca(A), cb(B), cm(mask.M.b);
        // A 70 percent black cover keeps about 30 percent of the brightness, so a value of 200
        // falls to about 60. Where two objects overlap, the cover is applied twice.
        if (ca.c) CGContextSetRGBFillColor(ca.c, 0, 0, 0, 0.7);
        if (cb.c) CGContextSetRGBFillColor(cb.c, 0, 0, 0, 0.7);
        if (cm.c) CGContextSetRGBFillColor(cm.c, 0, 1, 0, 1);
        const long frameW = long(A.width), frameH = long(A.height);
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            if (o == obj || ((**o).flags & kObjFlagHidden)) continue;
            const short kind = (**o).kind;
            if (kind > 31) continue;
            const Rect corrected = correctedRect(o);
            const short angle = obj::get<SInt16>(o, kObjRollAngle);
            if (sameField(o, obj)) {
                mask_Image_with_Obj1(zoomedRect(o, corrected), bounds, angle, kind, ca.c, cb.c, cm.c);
                if (kind == kKindPACK) {
                    const double pcx = (corrected.left + corrected.right) / 2.0;
                    const double pcy = (corrected.top + corrected.bottom) / 2.0;
                    const auto payload = getUniversalPayload(o, SymbolObjTypeUniversal);
                    // The payload starts after the universal header while the pack's offsets count
                    // from the start of the header, hence the subtraction here and below. A
                    // payload too short for the pack's head is left alone.
                    if (!payload || payload->size() < uni::kPackHeadSize - kUniHeaderSize) continue;
                    SInt32 count = 0;
                    std::memcpy(&count, payload->data() + uni::kPackCount - kUniHeaderSize, 4);
                    for (SInt32 i = 0; i < count; ++i) {
                        const std::size_t at =
                            uni::kPackHeadSize - kUniHeaderSize + uni::kPackEntrySize * std::size_t(i);
                        // The stored count is not relied on: the loop ends at the first entry that
                        // would reach past the payload.
                        if (at + uni::kPackEntrySize > payload->size()) break;
                        UInt32 id = 0;
                        std::memcpy(&id, payload->data() + at + uni::kPackInstance, 4);
                        // The entry holds an id, not a handle. An id that no longer resolves, or a
                        // child that is not a chip, gives no zone.
                        OBJ** child = obj::fromId<OBJ>(id);
                        if (!child || !*child || (**child).kind != kKindCHIP) continue;
                        const Rect cr = (**child).rect;
                        short ox = 0, oy = 0;
                        if (angle) {
                            // A turned pack carries its chips round its own centre. The child's
                            // centre is rolled about the pack's centre, and the distance it moved
                            // becomes the offset with which chipZones places the strips before
                            // turning them. DoublePoint takes the vertical value first.
                            const double cx = (cr.left + cr.right) / 2.0, cy = (cr.top + cr.bottom) / 2.0;
                            DoublePoint q{cy, cx};
                            fRollPoint(pcx, pcy, -angle, &q);
                            ox = short(std::lround(q.h - cx));
                            oy = short(std::lround(q.v - cy));
                        }
                        chips.add(chipZones(child, cr, angle, bounds, ox, oy, short(p.wChip)));
                    }
                } else if (kind == kKindCHIP) {
                    chips.add(chipZones(o, corrected, angle, bounds, 0, 0, short(p.wChip)));
                }
            } else {
                // An object seen from another stage position is moved into this field by the
                // difference of the two positions in pixels. It can darken the images, but its
                // chip zones are not collected.
                const long dh = toPixels((**obj).moveX - (**o).moveX);
                const long dv = toPixels((**obj).moveY - (**o).moveY);
                // Objects two frames or more away are dropped before the distances are narrowed to
                // short, which could otherwise wrap round and bring a far object into view.
                if (std::labs(dh) >= 2 * frameW || std::labs(dv) >= 2 * frameH) continue;
                Rect r = zoomedRect(o, corrected);
                OffsetRect(&r, short(dh), short(dv));
                if (intersects(r, bounds)) mask_Image_with_Obj1(r, bounds, angle, kind, ca.c, cb.c, cm.c);
            }
        }
        // The zones are painted after every object's green, so no later object can cover them. A
        // red pixel is no longer green, so the last loop of this function leaves the highlight
        // image lit there, and thirdPass depends on those highlights.
        if (!chips.paths.empty() && cm.c) {
            CGContextSetRGBFillColor(cm.c, 1, 0, 0, 1);
            for (CGMutablePathRef path : chips.paths) {
                CGContextAddPath(cm.c, path);
                CGContextFillPath(cm.c);
            }
            mask.chipPath = true;
        }
    }
    if (mask.chipPath)
        for (vImagePixelCount y = 0; y < A.height; ++y)
            for (vImagePixelCount x = 0; x < A.width; ++x) {
                const UInt8* m = ballPixel(mask.M.b, long(x), long(y));
                if (!(m[0] == 255 && isRingMarker(m))) continue;
                UInt8* a = ballPixel(A, long(x), long(y));
                UInt8* b = ballPixel(B, long(x), long(y));
                // The red channel goes up by 128 but never above 160: 20 becomes 148 and 60
                // becomes 160. A grey 60 turns into red 160 against green 60, a difference of 100,
                // which is over the limit of 48 in classifyPair, so that pixel becomes neither
                // ring nor centre.
                a[1] = UInt8(std::min(a[1] + 128, 160));
                b[1] = UInt8(std::min(b[1] + 128, 160));
            }
    // Pixels of placed objects go black in the highlight image, so their reflections are not taken
    // for those of a ball.
    for (vImagePixelCount y = 0; y < A.height; ++y)
        for (vImagePixelCount x = 0; x < A.width; ++x)
            if (isGreenMarker(ballPixel(mask.M.b, long(x), long(y))))
                setPixel(ballPixel(H, long(x), long(y)), 255, 0, 0, 0);
}

// The object's mask region blacks out the highlight image outside it when it covers the frame.
void maskRegion(OBJ** obj, vImage_Buffer& H, Rect bounds) {
    RgnHandle rgn = obj::maskRgn(obj);
    if (!rgn || !*rgn) return;
    const Rect box = (**rgn).rgnBBox;
    if (box.top != bounds.top || box.left != bounds.left || box.bottom != bounds.bottom ||
        box.right != bounds.right)
        return;
    // The region is kept in field coordinates, so the origin of the bounds is added to each buffer
    // position before the test.
    for (vImagePixelCount y = 0; y < H.height; ++y)
        for (vImagePixelCount x = 0; x < H.width; ++x)
            if (!PtInRgn(Point{short(bounds.top + long(y)), short(bounds.left + long(x))}, rgn))
                setPixel(ballPixel(H, long(x), long(y)), 255, 0, 0, 0);
}

void classifyBlueLamp(vImage_Buffer& A, const SlblParams& p) {
    const double fr = p.ringFactor, fc = p.centreFactor;
    for (vImagePixelCount y = 0; y < A.height; ++y) {
        UInt8* a = ballPixel(A, 0, long(y));
        for (vImagePixelCount x = 0; x < A.width; ++x, a += 4) {
            const int R = a[1], G = a[2], Bl = a[3];
            // The tests run in order and the first hit wins. Bright pixels become centre and dark
            // ones nothing before colours are compared, because a factor below 1 lets even a grey
            // pixel pass the blue test: with 0.67, grey 100 exceeds 67. A pixel that passes both
            // colour tests becomes ring.
            if (R >= 177 && G >= 177 && Bl >= 177)
                setPixel(a, 255, 0, 0, 255);
            else if (R <= 47 && G <= 47 && Bl <= 47)
                setPixel(a, 255, 0, 0, 0);
            else if (Bl > fr * G && Bl > fr * R)
                setPixel(a, 255, 255, 0, 0);
            else if (R > fc * G && R > fc * Bl)
                setPixel(a, 255, 0, 0, 255);
            else
                setPixel(a, 255, 0, 0, 0);
        }
    }
}

void classifyPair(vImage_Buffer& A, const vImage_Buffer& B, const SlblParams& p) {
    const double fr = p.ringFactor, fc = p.centreFactor;
    for (vImagePixelCount y = 0; y < A.height; ++y) {
        UInt8* a = ballPixel(A, 0, long(y));
        const UInt8* b = ballPixel(B, 0, long(y));
        for (vImagePixelCount x = 0; x < A.width; ++x, a += 4, b += 4) {
            const int Ra = a[1], Ga = a[2], Ba = a[3];
            const int Rb = b[1], Gb = b[2], Bb = b[3];
            // The main-light image only has to be nearly grey; the side-light image then decides
            // the class. With ring factor 1.5, a side pixel of 120, 60, 50 is ring, as 120 exceeds
            // 90 and 75. With centre factor 0.5, one of 50, 60, 90 fails the ring test and is
            // centre. Side pixels with no channel above 55 are too dark to judge.
            if (std::abs(Ra - Ga) > 48 || std::abs(Ga - Ba) > 48)
                setPixel(a, 255, 0, 0, 0);
            else if (Rb <= 55 && Gb <= 55 && Bb <= 55)
                setPixel(a, 255, 0, 0, 0);
            else if (Rb > fr * Gb && Rb > fr * Bb)
                setPixel(a, 255, 255, 0, 0);
            else if (Bb > fc * Gb && Bb > fc * Rb)
                setPixel(a, 255, 0, 0, 255);
            else
                setPixel(a, 255, 0, 0, 0);
        }
    }
}

Rect clampInside(Rect r, long width, long height) {
    // Oversized sides are cut first, so the shifts that follow can bring the rectangle fully
    // inside. A box from -5 to 26 becomes 0 to 31: it keeps its size but is no longer centred
    // where it was.
    if (rw(r) > width) r.left = 0, r.right = short(width);
    if (rh(r) > height) r.top = 0, r.bottom = short(height);
    if (r.left < 0) OffsetRect(&r, short(-r.left), 0);
    if (r.top < 0) OffsetRect(&r, 0, short(-r.top));
    if (r.right > width) OffsetRect(&r, short(width - r.right), 0);
    if (r.bottom > height) OffsetRect(&r, 0, short(height - r.bottom));
    return r;
}

// The judging of one field's classified images; the working state of steps 9 to 12.
class BallFinder {
public:
    // The buffers are held by reference and must outlive the finder. A and H are changed during
    // the search, E is only read.
    BallFinder(vImage_Buffer& A, vImage_Buffer& H, const vImage_Buffer& E, const SlblParams& p)
        : A_(A), H_(H), E_(E), p_(p), ringMap_(A.width * A.height), centreMap_(A.width * A.height) {}

    void run() {
        const UInt8 ringMark[4] = {254, 0, 0, 0}, centreMark[4] = {253, 0, 0, 0};
        // The classes written into A must be in place before this, as the groups are formed by
        // exact colour. The two labellings leave alpha 254 on ring pixels and 253 on centre
        // pixels, and the passes recognise the classes by alpha from then on.
        rings_ = labelling::labeling_Group(&A_, {0, 1}, {0, 0}, {0, 0}, ringMark, 9, 0, nullptr,
                                           ringMap_.data(), LabelColourTest::ExactColour);
        centres_ = labelling::labeling_Group(&A_, {0, 0}, {0, 0}, {0, 1}, centreMark, 5,
                                             std::max(p_.dMax * p_.dMax, 100), nullptr, centreMap_.data(),
                                             LabelColourTest::ExactColour);
        blobs_ = MainHighlightImage(&H_, p_.dMax, p_.whiteLevel, p_.highlightMode);
        // Both passes need a ring group. The highlight blobs are collected even without one, since
        // thirdPass works from them alone.
        if (!rings_.empty()) {
            firstPass();
            secondPass();
        }
    }
    // Finds balls on chips by highlight alone, so run() must have filled the blobs first. Each
    // highlight pixel in a red zone is traced to the blobs whose rectangle holds it.
    void thirdPass(const vImage_Buffer& M) {
        for (vImagePixelCount y = 0; y < A_.height; ++y)
            for (vImagePixelCount x = 0; x < A_.width; ++x) {
                const UInt8* m = ballPixel(M, long(x), long(y));
                if (!(m[0] == 255 && isRingMarker(m)) || ballPixel(H_, long(x), long(y))[0] != 254) continue;
                for (std::size_t i = 0; i < blobs_.size(); ++i) {
                    if (blobs_[i].count == 0) continue;
                    Rect r = qdRect(blobs_[i].rect);
                    if (!(long(x) >= r.left && long(x) < r.right && long(y) >= r.top && long(y) < r.bottom))
                        continue;
                    // The highlight is taken to be smaller than its ball, so a quarter of the side
                    // is added all round before the size test: a 12 pixel blob is judged as 18.
                    // The rectangle that gets reported is the blob's own, not the grown one.
                    const Rect g = grown(r, int(std::lrint(0.25 * rw(r))), int(std::lrint(0.25 * rh(r))));
                    const bool fits =
                        rw(g) < p_.dMax && rw(g) > p_.dMin && rh(g) > p_.dMin && rh(g) < p_.dMax;
                    if (fits) balls_.push_back(SlblFound{r, 0, 0, true});
                    // Called for fitting and unfitting blobs alike. After a misfit the loop goes
                    // on, as rectangles of other blobs may cover the same pixel.
                    invalidateHighlightedArea(blobs_, &H_, blobs_[i].rect);
                    if (fits) break;
                }
            }
    }
    // Moves the list out, so it is meant to be called once, after the passes.
    std::vector<SlblFound> take() { return std::move(balls_); }
    int modelW = 0, modelH = 0;

private:
    // Keeps the largest width and height separately, so the pair may come from two different
    // candidates. Candidates rejected later are included.
    void noteModel(int w, int h) {
        modelW = std::max(modelW, w);
        modelH = std::max(modelH, h);
    }

    // Takes each ring group as a candidate ball whose outline is the group's own rectangle. Cheap
    // tests on size, aspect and roundness come first, and only what survives them is compared
    // pixel by pixel with a drawn model.
    void firstPass() {
        const int quarter = p_.dCentre / 4;
        for (LabelGroup& g : rings_) {
            const Rect r = qdRect(g.rect);
            const int w = rw(r), h = rh(r);
            if (!(w < p_.dMax && h < p_.dMax && w > quarter && h > quarter)) continue;
            if (!(std::sqrt(double(w) * w + double(h) * h) / kSqrt2 > p_.dMin)) continue;
            // The division is sound because the size test above has already made h greater than
            // zero.
            const double aspect = double(w) / h;
            if (!(aspect > 0.7 && aspect < 1.3)) continue;
            if (!(isCircleCheck(&A_, ringMap_.data(), r, g.labelNum) > p_.circularityMin)) continue;
            noteModel(w, h);
            BallModel model;
            // The centre is expected in the middle 30 percent of each side: for a 20 pixel ring it
            // starts at 7 and is 6 wide.
            const CGRect inner = CGRectMake(0.35f * w, 0.35f * h, w - 0.7f * w, h - 0.7f * h);
            if (!model.make(w, h, inner)) continue;
            long ringMatch = 0, centreMatch = 0;
            std::vector<UInt8*> marked;
            marked.reserve(std::size_t(w) * std::size_t(h));
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    UInt8* a = ballPixel(A_, x, y);
                    // Any ring or centre pixel in the rectangle is looked at, even one of a
                    // neighbouring group. Pointers to them are only collected here, because the
                    // marks may be removed only if the candidate is accepted.
                    if (a[0] == 254) {
                        ringMatch += model.red(x - r.left, y - r.top);
                        marked.push_back(a);
                    } else if (a[0] == 253) {
                        centreMatch += model.blue(x - r.left, y - r.top);
                        marked.push_back(a);
                    }
                }
            if (centreMatch == 0) centreMatch = highlightAsCentre(r);
            // Zero model areas would be divisors below, and without a match in both classes there
            // is nothing to rate.
            if (!model.centreArea || !model.ringArea || !ringMatch || !centreMatch) continue;
            const double ringRatio = double(ringMatch) / double(model.ringArea);
            if (!(ringRatio > p_.ringRatioMin)) continue;
            double centreRatio = double(centreMatch) / double(model.centreArea);
            // With a model centre under 25 pixels a few missing pixels weigh heavily, so the ratio
            // is doubled: 4 matches out of 20 count as 0.4 instead of 0.2.
            if (std::sqrt(double(model.centreArea)) < 5) centreRatio *= 2;
            if (!(centreRatio > p_.centreRatioMin)) continue;
            if (includeMainHighlightImage(&H_, r) == 0) continue;
            if (rejectedByNearestCentre(r)) continue;
            balls_.push_back(SlblFound{r, ringRatio, centreRatio, false});
            // Setting this keeps secondPass from using the ring again. Resetting alpha to 255
            // takes the collected pixels out of the counts of later candidates.
            g.finsh = 1;
            for (UInt8* a : marked) a[0] = 255;
            invalidateHighlightedArea(blobs_, &H_, g.rect);
        }
    }

    // A ring without centre pixels may hold a specular highlight where the centre would be.
    long highlightAsCentre(Rect r) {
        if (!(has_edge_level(&E_, r) > 0.2f) || includeMainHighlightImage(&H_, r) == 0) return 0;
        bool added = false;
        for (const LabelGroup& b : blobs_) {
            if (!intersects(qdRect(b.rect), r)) continue;
            // The blob joins the centre groups under a new label, so rejectedByNearestCentre and
            // secondPass treat it like a labelled centre. The copy goes into centres_, not into
            // the list being walked.
            LabelGroup copy = b;
            copy.labelNum = nextCopyLabel_++;
            centres_.push_back(copy);
            added = true;
        }
        if (!added) return 0;
        long n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (ballPixel(H_, x, y)[0] == 254) {
                    // The highlight pixels are written into A as centre pixels. The caller has
                    // counted the ring pixels by then, so overwriting some does not lower its ring
                    // match. All of them are counted, not just those under the model's centre, so
                    // the ratio can go above 1.
                    setPixel(ballPixel(A_, x, y), 253, 0, 0, 255);
                    ++n;
                }
        return n;
    }

    // Returns true to reject the ring. Nearness is measured between the middles of the boxes;
    // without any centre group nothing is rejected.
    bool rejectedByNearestCentre(Rect r) const {
        const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
        double best = 123456789;
        const LabelGroup* nearest = nullptr;
        for (const LabelGroup& c : centres_) {
            const Rect q = qdRect(c.rect);
            const double d = std::hypot((q.left + q.right) / 2.0 - cx, (q.top + q.bottom) / 2.0 - cy);
            if (d < best) best = d, nearest = &c;
        }
        if (!nearest) return false;
        const Rect q = qdRect(nearest->rect);
        // A centre that overlaps the ring but sticks out of it by more than one pixel does not
        // belong to it.
        if (intersects(q, r) && !inside(grown(r, 1, 1), q)) return true;
        // The square shares the ring's middle, so this is a comparison of size. A centre box of 6
        // by 8 has the diagonal 10, and a ring that fits a square of 30 is rejected.
        return inside(r, squareAround(r, 3 * diagonal(q)));
    }

    // The slots run parallel to rings_, and a null ring marks one already used by firstPass. The
    // pointers stay valid because secondPass does not change rings_.
    struct Unmatched {
        Rect enlarged{};
        const LabelGroup* ring = nullptr;
    };

    // Works the other way round from firstPass: it starts from a centre group, finds a ring group
    // around it, estimates the ball's square and then rates it against a model. This reaches balls
    // whose ring group alone had a poor shape or size.
    void secondPass() {
        std::vector<Unmatched> open(rings_.size());
        for (std::size_t i = 0; i < rings_.size(); ++i)
            if (rings_[i].finsh != 1) open[i] = Unmatched{grown(qdRect(rings_[i].rect), 1, 1), &rings_[i]};
        const long W = long(A_.width), Hh = long(A_.height);
        for (LabelGroup& c : centres_) {
            const Rect cr = qdRect(c.rect);
            const int w = rw(cr), h = rh(cr);
            // The zero height is ruled out here because the aspect below divides by it.
            if (!(w < p_.dCentre && h < p_.dCentre) || h == 0) continue;
            // In small groups one pixel changes the aspect a lot, so their limits are wider. A 4
            // by 6 group with 0.67 passes, while a 12 by 18 group with the same aspect does not.
            const bool big = w > 10 || h > 10;
            const double lo = big ? 0.7 : 0.5, hi = big ? 1.3 : 1.5, aspect = double(w) / h;
            if (!(aspect > lo && aspect < hi)) continue;
            const Unmatched* ring = nullptr;
            // The first open ring whose rectangle, widened by one pixel, holds the centre is used;
            // later ones are not compared with it.
            for (const Unmatched& u : open)
                if (u.ring && inside(u.enlarged, cr)) {
                    ring = &u;
                    break;
                }
            if (!ring) continue;
            const Rect rr = qdRect(ring->ring->rect);
            // A ring group that is not very large is skipped when it lies within a square of 2.5
            // centre diagonals. For an 8 by 6 centre that square has a side of 25.
            if (rw(rr) < 4 * p_.dMax && rh(rr) < 4 * p_.dMax &&
                inside(rr, squareAround(cr, 2.5 * diagonal(cr))))
                continue;
            // Ring extent along eight rays from the centre group's centre.
            const Point ctr{short((cr.top + cr.bottom) / 2), short((cr.left + cr.right) / 2)};
            // The far sides use 16 because right and bottom are exclusive, which gives 31 by 31
            // pixels with the centre in the middle. Near the border the box is shifted, so the
            // rays then differ in length.
            Rect box = clampInside(
                Rect{short(ctr.v - 15), short(ctr.h - 15), short(ctr.v + 16), short(ctr.h + 16)}, W, Hh);
            const short mx = short((box.left + box.right - 1) / 2),
                        my = short((box.top + box.bottom - 1) / 2);
            const short r1 = short(box.right - 1), b1 = short(box.bottom - 1);
            // The end points go clockwise from the top-left corner, and the index of each is also
            // its bit in gaps.
            const Point ends[8] = {
                {box.top, box.left}, {box.top, mx}, {box.top, r1}, {my, r1}, {b1, r1}, {b1, mx},
                {b1, box.left},      {my, box.left}};
            long dMin = 1234567, dMax = 0;
            bool found = false;
            int gaps = 0, missing = 0;
            for (int i = 0; i < 8; ++i) {
                CDDALine line;
                line.NewDDALine(ctr, ends[i], 1);
                Point q;
                bool entered = false, ended = false;
                while (line.GetDDAPoint(&q)) {
                    if (q.h < 0 || q.v < 0 || q.h >= W - 1 || q.v >= Hh - 1) continue;
                    // The ray has to enter the ring and leave it again. On leaving, q holds the
                    // first pixel beyond the ring, and its distance is the extent. A ray that
                    // meets no ring pixel, or ends while still on the ring, counts as missing.
                    const bool ringPx = ballPixel(A_, q.h, q.v)[0] == 254;
                    if (ringPx)
                        entered = true;
                    else if (entered) {
                        ended = true;
                        break;
                    }
                }
                if (!ended) {
                    gaps |= 1 << i;
                    ++missing;
                    continue;
                }
                const long d = std::lround(std::hypot(q.h - ctr.h, q.v - ctr.v));
                dMin = std::min(dMin, d);
                dMax = std::max(dMax, d);
                found = true;
            }
            // Gaps are kept only when at least two rays are missing and the ring is clearly
            // lopsided. Extents of 6 and 14 give 0.43 and keep them; 10 and 14 give 0.71 and clear
            // them. Any gap still set blocks the acceptance below.
            if (!(found && missing >= 2 && dMax != 0 && double(dMin) / double(dMax) <= 0.5)) gaps = 0;
            Rect rp = cr;
            long g = 0;
            // The margin is the smallest ring extent less half the centre, but at least half the
            // centre's shorter side. For an 8 by 8 centre, an extent of 12 gives a margin of 8 and
            // a 24 pixel square, while an extent of 5 gives only 1, so 4 is used.
            if (found && dMin > 0 && dMin <= 31)
                g = std::max(std::min(long(dMin - w / 2.0), long(dMin - h / 2.0)),
                             std::min(long(w / 2.0), long(h / 2.0)));
            if (g != 0) {
                rp = grown(cr, int(g), int(g));
            } else {
                const LabelGroup* hb = nullptr;
                for (const LabelGroup& b : blobs_)
                    if (intersects(qdRect(b.rect), cr)) {
                        hb = &b;
                        break;
                    }
                const Rect hr = hb ? qdRect(hb->rect) : Rect{};
                // With no usable ray the margin comes from the first highlight touching the
                // centre, as a quarter of its mean side: 3 for a 12 by 12 blob. Without a
                // highlight, 1.1 times the centre's size is added on each side, so a width of 10
                // becomes 32.
                const long k = hb ? std::lrint((rw(hr) + rh(hr)) * 0.5 * 0.25) : 0;
                rp = k ? grown(cr, int(k), int(k)) : grown(cr, int(1.1 * w), int(1.1 * h));
            }
            // The shorter side is widened towards a square: 24 by 20 grows by 2 at top and bottom.
            // An odd difference leaves the sides one pixel apart.
            const int dw = rw(rp) - rh(rp);
            if (dw > 0)
                rp = grown(rp, 0, int(std::lrint(dw * 0.5)));
            else if (dw < 0)
                rp = grown(rp, int(std::lrint(-dw * 0.5)), 0);
            // This must come before the model and the pixel loops, which index the images without
            // a range check. At the border the shift can move the measured centre off the model's
            // middle.
            rp = clampInside(rp, W, Hh);
            const int mw = rw(rp), mh = rh(rp);
            BallModel model;
            // The model's centre has the measured size of the centre group, unlike the fixed share
            // used in firstPass.
            const CGRect inner = CGRectMake((mw - w) / 2.0, (mh - h) / 2.0, w, h);
            if (!model.make(mw, mh, inner)) continue;
            noteModel(mw, mh);
            long centreMatch = 0, ringMatch = 0, ringPixels = 0;
            for (int y = rp.top; y < rp.bottom; ++y)
                for (int x = rp.left; x < rp.right; ++x) {
                    const UInt8 a = ballPixel(A_, x, y)[0];
                    if (a == 253)
                        centreMatch += model.blue(x - rp.left, y - rp.top);
                    else if (a == 254) {
                        ringMatch += model.red(x - rp.left, y - rp.top);
                        ++ringPixels;
                    }
                }
            // A nonzero ring match also means that ringPixels is nonzero, which the division
            // further down needs.
            if (!centreMatch || !ringMatch || !model.ringArea || !model.centreArea) continue;
            const double ringRatio = double(ringMatch) / double(model.ringArea);
            if (!(ringRatio > p_.ringRatioMin - 0.02)) continue;
            const double centreRatio = double(centreMatch) / double(model.centreArea);
            if (!(centreRatio > p_.centreRatioMin)) continue;
            // Besides a highlight, at least 78 percent of the ring pixels in the square must lie
            // on the model's ring. This turns down squares that merely cut through a larger red
            // area.
            bool fail =
                includeMainHighlightImage(&H_, rp) == 0 || double(ringMatch) / double(ringPixels) < 0.78;
            // The edge test is left out when both flags are set; the other conditions still apply.
            if (!fail && !(gHasDOAL2 && gMMCBIs198_RGB)) fail = has_edge_level(&E_, rp) < p_.edgeMin;
            if (gaps == 0 && !fail && std::sqrt(double(mw) * mw + double(mh) * mh) / kSqrt2 >= p_.dMin) {
                balls_.push_back(SlblFound{rp, ringRatio, centreRatio, true});
                // Marks the centre as used. Unlike in firstPass the alpha marks in A stay, and so
                // does the open ring, so another centre inside the same ring can still yield a
                // ball.
                c.finsh = 1;
                invalidateHighlightedArea(blobs_, &H_, nsRect(rp));
            }
        }
    }

    vImage_Buffer& A_;
    vImage_Buffer& H_;
    const vImage_Buffer& E_;
    SlblParams p_;
    std::vector<UInt16> ringMap_, centreMap_;
    LabelGroups rings_, centres_;
    HighlightBlobs blobs_;
    std::vector<SlblFound> balls_;
    // Counts up over the finder's whole life, so no two copied highlights get the same label.
    SInt32 nextCopyLabel_ = 10001;
};

// "YY MM DD hh:mm:ss.ss" with every "." made "*", for the annotated image's file name.
std::string stampNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const double frac =
        double(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000) /
        1000.0;
    char text[64];
    // The seconds carry the fraction and are not padded: 7 seconds and 250 milliseconds print as
    // 7.25 and end up as 7*25. With the dots replaced, the one before the extension is the only
    // dot in the file name.
    std::snprintf(text, sizeof text, "%02d %02d %02d %02d:%02d:%0.2f", tm.tm_year % 100, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec + frac);
    std::string s = text;
    std::replace(s.begin(), s.end(), '.', '*');
    return s;
}

void writeAnnotated(const vImage_Buffer& A) {
    // The matrix only wraps A's memory, without a copy. The index pairs below send R to channel 2,
    // G to 1 and B to 0, the order OpenCV uses for colour pictures, and drop alpha.
    cv::Mat argb(int(A.height), int(A.width), CV_8UC4, A.data, A.rowBytes), bgr;
    const int fromTo[] = {1, 2, 2, 1, 3, 0};
    bgr.create(argb.size(), CV_8UC3);
    cv::mixChannels(&argb, 1, &bgr, 1, fromTo, 3);
    const std::filesystem::path dir = folders::mapPath("~/Desktop/IMS");
    std::error_code ec;
    // The overload with an error code is used so that a folder that cannot be created does not
    // throw.
    std::filesystem::create_directories(dir, ec);
    // A display step that cannot write only skips the display.
    q7n::formats::writePicture(dir / ("IM_" + stampNow() + ".png"), bgr);
}

} // namespace

// Turns the object's board-unit settings and the operator's preferences into pixel limits and
// factors. It is not a pure read: missing sizes and the current senses are stored in the settings
// source on the way.
SlblParams slblParams(OBJ** obj) {
    OBJ** src = fieldSource(obj);
    auto fieldOr = [&](std::size_t at, SInt16 def) {
        SInt16 v = obj::get<SInt16>(src, at);
        // Zero means not set. The default is written back as well as returned, so the source shows
        // the value that was used.
        if (v == 0) obj::set<SInt16>(src, at, v = def);
        return v;
    };
    const SInt16 diameter = fieldOr(kObjBallDiameter, kSlblDefaultDiameter);
    const SInt16 minDiameter = fieldOr(kObjBallMinDiameter, kSlblDefaultMinDiameter);
    const SInt16 chipSide = fieldOr(kObjBallChipSide, kSlblDefaultChipSide);
    const SInt8 red = prefs::read<SInt8>(kPrefBallRedSense);
    const SInt8 blue = prefs::read<SInt8>(kPrefBallBlueSense);
    const SInt8 white = prefs::read<SInt8>(kPrefBallWhiteSense);
    obj::set<SInt8>(src, kObjBallRedSense, red);
    obj::set<SInt8>(src, kObjBallBlueSense, blue);
    obj::set<SInt8>(src, kObjBallWhiteSense, white);

    SlblParams p;
    // A small board length can come out as zero pixels, which would make the size limits
    // meaningless, so zero is raised to one.
    auto atLeast1 = [](long v) { return int(v == 0 ? 1 : v); };
    p.dMax = atLeast1(toPixels(diameter));
    p.dMin = atLeast1(toPixels(long(minDiameter / kSqrt2)));
    // The centre's share of the diameter rises from 0.5 at 10 to 0.9 at 50 and is held constant
    // outside that range. A diameter of 30 gives 0.7 and so a centre limit of 21 board units
    // before conversion.
    const double k = diameter <= 10 ? 0.5 : diameter >= 50 ? 0.9 : (diameter - 10) * 0.01 + 0.5;
    p.dCentre = atLeast1(toPixels(long(diameter * k)));
    p.wChip = int(toPixels(chipSide));
    const bool blueLamp = prefs::read<SInt32>(kPrefSideLedIsBlue) == 1;
    // A higher sense lowers the factor and so lets more pixels pass as ring. Sense 5 gives about
    // 0.67 with the blue lamp and 1.5 without it.
    p.ringFactor = blueLamp ? 1.0 - red / 10.0 / 1.5 : 2.0 - red / 10.0;
    p.centreFactor = 1.0 - blue / 10.0;
    // Sense 0 gives 128, 5 gives 96 and 10 gives 64.
    p.whiteLevel = int(white / 10.0 * -64 + 128);
    const SInt16 level = obj::get<SInt16>(src, kObjBallDetectLevel);
    // Levels above 2 are cut to 2, while those below 1 pass through unchanged. Only mode 1 gets
    // the stricter limits; the other modes share the looser set and differ just in the highlight
    // mode passed on.
    const int mode = level < 1 ? level : std::min<int>(level, 2);
    if (mode == 1) {
        p.circularityMin = 0.5, p.ringRatioMin = 0.55, p.centreRatioMin = 0.20, p.edgeMin = 0.0625;
        p.highlightMode = 1;
    } else {
        p.circularityMin = 0.4, p.ringRatioMin = 0.50, p.centreRatioMin = 0.15, p.edgeMin = 0.03125;
        p.highlightMode = mode;
    }
    return p;
}

// The search proper, on images already masked. A is overwritten with class colours and marks, H is
// changed too, and B is changed only by the optional saturation step, so callers must keep their
// own copy of anything they want to show.
std::vector<SlblFound> findSolderBalls(vImage_Buffer& A, vImage_Buffer& B, vImage_Buffer& H,
                                       const vImage_Buffer& E, const vImage_Buffer* chipZoneMask,
                                       const SlblParams& p, bool blueSideLamp, bool raiseSideSaturation,
                                       int* modelW, int* modelH) {
    if (blueSideLamp) {
        classifyBlueLamp(A, p);
    } else {
        if (raiseSideSaturation) vImageSatu(&B, 1.15);
        classifyPair(A, B, p);
    }
    BallFinder finder(A, H, E, p);
    finder.run();
    // Has to follow run(), which collects the highlights that it uses up.
    if (chipZoneMask) finder.thirdPass(*chipZoneMask);
    if (modelW) *modelW = finder.modelW;
    if (modelH) *modelH = finder.modelH;
    return finder.take();
}

} // namespace q7n::measure

using namespace q7n;
using namespace q7n::measure;

void mask_Image_with_Obj1(Rect objRect, Rect bounds, short angle, short kind, CGContextRef a, CGContextRef b,
                          CGContextRef m) {
    // From here on the rectangle is in buffer coordinates. Any of the three contexts may be null
    // and is then skipped.
    OffsetRect(&objRect, short(-bounds.left), short(-bounds.top));
    if (angle) {
        CGMutablePathRef path = CGPathCreateMutable();
        if (!path) return;
        addTurnedRect(path, objRect, angle, (objRect.left + objRect.right) / 2.0,
                      (objRect.top + objRect.bottom) / 2.0);
        // Filling uses up a context's current path, so the path is added again for each one. The
        // angle is tested before the kind, so a turned oval is masked as a turned rectangle.
        for (CGContextRef c : {a, b, m})
            if (c) {
                CGContextAddPath(c, path);
                CGContextFillPath(c);
            }
        CGPathRelease(path);
    } else if (kind == kKindOVAL) {
        // An unturned oval is not drawn into the mask image, so the highlight image is not blacked
        // out beneath it.
        for (CGContextRef c : {a, b})
            if (c) CGContextFillEllipseInRect(c, cgRect(objRect));
    } else {
        for (CGContextRef c : {a, b, m})
            if (c) CGContextFillRect(c, cgRect(objRect));
    }
}

CGMutablePathRef chipTypeMask2(OBJ** chip, short angle, Rect bounds, short offsetX, short offsetY,
                               short wChip) {
    if (!chip || !*chip) return nullptr;
    // Uses the chip's stored rectangle without its position correction. The caller must release
    // the returned path.
    return chipZones(chip, (**chip).rect, angle, bounds, offsetX, offsetY, wChip);
}

// Returns 0 when at least one ball was found and 1 otherwise. 1 also covers the early exits: a
// machine without the needed lighting, which is flagged NG, and a main image that is absent or
// cannot be copied, which gets the OK result.
unsigned char SloderBallCheck(OBJ** obj, unsigned char displayMode) {
    if (!obj || !*obj) return 1;
    // The previous run's ball list and NG flag go first, since a run without balls writes neither
    // of them.
    disposePointMemHandle(obj);
    (**obj).flags &= ~UInt32(kObjFlagNG);
    if (!(gHasDOAL && isDOAL_USE_NewLeaveSIDE())) {
        char text[256] = {0};
        GetCStringsByKey(kSlblMachineKey, text);
        setUniInspectionResultMessage(kSlblOkSlot, text);
        setUniInspectionResultMessage(kSlblNgSlot, text);
        (**obj).ngCode = kSlblNgCode;
        (**obj).flags |= kObjFlagNG;
        return 1;
    }
    // The masking needs the other objects of the field judged first: ask for an arrangement when
    // one of them still follows this object.
    for (OBJ** o = obj::next(obj); o; o = obj::next(o))
        if (sameField(o, obj) && (**o).kind != kKindSLBL) {
            ++gSolderBallNeedArrange;
            break;
        }
    const SlblParams p = slblParams(obj);

    GWorldPtr mainWorld = GetTargetWorld(1, 1);
    GWorldPtr sideWorld = GetTargetWorld(5, 1);
    if (!mainWorld) {
        writeResult(obj, false);
        return 1;
    }
    // The main world's bounds are used for the side image too, so that all buffers have the same
    // size and can be indexed with the same x and y.
    const Rect bounds = (**GetGWorldPixMap(mainWorld)).bounds;
    OwnedVimageBuffer A, B, O, H, E;
    vImage_Buffer tmp{};
    if (CopyWorld2Vimage(mainWorld, bounds, &tmp) != noErr) {
        writeResult(obj, false);
        return 1;
    }
    A.reset(tmp);
    // A now owns the pixels; clearing tmp lets the second copy start from an empty descriptor.
    tmp = vImage_Buffer{};
    if (!sideWorld || CopyWorld2Vimage(sideWorld, bounds, &tmp) != noErr) {
        // Without a side image the main image stands in for it, so the classes are then decided by
        // the main light alone.
        copyBuffer(B, A.b);
    } else {
        B.reset(tmp);
    }
    // These copies are taken before any masking, so the edge image is not affected by the outlines
    // of the dark covers. A failed allocation of B shows up here as a null data pointer.
    if (!B.b.data || !copyBuffer(O, A.b) || !copyBuffer(H, A.b) || !copyBuffer(E, A.b)) {
        writeResult(obj, false);
        return 1;
    }
    vImageEdge(&E.b, 111);

    Masking mask;
    if (obj::get<UInt8>(fieldSource(obj), kObjBallMaskPlaced)) {
        maskPlacedObjects(obj, A.b, B.b, H.b, mask, p, bounds);
        // O is refreshed so that the display shows the covers and zones. It must be taken before
        // findSolderBalls replaces A with class colours.
        copyInto(O.b, A.b);
    }
    maskRegion(obj, H.b, bounds);

    const bool blueLamp = prefs::read<SInt32>(kPrefSideLedIsBlue) == 1;
    const bool deep = gVDWorld && (**GetGWorldPixMap(gVDWorld)).pixelSize == 32;
    int modelW = 0, modelH = 0;
    // The mask is passed only when zones were really painted; a null pointer turns off the third
    // pass.
    const std::vector<SlblFound> balls = findSolderBalls(
        A.b, B.b, H.b, E.b, mask.chipPath ? &mask.M.b : nullptr, p, blueLamp, deep, &modelW, &modelH);

    // Display preparation. The model was never drawn into A, so nothing is painted over it here.
    const bool display =
        displayMode == kSlblShow || displayMode == kSlblShowWait || displayMode >= kSlblClass;
    const bool shift = display && checkKey(kKeyMaskShift) != 0;
    // The plain views show the masked picture again. Holding shift keeps the class colours that
    // the search left in A.
    if ((displayMode == kSlblShow || displayMode == kSlblShowWait) && !shift) copyInto(A.b, O.b);
    if ((displayMode == kSlblClass || displayMode == kSlblClass2) && !shift)
        for (vImagePixelCount y = 0; y < A.b.height; ++y)
            for (vImagePixelCount x = 0; x < A.b.width; ++x) {
                UInt8* a = ballPixel(A.b, long(x), long(y));
                const bool marker =
                    (a[1] == 255 && a[2] == 0 && a[3] == 0) || (a[1] == 0 && a[2] == 0 && a[3] == 255);
                // Ring and centre pixels keep their class colour, while the rest shows the grey
                // mean of O, so 30, 60, 90 becomes 60. Pixels in the first row and column are
                // greyed in any case.
                if (marker && x > 0 && y > 0) continue;
                const UInt8* o = ballPixel(O.b, long(x), long(y));
                const UInt8 g = UInt8((o[1] + o[2] + o[3]) / 3);
                a[1] = a[2] = a[3] = g;
            }
    if (displayMode == kSlblSynthetic || (display && checkKey(kKeyMaskOption)))
        SyntheticImage(&A.b, p.dMax, p.whiteLevel, p.highlightMode);

    if (!balls.empty()) {
        std::vector<SlblBall> entries;
        for (const SlblFound& b : balls) entries.push_back(SlblBall{b.rect, 0, 0, 0});
        // The ball list is stored by handle id, replacing the one disposed of at the start. If the
        // block cannot be made, the verdict still stands because it is taken from the list itself.
        if (Handle h = newSlblBlock(entries)) (**obj).pointMem = HandleToId(h);
        if (displayMode != kSlblInspect) {
            TopDownContext ctx(A.b);
            if (ctx.c) {
                CGContextSetLineWidth(ctx.c, 3);
                for (const SlblFound& b : balls) {
                    // Green marks balls from firstPass and yellow those from the second and third
                    // passes.
                    if (b.isBlue)
                        CGContextSetRGBStrokeColor(ctx.c, 1, 1, 0, 1);
                    else
                        CGContextSetRGBStrokeColor(ctx.c, 0, 1, 0, 1);
                    // The outline lies 8 pixels outside the ball, so the ball itself stays
                    // visible.
                    CGContextStrokeEllipseInRect(ctx.c, cgRect(grown(b.rect, 8, 8)));
                }
            }
        }
    }
    // Comes after the drawing, so the file contains the outlines.
    if (displayMode == kSlblWriteFile) writeAnnotated(A.b);
    if (display) solderBallHooks().showInMainWindow(A.b, displayMode == kSlblShowWait);

    writeResult(obj, !balls.empty());
    return balls.empty() ? 1 : 0;
}

void setSloderBallInterestRect(OBJ**) {}

unsigned char sloderBall_test(OBJ** obj) {
    // Without the option key only the given object is checked, on the images already present. With
    // it, every object in the list gets a capture and a check of its own.
    if (!checkKey(kKeyMaskOption)) return SloderBallCheck(obj, kSlblWriteFile);
    // Holds the verdict of the last object captured, or 1 if no capture succeeded.
    unsigned char result = 1;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        // The object's own field, side lamp two, then a frame under the object's lighting.
        if (!camera::moveAndCaptre(nullptr, gVDWorld, LongPoint{(**o).moveX, (**o).moveY}, false)) continue;
        q7n::machine::setSideLamp(2);
        SwitchWorld(obj::get<UInt8>(o, kObjKindOfWorld));
        result = SloderBallCheck(o, kSlblInspect);
        if (result == 0) (**o).flags |= kObjFlagNG;
        (**o).inspected = 1;
    }
    return result;
}

void solderBallNeedArrangeBlock() {
    // Overwrites any pending count: in main mode 0 an arrangement is requested, in another mode
    // the request is dropped.
    gSolderBallNeedArrange = GetMainMode() == 0 ? 1 : 0;
}

short arrangeForSloderBallType() {
    // Outside main mode 0 the request is not cleared here, so it stays pending until the mode
    // allows it.
    if (GetMainMode() != 0 || gSolderBallNeedArrange == 0) return 0;
    const short r = model::dupHooks().arrangeBlock();
    // Cleared after the call, so requests raised while the arrangement runs are dropped along with
    // it.
    gSolderBallNeedArrange = 0;
    return r;
}
