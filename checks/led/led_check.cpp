// The LED package check: from the picture to the object's stored package picture, then the bubble
// stage (led_bubbles.cpp) writes the result.
//
// Working pictures: four 32-bit worlds whose bounds are the check rectangle R (so their pixels
// carry the given world's coordinates): the source copy (blended later), the lit mask, the colour
// copy and the LED mask. They are made opaque black before the picture is copied in and carry
// alpha 255 in every pixel afterwards: the island fills of the later stages start only on pixels
// whose four bytes are all 255, and a world may come without alpha. Parts of R outside the given
// world stay black. All four are disposed before BubbleCheck returns.
#include "checks/led/led_check.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "checks/led/dust_masks.h"
#include "checks/led/led_bubbles.h"
#include "checks/led/led_image.h"
#include "checks/led/led_orientation.h"
#include "checks/led/led_settings.h"
#include "checks/matching/crack_detection.h"
#include "checks/matching/filters.h"
#include "checks/matching/open_cv_utility.h"
#include "checks/matching/template_diff.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/iutil/rotation.h"
#include "imaging/pixels/pixels.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "inspection/view_zoom.h"
#include "model/objects/obj_lists.h"
#include "model/turns/pix_turns.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

// Helpers in a namespace of their own: the library's sources are compiled in batches.
namespace led_check {
namespace {

using q7n::obj::get;
using q7n::obj::set;

// The sides whose LED objects receive a new search margin: both board sides and the stamps.
constexpr long kSearchMarginSides[] = {kSideA, kSideB, kSideStamp};
// Share of R that must be lit for an LED to count as present.
constexpr float kLeastLitShare = 0.1f;
// JPEG quality of an upright stored picture (compression factor 0.5).
constexpr int kStoredJpegQuality = 50;

// Owns a world and disposes of it at scope end.
class World {
public:
    World() = default;
    explicit World(GWorldPtr w) : w_(w) {}
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World() { reset(); }
    GWorldPtr get() const { return w_; }
    explicit operator bool() const { return w_ != nullptr; }
    void reset(GWorldPtr w = nullptr) {
        if (w_ && w_ != w) DisposeGWorld(w_);
        w_ = w;
    }
    GWorldPtr release() {
        GWorldPtr w = w_;
        w_ = nullptr;
        return w;
    }

private:
    GWorldPtr w_ = nullptr;
};

const BitMap* bitsOf(GWorldPtr w) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w));
}

Rect boundsOf(GWorldPtr w) {
    return (**GetGWorldPixMap(w)).bounds;
}

// Every pixel of the world: opaque black, or only its alpha set to 255.
void paintOpaque(GWorldPtr w, bool black) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect b = (**pm).bounds;
    for (int v = b.top; v < b.bottom; ++v) {
        UInt8* p = pixelAddress(pm, b.left, v);
        for (int h = b.left; h < b.right; ++h, p += 4) {
            p[0] = 255;
            if (black) p[1] = p[2] = p[3] = 0;
        }
    }
}

// A new opaque 32-bit world of r holding what the source shows of r (black where it shows
// nothing); none when r is empty or the world cannot be made.
GWorldPtr opaqueCopy(GWorldPtr source, Rect r) {
    if (EmptyRect(&r)) return nullptr;
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr || !w) return nullptr;
    paintOpaque(w, true);
    if (source) {
        CopyBits(bitsOf(source), bitsOf(w), &r, &r, srcCopy, nullptr);
        paintOpaque(w, false);
    }
    return w;
}

// A buffer header over the whole pixel memory of a 32-bit world.
vImage_Buffer bufferOf(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect b = (**pm).bounds;
    return vImage_Buffer{(**pm).baseAddr, vImagePixelCount(b.bottom - b.top),
                         vImagePixelCount(b.right - b.left), std::size_t((**pm).rowBytes)};
}

bool widerThanTall(const Rect& r) {
    return r.right - r.left > r.bottom - r.top;
}

bool hasStoredPicture(OBJ** o) {
    return ledStoredPicture(o) != nullptr;
}

// The object's reference picture: its own first one, else the one it borrows from its stamp.
PicHandle referencePicture(OBJ** o) {
    if ((**o).picNum > 0)
        if (PicHandle own = q7n::obj::picSlot(o, 0)) return own;
    return get_copyobjPic(o, 0);
}

// Where the reference picture lies within the search margin around R; R is moved there and the
// offset stored in the object.
void findByReference(GWorldPtr world, OBJ** o, Rect* R) {
    const UInt16 margin = get<UInt16>(o, kObjLedSearchMargin);
    if (margin == 0) return;
    PicHandle picture = referencePicture(o);
    if (!picture) return;
    Rect area = *R;
    InsetRect(&area, -short(margin & 0xFF), -short(margin >> 8));
    const Rect bounds = boundsOf(world);
    if (!SectRect(&area, &bounds, &area)) return;
    PicHandle pictures[2] = {picture, nullptr};
    const long found = FindPicByCV(world, area, pictures, *R, 0.5f);
    const auto dh = SInt16(UInt32(found) >> 16), dv = SInt16(UInt32(found) & 0xFFFF);
    OffsetRect(R, dh, dv);
    set<SInt16>(o, kObjLedFoundX, dh);
    set<SInt16>(o, kObjLedFoundY, dv);
}

// The fields a new check starts from.
void resetResult(OBJ** o) {
    disposePointMemHandle(o);
    (**o).inspected = 0;
    (**o).flags &= ~UInt32(kObjFlagNG);
    (**o).ngCode = 0;
    set<SInt16>(o, kObjLedLightness, 0);
    (**o).score = 100;
    // Bit 16 is left by an earlier judgement together with the NG flag; both go.
    if ((**o).flags & kObjFlagFindLevelDrop) (**o).flags &= ~UInt32(kObjFlagFindLevelDrop | kObjFlagNG);
    set<SInt16>(o, kObjLedAngleCopy, 0);
    set<UInt16>(o, kObjLedResults, 0);
    set<SInt16>(o, kObjLedFoundX, 0);
    set<SInt16>(o, kObjLedFoundY, 0);
}

// The LED mask opened with 5 x 5 kernels.
void openLedMask(GWorldPtr mask) {
    vImage_Buffer b = bufferOf(mask);
    vImageErode(&b, 5, 5);
    vImageDilate(&b, 5, 5);
}

// The terminal rectangles measured on the mask, brought into the half-size stored picture of the
// package centred on its light.
void terminalsToStoredPicture(OBJ** o, const Rect& R, short dx, short dy) {
    const short w = short(R.right - R.left), h = short(R.bottom - R.top);
    const Rect whole{0, 0, h, w}, half{0, 0, short(h / 2), short(w / 2)};
    for (int i = 0; i < 4; ++i) {
        const std::size_t at = kObjLedTerminals + std::size_t(i) * sizeof(Rect);
        Rect t = get<Rect>(o, at);
        if (EmptyRect(&t)) continue;
        OffsetRect(&t, short(-dx), short(-dy));
        MapRect(&t, &whole, &half);
        set<Rect>(o, at, t);
    }
}

void storeAngle(OBJ** o, SInt16 value) {
    set<SInt16>(o, kObjLedAngle, value);
    set<SInt16>(o, kObjLedAngleCopy, value);
}

// The package picture brought upright as the package kind wants it; answers whether it was turned
// by a quarter.
bool turnUpright(OBJ** o, World& P, float A, short dx, short dy, const Rect& R, const Rect& moved) {
    bool turned = false;
    if (gBubbleCheckItem == 1) {
        storeAngle(o, SInt16(A * 100.0f));
        if (!(gLEDItem & 1)) {
            if (A != 0.0f) {
                vImage_Buffer b = bufferOf(P.get());
                cv_Roll(&b, -A, 255, 255, 255, 255);
            }
            if (!(gLEDItem & 2)) CrackImageComposition(o, P.get(), dx, dy, moved, A);
        }
    }
    if (gBubbleCheckItem == 0 || (gLEDItem & 1)) {
        if (widerThanTall(R) || (gLEDItem & 1)) {
            storeAngle(o, -90);
            // doRollWorld disposes the world it turned; on failure it stays with us.
            if (GWorldPtr t = doRollWorld(P.get(), 90)) {
                P.release();
                P.reset(t);
            }
            turned = true;
            if (gLEDItem & 1) {
                if (GWorldPtr r = rotationGWorld(P.get(), nullptr, -A)) P.reset(r);
                storeAngle(o, SInt16(A - 90.0f));
                const Rect bounds = boundsOf(P.get());
                CrackDetectionOfEdge(o, P.get(), bounds, nullptr);
            }
        }
    }
    return turned;
}

// The package picture at half size, encoded (PNG when turned, else JPEG), into the object.
void storePicture(OBJ** o, GWorldPtr P, bool turned, short dx, short dy) {
    bubbleImageRelease(o);
    const Rect from = boundsOf(P);
    const Rect half{0, 0, short((from.bottom - from.top) / 2), short((from.right - from.left) / 2)};
    if (EmptyRect(&half)) return;
    World small;
    {
        GWorldPtr w = nullptr;
        if (NewGWorld(&w, 32, &half, nullptr, nullptr, 0) != noErr || !w) return;
        small.reset(w);
    }
    paintOpaque(small.get(), true);
    CopyBits(bitsOf(P), bitsOf(small.get()), &from, &half, srcCopy, nullptr);
    q7n::codec::ArgbImage image(half.right, half.bottom);
    PixMapHandle pm = GetGWorldPixMap(small.get());
    for (long y = 0; y < image.height; ++y) {
        std::memcpy(image.row(y), pixelAddress(pm, 0, int(y)), std::size_t(image.width) * 4);
        for (long x = 0; x < image.width; ++x) image.row(y)[x * 4] = 255;
    }
    const auto bytes =
        turned ? q7n::codec::encodePng(image) : q7n::codec::encodeJpeg(image, kStoredJpegQuality);
    if (!bytes) return;
    Handle h = NewHandle(Size(bytes->size()));
    if (!h) return;
    std::memcpy(*h, bytes->data(), bytes->size());
    setLedStoredPicture(o, h, dx, dy);
}

// Orientation, centring and the stored picture of the package.
void storePackage(GWorldPtr world, OBJ** o, GWorldPtr ledMask, const Rect& R) {
    const q7n::led::LedMedian median = q7n::led::ledMedianOf(ledMask, R);
    const float measured = q7n::led::ledAngleOf(ledMask, R, median, o);
    const float A = std::isfinite(measured) ? measured : 0.0f;
    const short dx = short(median.column - (R.left + R.right) / 2);
    const short dy = short(median.row - (R.top + R.bottom) / 2);
    Rect moved = R;
    OffsetRect(&moved, dx, dy);
    World P(opaqueCopy(world, moved));
    if (!P) return;
    if (gLEDItem & 2) terminalsToStoredPicture(o, R, dx, dy);
    const bool turned = turnUpright(o, P, A, dx, dy, R, moved);
    storePicture(o, P.get(), turned, dx, dy);
}

} // namespace
} // namespace led_check

void BubbleCheck(GWorldPtr world, OBJ** object, unsigned char preview) {
    using namespace led_check;
    if (!world) return;
    if (!preview && !object) return;
    if (object && gBubbleCheckItem == 1 && hasStoredPicture(object) && (Analysis != 0 || gRechekStart != 0)) {
        (**object).inspected = 1;
        if (get<UInt16>(object, kObjLedResults) != 0) (**object).flags |= kObjFlagNG;
        set<SInt16>(object, kObjLedAngleCopy, get<SInt16>(object, kObjLedAngle));
        return;
    }

    Rect R{};
    if (preview) {
        if (object) {
            R = (**object).rect;
            RectToViewRect(&R, object);
        } else {
            R = boundsOf(world);
        }
    } else {
        resetResult(object);
        R = (**object).rect;
        findByReference(world, object, &R);
    }

    const bool hasObject = !preview || object != nullptr;
    if (hasObject) {
        disposeErrPic(object);
        bubbleImageRelease(object);
    }
    World source(opaqueCopy(world, R));
    World litMask(opaqueCopy(source.get(), R));
    World colour(opaqueCopy(source.get(), R));
    World ledMask(opaqueCopy(nullptr, R));
    if (!source || !litMask || !colour || !ledMask) return;

    Rect body{0, 0, 0, 0};
    long N = yellowBlock2Red(colour.get(), litMask.get(), R);
    if (N != 0) {
        Red2BlueIsland(litMask.get(), R, &body);
        exclusion(source.get(), source.get(), R);
        const float area = float(R.right - R.left) * float(R.bottom - R.top);
        if (float(N) / area < kLeastLitShare) N = 0;
    }
    if (N != 0) {
        dustDetect2(nullptr, litMask.get(), ledMask.get(), R);
        openLedMask(ledMask.get());
        if (hasObject) storePackage(world, object, ledMask.get(), R);
    }

    q7n::led::LedBubbleStage stage;
    stage.world = world;
    stage.blended = source.get();
    stage.litMask = litMask.get();
    stage.colour = colour.get();
    stage.R = R;
    stage.N = N;
    stage.body = body;
    stage.hasObject = hasObject;
    stage.preview = preview;
    stage.object = object;
    q7n::led::ledBubbleDetection(stage);
}

Handle ledStoredPicture(OBJ** object) {
    if (!object || q7n::obj::get<SInt16>(object, kObjLedPictureMark) != kLedPictureMark) return nullptr;
    Handle h = q7n::obj::field(object, kObjLedPicture);
    auto& table = q7n::HandleTable::instance();
    return h && table.isLive(h) && table.kindOf(h) == kLedStoredPictureKind ? h : nullptr;
}

void setLedStoredPicture(OBJ** object, Handle picture, SInt16 dx, SInt16 dy) {
    using q7n::obj::set;
    if (!object || !picture) return;
    q7n::HandleTable::instance().setKind(picture, kLedStoredPictureKind);
    q7n::obj::setField(object, kObjLedPicture, picture);
    set<SInt16>(object, kObjLedPictureX, dx);
    set<SInt16>(object, kObjLedPictureY, dy);
    set<SInt16>(object, kObjLedPictureMark, kLedPictureMark);
}

void bubbleImageRelease(OBJ** object) {
    using q7n::obj::get;
    using q7n::obj::set;
    if (!object || get<SInt16>(object, kObjLedPictureMark) != kLedPictureMark) return;
    // Stamps and working lists share their stored pictures with the board's objects. A block that
    // is no longer the picture (freed through a copy, or its id taken by another block) is not
    // freed here.
    if (gSide == kSideA || gSide == kSideB) {
        if (Handle h = ledStoredPicture(object)) DisposeHandle(h);
    }
    set<UInt32>(object, kObjLedPicture, 0);
    set<SInt16>(object, kObjLedPictureMark, 0);
    set<UInt32>(object, kObjLedPictureX, 0);
}

void setBubbleCheck_findVH(short value) {
    using led_check::kSearchMarginSides;
    for (long side : kSearchMarginSides)
        for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o))
            if ((**o).kind == kKindLEDPackage) q7n::obj::set<UInt16>(o, kObjLedSearchMargin, UInt16(value));
    ++upeddata;
}
