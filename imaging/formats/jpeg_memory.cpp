// JPEG of world rectangles to and from memory: the conversions on the platform's block destination
// and the library's memory source.
#include "imaging/formats/jpeg_memory.h"

#include <algorithm>

#include "imaging/formats/jpeg_library_impl.h"
#include "platform/toolbox/frame_limits.h"

namespace {

struct EncodeJob {
    GWorldPtr world;
    Rect rect;
    int quality;
    bool fullColour = false;
    Ptr block = nullptr;
    UInt32 length = 0;
};

// Everything between setjmp and a possible longjmp is plain data reached through the job.
void encodeToMemory(EncodeJob* job) {
    jpeg_compress_struct cinfo{};
    q7n::jpeg::ErrorManager err;
    q7n::jpeg::installErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), &err);
    if (setjmp(err.jump)) {
        jpeg_memory_destroy(&cinfo);
        jpeg_destroy_compress(&cinfo);
        if (job->block) DisposePtr(job->block);
        job->block = nullptr;
        job->length = 0;
        return;
    }
    jpeg_create_compress(&cinfo);
    jpeg_memory_dest(&cinfo);
    q7n::jpeg::compressWorldRect(&cinfo, job->world, job->rect, job->quality, job->fullColour);
    const long total = jpeg_memory_writesize(&cinfo);
    job->block = NewPtr(Size(total));
    if (job->block) {
        jpeg_memory_fillbuffer(&cinfo, job->block, total);
        job->length = UInt32(total);
    }
    jpeg_memory_destroy(&cinfo);
    jpeg_destroy_compress(&cinfo);
}

struct DecodeJob {
    const void* data;
    long length;
    short depth;
    bool nearest = false;
    GWorldPtr world = nullptr;
    OSErr result = noErr;
};

void decodeFromMemory(DecodeJob* job) {
    jpeg_decompress_struct cinfo{};
    q7n::jpeg::ErrorManager err;
    q7n::jpeg::installErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), &err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (job->world) DisposeGWorld(job->world);
        job->world = nullptr;
        job->result = paramErr;
        return;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_memory_src(&cinfo, job->data, job->length);
    jpeg_read_header(&cinfo, TRUE);
    // A header that claims more pixels than the stream could code is damaged.
    if (!q7n::frameWithinLimit(cinfo.image_width, cinfo.image_height) ||
        !q7n::jpegDataCanHold(cinfo.image_width, cinfo.image_height, std::uint64_t(job->length),
                              !cinfo.progressive_mode && !cinfo.arith_code)) {
        q7n::reportRefusedFrame("JPEG", cinfo.image_width, cinfo.image_height, std::size_t(job->length));
        jpeg_destroy_decompress(&cinfo);
        job->result = paramErr;
        return;
    }
    // RGB (or A, R, G, B) output whatever the data's components, so that every row the library
    // hands back has the width the conversion reads.
    cinfo.out_color_space = job->depth == 32 ? JCS_EXT_ARGB : JCS_RGB;
    jpeg_calc_output_dimensions(&cinfo);
    const Rect bounds{0, 0, short(cinfo.output_height), short(cinfo.output_width)};
    if (NewGWorld(&job->world, job->depth, &bounds, nullptr, nullptr, 0) != noErr || !job->world) {
        job->world = nullptr;
        jpeg_destroy_decompress(&cinfo);
        job->result = memFullErr;
        return;
    }
    PixMapHandle pm = GetGWorldPixMap(job->world);
    const GWorldFlags state = GetPixelsState(pm);
    LockPixels(pm);
    const long rowBytes = GetPixRowBytes(pm);
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    JSAMPARRAY rgb = job->depth == 32
                         ? nullptr
                         : (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                      JDIMENSION(cinfo.output_width * 3), 1);
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        UInt8* row = base + std::ptrdiff_t(cinfo.output_scanline) * rowBytes;
        if (job->depth == 32) {
            JSAMPROW out = row;
            jpeg_read_scanlines(&cinfo, &out, 1);
        } else {
            jpeg_read_scanlines(&cinfo, rgb, 1);
            (job->nearest ? q7n::jpeg::rgbToRow16Nearest
                          : q7n::jpeg::rgbToRow16)(rgb[0], long(cinfo.output_width), row);
        }
    }
    SetPixelsState(pm, state);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

} // namespace

void jpeg_memory_src(jpeg_decompress_struct* cinfo, const void* data, long length) {
    if (!cinfo) return;
    // The library's own memory source: at the end of the data it warns and hands over an
    // end-of-image marker, so data cut short decode as far as they go; a skip past the end stops
    // there. Empty data are an error of the library, raised through the object's error manager.
    jpeg_mem_src(cinfo, static_cast<const unsigned char*>(data),
                 length > 0 ? static_cast<unsigned long>(length) : 0);
}

namespace {
Ptr encodeWorld(GWorldPtr world, Rect rect, short quality, UInt32* length, bool fullColour) {
    if (length) *length = 0;
    if (!world) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !GetPixBaseAddr(pm)) return nullptr;
    // Rows of another depth are narrower than 16-bit rows: reading them as such would run past them.
    const short depth = GetPixDepth(pm);
    if (depth != 16 && depth != 32) return nullptr;
    const Rect bounds = (**pm).bounds;
    const Rect r{std::max(rect.top, bounds.top), std::max(rect.left, bounds.left),
                 std::min(rect.bottom, bounds.bottom), std::min(rect.right, bounds.right)};
    if (r.right <= r.left || r.bottom <= r.top) return nullptr;
    const GWorldFlags state = GetPixelsState(pm);
    LockPixels(pm);
    EncodeJob job{world, r, std::clamp<int>(quality, 0, 100), fullColour};
    encodeToMemory(&job);
    SetPixelsState(pm, state);
    if (length) *length = job.length;
    return job.block;
}

OSErr decodeWorld(const void* data, long length, GWorldPtr* world, short depth, bool nearest) {
    if (!world) return paramErr;
    *world = nullptr;
    if (depth != 16 && depth != 32) return paramErr;
    if (!data || length <= 0) return paramErr;
    DecodeJob job{data, length, depth, nearest};
    decodeFromMemory(&job);
    *world = job.world;
    return job.result;
}
} // namespace

Ptr IJG_GWorld2jpeg(GWorldPtr world, Rect rect, short quality, UInt32* length) {
    return encodeWorld(world, rect, quality, length, false);
}
Ptr IJG_GWorld2jpegFullColour(GWorldPtr world, Rect rect, short quality, UInt32* length) {
    return encodeWorld(world, rect, quality, length, true);
}
OSErr Jpeg2Gworld(const void* data, long length, GWorldPtr* world, short depth) {
    return decodeWorld(data, length, world, depth, false);
}
OSErr Jpeg2GworldNearest(const void* data, long length, GWorldPtr* world, short depth) {
    return decodeWorld(data, length, world, depth, true);
}
