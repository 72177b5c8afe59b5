// The flexible-PCB object's defaults, drawing and diagnostic writer. The drawing context is the
// one drawFlexiPCBTypeCGContext makes: QuickDraw coordinates of the port (y down), turned about
// the view rectangle's centre. Outlines and the mask shading are filled rectangles, so they turn
// with the context and cover whole pixels; pictures are laid in the port's own pixels, so the icon
// is placed upright at its turned place.
#include "checks/measure/flexi_stamp.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "camera/digital_zoom.h"
#include "checks/measure/flexi_pcb.h"
#include "checks/measure/solder_ball_drawing.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/view_zoom.h"
#include "machine/controller_flags.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/ns_images.h"
#include "platform/qd/view_ports.h"
#include "platform/system/atomic_file.h"
#include "platform/system/clock.h"
#include "platform/system/folders.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

constexpr double kFlexiPi = 3.14159265358979323846;
constexpr short kFlexiIconSize = 16;
constexpr short kFlexiIconInset = 2;
// 128 of 255, which gives an alpha of about 0.502 when the shading divides it.
constexpr UInt8 kFlexiShadeAlpha = 0x80;
constexpr std::size_t kFlexiTableSize = 256;
// Shown candidates are outlined this far outside their rectangles (twice as far when zoomed).
constexpr CGFloat kFlexiShownGrow = 6;
constexpr CGFloat kFlexiShownGrowZoomed = 12;

// The icon, read on first use and kept.
CGImageRef flexiIcon() {
    // The image is owned here for the life of the program, so callers must not release it. The
    // separate flag makes a failed lookup final: a missing image is searched for once and every
    // later call returns null, which callers have to test.
    static CGImageRef icon = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (const auto image = q7n::cocoa::namedImage(q7n::measure::kFlexiIcon))
            icon = CGImageCreateWithNSImage(image.get());
    }
    return icon;
}

// Draws the image upright, its centre at the centre of the QuickDraw rectangle as the context
// places it: pictures are laid in the port's own pixels, so a turned object's icon stays upright.
void flexiDrawUpright(CGContextRef c, const Rect& at, CGImageRef image) {
    const CGFloat w = CGFloat(at.right - at.left), h = CGFloat(at.bottom - at.top);
    // Only the centre goes through the matrix. The sides are applied afterwards, so a turn moves
    // the icon's box but neither tilts nor resizes it.
    const CGPoint centre = CGPointApplyAffineTransform(
        CGPointMake(CGFloat(at.left) + w / 2, CGFloat(at.top) + h / 2), CGContextGetCTM(c));
    CGContextDrawImage(c, CGRectMake(centre.x - w / 2, centre.y - h / 2, w, h), image);
}

// Black at half opacity over the parts of the view rectangle outside the mask region, row by row
// in runs, so that the shading turns with the context.
void flexiShadeOutsideMask(CGContextRef c, OBJ** obj, const Rect& r) {
    const short W = short(r.right - r.left), H = short(r.bottom - r.top);
    OwnedVimageBuffer mask;
    // Without a mask region, or when memory is short, nothing is shaded. Leaving before the state
    // is saved keeps save and restore paired.
    if (!q7n::measure::flexiMaskImage(obj, W, H, mask)) return;
    CGContextSaveGState(c);
    CGContextSetRGBFillColor(c, 0, 0, 0, kFlexiShadeAlpha / 255.0);
    // Red not 0: the region was not painted there.
    auto outside = [&](int x, int y) {
        const auto* row = static_cast<const UInt8*>(mask.b.data) + std::size_t(y) * mask.b.rowBytes;
        return row[std::size_t(x) * 4 + 1] != 0;
    };
    for (int y = 0; y < H; ++y) {
        // The loop has no step of its own because each branch moves x on. With W = 10 and pixels
        // 0-2 and 7-9 outside the region, it fills one run at 0 of width 3 and one at 7 of width
        // 3. The inner loop tests x against W first, so a run reaching the right edge never reads
        // past the row.
        for (int x = 0; x < W;) {
            if (!outside(x, y)) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < W && outside(x, y)) ++x;
            CGContextFillRect(c,
                              CGRectMake(CGFloat(r.left + from), CGFloat(r.top + y), CGFloat(x - from), 1));
        }
    }
    CGContextRestoreGState(c);
}

// A 1-pixel outline on the rectangle's own border pixels (y-down coordinates), as FrameRect draws.
void flexiOutline(CGContextRef c, CGFloat x0, CGFloat y0, CGFloat x1, CGFloat y1) {
    // Right and bottom are exclusive, hence the - 1: for x0 = 10 and x1 = 20 the right side covers
    // pixel column 19. The fills use the fill colour, not the stroke colour, and overlap at the
    // corners, so a translucent colour would show darker there.
    CGContextFillRect(c, CGRectMake(x0, y0, x1 - x0, 1));
    CGContextFillRect(c, CGRectMake(x0, y1 - 1, x1 - x0, 1));
    CGContextFillRect(c, CGRectMake(x0, y0, 1, y1 - y0));
    CGContextFillRect(c, CGRectMake(x1 - 1, y0, 1, y1 - y0));
}

// Unlike the outline, this depends on the stroke colour and line width the caller has set.
void flexiLine(CGContextRef c, CGFloat x0, CGFloat y0, CGFloat x1, CGFloat y1) {
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, x0, y0);
    CGContextAddLineToPoint(c, x1, y1);
    CGContextStrokePath(c);
}

} // namespace

namespace q7n::measure {

bool flexiMachineCan() {
    return gMMCBIs198_RGB == 0;
}

// Outlines the candidates in the image itself, so the caller's pixels change, then copies the
// result to the main window. If no context can be made, the image is still shown, without
// outlines.
void displayResult(const flexi::FlexiCandidates& candidates, vImage_Buffer& image, OBJ** obj) {
    if (!image.data || image.width == 0 || image.height == 0) return;
    CGContextRef c = cg::createContext(image, 32, nullptr);
    if (c) {
        CGContextSetShouldAntialias(c, false);
        // Flips the context so that y runs down from the top row, the way the candidate rectangles
        // are measured.
        CGContextTranslateCTM(c, 0, CGFloat(image.height));
        CGContextScaleCTM(c, 1, -1);
        const CGFloat grow = camera::getNowDZoom2() == 1 ? kFlexiShownGrowZoomed : kFlexiShownGrow;
        for (const flexi::FlexiCandidate& k : candidates) {
            switch (k.item) {
            case flexi::kFlexiBright:
                CGContextSetRGBFillColor(c, 1, 0, 0, 1);
                break;
            case flexi::kFlexiDark:
                CGContextSetRGBFillColor(c, 0, 0, 1, 1);
                break;
            case flexi::kFlexiPair:
                CGContextSetRGBFillColor(c, 1, 1, 0, 1);
                break;
            default:
                CGContextSetRGBFillColor(c, 1, 1, 1, 1);
                break;
            }
            const NSRect& r = k.rect;
            // A candidate at (40, 30) of size 5 x 4 with a grow of 6 is outlined from (34, 24) to
            // (51, 40), leaving the spot itself visible inside.
            flexiOutline(c, CGFloat(r.origin.x) - grow, CGFloat(r.origin.y) - grow,
                         CGFloat(r.origin.x + r.size.width) + grow,
                         CGFloat(r.origin.y + r.size.height) + grow);
        }
        CGContextRelease(c);
    }
    draw2MainWin(image, obj);
}

// Copies the image through a temporary GWorld into the object's rectangle in view coordinates;
// CopyBits scales when the two sizes differ. The GWorld and the clip region belong to this
// function and are disposed of at its end.
void draw2MainWin(const vImage_Buffer& image, OBJ** obj) {
    if (!obj || !*obj || !gMainWin || !image.data) return;
    CGrafPtr port = GetWindowPort(gMainWin);
    if (!port) return;
    GWorldPtr world = vImage2GWorld(&image);
    if (!world) return;
    Rect from{};
    GetPortBounds(world, &from);
    Rect to = (**obj).rect;
    RectToViewRect(&to, obj);
    RgnHandle clip = NewRgn();
    const Rect tv = inspection::viewZoomState().tvRect;
    RectRgn(clip, &tv);
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world)),
             reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), &from, &to, srcCopy,
             EmptyRect(&tv) ? nullptr : clip);
    DisposeRgn(clip);
    DisposeGWorld(world);
}

std::filesystem::path flexiDebugFilePath() {
    const std::int64_t micros = time::clock().wallMicros();
    // Rounds down for times before 1970 too, so the milliseconds stay within 0 to 999: -1
    // microsecond gives second -1 and millisecond 999, where plain division would give second 0
    // and a negative remainder.
    const std::int64_t seconds = micros >= 0 ? micros / 1'000'000 : -((-micros + 999'999) / 1'000'000);
    const int millis = int((micros - seconds * 1'000'000) / 1000);
    const time::DateTime d = time::macSecondsToDate(time::unixToMacSeconds(seconds));
    char stamp[48];
    // The name resolves to milliseconds, so two calls within the same millisecond get the same
    // path.
    std::snprintf(stamp, sizeof stamp, "%02d %02d %02d %02d:%02d:%02d:%03d", d.year % 100, d.month, d.day,
                  d.hour, d.minute, d.second, millis);
    return folders::mapPath("~/Desktop/IMS") / (std::string("IM_") + stamp + ".text");
}

} // namespace q7n::measure

void initFlexiPCB(OBJ** obj) {
    if (!obj || !*obj) return;
    q7n::obj::set<SInt8>(obj, kObjFlexiBlack, q7n::measure::kFlexiDefaultBlack);
    q7n::obj::set<SInt8>(obj, kObjFlexiWhite, q7n::measure::kFlexiDefaultWhite);
    q7n::obj::set<SInt16>(obj, kObjFlexiIntegralW, q7n::measure::kFlexiDefaultIntegral);
    q7n::obj::set<SInt16>(obj, kObjFlexiIntegralH, q7n::measure::kFlexiDefaultIntegral);
    q7n::obj::set<UInt8>(obj, kObjFlexiBlackEx, q7n::measure::kFlexiDefaultBlackEx);
    (**obj).worldNo = 0;
    // The flag records that the rectangle is already in zoomed coordinates. Without this test a
    // second initialisation would convert it again.
    if (!((**obj).flags & kObjFlagZoomed)) {
        Rect r = (**obj).rect;
        UnZoomToZoomRect(&r);
        (**obj).rect = r;
        (**obj).flags |= kObjFlagZoomed;
    }
}

// On success the caller owns the context and must restore the state saved here before releasing
// it. Null means there is no object, no current port or no context.
CGContextRef drawFlexiPCBTypeCGContext(OBJ** obj, Rect r) {
    if (!obj || !*obj) return nullptr;
    GrafPtr port = nullptr;
    GetPort(&port);
    CGContextRef c = nullptr;
    if (!port || QDCreateCGContextForPort(port, &c) != noErr || !c) return nullptr;
    CGContextSaveGState(c);
    Rect bounds{};
    GetPortBounds(port, &bounds);
    // The flip comes before the turn, so the centre below can be given in the port's y-down
    // coordinates.
    CGContextTranslateCTM(c, 0, CGFloat(bounds.bottom - bounds.top));
    CGContextScaleCTM(c, 1, -1);
    if (const SInt16 angle = (**obj).rollAngle; angle != 0) {
        const CGFloat ch = CGFloat(r.left + r.right) / 2, cv = CGFloat(r.top + r.bottom) / 2;
        // Points are transformed in the reverse of the call order: moved to the centre, turned,
        // moved back. With y running down, the negated angle turns counterclockwise on screen: at
        // 90, a point 10 to the right of the centre lands 10 above it.
        CGContextTranslateCTM(c, ch, cv);
        CGContextRotateCTM(c, CGFloat(-double(angle) * kFlexiPi / 180.0));
        CGContextTranslateCTM(c, -ch, -cv);
    }
    return c;
}

// Mode 0 draws nothing. Mode 1 adds the mask shading and the results to what the other modes draw:
// the outline, the icon and, on a machine that cannot run the check, a red cross.
void drawFlexiPCBType(OBJ** obj, Rect r, unsigned char mode) {
    if (!obj || !*obj || (**obj).kind != kKindFLXD || mode == 0) return;
    CGContextRef c = drawFlexiPCBTypeCGContext(obj, r);
    if (!c) return;
    CGContextSetShouldAntialias(c, false);
    RGBColor fore{};
    GetForeColor(&fore);
    CGContextSetLineWidth(c, 1);
    // The 1-pixel outline on the rectangle's own border pixels, as FrameRect draws it.
    const CGFloat x0 = CGFloat(r.left), y0 = CGFloat(r.top), x1 = CGFloat(r.right), y1 = CGFloat(r.bottom);
    CGContextSetRGBFillColor(c, fore.red / 65535.0, fore.green / 65535.0, fore.blue / 65535.0, 1);
    flexiOutline(c, x0, y0, x1, y1);
    // Comes after the outline, so border pixels outside the region are darkened too, but before
    // the cross, icon and results, which stay at full strength.
    if (mode == 1 && q7n::obj::maskRgn(obj)) flexiShadeOutsideMask(c, obj, r);
    if (!q7n::measure::flexiMachineCan()) {
        CGContextSetRGBStrokeColor(c, 1, 0, 0, 1);
        flexiLine(c, x0, y0, x1 - 1, y1 - 1);
        flexiLine(c, x1 - 1, y0, x0, y1 - 1);
    }
    if (CGImageRef icon = flexiIcon()) {
        const short left = short(r.left + kFlexiIconInset), top = short(r.top + kFlexiIconInset);
        flexiDrawUpright(c, Rect{top, left, short(top + kFlexiIconSize), short(left + kFlexiIconSize)}, icon);
    }
    if (mode == 1) drawSloderBallResult(obj, 1, 0, 0, c);
    // Pairs with the state saved in drawFlexiPCBTypeCGContext.
    CGContextRestoreGState(c);
    CGContextRelease(c);
}

// Writes the table as text, one number per line, to a new time-stamped path. A table of any size
// other than 256 is refused before anything is touched.
bool debugOut_IMS(std::span<const int> table) {
    if (table.size() != kFlexiTableSize) return false;
    std::string text;
    text.reserve(table.size() * 4);
    // The longest int, -2147483648, needs 13 bytes with its newline and terminator, so no entry is
    // cut.
    char line[16];
    for (const int v : table) {
        std::snprintf(line, sizeof line, "%d\n", v);
        text += line;
    }
    const std::filesystem::path path = q7n::measure::flexiDebugFilePath();
    std::error_code ec;
    // The error is not examined here; the function's result is that of the write below.
    std::filesystem::create_directories(path.parent_path(), ec);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return q7n::writeFileAtomically(path, std::span<const std::uint8_t>(bytes, text.size()));
}
