// The picture-analysis block: made from pictures, written and read field by field, cached in stamps.
#include "teach/pic_analysis.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "checks/matching/filters.h"
#include "checks/matching/integral_image.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/formats/argb_images.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/system/byte_order.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::teach {

namespace {

// Reduces a picture to a fixed-size block of thumbnail, colour histogram and size, and keeps such
// blocks in stamp records. For an object, the first picture is drawn into a pixel buffer, blurred,
// counted and written out as a block, and the object's size is patched in last. A stamp owns its
// block through a handle id and a size field, which must change together. Readers get a view of
// the stamp's bytes and decode single fields from it without unpacking the whole block.
constexpr int kBlurSize = 5;

// Frees the buffer's pixels on every way out.
struct FreePixels {
    // Points at the caller's own struct, so the caller sees data become null; a second call with
    // the same buffer then answers none instead of freeing twice. The pixels must come from
    // malloc, as they go to std::free.
    vImage_Buffer* buffer;
    ~FreePixels() {
        std::free(buffer->data);
        buffer->data = nullptr;
    }
};

} // namespace

// The four fields cover all 4,104 bytes, so no byte is left unset. Bins are stored as their bit
// patterns and survive a round trip exactly: 0.25 is 0x3E800000, written as 00 00 80 3E.
PicAnalysisBlock writePicAnalysis(const PicAnalysis& fields) {
    PicAnalysisBlock block;
    std::uint8_t* b = block.bytes.data();
    std::memcpy(b + kPicThumbOffset, fields.thumbnail.data(), kPicThumbBytes); // bytes: no order
    for (int i = 0; i < kHistogramBins; ++i)
        putLE32(b + kPicBinsOffset + 4 * std::size_t(i),
                std::bit_cast<std::uint32_t>(fields.bins[std::size_t(i)]));
    putLE16(b + kPicWidthOffset, std::uint16_t(fields.width));
    putLE16(b + kPicHeightOffset, std::uint16_t(fields.height));
    return block;
}

// Copies everything out, so the result stays usable after the stamp's handle is freed.
PicAnalysis readPicAnalysis(PicAnalysisBytes bytes) {
    PicAnalysis fields;
    const std::uint8_t* b = bytes.data();
    std::memcpy(fields.thumbnail.data(), b + kPicThumbOffset, kPicThumbBytes);
    fields.bins = picAnalysisBins(bytes);
    fields.width = picAnalysisWidth(bytes);
    fields.height = picAnalysisHeight(bytes);
    return fields;
}

std::array<float, kHistogramBins> picAnalysisBins(PicAnalysisBytes bytes) {
    std::array<float, kHistogramBins> bins;
    for (int i = 0; i < kHistogramBins; ++i)
        bins[std::size_t(i)] =
            std::bit_cast<float>(getLE32(bytes.data() + kPicBinsOffset + 4 * std::size_t(i)));
    return bins;
}

// The cast restores the sign: stored FF FF reads as -1.
SInt16 picAnalysisWidth(PicAnalysisBytes bytes) {
    return SInt16(getLE16(bytes.data() + kPicWidthOffset));
}

SInt16 picAnalysisHeight(PicAnalysisBytes bytes) {
    return SInt16(getLE16(bytes.data() + kPicHeightOffset));
}

void setPicAnalysisSize(PicAnalysisBlock& block, SInt16 width, SInt16 height) {
    putLE16(block.bytes.data() + kPicWidthOffset, std::uint16_t(width));
    putLE16(block.bytes.data() + kPicHeightOffset, std::uint16_t(height));
}

std::optional<PicAnalysisBlock> makeObjPicParamFromVImage(vImage_Buffer* buffer) {
    if (!buffer || !buffer->data) return std::nullopt;
    // Set up before the size check, so a buffer with pixels but zero width or height is freed too.
    FreePixels owner{buffer};
    if (buffer->width == 0 || buffer->height == 0) return std::nullopt;
    // Has to come before both the thumbnail and the counting, which are meant to see the same
    // blurred pixels.
    vImageBlur(buffer, kBlurSize);
    PicAnalysis fields;
    getViamgeRGB(buffer, fields.thumbnail.data(), kThumbSide);
    std::array<std::uint32_t, kHistogramBins> counts{};
    for (std::size_t y = 0; y < buffer->height; ++y) {
        // Steps by rowBytes rather than 4 x width, as rows may be padded.
        const auto* p = static_cast<const std::uint8_t*>(buffer->data) + y * buffer->rowBytes;
        // Byte 0 of each pixel is skipped; the top two bits of R, G and B pick the bin. R 200, G
        // 100, B 30 give 3, 1 and 0, so bin 48 + 4 + 0 = 52.
        for (std::size_t x = 0; x < buffer->width; ++x, p += 4)
            ++counts[std::size_t(((p[1] >> 6) << 4) | ((p[2] >> 6) << 2) | (p[3] >> 6))];
    }
    // Dividing by the pixel count makes pictures of different sizes comparable; it cannot be 0
    // here, as empty buffers returned earlier.
    const float pixels = float(buffer->width * buffer->height);
    for (int i = 0; i < kHistogramBins; ++i)
        fields.bins[std::size_t(i)] = float(counts[std::size_t(i)]) / pixels;
    return writePicAnalysis(fields);
}

std::optional<PicAnalysisBlock> makeObjPicParam(PicHandle picture) {
    if (!picture || !*picture) return std::nullopt;
    // Zeroed so that a conversion that fills in nothing leaves data null, which the next call
    // answers with none. That call also frees the pixels.
    vImage_Buffer buffer{};
    Pic2Vimage_Buffer_Angle(picture, 0, &buffer);
    return makeObjPicParamFromVImage(&buffer);
}

Rect objViewRect(OBJ** obj) {
    const Rect view = (**obj).viewRect;
    return EmptyRect(&view) ? (**obj).rect : view;
}

void objPicParamSize(OBJ** obj, SInt16* width, SInt16* height) {
    // Works on a copy, so the doubling never reaches the object. An unzoomed 40 x 30 object gives
    // 80 x 60.
    Rect r = (**obj).rect;
    if (!((**obj).flags & kObjFlagZoomed)) InsetRect21(&r);
    *width = SInt16(r.right - r.left);
    *height = SInt16(r.bottom - r.top);
}

PicHandle objFirstPicture(OBJ** obj) {
    if (!obj || !*obj || (**obj).picNum <= 0) return nullptr;
    if (PicHandle own = q7n::obj::picSlot(obj, 0)) return own;
    return get_copyobjPic(obj, 0);
}

// A null object ends at the missing picture, before its size is read.
std::optional<PicAnalysisBlock> makeObjPicParamFromObj(OBJ** obj) {
    std::optional<PicAnalysisBlock> block = makeObjPicParam(objFirstPicture(obj));
    if (!block) return std::nullopt;
    SInt16 w = 0, h = 0;
    objPicParamSize(obj, &w, &h);
    setPicAnalysisSize(*block, w, h);
    return block;
}

// Checks the recorded size and the handle's real size, so a stale field cannot lead to reading
// past the end. The view dies with the handle: do not keep it across setStampPicParam.
std::optional<PicAnalysisBytes> stampPicParam(OBJ** stamp) {
    if ((**stamp).candidacySize != kPicAnalysisBytes) return std::nullopt;
    Handle h = IdToHandle((**stamp).candidacyBlock);
    if (!h || !*h || GetHandleSize(h) < kPicAnalysisBytes) return std::nullopt;
    return PicAnalysisBytes(reinterpret_cast<const std::uint8_t*>(*h), std::size_t(kPicAnalysisBytes));
}

bool setStampPicParam(OBJ** stamp, const PicAnalysisBlock& block) {
    // Allocated before the old block is freed, so on failure the stamp keeps what it had.
    Handle h = NewHandle(kPicAnalysisBytes);
    if (!h) return false;
    std::memcpy(*h, block.bytes.data(), block.bytes.size());
    if (Handle old = IdToHandle((**stamp).candidacyBlock)) DisposeHandle(old);
    (**stamp).candidacyBlock = HandleToId(h);
    (**stamp).candidacySize = SInt16(kPicAnalysisBytes);
    return true;
}

void dropInvalidStampPicParam(OBJ** stamp) {
    if (stampPicParam(stamp)) return;
    // Both fields are cleared after the disposal, so no later call finds the freed handle's id.
    if (Handle old = IdToHandle((**stamp).candidacyBlock)) DisposeHandle(old);
    (**stamp).candidacyBlock = 0;
    (**stamp).candidacySize = 0;
}

} // namespace q7n::teach
