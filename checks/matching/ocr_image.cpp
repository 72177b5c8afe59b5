// The OCR picture of one filter set: the object's area of the right lighting, found again by its
// pictures, grey-filtered, turned into reading direction and binarised.
//
// Ownership: every world made here is disposed before prepareOCRImage returns; only the OCR
// picture's pixel block leaves it, in OCRImage::buffer, for freeOCRImage. A world or block that
// cannot be made ends the set with NoMemory and leaves nothing behind.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "camera/digital_zoom.h"
#include "camera/doal_worlds.h"
#include "checks/matching/barcode_gray.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/object_picture_worlds.h"
#include "checks/matching/ocr_check.h"
#include "checks/matching/ocr_param.h"
#include "checks/matching/template_diff.h"
#include "imaging/numeric/image_debug.h"
#include "imaging/pixels/pixels.h"
#include "imaging/tasks/world_copies.h"
#include "imaging/vimage/vimage.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

namespace {

using q7n::plist::Dict;

// The position search's least match level, and the picture kind of OCR pictures on the review
// server.
constexpr float kOcrLeastFindLevel = 0.85f;
constexpr short kOcrReviewPictureKind = 24;
// How long the analysis shows the found place (ticks).
constexpr long kOcrShowFoundTicks = 30;

struct OcrWorldDisposer {
    void operator()(GWorldPtr w) const {
        if (w) MyDisposeGWorld(w);
    }
};
using OcrWorld = std::unique_ptr<std::remove_pointer_t<GWorldPtr>, OcrWorldDisposer>;

// A turned copy comes from the run's own world code, and goes back the toolbox's way.
struct OcrTurnedDisposer {
    void operator()(GWorldPtr w) const {
        if (w) DisposeGWorld(w);
    }
};
using OcrTurned = std::unique_ptr<std::remove_pointer_t<GWorldPtr>, OcrTurnedDisposer>;

Rect ocrWorldBounds(GWorldPtr world) {
    return (**GetGWorldPixMap(world)).bounds;
}

// A new 32-bit world of the rectangle, every byte 255 (QuickDraw's erase to white), so that parts
// outside the source stay paper.
OcrWorld ocrErasedWorld(const Rect& rect) {
    GWorldPtr w = nullptr;
    if (EmptyRect(&rect) || MyNewGWorld(&w, 32, &rect) != noErr || !w) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(w);
    std::memset((**pm).baseAddr, 0xFF,
                std::size_t((**pm).rowBytes & 0x3FFF) * std::size_t(rect.bottom - rect.top));
    return OcrWorld(w);
}

// The source world's pixels of rect copied into a new erased world of the same rectangle.
OcrWorld ocrCopiedWorld(GWorldPtr source, const Rect& rect) {
    OcrWorld copy = ocrErasedWorld(rect);
    if (!copy) return nullptr;
    const Rect bounds = ocrWorldBounds(source);
    Rect inside{};
    if (SectRect(&rect, &bounds, &inside)) CopyGWorldWithRect(source, &inside, copy.get(), &inside);
    return copy;
}

struct OcrFound {
    short score = 100;
    Point offset{0, 0}; // v, h
};

// The object searched for by its pictures within its rectangle widened by its find margins.
OcrFound ocrSearch(OBJ** obj, GWorldPtr working) {
    OcrFound found;
    const UInt16 margins = (**obj).searchMargins;
    if ((**obj).picNum <= 0 || margins == 0) return found;
    Rect rect = (**obj).rect;
    q7n::matching::ObjectPictureWorlds pictures(obj, rect, 32);
    found.score = 0;
    if (pictures.count() == 0) return found;
    Rect search = rect;
    InsetRect(&search, short(-(margins & 0xFF)), short(-(margins >> 8)));
    std::vector<Point> offsets(pictures.count(), Point{0, 0});
    short best = 0;
    const int level = cvVecFind16_Scale(working, pictures.list(), &search, &rect, offsets.data(), &best,
                                        float(getFindScale(&rect)), kOcrLeastFindLevel);
    found.score = short(std::clamp(level, -100, 100));
    if (found.score >= 1 && best >= 0 && std::size_t(best) < offsets.size())
        found.offset = offsets[std::size_t(best)];
    return found;
}

// The analysis' display of the search: the object's place, moved by the found offset, as a
// translucent rounded rectangle on the main window, green for a good match, light red otherwise.
void ocrShowFound(WindowRef window, OBJ** obj, const OcrFound& found) {
    Rect view = (**obj).rect;
    q7n::matching::ocrRunHooks().OCR_RectToViewRect(&view, obj);
    double dh = found.offset.h, dv = found.offset.v;
    const short zoom = q7n::camera::getNowDZoom2();
    const short objectZoom = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    if ((zoom == 0 || zoom == 1) && zoom != objectZoom) {
        const double f = objectZoom ? 0.5 : 2.0;
        dh *= f;
        dv *= f;
    }
    OffsetRect(&view, short(dh), short(dv));
    CGrafPtr port = window ? GetWindowPort(window) : nullptr;
    CGContextRef c = nullptr;
    if (port && QDCreateCGContextForPort(port, &c) == noErr && c) {
        Rect bounds{};
        GetPortBounds(port, &bounds);
        const float H = float(bounds.bottom - bounds.top);
        const Rect tv = ::tvRect;
        CGContextSaveGState(c);
        if (!EmptyRect(&tv))
            CGContextClipToRect(c,
                                CGRectMake(tv.left, H - tv.bottom, tv.right - tv.left, tv.bottom - tv.top));
        const float x0 = view.left, x1 = view.right, y0 = H - view.bottom, y1 = H - view.top;
        const float ch = (x0 + x1) / 2, cv = (y0 + y1) / 2;
        if ((**obj).rollAngle != 0) {
            CGContextTranslateCTM(c, ch, cv);
            CGContextRotateCTM(c, float(-(**obj).rollAngle * 3.14159265358979323846 / 180.0));
            CGContextTranslateCTM(c, -ch, -cv);
        }
        const float r = std::min({8.0f, (x1 - x0) / 2, (y1 - y0) / 2});
        CGContextBeginPath(c);
        CGContextMoveToPoint(c, ch, y1);
        CGContextAddArcToPoint(c, x1, y1, x1, cv, r);
        CGContextAddArcToPoint(c, x1, y0, ch, y0, r);
        CGContextAddArcToPoint(c, x0, y0, x0, cv, r);
        CGContextAddArcToPoint(c, x0, y1, ch, y1, r);
        CGContextClosePath(c);
        if (found.score >= 30)
            CGContextSetRGBFillColor(c, 0, 1, 0, 0.5f);
        else
            CGContextSetRGBFillColor(c, 1, 0.3f, 0.3f, 0.5f);
        CGContextFillPath(c);
        CGContextRestoreGState(c);
        CGContextRelease(c);
    }
    (void)ButtonX();
    delay(kOcrShowFoundTicks);
}

UInt16 ocrGreyFlags(const Dict& set) {
    using q7n::matching::ocrBool;
    return UInt16((ocrBool(set, "reduction_blue") ? 1 : 0) | (ocrBool(set, "reduction_green") ? 2 : 0) |
                  (ocrBool(set, "reduction_red") ? 4 : 0) | (ocrBool(set, "color_negative") ? 8 : 0));
}

// A new pixel block laid out as this system's buffers are: row bytes (4 × width + 31) with the
// low four bits cleared.
bool ocrNewBuffer(vImagePixelCount width, vImagePixelCount height, vImage_Buffer* out) {
    const std::size_t rowBytes = (4 * std::size_t(width) + 31) & ~std::size_t(15);
    void* data = std::malloc(std::max<std::size_t>(rowBytes * std::size_t(height), 1));
    if (!data) return false;
    *out = vImage_Buffer{data, height, width, rowBytes};
    return true;
}

// The view turned by direction quarter turns counter-clockwise into a new block (a copy for 0).
bool ocrTurned(const vImage_Buffer& view, int direction, vImage_Buffer* out) {
    const bool odd = (direction & 1) != 0;
    if (!ocrNewBuffer(odd ? view.height : view.width, odd ? view.width : view.height, out)) return false;
    if (direction == 0) {
        for (vImagePixelCount y = 0; y < view.height; ++y)
            std::memcpy(static_cast<UInt8*>(out->data) + y * out->rowBytes,
                        static_cast<const UInt8*>(view.data) + y * view.rowBytes,
                        4 * std::size_t(view.width));
        return true;
    }
    const Pixel_8888 black = {255, 0, 0, 0};
    if (vImageRotate90_ARGB8888(&view, out, std::uint8_t(direction), black, kvImageBackgroundColorFill) !=
        kvImageNoError) {
        std::free(out->data);
        *out = vImage_Buffer{};
        return false;
    }
    return true;
}

// The review server keeps the picture the object was read from, with its search surroundings, in
// reading direction; the read picture itself when that copy cannot be made.
void ocrSendToReview(OBJ** obj, GWorldPtr working, const Rect& moved, UInt16 greyFlags, UInt8 lighting,
                     int direction, const vImage_Buffer& ocrPicture) {
    auto& hooks = q7n::matching::ocrRunHooks();
    hooks.OCR_setSendPicID(getObjNumber(obj));
    const UInt16 margins = (**obj).searchMargins;
    Rect wide = moved;
    InsetRect(&wide, short(-(margins & 0xFF)), short(-(margins >> 8)));
    const Rect bounds = ocrWorldBounds(working);
    Rect clipped{};
    vImage_Buffer turned{};
    if (SectRect(&wide, &bounds, &clipped)) {
        if (OcrWorld around = ocrCopiedWorld(working, clipped)) {
            if (greyFlags != 0) GrayFilter(around.get(), greyFlags, (**obj).kind, lighting, clipped);
            vImage_Buffer view{};
            GWorld2vImage_Buffer(around.get(), clipped, &view);
            if (!ocrTurned(view, direction, &turned)) turned = vImage_Buffer{};
        }
    }
    GWorldPtr picture = vImage2GWorld(turned.data ? &turned : &ocrPicture);
    std::free(turned.data);
    if (!picture) return;
    const short result =
        hooks.OCR_SendJPEG32(picture, ocrWorldBounds(picture), kOcrReviewPictureKind, nullptr);
    DisposeGWorld(picture);
    if (result != 0) Write2LogPrintf("[OCR] send image error:%d", int(result));
}

// 3 × 3 erosion or dilation with a flat element, from the picture into the copy and back again.
void ocrMorphology(vImage_Buffer* image, vImage_Buffer* copy, bool erode) {
    static constexpr std::array<unsigned char, 9> flat{};
    for (int pass = 0; pass < 2; ++pass) {
        const vImage_Buffer* from = pass == 0 ? image : copy;
        const vImage_Buffer* to = pass == 0 ? copy : image;
        if (erode)
            vImageErode_ARGB8888(from, to, 0, 0, flat.data(), 3, 3, kvImageNoFlags);
        else
            vImageDilate_ARGB8888(from, to, 0, 0, flat.data(), 3, 3, kvImageNoFlags);
    }
}

} // namespace

void OCR_BinaryFilter(vImage_Buffer* buffer, float fraction) {
    if (!buffer || !buffer->data || buffer->width == 0 || buffer->height == 0) return;
    const std::size_t w = buffer->width, h = buffer->height;
    std::array<std::size_t, 256> histogram{};
    for (std::size_t y = 0; y < h; ++y) {
        UInt8* p = static_cast<UInt8*>(buffer->data) + y * buffer->rowBytes;
        for (std::size_t x = 0; x < w; ++x, p += 4) {
            p[1] = UInt8((p[1] + p[2] + p[3]) / 3);
            ++histogram[p[1]];
        }
    }
    // The level at which the brightest pixels first make up more than the fraction.
    const double total = double(w) * double(h);
    int threshold = -1;
    std::size_t sum = 0;
    for (int level = 255; level >= 0; --level) {
        sum += histogram[std::size_t(level)];
        if (double(sum) / total > double(fraction)) {
            threshold = level;
            break;
        }
    }
    for (std::size_t y = 0; y < h; ++y) {
        UInt8* p = static_cast<UInt8*>(buffer->data) + y * buffer->rowBytes;
        for (std::size_t x = 0; x < w; ++x, p += 4) {
            const UInt8 v = p[1] > threshold ? 255 : 0;
            p[0] = 255;
            p[1] = p[2] = p[3] = v;
        }
    }
}

namespace q7n::matching {

OCRImageStatus prepareOCRImage(WindowRef window, GWorldPtr, OBJ** obj, const plist::Dict& param,
                               const plist::Dict& set, int mode, OCRImage* out) {
    if (!obj || !*obj || !out) return OCRImageStatus::NoWorld;
    *out = OCRImage{};
    auto& hooks = ocrRunHooks();

    // The image of the set's lighting, upright around an object placed at an angle.
    const OCRWorldKind kind = decodeKindOfWorld(ocrInt(set, "kindOfWorld"));
    const bool zoomed = ((**obj).flags & kObjFlagZoomed) != 0;
    GWorldPtr world = GetTargetWorld(kind.lighting, zoomed ? 1 : 0);
    if (!world) return OCRImageStatus::NoWorld;
    OcrTurned turned((**obj).rollAngle != 0 ? hooks.OCR_ForAngleWorld(obj, world, 0, 0) : nullptr);
    GWorldPtr working = turned ? turned.get() : world;

    const OcrFound found = ocrSearch(obj, working);
    if ((**obj).picNum > 0 && (**obj).searchMargins != 0 && found.score >= 1)
        obj::setMeasureOffset(obj, {found.offset.h, found.offset.v});
    out->score = found.score;
    out->offsetH = found.offset.h;
    out->offsetV = found.offset.v;
    if (mode == 2) ocrShowFound(window, obj, found);

    Rect moved = (**obj).rect;
    OffsetRect(&moved, found.offset.h, found.offset.v);
    OcrWorld copy = ocrCopiedWorld(working, moved);
    if (!copy) return OCRImageStatus::NoMemory;

    int direction = int(ocrInt(param, "ocr_direction")) & 3;
    const SInt16 rotation = (**obj).rollFlag;
    if (rotation != 0 && !ocrEditorOpenOn(obj)) direction = (direction + (rotation & 3)) % 4;

    const UInt16 greyFlags = ocrGreyFlags(set);
    if (greyFlags != 0) GrayFilter(copy.get(), greyFlags, (**obj).kind, kind.lighting, moved);
    vImage_Buffer view{};
    GWorld2vImage_Buffer(copy.get(), moved, &view);

    vImage_Buffer picture{};
    if (!ocrTurned(view, direction, &picture)) return OCRImageStatus::NoMemory;

    if (mode == 0 && prefs::read<SInt32>(kPrefReviewLanLink) != 0 && hooks.OCR_connectedLAN() &&
        isLotAutoPreservationAvailable())
        ocrSendToReview(obj, working, moved, greyFlags, kind.lighting, direction, picture);

    const std::int64_t binary = ocrInt(set, "binary_level");
    if (binary != 0) OCR_BinaryFilter(&picture, float(binary) / 100.0f);
    const bool erode = ocrBool(set, "image_erode"), dilate = ocrBool(set, "image_dilate");
    if (erode || dilate) {
        vImage_Buffer spare{};
        if (!ocrNewBuffer(picture.width, picture.height, &spare)) {
            std::free(picture.data);
            return OCRImageStatus::NoMemory;
        }
        if (erode) ocrMorphology(&picture, &spare, true);
        if (dilate) ocrMorphology(&picture, &spare, false);
        std::free(spare.data);
    }
    constexpr UInt32 kModifiers =
        kKeyMaskShift | kKeyMaskCapsLock | kKeyMaskOption | kKeyMaskControl | kKeyMaskCommand;
    if (checkKey(kModifiers) == (kKeyMaskShift | kKeyMaskControl))
        q7n::numeric::ImageDebug::defaultObject().addImageAndObjInfo(&picture, obj);

    out->buffer = picture;
    return OCRImageStatus::Ready;
}

void freeOCRImage(OCRImage* image) {
    if (!image) return;
    std::free(image->buffer.data);
    image->buffer = vImage_Buffer{};
}

} // namespace q7n::matching
