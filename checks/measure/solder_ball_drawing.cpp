/*
 * Draws solder-ball objects and the circles round found spots, mixing QuickDraw drawing in the
 * current port with CGContext drawing. drawSloderBallType paints the icon, the count and the
 * masked areas through a bottom-up context, then the cross and the frame through QuickDraw, and
 * ends with drawSloderBallResult when asked. That function takes the spots from the object's
 * block, asks the blink record whether they show now, and hands them to slblDrawEntries, which
 * expects a context already flipped to top-down coordinates. The one blink record is shared by all
 * objects, so the order of drawing calls decides whose cycle goes on.
 */
#include "checks/measure/solder_ball_drawing.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "camera/doal_flags.h"
#include "checks/learndiff/hist_board.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/fills_lbp.h"
#include "checks/measure/picture_sharpen.h"
#include "checks/measure/solder_ball_block.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/view_zoom.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/ns_images.h"
#include "platform/system/clock.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

Q7N_HOOK_BAG(q7n::measure::SolderBallDrawHooks)

namespace q7n::measure {

SolderBallDrawHooks& solderBallDrawHooks() {
    return hooks::Hooks<SolderBallDrawHooks>::get();
}

bool solderBallMachineCan() {
    return isDOAL_USE_NewLeaveSIDE();
}

} // namespace q7n::measure

namespace {

using q7n::measure::SlblBall;

// A toggle is due this long after the last one was planned.
constexpr std::int64_t kSlblBlinkMicros = 200'000;
constexpr short kSlblIconSize = 16;
// Added before the conversion to view coordinates, and added twice when the circles do not blink.
constexpr short kSlblCircleMargin = 6;

// The blink cycle of the result circles (see the header).
struct SlblBlink {
    // Only compared with the object being drawn, never dereferenced, so a stale handle here is
    // harmless to read.
    OBJ** last = nullptr;
    std::int64_t nextToggle = 0;
    // Odd means shown, even means hidden; 0 is a fresh cycle whose first drawing counts to 1 and
    // so shows.
    long counter = 0;
};
SlblBlink slblBlink;

// Releases the context on every way out of the scope, early returns included.
struct SlblContext {
    CGContextRef c = nullptr;
    ~SlblContext() {
        if (c) CGContextRelease(c);
    }
};

// The icons, read on first use and kept.
CGImageRef slblIcon(bool masked) {
    // The cache owns the images, so callers must not release what they get. The tried flag is set
    // before loading, so a missing file is looked for once and not at every redraw; the answer
    // then stays null.
    static CGImageRef icons[2] = {nullptr, nullptr};
    static bool tried[2] = {false, false};
    const int i = masked ? 1 : 0;
    if (!tried[i]) {
        tried[i] = true;
        const auto image = q7n::cocoa::namedImage(masked ? q7n::measure::kSolderBallMaskIcon
                                                         : q7n::measure::kSolderBallIcon);
        if (image) icons[i] = CGImageCreateWithNSImage(image.get());
    }
    return icons[i];
}

// A QuickDraw rectangle of a port of height H in the context's own (bottom-up) space.
CGRect slblCG(const Rect& r, double H) {
    // The rectangle's bottom edge becomes the origin: with H 100, a top of 10 and a bottom of 30
    // give y 70 and height 20.
    return CGRectMake(CGFloat(r.left), CGFloat(H - r.bottom), CGFloat(r.right - r.left),
                      CGFloat(r.bottom - r.top));
}

// The live frame in the main window; the live world's bounds where the window has given none.
Rect slblLiveFrame() {
    const Rect tv = q7n::inspection::viewZoomState().tvRect;
    if (!EmptyRect(&tv)) return tv;
    Rect b{0, 0, 0, 0};
    // With neither a window frame nor a live world the result stays empty, and callers then offset
    // by 0.
    if (gVDWorld) GetPortBounds(gVDWorld, &b);
    return b;
}

// The balls of the object's block; nothing when it has no valid block.
std::optional<std::vector<SlblBall>> slblBalls(OBJ** obj) {
    return q7n::measure::readSlblBlock(q7n::obj::pointMem(obj));
}

// Advances the blink cycle; whether the circles are shown by this drawing.
bool slblBlinkShows(OBJ** obj, unsigned char mode, bool noBlink) {
    const std::int64_t now = std::int64_t(q7n::time::microseconds());
    // Without blinking the record is reset at each call, so the counter goes from 0 to 1 and the
    // answer is true each time. Mode 2 returns before counting and leaves the counter at 0, so a
    // mode 0 drawing of the same object after it starts with the circles shown.
    if (noBlink || obj != slblBlink.last || mode == 2) slblBlink = SlblBlink{obj, 0, 0};
    if (mode == 2) return true;
    // nextToggle lies 200,000 microseconds after the drawing that set it, and the test wants more
    // than 200,000 beyond that. Set at time 0 it holds 200,000: a drawing at 390,000 is 190,000
    // past it and changes nothing, one at 410,000 is 210,000 past it and toggles. The phase
    // changes only when something is drawn.
    if (slblBlink.counter == 0 || now - slblBlink.nextToggle > kSlblBlinkMicros) {
        ++slblBlink.counter;
        slblBlink.nextToggle = now + kSlblBlinkMicros;
    }
    return (slblBlink.counter & 1) != 0;
}

const BitMap* slblBits(CGrafPtr port) {
    // CopyBits is declared for BitMap pointers but recognises a PixMap behind one, so the cast
    // passes the colour pixels.
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(port));
}

// The spot's area of the live picture, magnified into m in the current port and sharpened.
void slblMagnifier(const Rect& spot, const Rect& m) {
    GrafPtr port = nullptr;
    GetPort(&port);
    if (!port || EmptyRect(&m) || EmptyRect(&spot)) return;
    // The scratch world has the size of the target, so the first copy does the enlarging, the
    // sharpening works on enlarged pixels, and the copy back is one to one.
    const Rect size{0, 0, short(m.bottom - m.top), short(m.right - m.left)};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &size, nullptr, nullptr, 0) != noErr || !world) return;
    CopyBits(slblBits(port), slblBits(world), &spot, &size, srcCopy, nullptr);
    vImage_Buffer pixels{};
    GWorld2vImage_Buffer(world, size, &pixels);
    CIUnsharp(&pixels);
    CopyBits(slblBits(world), slblBits(port), &size, &m, srcCopy, nullptr);
    DisposeGWorld(world);
}

// The entries, in QuickDraw coordinates of the context.
void slblDrawEntries(CGContextRef c, const std::vector<SlblBall>& balls, bool noBlink, long dx, long dy) {
    const RGBColor frame = q7n::learndiff::histBoardHooks().getFrameColor(1);
    const CGFloat fr = CGFloat(frame.red) / 65535, fg = CGFloat(frame.green) / 65535,
                  fb = CGFloat(frame.blue) / 65535;
    const Rect live = slblLiveFrame();
    CGContextSaveGState(c);
    CGContextSetLineWidth(c, 3);
    for (const SlblBall& ball : balls) {
        Rect r = ball.rect;
        OffsetRect(&r, live.left, live.top);
        // Offsets from the caller are added, whereas the stored ones are subtracted. A caller's 0,
        // 0 means "use the stored offsets", so it cannot ask for no shift at all.
        if (dx != 0 || dy != 0)
            OffsetRect(&r, short(dx), short(dy));
        else
            OffsetRect(&r, short(-ball.dh), short(-ball.dv));
        InsetRect(&r, -kSlblCircleMargin, -kSlblCircleMargin);
        if (noBlink) {
            // Makes the margin 12 in all; this larger rectangle, once converted, is also the area
            // in which the mouse brings up the magnifier.
            InsetRect(&r, -kSlblCircleMargin, -kSlblCircleMargin);
            RectToViewRect(&r, short(1));
            const Point mouse = q7n::measure::solderBallDrawHooks().mainWindowMouse();
            if (PtInRect(mouse, &r)) {
                const short w = short(r.right - r.left), h = short(r.bottom - r.top);
                // Twice the circle's size about the same centre, then moved left by one and a half
                // widths so that it touches the circle's left edge. For left 100 and width 40 it
                // spans 80 to 160, then 20 to 100. If that passes the live frame's left edge,
                // three widths to the right give 140 to 220, touching the right edge instead.
                Rect m{short(r.top - h / 2), short(r.left - w / 2), short(r.bottom + h / 2),
                       short(r.right + w / 2)};
                OffsetRect(&m, short(-(3 * w) / 2), 0);
                if (m.left < live.left) OffsetRect(&m, short(3 * w), 0);
                Rect spot = ball.rect;
                OffsetRect(&spot, live.left, live.top);
                OffsetRect(&spot, short(dx), short(dy));
                // Copies within the current port, even when the circles go to a context given by
                // the caller.
                slblMagnifier(spot, m);
                continue;
            }
        } else {
            RectToViewRect(&r, short(1));
        }
        if (ball.flag == 2)
            CGContextSetRGBStrokeColor(c, 0.5, 1, 0.5, 1);
        else if (ball.flag == 1)
            CGContextSetRGBStrokeColor(c, 0, 1, 1, 1);
        else
            CGContextSetRGBStrokeColor(c, fr, fg, fb, 1);
        CGContextStrokeEllipseInRect(c, CGRectMake(CGFloat(r.left), CGFloat(r.top), CGFloat(r.right - r.left),
                                                   CGFloat(r.bottom - r.top)));
    }
    CGContextRestoreGState(c);
}

// The number of balls in a red box over the view rectangle's top-left corner.
void slblCountLabel(CGContextRef c, const Rect& r, double H, int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    q7n::cg::TextStyle style;
    style.size = 12;
    style.rgba[0] = style.rgba[1] = style.rgba[2] = style.rgba[3] = 1;
    style.strokeWidth = -3; // filled and stroked
    const CGSize size = q7n::cg::measureText(text, style);
    CGContextSetRGBFillColor(c, 1, 0, 0, 0.6);
    // In bottom-up coordinates H - r.top is the box's lower edge, so the box stands on top of the
    // view rectangle and does not cover it.
    CGContextFillRect(c, CGRectMake(CGFloat(r.left), CGFloat(H - r.top), size.width + 3, size.height));
    q7n::cg::drawText(c, text, CGPointMake(CGFloat(r.left + 2), CGFloat(H - r.top + 2)), style);
}

// The areas that the mask region leaves out, mapped from the live picture onto the view.
void slblMaskAreas(CGContextRef c, RgnHandle region, double H) {
    if (!gVDWorld) return;
    Rect frame{}, box{};
    GetPortBounds(gVDWorld, &frame);
    GetRegionBounds(region, &box);
    const Rect view = q7n::inspection::viewZoomState().tvRect;
    // The areas are drawn only when the region's bounding box equals the live world's bounds; a
    // region that does not reach all four sides draws nothing.
    if (!EqualRect(&frame, &box) || EmptyRect(&frame) || EmptyRect(&view)) return;
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &frame, nullptr, nullptr, 0) != noErr || !world) return;
    {
        // The inner scope ends the use of the scratch world as drawing port before it is read and
        // disposed of.
        const q7n::qd::SavedGWorld saved(world);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
        RGBForeColor(&white);
        PaintRect(&frame);
        // Black over white leaves white exactly where the region does not reach, and those are the
        // areas searched for below.
        RGBForeColor(&black);
        PaintRgn(region);
    }

    vImage_Buffer pixels{};
    GWorld2vImage_Buffer(world, frame, &pixels);
    std::vector<UInt16> labels(pixels.width * pixels.height, 0);
    std::vector<Rect> areas;
    UInt16 label = 0;
    // Labels are 16-bit and start at 1, as 0 marks an unlabelled pixel in the fresh buffer.
    // Stopping at 0xFFFF keeps the label from wrapping to 0.
    for (std::size_t y = 0; y < pixels.height && label < 0xFFFF; ++y) {
        const UInt8* row = static_cast<const UInt8*>(pixels.data) + y * pixels.rowBytes;
        for (std::size_t x = 0; x < pixels.width && label < 0xFFFF; ++x) {
            const UInt8* p = row + 4 * x;
            // Byte 0 of each four is left out of the test; the other three must all be 255. A
            // filled area has red only, so it fails here.
            if (p[1] != 255 || p[2] != 255 || p[3] != 255) continue;
            long count = 0;
            // Painted red, so that the area is not met again.
            const Rect a = vImageFill_3RGB(&pixels, labels.data(), ++label, int(x), int(y), 255, 0x00FF0000,
                                           true, &count);
            if (count > 0) areas.push_back(a);
        }
    }
    DisposeGWorld(world);
    // The areas are in pixel positions counted from 0, so the source rectangle starts at 0, 0
    // whatever the frame's origin. From a 640-wide frame to a 320-wide view at left 10, an x of
    // 100 maps to 60.
    const Rect local{0, 0, short(frame.bottom - frame.top), short(frame.right - frame.left)};
    CGContextSaveGState(c);
    CGContextSetRGBFillColor(c, 1, 0, 0, 0.5);
    CGContextSetRGBStrokeColor(c, 1, 0, 0, 1);
    CGContextSetLineWidth(c, 1);
    for (Rect a : areas) {
        MapRect(&a, &local, &view);
        CGContextFillRect(c, slblCG(a, H));
        CGContextStrokeRect(c, slblCG(a, H));
    }
    CGContextRestoreGState(c);
}

} // namespace

void SolderBall_InitDrawResult() {
    slblBlink.last = nullptr;
}

void drawSloderBallResult(OBJ** obj, unsigned char mode, long dx, long dy, CGContextRef context) {
    if (!obj || !*obj) return;
    const SInt16 kind = (**obj).kind;
    if ((kind != kKindSLBL && kind != kKindFLXD) || !((**obj).flags & kObjFlagNG)) return;
    const auto balls = slblBalls(obj);
    if (!balls) return;
    const bool noBlink = kind == kKindFLXD || (mode != 2 && mode != 0);
    // Asked before the empty test, so an NG object with a valid but empty block still takes over
    // the blink record.
    const bool shows = slblBlinkShows(obj, mode, noBlink);
    if (balls->empty() || !shows) return;
    if (context) {
        slblDrawEntries(context, *balls, noBlink, dx, dy);
        return;
    }
    GrafPtr port = nullptr;
    GetPort(&port);
    SlblContext own;
    if (!port || QDCreateCGContextForPort(port, &own.c) != noErr || !own.c) return;
    Rect bounds{};
    GetPortBounds(port, &bounds);
    // Moves the origin to the top and flips the y axis, giving the new context the top-down
    // coordinates that a context from the caller must already have.
    CGContextTranslateCTM(own.c, 0, CGFloat(bounds.bottom - bounds.top));
    CGContextScaleCTM(own.c, 1, -1);
    slblDrawEntries(own.c, *balls, noBlink, dx, dy);
}

void drawSloderBallType(OBJ** obj, Rect r, unsigned char showResult) {
    if (!obj || !*obj || (**obj).kind != kKindSLBL) return;
    // This changes the object record itself, so drawing is not free of side effects on the model.
    if ((**obj).worldNo == 5) (**obj).worldNo = 1;
    GrafPtr port = nullptr;
    GetPort(&port);
    if (!port) return;
    {
        // The context lives only in this block and is released before the QuickDraw lines and
        // frame below are drawn.
        SlblContext ctx;
        if (QDCreateCGContextForPort(port, &ctx.c) == noErr && ctx.c) {
            CGContextRef c = ctx.c;
            Rect bounds{};
            GetPortBounds(port, &bounds);
            const double H = double(bounds.bottom - bounds.top);
            // Serves twice: its presence picks the masked icon, and its shape gives the areas
            // drawn for a selected object. It is not disposed of here.
            RgnHandle region = q7n::obj::maskRgn(obj);
            if (CGImageRef icon = slblIcon(region != nullptr)) {
                const short cx = short((r.left + r.right) / 2), cy = short((r.top + r.bottom) / 2);
                const Rect square{short(cy - kSlblIconSize / 2), short(cx - kSlblIconSize / 2),
                                  short(cy + kSlblIconSize / 2), short(cx + kSlblIconSize / 2)};
                CGContextDrawImage(c, slblCG(square, H), icon);
            }
            if ((**obj).flags & kObjFlagNG) {
                const auto balls = slblBalls(obj);
                if (balls && !balls->empty()) slblCountLabel(c, r, H, int(balls->size()));
            }
            if (((**obj).flags & kObjFlagSelected) && region && gNowDZoom2 == 0) slblMaskAreas(c, region, H);
        }
    }
    if (!q7n::measure::solderBallMachineCan()) {
        // Red 1-pixel lines from corner to corner.
        PenState saved{};
        // Pen and colour are saved and put back so that the frame drawn next, and later drawing in
        // this port, do not turn red.
        GetPenState(&saved);
        RGBColor fore{};
        GetForeColor(&fore);
        const RGBColor red{0xFFFF, 0, 0};
        RGBForeColor(&red);
        PenSize(1, 1);
        MoveTo(r.left, r.top);
        LineTo(short(r.right - 1), short(r.bottom - 1));
        MoveTo(short(r.right - 1), r.top);
        LineTo(r.left, short(r.bottom - 1));
        RGBForeColor(&fore);
        SetPenState(&saved);
    }
    FrameRect(&r);
    // Comes last so that the circles lie over the icon and the frame; the null context makes the
    // callee build its own flipped one for the same port.
    if (showResult == 1) drawSloderBallResult(obj, 0, 0, 0, nullptr);
}
