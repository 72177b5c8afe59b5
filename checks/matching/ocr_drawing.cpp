// The drawing of an OCR object: its read characters' boxes (while its editor is open on it), the
// review's arrow to the text and the direction icon. The character boxes are stored in the
// coordinates of the picture the add-in read, which was turned by the object's direction and
// the add-in's own angle: each box is turned back, moved onto the object's place and found
// offset, then mapped into the frame drawn.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "camera/digital_zoom.h"
#include "checks/matching/ocr_check.h"
#include "checks/matching/ocr_param.h"
#include "checks/matching/ocr_texts.h"
#include "model/objects/obj_record.h"
#include "model/turns/turn_geometry.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/ns_images.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"

namespace {

using q7n::plist::Array;
using q7n::plist::Dict;
using q7n::plist::Value;

constexpr double kOCRDrawPi = 3.141592653589793;

// The eight direction icons, loaded on first use and kept for the life of the program.
CGImageRef ocrDirectionIcon(int index) {
    static std::array<CGImageRef, 8> icons{};
    static std::array<bool, 8> tried{};
    if (index < 0 || index >= 8) index = 2;
    if (!tried[std::size_t(index)]) {
        tried[std::size_t(index)] = true;
        const auto image = q7n::cocoa::namedImage(q7n::matching::ocrDirectionIconName(index) + ".png");
        if (image) icons[std::size_t(index)] = CGImageCreateWithNSImage(image.get());
    }
    return icons[std::size_t(index)];
}

// The context over the current port, released however the drawing ends.
struct OCRPortContext {
    CGContextRef c = nullptr;
    ~OCRPortContext() {
        if (c) CGContextRelease(c);
    }
};

// Where the picture the add-in read lies on the board view.
struct OCRBoxPlacement {
    Rect object{};         // the object's rectangle
    Rect frame{};          // the frame drawn in the port
    Rect imageFrame{};     // the read picture's frame at 0, 0
    Rect turnedFrame{};    // imageFrame turned by the total angle
    double cx = 0, cy = 0; // imageFrame's centre
    SInt16 offsetH = 0, offsetV = 0;

    // A rectangle of the read picture, turned by degrees and placed in port coordinates.
    Rect place(Rect r, short degrees) const {
        fRollRect(cx, cy, degrees, &r);
        OffsetRect(&r, short(object.left - turnedFrame.left), short(object.top - turnedFrame.top));
        OffsetRect(&r, offsetH, offsetV);
        MapRect(&r, &object, &frame);
        return r;
    }
};

Rect ocrBoxOf(const Value& v) {
    Rect r{0, 0, 0, 0};
    const q7n::plist::Data* d = v.data();
    if (d && d->bytes.size() >= sizeof r) std::memcpy(&r, d->bytes.data(), sizeof r);
    return r;
}

// Union in which an empty rectangle adds nothing.
void ocrAddToUnion(Rect& u, const Rect& r) {
    if (EmptyRect(&r)) return;
    if (EmptyRect(&u)) {
        u = r;
        return;
    }
    UnionRect(&u, &r, &u);
}

// Step 3: the read characters' boxes and, in the review, the arrow to them.
void ocrDrawReadResult(CGContextRef c, OBJ** obj, const Dict& param, const Rect& frame, int direction,
                       float cx, float cy, short review) {
    const auto resultIt = param.find("result_string");
    const Array* results = resultIt == param.end() ? nullptr : resultIt->second.array();
    const Value* first = results && !results->empty() ? &results->front() : nullptr;
    const Dict* entry = first ? first->dict() : nullptr;

    OCRBoxPlacement at;
    at.object = (**obj).rect;
    at.frame = frame;
    const UInt16 found = UInt16((**obj).kindWord184);
    at.offsetH = SInt8(UInt8(found >> 8));
    at.offsetV = SInt8(UInt8(found & 0xFF));
    const int ocrAngle = entry ? int(q7n::matching::ocrInt(*entry, "ocr_angle")) : 0;
    const short total = short((ocrAngle + 90 * direction) % 360);
    const short w = short(at.object.right - at.object.left), h = short(at.object.bottom - at.object.top);
    at.imageFrame = (direction & 1) ? Rect{0, 0, w, h} : Rect{0, 0, h, w};
    at.cx = double(at.imageFrame.right) / 2;
    at.cy = double(at.imageFrame.bottom) / 2;
    at.turnedFrame = at.imageFrame;
    fRollRect(at.cx, at.cy, total, &at.turnedFrame);

    const bool editing = q7n::matching::ocrEditorOpenOn(obj);
    Rect all{0, 0, 0, 0};
    const Value* boxes = entry ? first->find("ocr_rect") : nullptr;
    if (boxes && boxes->array())
        for (const Value& v : *boxes->array()) {
            const Rect box = ocrBoxOf(v);
            ocrAddToUnion(all, box);
            if (!editing) continue;
            const Rect r = at.place(box, total);
            CGContextSetRGBStrokeColor(c, 1, 1, 1, 0.5f);
            CGContextSetLineWidth(c, 1);
            CGContextStrokeRect(c, CGRectMake(float(r.left) - cx, cy - float(r.bottom),
                                              float(r.right - r.left), float(r.bottom - r.top)));
        }

    if (review && !EmptyRect(&all) && w > 0) {
        const short objectAngle = (**obj).rollAngle;
        const Rect anchor{short(all.top - 12), short(all.left + 32), short(all.top - 12),
                          short(all.left + 32)};
        const Rect placed = at.place(anchor, short(total - objectAngle));
        float scale = float(frame.right - frame.left) / float(w);
        if (q7n::camera::getNowDZoom2() != 0) scale *= 2;
        q7n::matching::ocrRunHooks().drawArrow(Point{placed.top, placed.left},
                                               short(total - 90 - objectAngle), 0, scale);
    }
}

// Step 4: the direction icon in the frame's top-right corner, crossed out while OCR cannot read.
void ocrDrawIcon(CGContextRef c, const Rect& frame, CGImageRef icon, short availability) {
    const int fw = frame.right - frame.left, fh = frame.bottom - frame.top;
    const float s = float(std::clamp(std::min(fw / 2, fh / 2), 8, 16));
    const CGRect square = CGRectMake(float(fw / 2) - s, float(fh / 2) - s, s, s);
    CGContextSetRGBFillColor(c, 1, 1, 1, 0.5f);
    CGContextFillRect(c, square);
    CGContextDrawImage(c, square, icon);
    if (availability == 2) return;
    CGContextSetRGBStrokeColor(c, 1, 0, 0, 0.8f);
    CGContextSetLineWidth(c, 1);
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, square.origin.x, square.origin.y);
    CGContextAddLineToPoint(c, square.origin.x + s, square.origin.y + s);
    CGContextMoveToPoint(c, square.origin.x, square.origin.y + s);
    CGContextAddLineToPoint(c, square.origin.x + s, square.origin.y);
    CGContextStrokePath(c);
}

} // namespace

void OCR_DrawObject(OBJ** obj, const Rect* frame, short angle, short, short, short review) {
    if (!obj || !*obj || !frame || (**obj).kind != kKindOCR) return;
    try {
        const auto param = paramFromObj(obj);
        if (!param) return;
        const int direction = q7n::matching::ocrEffectiveDirection(obj, *param);
        const int iconIndex = q7n::matching::ocrDirectionIconIndex(obj, *param);
        const short availability = isOCRAvaiable();

        GrafPtr port = nullptr;
        GetPort(&port);
        OCRPortContext ctx;
        if (!port || QDCreateCGContextForPort(port, &ctx.c) != noErr || !ctx.c) return;
        CGContextRef c = ctx.c;
        Rect bounds{};
        GetPortBounds(port, &bounds);
        const float H = float(bounds.bottom - bounds.top);
        // The live image's rectangle, where the view has one, and the port.
        const Rect live = ::tvRect;
        if (!EmptyRect(&live))
            CGContextClipToRect(c, CGRectMake(float(live.left), H - float(live.bottom),
                                              float(live.right - live.left), float(live.bottom - live.top)));
        CGContextClipToRect(c, CGRectMake(0, 0, float(bounds.right - bounds.left), H));
        const float cx = float(frame->left + frame->right) / 2, cy = float(frame->top + frame->bottom) / 2;
        CGContextTranslateCTM(c, cx, H - cy);
        if (angle != 0) CGContextRotateCTM(c, float(double(angle) * kOCRDrawPi / 180.0));

        if ((**obj).inspected) {
            CGContextSaveGState(c);
            ocrDrawReadResult(c, obj, *param, *frame, direction, cx, cy, review);
            CGContextRestoreGState(c);
        }
        if (review == 0)
            if (CGImageRef icon = ocrDirectionIcon(iconIndex)) ocrDrawIcon(c, *frame, icon, availability);
    } catch (...) {
        // A drawing that fails leaves the view as it is; the next pass draws again.
    }
}
