// The IC lead result drawing. A side is drawn in a fixed order (outlines, model probe, parts, NG
// marks, gap probes, NG gap boxes, count label) so that the NG marks lie over the outlines; the
// returned mark count is what the editor adds up as the number of NG places it shows.
//
// DrawICType reads the object's stored result only while a parameter record governs it: without a
// record the result cannot be labelled against expected counts, and the object shows the "no
// result" mark. An object edited since its last inspection (inspected 0) loses the NG marks of its
// stored result once, and the cleaned result is stored back, so that the view never shows marks
// the edit made meaningless.
#include "checks/chip/ic_drawing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "camera/digital_zoom.h"
#include "checks/chip/ic_body.h"
#include "checks/chip/ic_check.h"
#include "checks/chip/ic_result_archive.h"
#include "checks/chip/lead_core.h"
#include "checks/matching/ic_image_ops.h"
#include "imaging/quartz/quartz_drawing.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/stamp_copy.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/qd/cg_font_text.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::chip {

namespace {

constexpr double kICDrawPi = 3.141592653589793;

const plist::Value* icdFind(const plist::Dict& d, std::string_view key) {
    const auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// A missing value, a string or a value without a number gives the fallback. The side drawing
// passes -1 for the item, so a side without one falls into the default branch of the item switches
// instead of being taken for side 0.
long icdInteger(const plist::Value* v, long fallback = 0) {
    if (!v || v->isString()) return fallback;
    const auto n = v->number();
    return n ? long(*n) : fallback;
}

double icdReal(const plist::Value* v) {
    if (!v || v->isString()) return 0;
    return v->number().value_or(0);
}

// On failure out stays unset, so callers skip the entry when this returns false.
bool icdRect(const plist::Value* v, NSRect& out) {
    const plist::Geometry* g = v ? v->geometry() : nullptr;
    if (!g) return false;
    out = NSMakeRect(float(g->x), float(g->y), float(g->width), float(g->height));
    return true;
}

const plist::Array* icdArray(const plist::Value* v) {
    return v ? v->array() : nullptr;
}

// The record the editor puts into a side for the drawing; zero beyond a short payload.
bool icdCheckParam(const plist::Dict& side, IC_Check_Param& out) {
    const plist::Value* v = icdFind(side, ickey::kCheckParam);
    const plist::Data* d = v ? v->data() : nullptr;
    if (!d) return false;
    std::memset(&out, 0, sizeof out);
    // The copy is cut to the record's size, so a longer payload cannot run past out; the memset
    // before it covers the shorter one.
    std::memcpy(&out, d->bytes.data(), std::min(d->bytes.size(), sizeof out));
    return true;
}

// Union where an empty rectangle adds nothing.
NSRect icdUnion(NSRect a, NSRect b) {
    // Without the empty tests, a union that starts from the zero rectangle would be pulled to the
    // origin: a first lead at x 100 to 120 would give 0 to 120 instead of 100 to 120.
    if (NSIsEmptyRect(a)) return b;
    if (NSIsEmptyRect(b)) return a;
    const float x0 = std::min(NSMinX(a), NSMinX(b)), y0 = std::min(NSMinY(a), NSMinY(b));
    const float x1 = std::max(NSMaxX(a), NSMaxX(b)), y1 = std::max(NSMaxY(a), NSMaxY(b));
    return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}

// Leaves the closed polygon as the context's current path; the caller then strokes or fills it.
// The first point is read unconditionally, so n must be at least 1.
void icdPolygon(CGContextRef c, const CGPoint* p, int n) {
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, p[0].x, p[0].y);
    for (int i = 1; i < n; ++i) CGContextAddLineToPoint(c, p[i].x, p[i].y);
    CGContextClosePath(c);
}

// The model lead's probe: a 5 x 5 circle just beyond the lead's body end.
void icdModelProbe(CGContextRef c, NSRect R, int item, bool antialias) {
    CGPoint o;
    // The body end is the right edge for item 0, the left for 1, the lower for 2 and the upper for
    // 3. A lead at x 10 to 40, y 20 to 30 with item 0 gets its circle at (40, 22.5), covering x 40
    // to 45. For items 1 and 2 the diameter is subtracted so that the circle ends at the lead's
    // edge.
    switch (item) {
    case 0:
        o = CGPointMake(NSMaxX(R), NSMidY(R) - 2.5f);
        break;
    case 1:
        o = CGPointMake(NSMinX(R) - 5, NSMidY(R) - 2.5f);
        break;
    case 2:
        o = CGPointMake(NSMidX(R) - 2.5f, NSMinY(R) - 5);
        break;
    case 3:
        o = CGPointMake(NSMidX(R) - 2.5f, NSMaxY(R));
        break;
    default:
        return;
    }
    CGContextSetShouldAntialias(c, true);
    CGContextStrokeEllipseInRect(c, CGRectMake(o.x, o.y, 5, 5));
    // No graphics state is saved here, so smoothing is put back by hand to what the caller chose;
    // otherwise the following outlines would be drawn smoothed.
    CGContextSetShouldAntialias(c, antialias);
}

// The judged parts of a lead as rounded outlines: every judged part, or the one part the record
// selects for display.
void icdLeadParts(CGContextRef c, NSRect R, int item, const IC_Check_Param& p, bool antialias) {
    const int disp = p.LeadPartDisp;
    CGContextSetShouldAntialias(c, true);
    for (int k = 0; k < 5; ++k) {
        // With 0 the judged flags decide. A value of 1000 + k shows part k alone, even if it is
        // not judged: 1003 outlines the part with index 3. Other values outline nothing.
        const bool shown = disp == 0 ? p.partLeadChek[k] != 0 : disp == 1000 + k;
        if (!shown) continue;
        // The stored sizes are cumulative ends in percent, not widths: a part starts where the one
        // before it ends, and the first starts at the body end. With ends 12, 30, 55 the part with
        // index 1 runs from 0.12 to 0.30 of the lead.
        const float a0 = k == 0 ? 0.0f : float(p.partLeadSize[k - 1]) / 100.0f;
        const float a1 = float(p.partLeadSize[k]) / 100.0f;
        CGContextBeginPath(c);
        addRoundRectPath(c, getLeadPartRect(R, item, a0, a1), 3);
        CGContextStrokePath(c);
    }
    CGContextSetShouldAntialias(c, antialias);
}

// The NG marks of one lead: a triangle per NG part (up for a brighter, down for a darker part in
// the channel that differs most) and the red pointer at the body end. Returns the parts drawn.
int icdNGLead(CGContextRef c, const plist::Value& lead, long flag, NSRect R, int item, bool ngOnly,
              const auto& mapped, int* leadErrParts) {
    int marks = 0;
    // Colour, line width and smoothing change below for the marks; the restore at the end gives
    // the caller's settings back for the next lead.
    CGContextSaveGState(c);
    // The low three bits of the flag switch red, green and blue of the triangle colour separately:
    // 1 gives red, 3 yellow, 5 magenta.
    CGContextSetRGBStrokeColor(c, (flag & 1) ? 1 : 0, (flag & 2) ? 1 : 0, (flag & 4) ? 1 : 0, 0.8f);
    CGContextSetLineWidth(c, 1.5f);
    CGContextSetShouldAntialias(c, true);
    if (const plist::Array* errors = icdArray(lead.find(ickey::kLeadErrorFrames))) {
        for (const plist::Value& e : *errors) {
            NSRect r;
            if (!icdRect(e.find(ickey::kRect), r)) continue;
            r = mapped(r);
            // A negative inset enlarges the rectangle by 5 on each side, after the mapping, so the
            // growth is the same at every view scale.
            if (ngOnly) r = NSInsetRect(r, -5, -5);
            const double dR = icdReal(e.find(ickey::kR)), dG = icdReal(e.find(ickey::kG)),
                         dB = icdReal(e.find(ickey::kB));
            const double aR = std::abs(dR), aG = std::abs(dG), aB = std::abs(dB);
            // Magnitudes choose the channel, but v keeps the sign, and the sign sets the direction
            // of the triangle. Differences of -30, 12 and 5 give v = -30, so the triangle points
            // down.
            const double v = (aR > aG && aR > aB) ? dR : ((aG > aR && aG > aB) ? dG : dB);
            CGPoint tri[3];
            if (v > 0)
                tri[0] = CGPointMake(NSMidX(r), NSMaxY(r)), tri[1] = CGPointMake(NSMaxX(r), NSMinY(r)),
                tri[2] = CGPointMake(NSMinX(r), NSMinY(r));
            else
                tri[0] = CGPointMake(NSMidX(r), NSMinY(r)), tri[1] = CGPointMake(NSMaxX(r), NSMaxY(r)),
                tri[2] = CGPointMake(NSMinX(r), NSMaxY(r));
            icdPolygon(c, tri, 3);
            CGContextStrokePath(c);
            const long part = icdInteger(e.find(ickey::kLeadErrPart));
            // Stored part numbers start at 1 and the five counters at 0. A number outside 1 to 5
            // is left out of the counters, but its triangle still counts as a mark.
            if (leadErrParts && part >= 1 && part <= 5) ++leadErrParts[part - 1];
            ++marks;
        }
    }
    // The pointer touches the middle of the body end with its apex and widens to 11 over a length
    // of 11 away from the lead. It is drawn even when the lead has no error list, and it is not
    // added to the returned marks.
    CGPoint tri[3];
    bool pointer = true;
    switch (item) {
    case 0:
        tri[0] = CGPointMake(NSMaxX(R), NSMidY(R));
        tri[1] = CGPointMake(NSMaxX(R) + 11, NSMidY(R) - 5.5f);
        tri[2] = CGPointMake(NSMaxX(R) + 11, NSMidY(R) + 5.5f);
        break;
    case 1:
        tri[0] = CGPointMake(NSMinX(R), NSMidY(R));
        tri[1] = CGPointMake(NSMinX(R) - 11, NSMidY(R) - 5.5f);
        tri[2] = CGPointMake(NSMinX(R) - 11, NSMidY(R) + 5.5f);
        break;
    case 2:
        tri[0] = CGPointMake(NSMidX(R), NSMinY(R));
        tri[1] = CGPointMake(NSMidX(R) - 5.5f, NSMinY(R) - 11);
        tri[2] = CGPointMake(NSMidX(R) + 5.5f, NSMinY(R) - 11);
        break;
    case 3:
        tri[0] = CGPointMake(NSMidX(R), NSMaxY(R));
        tri[1] = CGPointMake(NSMidX(R) - 5.5f, NSMaxY(R) + 11);
        tri[2] = CGPointMake(NSMidX(R) + 5.5f, NSMaxY(R) + 11);
        break;
    default:
        pointer = false;
        break;
    }
    if (pointer) {
        CGContextSetRGBFillColor(c, 1, 0, 0, 0.8f);
        icdPolygon(c, tri, 3);
        CGContextFillPath(c);
    }
    CGContextRestoreGState(c);
    return marks;
}

// The lead count beside the side's leads, on a yellow box widened for two digits.
void icdSideLabel(CGContextRef c, NSRect B, int item, long num) {
    // From 10 on, the box grows from 18 to 25 wide. On item 1, which lies left of the leads, the
    // origin moves left by the same 7, so the right edge of the box stays 4 away from the leads.
    const float e = num > 9 ? 7.0f : 0.0f;
    CGPoint o;
    switch (item) {
    case 0:
        o = CGPointMake(NSMaxX(B) + 8, NSMidY(B) - 7);
        break;
    case 1:
        o = CGPointMake(NSMinX(B) - 18 - e, NSMidY(B) - 7);
        break;
    case 2:
        o = CGPointMake(NSMidX(B) - 7, NSMinY(B) - 14);
        break;
    case 3:
        o = CGPointMake(NSMidX(B) - 7, NSMaxY(B) + 4);
        break;
    default:
        o = CGPointMake(0, 0);
        break;
    }
    // The translucent yellow fill is confined to this saved state, so it does not reach the text
    // or later drawing.
    CGContextSaveGState(c);
    CGContextSetShouldAntialias(c, true);
    CGContextSetRGBFillColor(c, 1, 1, 0, 0.5f);
    CGContextBeginPath(c);
    addRoundRectPath(c, CGRectMake(o.x - 4, o.y - 2, 18 + e, 14), 4);
    CGContextFillPath(c);
    CGContextRestoreGState(c);
    char text[24];
    std::snprintf(text, sizeof text, "%d", int(num));
    cg::FontTextStyle style;
    style.fontName = "Helvetica";
    style.size = 14;
    style.drawing = cg::TextDrawing::Fill;
    cg::drawFontText(c, text, cg::Affine::translation(o.x, o.y), style);
}

} // namespace

// Walks the corners around the rectangle and inserts the tip between the two corners of the tip
// edge, so the points form one closed outline in order. For a 20 x 10 rectangle at the origin,
// item 0 gives (0,0), (-3,5), (0,10), (20,10), (20,0). The array must have room for five points.
int drawForLeadRect(CGRect r, int item, CGPoint pt[5]) {
    if (!pt) return 0;
    const CGPoint corners[4] = {CGPointMake(NSMinX(r), NSMinY(r)), CGPointMake(NSMinX(r), NSMaxY(r)),
                                CGPointMake(NSMaxX(r), NSMaxY(r)), CGPointMake(NSMaxX(r), NSMinY(r))};
    // The tip point follows the corner that starts the tip edge.
    int after = -1;
    CGPoint tip{};
    switch (item) {
    case 0:
        after = 0, tip = CGPointMake(NSMinX(r) - 3, NSMidY(r));
        break;
    case 2:
        after = 1, tip = CGPointMake(NSMidX(r), NSMaxY(r) + 3);
        break;
    case 1:
        after = 2, tip = CGPointMake(NSMaxX(r) + 3, NSMidY(r));
        break;
    case 3:
        after = 3, tip = CGPointMake(NSMidX(r), NSMinY(r) - 3);
        break;
    default:
        break;
    }
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        pt[n++] = corners[i];
        if (i == after) pt[n++] = tip;
    }
    return n;
}

// Items 0 and 3 have their body end at the high coordinate, so they measure backwards from the
// maximum edge; 1 and 2 measure forwards from the minimum. A lead at x 100 to 200 with fractions
// 0.12 to 0.30 gives x 170 to 188 for item 0 and 112 to 130 for item 1.
CGRect getLeadPartRect(CGRect lead, int item, float area0, float area) {
    const float w = NSWidth(lead), h = NSHeight(lead);
    switch (item) {
    case 0:
        return NSMakeRect(NSMaxX(lead) - area * w, NSMinY(lead), (area - area0) * w, h);
    case 1:
        return NSMakeRect(NSMinX(lead) + area0 * w, NSMinY(lead), (area - area0) * w, h);
    case 2:
        return NSMakeRect(NSMinX(lead), NSMinY(lead) + area0 * h, w, (area - area0) * h);
    case 3:
        return NSMakeRect(NSMinX(lead), NSMaxY(lead) - area * h, w, (area - area0) * h);
    default:
        return lead;
    }
}

// Measures from the same end as getLeadPartRect, so a line at a part's end fraction falls on that
// part's border. It strokes with the colour and width already set in the context.
void drawForLeadArea(CGRect r, int item, float area, CGContextRef c) {
    if (!c) return;
    CGPoint a, b;
    switch (item) {
    case 0:
        a = CGPointMake(NSMaxX(r) - area * NSWidth(r), NSMinY(r)), b = CGPointMake(a.x, NSMaxY(r));
        break;
    case 1:
        a = CGPointMake(NSMinX(r) + area * NSWidth(r), NSMinY(r)), b = CGPointMake(a.x, NSMaxY(r));
        break;
    case 2:
        a = CGPointMake(NSMinX(r), NSMinY(r) + area * NSHeight(r)), b = CGPointMake(NSMaxX(r), a.y);
        break;
    case 3:
        a = CGPointMake(NSMinX(r), NSMaxY(r) - area * NSHeight(r)), b = CGPointMake(NSMaxX(r), a.y);
        break;
    default:
        return;
    }
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, a.x, a.y);
    CGContextAddLineToPoint(c, b.x, b.y);
    CGContextStrokePath(c);
}

int drawLeadGapResult2ctx(CGContextRef c, const plist::Dict& side, CGPoint offset, CGSize size,
                          int* leadErrParts, int ngOnly, int antialias) {
    if (!c) return 0;
    NSRect source = NSMakeRect(0, 0, 0, 0);
    if (const plist::Value* v = icdFind(side, ickey::kVimSize))
        if (const plist::Geometry* g = v->geometry())
            source = NSMakeRect(0, 0, float(g->width), float(g->height));
    const NSRect target = NSMakeRect(0, 0, size.width, size.height);
    // Scaling comes before the offset, so the offset is in target units and is not scaled itself.
    // From 200 x 100 onto 400 x 200 with offset (50, 20), a rectangle at (10, 10) of 20 x 5 lands
    // at (70, 40) with 40 x 10.
    const auto mapped = [&](NSRect r) {
        return NSOffsetRect(NSMapRect(r, source, target), offset.x, offset.y);
    };
    // The record is filled only when icdCheckParam returns true; every read of it below must stay
    // behind hasParam.
    IC_Check_Param param;
    const bool hasParam = icdCheckParam(side, param);
    const int item = int(icdInteger(icdFind(side, ickey::kItem), -1));
    const bool smooth = antialias != 0;
    int marks = 0;

    // 1.
    CGContextSetShouldAntialias(c, smooth);
    CGContextSetRGBStrokeColor(c, 1, 1, 0, 1);
    // 2. The leads.
    NSRect bounds = NSMakeRect(0, 0, 0, 0);
    if (const plist::Array* leads = icdArray(icdFind(side, ickey::kLeadFrames))) {
        for (const plist::Value& lead : *leads) {
            NSRect R;
            if (!icdRect(lead.find(ickey::kLeadRect), R)) continue;
            R = mapped(R);
            if (!ngOnly) {
                CGPoint pt[5];
                const int n = drawForLeadRect(R, item, pt);
                // With a record the lead outline is faint, because the part outlines go over it at
                // full yellow. The full colour is set again right after the stroke, since the
                // probe and the parts use the current stroke colour.
                CGContextSetRGBStrokeColor(c, 1, 1, 0, hasParam ? 0.25f : 1.0f);
                icdPolygon(c, pt, n);
                CGContextStrokePath(c);
                CGContextSetRGBStrokeColor(c, 1, 1, 0, 1);
                if (icdInteger(lead.find(ickey::kTempGod)) != 0) icdModelProbe(c, R, item, smooth);
                if (hasParam) {
                    icdLeadParts(c, R, item, param, smooth);
                    // The leads are gathered for the count label only in the full drawing with a
                    // record. In the NG-only drawing bounds therefore stays empty, and the test at
                    // the end leaves the label out.
                    bounds = icdUnion(bounds, R);
                }
            }
            const long flag = icdInteger(lead.find(ickey::kLeadNG));
            if (flag != 0) marks += icdNGLead(c, lead, flag, R, item, ngOnly != 0, mapped, leadErrParts);
        }
    }
    // 3. The gap probes.
    if (!ngOnly)
        if (const plist::Array* gaps = icdArray(icdFind(side, ickey::kGapFrames))) {
            CGContextSetRGBStrokeColor(c, 0, 1, 1, 1);
            for (const plist::Value& g : *gaps) {
                NSRect r;
                if (icdRect(&g, r)) CGContextStrokeRect(c, mapped(r));
            }
        }
    // 4. The NG gap boxes.
    if (const plist::Array* errors = icdArray(icdFind(side, ickey::kGapErrorFrames))) {
        CGContextSaveGState(c);
        CGContextSetRGBStrokeColor(c, 1, 0, 0, 1);
        CGContextSetLineWidth(c, 1.5f);
        // The boxes are widened after mapping, by 2 in the normal drawing so that they stand clear
        // of a probe at the same place, and by 5 in the NG-only one.
        const float grow = ngOnly ? 5.0f : 2.0f;
        for (const plist::Value& g : *errors) {
            NSRect r;
            if (!icdRect(&g, r)) continue;
            CGContextStrokeRect(c, NSInsetRect(mapped(r), -grow, -grow));
            ++marks;
        }
        CGContextRestoreGState(c);
    }
    // 5. The lead count.
    if (hasParam && !NSIsEmptyRect(bounds))
        icdSideLabel(c, bounds, item, icdInteger(icdFind(side, ickey::kNum)));
    return marks;
}

// The target size is the image's own, so a side judged at that size is drawn unscaled. Outline
// smoothing is off and all layers are drawn. The context is made here and must be released before
// returning.
int drawLeadGapResult(vImage_Buffer* image, const plist::Dict& side, int* leadErrParts) {
    if (!image || !image->data) return 0;
    CGContextRef c = vImageContext(image);
    if (!c) return 0;
    const int marks =
        drawLeadGapResult2ctx(c, side, CGPointMake(0, 0),
                              CGSizeMake(float(image->width), float(image->height)), leadErrParts, 0, 0);
    CGContextRelease(c);
    return marks;
}

// Paints the lead rectangles into a mask of the image's size, then copies the pixels the mask
// marks. Unlike the side drawing, it does not map the rectangles from the checked size, so the
// image must have the size the result was judged at. When a condition fails, the image is left as
// it was.
void overDrawLeadImage(std::span<const std::uint8_t> archive, const IC_Check_Param* param,
                       vImage_Buffer* image) {
    if (!param || param->leadKindOfWorld == 0 || archive.empty() || !icParamObject(*param)) return;
    if (!image || !image->data || image->width == 0 || image->height == 0) return;
    const auto sides = unarchiveICResult(archive);
    if (!sides) return;
    vImage_Buffer got{};
    getVimForLead(param, &got);
    if (!got.data) return;
    OwnedVimage lead(got);
    OwnedVimage mask(long(image->width), long(image->height));
    if (mask.empty()) return;
    CGContextRef c = vImageContext(mask.get());
    if (!c) return;
    // Without smoothing a mask pixel is either inside a lead or not; smoothed edges would leave
    // partial values that the nonzero test below would count as inside.
    CGContextSetShouldAntialias(c, false);
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    for (const plist::Value& s : *sides)
        if (const plist::Array* leads = icdArray(s.find(ickey::kLeadFrames)))
            for (const plist::Value& l : *leads) {
                NSRect r;
                if (icdRect(l.find(ickey::kLeadRect), r)) CGContextFillRect(c, r);
            }
    CGContextRelease(c);
    // A lead image of another size is laid over the part both cover, never read beyond its end.
    const vImage_Buffer& L = *lead.get();
    const std::size_t w = std::min(image->width, L.width), h = std::min(image->height, L.height);
    for (std::size_t y = 0; y < h; ++y) {
        // Each buffer is stepped by its own row length, because rows may be padded differently
        // even at equal widths. Pixels are four bytes in both.
        auto* dst = static_cast<std::uint8_t*>(image->data) + y * image->rowBytes;
        const auto* src = static_cast<const std::uint8_t*>(L.data) + y * L.rowBytes;
        for (std::size_t x = 0; x < w; ++x)
            if (*mask.px(long(x), long(y)) != 0) std::memcpy(dst + x * 4, src + x * 4, 4);
    }
}

namespace {

// Drops the NG marks of a side; the number of error lists removed.
int icTypeStrip(plist::Dict& side) {
    int stripped = 0;
    const auto gaps = side.find(ickey::kGapErrorFrames);
    if (gaps != side.end()) {
        const plist::Array* a = gaps->second.array();
        if (a && !a->empty()) {
            // The pointer a refers into the erased entry and must not be used after this.
            side.erase(gaps);
            ++stripped;
        }
    }
    const auto leads = side.find(ickey::kLeadFrames);
    if (leads != side.end() && leads->second.array())
        for (plist::Value& lead : *leads->second.array())
            if (plist::Dict* d = lead.dict()) {
                d->erase(ickey::kLeadNG);
                if (d->erase(ickey::kLeadErrorFrames) != 0) ++stripped;
            }
    return stripped;
}

// A side judged on an image of another size or placement than the object has now.
bool icTypeStale(const plist::Dict& side, OBJ** obj) {
    const Rect& r = (**obj).rect;
    const auto size = side.find(ickey::kVimSize);
    const plist::Geometry* g = size == side.end() ? nullptr : size->second.geometry();
    if (!g || g->width != double(r.right - r.left) || g->height != double(r.bottom - r.top)) return true;
    const auto angle = side.find(ickey::kObjAngle);
    const long stored = angle == side.end() ? 0 : long(angle->second.number().value_or(0));
    return stored != rollFlag2Angle((**obj).rollFlag);
}

// A side's count difference in a white box outside the middle of that side of the view rectangle.
void icTypeLabel(CGContextRef c, NSRect view, int item, long value, float portW, float portH) {
    char text[24];
    std::snprintf(text, sizeof text, "%d", int(value));
    constexpr float kSize = 12, kBoxH = 16, kGap = 2;
    const auto m = cg::measureFontText(text, "Helvetica", kSize);
    // The box is at least as wide as it is high, with 8 to spare beyond the text: an advance of 20
    // gives a width of 28 and a text start 4 inside the box.
    const float boxW = std::max(kBoxH, float(m.advance) + 8);
    NSRect box;
    switch (item) {
    case 0:
        box = NSMakeRect(NSMinX(view) - kGap - boxW, NSMidY(view) - kBoxH / 2, boxW, kBoxH);
        break;
    case 1:
        box = NSMakeRect(NSMaxX(view) + kGap, NSMidY(view) - kBoxH / 2, boxW, kBoxH);
        break;
    case 2:
        box = NSMakeRect(NSMidX(view) - boxW / 2, NSMaxY(view) + kGap, boxW, kBoxH);
        break;
    default:
        box = NSMakeRect(NSMidX(view) - boxW / 2, NSMinY(view) - kGap - kBoxH, boxW, kBoxH);
        break;
    }
    // The text position is taken from box after this step, so a box moved here carries its number
    // along.
    if (camera::getNowDZoom2() == 0) box = NSPutInRectInRect(NSMakeRect(0, 0, portW, portH), box);
    CGContextSaveGState(c);
    CGContextSetShouldAntialias(c, true);
    CGContextSetRGBFillColor(c, 1, 1, 1, 0.75f);
    CGContextBeginPath(c);
    addRoundRectPath(c, box, 8);
    CGContextFillPath(c);
    CGContextRestoreGState(c);
    cg::FontTextStyle style;
    style.fontName = "Helvetica";
    style.size = kSize;
    cg::drawFontText(c, text,
                     cg::Affine::translation(NSMinX(box) + (boxW - float(m.advance)) / 2, NSMinY(box) + 4),
                     style);
}

// The type mark: the record's detect type as dashed lines of half size h about (x, y).
void icTypeMark(CGContextRef c, int type, float x, float y, float h, float r, float g, float b, float width) {
    const auto line = [&](float x0, float y0, float x1, float y1) {
        CGLineDash(c, CGPointMake(x0, y0), CGPointMake(x1, y1), r, g, b, 1, width);
    };
    switch (type) {
    case 3:
        line(x - h, y - h, x + h, y - h);
        line(x - h, y + h, x + h, y + h);
        break;
    case 2:
        line(x - h, y - h, x - h, y + h);
        line(x + h, y - h, x + h, y + h);
        break;
    case 1:
        // The four edges of the square are shortened by the line width at both ends, so that they
        // do not run over each other at the corners.
        line(x - h + width, y + h, x + h - width, y + h);
        line(x - h + width, y - h, x + h - width, y - h);
        line(x - h, y - h + width, x - h, y + h - width);
        line(x + h, y - h + width, x + h, y + h - width);
        break;
    default:
        line(x - h, y - h, x + h, y + h);
        line(x - h, y + h, x + h, y - h);
        break;
    }
}

} // namespace

} // namespace q7n::chip

void DrawICType(OBJ** obj, Rect viewRect, int angle, int dh, int dv, int ngOnly) {
    using namespace q7n;
    using namespace q7n::chip;
    if (!obj || !*obj || (**obj).kind != kKindICType) return;
    makeICController();
    // 1. The governing record, turned to the unturned part; the stored result only with it.
    IC_Check_Param param;
    std::memset(&param, 0, sizeof param);
    // The object's own record is tried first. The stamp lookup can dispose of an own copy, but
    // here it is reached only when the object has none.
    UniObj** record = getUniversalHandle(obj, kICLeadTypeUniversal);
    if (!record) record = getUniversalHandle_stampDeMo(obj);
    std::optional<plist::Array> sides;
    long labels[4] = {0, 0, 0, 0};
    if (record) {
        // The copy covers what the handle holds behind its header, at most one full record; the
        // cleared param keeps zeros for the rest of a short one.
        const long payload = std::clamp<long>(
            GetHandleSize(reinterpret_cast<Handle>(record)) - long(kUniHeaderSize), 0, kICParamPayloadSize);
        std::memcpy(&param, reinterpret_cast<const char*>(*record) + kUniHeaderSize, std::size_t(payload));
        ZeroAngleCheck_Param(obj, &param, 1);
        sides = getICResultAttachment(obj);
        // Each side starts as if all its expected leads were missing: 8 expected leads give -8. A
        // side present in the result replaces this with its stored difference, and a difference of
        // 0 draws no label.
        for (int i = 0; i < 4; ++i) labels[i] = -long(param.numofLead[i]);
    }

    // 2. A context over the current port, turned with the object.
    GrafPtr port = nullptr;
    GetPort(&port);
    CGContextRef c = nullptr;
    // Without a context the function goes on: the stored result is still cleaned below and the
    // frame still drawn, so uses of c need their own test.
    if (!port || QDCreateCGContextForPort(port, &c) != noErr) c = nullptr;
    Rect bounds{0, 0, 0, 0};
    if (port) GetPortBounds(port, &bounds);
    const float H = float(bounds.bottom - bounds.top), W = float(bounds.right - bounds.left);
    const float vw = float(viewRect.right - viewRect.left), vh = float(viewRect.bottom - viewRect.top);
    if (c && angle != 0) {
        const float ch = float(viewRect.left + (viewRect.right - viewRect.left) / 2 + dh);
        // Port coordinates run downwards and the context's upwards, so the vertical centre is
        // subtracted from the port height: height 600 with a view from 100 to 200 and dv 0 gives
        // 450. The three transforms turn everything drawn into c later about this centre.
        const float cv = H - float(viewRect.top + (viewRect.bottom - viewRect.top) / 2 + dv);
        CGContextTranslateCTM(c, ch, cv);
        CGContextRotateCTM(c, float(double(angle) * kICDrawPi / 180.0));
        CGContextTranslateCTM(c, -ch, -cv);
    }

    // 3. The sides: stripped once after an edit; drawn while none so far is stale.
    const bool show = ngOnly != 0 || ((**obj).flags & kObjFlagPackGeometryMark) != 0;
    const CGPoint offset = CGPointMake(float(viewRect.left), H - float(viewRect.bottom));
    const CGSize size = CGSizeMake(vw, vh);
    bool stale = false;
    int stripped = 0;
    if (sides)
        for (plist::Value& s : *sides) {
            plist::Dict* d = s.dict();
            if (!d) continue;
            // Only an object that is not inspected is cleaned and tested for staleness. The
            // cleaning comes before the drawing call, so removed marks do not appear even in this
            // pass, and it runs even when nothing is shown.
            if ((**obj).inspected == 0) {
                stripped += icTypeStrip(*d);
                if (icTypeStale(*d, obj)) stale = true;
            }
            const long item = dictInteger(s, ickey::kItem, -1);
            if (item >= 0 && item < 4) labels[item] = dictInteger(s, ickey::kNumofLeadResult);
            if (!stale && show && c) drawLeadGapResult2ctx(c, *d, offset, size, nullptr, ngOnly, angle != 0);
        }

    // 4. The body traps, and the cleaned result stored back.
    if (show && c) {
        drawBodyBody(c, obj, offset.x, offset.y, size, ngOnly);
        drawBodyResult2ctx(c, obj, offset.x, offset.y, size, ngOnly);
    }
    // A count above zero means the loop ran, so sides holds a value here. The write waits until
    // after the loop because the archive is made from all the sides together.
    if (stripped > 0) setICResultAttachment(obj, archiveICResult(*sides));

    const NSRect view = NSMakeRect(offset.x, offset.y, vw, vh);
    if (c) {
        // 5. The count labels.
        if (!stale && show)
            for (int item = 0; item < 4; ++item)
                if (labels[item] != 0) icTypeLabel(c, view, item, labels[item], W, H);
        // 6. The type mark: red without a result, green over a stale one, white over a current one.
        if (!ngOnly) {
            const bool current = sides && !stale;
            // A current result gets the small, thin mark. Without one the mark doubles to a half
            // size of 24, provided the view is at least 49 wide and more than 48 high; smaller
            // views keep 12.
            const float h = current ? 12.0f : ((vw >= 49 && vh > 48) ? 24.0f : 12.0f);
            const float red = sides && !stale ? 1.0f : (sides ? 0.0f : 1.0f);
            const float green = sides ? 1.0f : 0.0f;
            const float blue = current ? 1.0f : 0.0f;
            icTypeMark(c, param.IC_DetectType, NSMidX(view), NSMidY(view), h, red, green, blue,
                       current ? 2.0f : 4.0f);
        }
        if (angle != 0) CGContextSetShouldAntialias(c, true);
        CGContextRelease(c);
    }
    // 7. The frame.
    if (!ngOnly) frameRect(&viewRect, short(angle), short(dh), short(dv));
}
