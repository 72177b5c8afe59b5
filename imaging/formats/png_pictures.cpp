// PNG pictures inside picture handles: marks, frames, conversions from QuickDraw pictures, and the
// turn, mirror and resize of PNG data through 32-bit buffers.
#include "imaging/formats/png_pictures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

#include "imaging/vimage/vimage.h"
#include "platform/log/model_access.h"
#include "platform/qd/gport.h"
#include "platform/qd/pictures.h"
#include "platform/system/byte_order.h"
#include "platform/system/clock.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pict_codec.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"

namespace {

// Keeps two flags inside PNG data held in Memory Manager blocks, and converts, turns, mirrors and
// resizes such data. The edits share one path: decode to a 32-bit buffer, transform into a second
// buffer, encode to a new pointer block. The functions that take a picture handle wrap that block
// in a new handle and dispose of the old one only when the new one exists. The flag functions find
// their byte from the block's size, so a block must end exactly where its PNG data end.
constexpr std::size_t kMarkFromEnd = 14;
constexpr UInt8 kNGMark = 0x01;
constexpr UInt8 kLockMark = 0x02;

// The size of a Memory Manager block: a handle's block or a pointer block.
std::size_t blockSize(const void* data) {
    if (!data) return 0;
    Ptr p = static_cast<Ptr>(const_cast<void*>(data));
    // A block without a handle is taken as a pointer block, so data must be the start of one or
    // the other.
    if (Handle h = RecoverHandle(p)) return std::size_t(GetHandleSize(h));
    return std::size_t(GetPtrSize(p));
}

std::span<const UInt8> blockBytes(const void* data) {
    return {static_cast<const UInt8*>(data), blockSize(data)};
}

bool isPng(std::span<const UInt8> bytes) {
    return q7n::codec::hasPngSignature(bytes);
}

// Counts back from the end: in a block of 100 bytes the mark is at offset 86, just before the
// 12-byte IEND chunk and one more byte. The pointer leads into the block itself and is good only
// while the block stays in place.
UInt8* markByte(void* data) {
    auto bytes = blockBytes(data);
    if (!isPng(bytes) || bytes.size() < kMarkFromEnd) return nullptr;
    return static_cast<UInt8*>(data) + bytes.size() - kMarkFromEnd;
}

void setMark(void* data, UInt8 bit, UInt8 on) {
    // Only the given bit changes: clearing the lock bit in 0x03 leaves 0x01.
    if (UInt8* m = markByte(data)) *m = on ? UInt8(*m | bit) : UInt8(*m & ~bit);
}

// A 32-bit buffer of decoded PNG data (the caller frees its pixels); false when it does not decode.
bool decodeToBuffer(const void* data, long size, vImage_Buffer* out) {
    if (!data || size <= 0 || !isPng({static_cast<const UInt8*>(data), std::size_t(size)})) return false;
    CGImageRef image = Data2CGImage(data, size);
    if (!image) return false;
    // On success the pixels belong to the caller; the image is released either way.
    const bool ok = CGImage2vImage(image, out) == noErr && out->data;
    CGImageRelease(image);
    return ok;
}

// PNG data (with the mark bytes) of a 32-bit buffer; null on failure.
Ptr encodeBuffer(const vImage_Buffer& buffer) {
    CGImageRef image = vImage2CGImageRef(&buffer);
    if (!image) return nullptr;
    Ptr png = CGImage2Data(image, kUTTypePNG);
    CGImageRelease(image);
    return png;
}

// A new picture handle holding the pointer block's bytes; the block is disposed of.
PicHandle handleOfBlock(Ptr block) {
    if (!block) return nullptr;
    Handle h =
        q7n::qd::newHandleWith({reinterpret_cast<const UInt8*>(block), std::size_t(GetPtrSize(block))});
    // The block goes even when no handle could be made, so a caller must not touch it after this
    // call.
    DisposePtr(block);
    return reinterpret_cast<PicHandle>(h);
}

// Frees the pixels on every return path of the edits below; free accepts the null of a buffer that
// was never filled.
struct BufferOwner {
    vImage_Buffer b{};
    ~BufferOwner() { std::free(b.data); }
};

} // namespace

Boolean IsPngImage(const void* data) {
    return isPng(blockBytes(data));
}

UInt8* PngMyFlagPtr(void* data) {
    return markByte(data);
}

Boolean IsPngNGImage(const void* data) {
    const UInt8* m = markByte(const_cast<void*>(data));
    return m && (*m & kNGMark);
}

Boolean IsPngLockImage(const void* data) {
    const UInt8* m = markByte(const_cast<void*>(data));
    return m && (*m & kLockMark);
}

void setPngNGImage(void* data, UInt8 on) {
    setMark(data, kNGMark, on);
}

void setPngLockImage(void* data, UInt8 on) {
    setMark(data, kLockMark, on);
}

void resetPngNGLockImage(void* data) {
    // Clears the mark and the byte after it, which the setters leave alone. Both lie inside the
    // block, since markByte asks for at least 14 bytes.
    if (UInt8* m = markByte(data)) m[0] = m[1] = 0;
}

// Gives a writable address for any non-empty handle. PNG data and blocks shorter than a picture
// header get the shared placeholder, which each such call clears again, so nothing stored there
// lasts. A null or empty handle gives null.
UInt8* PicReservedPtr32_(PicHandle picture) {
    static UInt8 placeholder[4];
    Handle h = reinterpret_cast<Handle>(picture);
    if (!h || !*h || GetHandleSize(h) == 0) return nullptr;
    std::memset(placeholder, 0, sizeof placeholder);
    if (isPng(q7n::qd::handleBytes(h)) || std::size_t(GetHandleSize(h)) < q7n::pict::kHeaderEnd)
        return placeholder;
    return reinterpret_cast<UInt8*>(*h) + q7n::pict::kReservedOffset;
}

// Finds the flag byte in either format: the mark in PNG data, the header's mark byte in a
// QuickDraw picture. Unlike PicReservedPtr32_, it answers null for a block too short to have one.
UInt8* PicReserved0000_(PicHandle picture) {
    Handle h = reinterpret_cast<Handle>(picture);
    if (!h || !*h || GetHandleSize(h) == 0) return nullptr;
    if (isPng(q7n::qd::handleBytes(h))) return markByte(*h);
    if (std::size_t(GetHandleSize(h)) < q7n::pict::kHeaderEnd) return nullptr;
    return reinterpret_cast<UInt8*>(*h) + q7n::pict::kMarkByteOffset;
}

CGRect GetPngFrame(const void* data) {
    auto bytes = blockBytes(data);
    // The signature takes 8 bytes and the IHDR chunk's length and type 8 more, so the width is at
    // 16 and the height at 20, and 24 bytes are enough. Bytes 00 00 02 80 at 16 mean a width of
    // 640. Nothing is decoded.
    if (!isPng(bytes) || bytes.size() < 24) return CGRectZero;
    return CGRectMake(0, 0, CGFloat(q7n::getBE32(&bytes[16])), CGFloat(q7n::getBE32(&bytes[20])));
}

CGRect GetPngFrame(PicHandle picture) {
    Handle h = reinterpret_cast<Handle>(picture);
    if (!h || !*h) return CGRectZero;
    return GetPngFrame(static_cast<const void*>(*h));
}

Rect GetPicFrame_(PicHandle picture) {
    Rect r{0, 0, 0, 0};
    if (!picture) return r;
    const CGRect f = GetPngFrame(picture);
    // A picture that is not PNG has given the zero rectangle and falls through to QuickDraw's own
    // bounds.
    if (f.size.width > 0 && f.size.height > 0) {
        // Rect holds shorts, so a PNG 40000 pixels wide gets a right edge of 32767 instead of
        // wrapping to a negative one.
        auto clamp = [](CGFloat v) { return short(std::clamp<double>(v, -32768, 32767)); };
        r.left = clamp(f.origin.x);
        r.top = clamp(f.origin.y);
        r.right = clamp(f.origin.x + f.size.width);
        r.bottom = clamp(f.origin.y + f.size.height);
        return r;
    }
    QDGetPictureBounds(picture, &r);
    return r;
}

Ptr rollPngImage(const void* data, long size, long angle) {
    BufferOwner src;
    if (!decodeToBuffer(data, size, &src.b)) return nullptr;
    // Counts quarter turns. An angle not listed, such as 0 or 360, keeps 0, and the picture is
    // encoded again unturned.
    std::uint8_t constant = 0;
    if (angle == 90)
        constant = 1;
    else if (angle == 180 || angle == -180)
        constant = 2;
    else if (angle == 270 || angle == -90)
        constant = 3;
    // One and three quarter turns swap the sides: 300 by 200 becomes 200 by 300.
    const bool quarter = constant & 1;
    BufferOwner dst;
    makeVimage_Buffer(long(quarter ? src.b.height : src.b.width), long(quarter ? src.b.width : src.b.height),
                      &dst.b);
    if (!dst.b.data) return nullptr;
    const Pixel_8888 clear = {0, 0, 0, 0};
    if (vImageRotate90_ARGB8888(&src.b, &dst.b, constant, clear, kvImageBackgroundColorFill) !=
        kvImageNoError)
        return nullptr;
    return encodeBuffer(dst.b);
}

// The result is a new block that the caller disposes of. The source's marks are not copied here,
// nor in rollPngImage.
Ptr mirrorPngImage(const void* data, long size, Boolean vertical) {
    BufferOwner src;
    if (!decodeToBuffer(data, size, &src.b)) return nullptr;
    BufferOwner dst;
    makeVimage_Buffer(long(src.b.width), long(src.b.height), &dst.b);
    if (!dst.b.data) return nullptr;
    const vImage_Error e = vertical ? vImageVerticalReflect_ARGB8888(&src.b, &dst.b, kvImageNoFlags)
                                    : vImageHorizontalReflect_ARGB8888(&src.b, &dst.b, kvImageNoFlags);
    return e == kvImageNoError ? encodeBuffer(dst.b) : nullptr;
}

Ptr resizePngImage(const void* data, long size, long width, long height) {
    // Sides of 1 or less are refused, which also catches the negative sides of an inverted
    // rectangle.
    if (width <= 1 || height <= 1) return nullptr;
    BufferOwner src;
    if (!decodeToBuffer(data, size, &src.b)) return nullptr;
    BufferOwner dst;
    makeVimage_Buffer(width, height, &dst.b);
    if (!dst.b.data) return nullptr;
    if (vImageScale_ARGB8888(&src.b, &dst.b, nullptr, kvImageNoFlags) != kvImageNoError) return nullptr;
    return encodeBuffer(dst.b);
}

// The caller must go on with the returned handle: it is either the one passed in, unchanged, or a
// new one that replaces it, and then the old one is gone. Data that are not PNG fail to decode and
// come back unchanged.
PicHandle resizePngImage(PicHandle picture, const Rect* rect) {
    Handle h = reinterpret_cast<Handle>(picture);
    if (!h || !*h || !rect) return picture;
    const long width = long(rect->right) - rect->left, height = long(rect->bottom) - rect->top;
    const Rect frame = GetPicFrame_(picture);
    if (width == long(frame.right) - frame.left && height == long(frame.bottom) - frame.top) return picture;
    Ptr resized = resizePngImage(*h, GetHandleSize(h), width, height);
    if (!resized) return picture;
    UInt8* oldMark = markByte(*h);
    // Encoding made fresh mark bytes, so the two flags are carried over. This must happen before
    // the old handle is disposed of, because oldMark points into its block.
    if (UInt8* newMark = markByte(resized); newMark && oldMark)
        *newMark = UInt8(*oldMark & (kNGMark | kLockMark));
    PicHandle out = handleOfBlock(resized);
    if (!out) return picture;
    DisposeHandle(h);
    return out;
}

PicHandle vimage2PngPic(const vImage_Buffer* buffer) {
    if (!buffer || !buffer->data) return nullptr;
    // A failed encoding passes through as null; the buffer stays the caller's.
    return handleOfBlock(encodeBuffer(*buffer));
}

// Follows the ownership rule of the handle form of resizePngImage: the result is the same handle
// when the picture is PNG already or a step fails, otherwise a new one in place of the disposed
// old one. A caller that needs to know whether it worked must test the result with IsPngImage.
PicHandle pict2pngPict(PicHandle picture) {
    Handle h = reinterpret_cast<Handle>(picture);
    if (!h) return nullptr;
    auto bytes = q7n::qd::handleBytes(h);
    if (isPng(bytes)) return picture;
    CGImageRef image = PicHandle2CGImage(picture);
    if (!image) return picture;
    Ptr png = CGImage2Data(image, kUTTypePNG);
    CGImageRelease(image);
    if (!png) return picture;
    if (q7n::pict::hasVersion2Header(bytes) && bytes.size() > q7n::pict::kMarkByteOffset) {
        // Moves the flags from the picture header to the PNG mark and drops the other bits: 0x83
        // becomes 0x03.
        if (UInt8* m = markByte(png)) *m = UInt8(bytes[q7n::pict::kMarkByteOffset] & (kNGMark | kLockMark));
    }
    PicHandle out = handleOfBlock(png);
    if (!out) return picture;
    DisposeHandle(h);
    return out;
}

namespace {

// The world the diagnostic draws into, current while it lives; the caller's world after.
class PictureTestWorld {
public:
    PictureTestWorld() {
        // The caller's world must be saved before SetGWorld changes it.
        saved_.emplace();
        const Rect bounds{0, 0, 480, 640};
        if (NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0) != noErr) world_ = nullptr;
        if (world_) SetGWorld(world_, nullptr);
    }
    ~PictureTestWorld() {
        // Restores the caller's world before the test world is disposed of. Left to the member's
        // own destructor, this would come after the disposal, with the dead world still current.
        saved_.reset();
        if (world_) DisposeGWorld(world_);
    }
    PictureTestWorld(const PictureTestWorld&) = delete;
    PictureTestWorld& operator=(const PictureTestWorld&) = delete;
    explicit operator bool() const { return world_ != nullptr; }

private:
    GWorldPtr world_ = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved_;
};

// Seconds spent drawing the picture at its own size at the world's top-left.
double timedDraw(PicHandle picture) {
    Rect frame = GetPicFrame_(picture);
    // Moves the frame to the origin and keeps its size: left 10, top 20, right 110, bottom 70
    // becomes 0, 0, 100, 50.
    OffsetRect(&frame, short(-frame.left), short(-frame.top));
    const std::uint64_t start = q7n::time::microseconds();
    DrawPicture(picture, &frame);
    return double(q7n::time::microseconds() - start) / 1e6;
}

OBJ** nextPictureObject(OBJ** obj) {
    return reinterpret_cast<OBJ**>(q7n::log::modelAccess().nextObj(reinterpret_cast<Handle>(obj)));
}

} // namespace

// Draws each side's object pictures twice, as they are and as PNG, and prints the total bytes and
// seconds of both forms. Pictures that are PNG already are skipped, having nothing to compare.
void TestPicVSPng() {
    constexpr long kStampSide = 2;
    PictureTestWorld world;
    if (!world) {
        std::printf("X");
        return;
    }
    const auto& access = q7n::formats::objectAccess();
    long count = 0, picBytes = 0, pngBytes = 0;
    double picTime = 0, pngTime = 0;
    for (OBJ** o = access.headObjSide(kStampSide); o; o = nextPictureObject(o)) {
        PicHandle picture = access.firstPicture(o);
        Handle h = reinterpret_cast<Handle>(picture);
        if (!h || !*h || GetHandleSize(h) == 0 || IsPngImage(*h)) continue;
        // Counted before the conversion, so a picture that prints X is in the count and the first
        // totals but not in the PNG ones.
        ++count;
        picBytes += GetHandleSize(h);
        picTime += timedDraw(picture);
        // The conversion disposes of the handle it replaces: it is given a copy, so that the stamp
        // keeps its own picture.
        Handle copy = h;
        if (HandToHand(&copy) != noErr || !copy) {
            std::printf("X");
            continue;
        }
        PicHandle png = pict2pngPict(reinterpret_cast<PicHandle>(copy));
        // A failed conversion hands back the copy itself, so the content has to be tested, not
        // just the pointer. Disposing of png then frees the copy; after a success the conversion
        // has already done so.
        if (!png || !IsPngImage(*reinterpret_cast<Handle>(png))) {
            std::printf("X");
            if (png) DisposeHandle(reinterpret_cast<Handle>(png));
            continue;
        }
        pngBytes += GetHandleSize(reinterpret_cast<Handle>(png));
        pngTime += timedDraw(png);
        DisposeHandle(reinterpret_cast<Handle>(png));
    }
    std::printf("count=%d picHandleSide=%d pngHandleSide=%d\n", int(count), int(picBytes), int(pngBytes));
    std::printf("picDrawTime=%f pngDrawTime=%f\n", picTime, pngTime);
}

Q7N_HOOK_BAG(q7n::formats::ObjectAccess)
