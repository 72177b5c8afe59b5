// JPEG to and from memory through libjpeg's memory destination and source.
#include "imaging/formats/jpeg_memory.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "platform/log/debug_log.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pascal_strings.h"
#include "platform/ui/alerts.h"

namespace {

// The library's error manager: a fatal error jumps back into the call that started the work,
// which cleans up and fails instead of letting the library end the process.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf back;
};

void reportLibraryMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    Write2LogPrintf("%s", text);
    Str255 p;
    q7n::toPascal(text, p);
    doErrorOut2(p);
}

[[noreturn]] void errorExit(j_common_ptr cinfo) {
    reportLibraryMessage(cinfo);
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->back, 1);
}

// Of the warnings of one run only the first reaches the operator; the library counts the rest.
void emitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    if (cinfo->err->num_warnings++ == 0) reportLibraryMessage(cinfo);
}

void installErrors(ErrorManager& err, j_common_ptr cinfo) {
    cinfo->err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = emitMessage;
}

void rowToRgb(const UInt8* src, int width, short depth, UInt8* rgb) {
    if (depth == 32) {
        for (int x = 0; x < width; ++x, src += 4, rgb += 3) {
            rgb[0] = src[1];
            rgb[1] = src[2];
            rgb[2] = src[3];
        }
        return;
    }
    for (int x = 0; x < width; ++x, src += 2, rgb += 3) {
        const unsigned p = unsigned(src[0]) << 8 | src[1];
        rgb[0] = UInt8((p >> 7) & 0xF8);
        rgb[1] = UInt8((p >> 2) & 0xF8);
        rgb[2] = UInt8((p << 3) & 0xF8);
    }
}

void rgbToRow(const UInt8* rgb, int width, short depth, UInt8* dst) {
    if (depth == 32) {
        for (int x = 0; x < width; ++x, rgb += 3, dst += 4) {
            dst[0] = 0xFF;
            dst[1] = rgb[0];
            dst[2] = rgb[1];
            dst[3] = rgb[2];
        }
        return;
    }
    for (int x = 0; x < width; ++x, rgb += 3, dst += 2) {
        const unsigned p =
            ((unsigned(rgb[0]) << 7) & 0x7C00) | ((unsigned(rgb[1]) & 0xF8) << 2) | (rgb[2] >> 3);
        dst[0] = UInt8(p >> 8);
        dst[1] = UInt8(p);
    }
}

// The compression proper; false after a library error. Kept apart from every object with a
// destructor, since a library error leaves it by a long jump.
bool compressRows(PixMapHandle pm, const Rect& r, int quality, UInt8* rgbRow, unsigned char** out,
                  unsigned long* outSize) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    installErrors(err, reinterpret_cast<j_common_ptr>(&cinfo));
    if (setjmp(err.back)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = JDIMENSION(r.right - r.left);
    cinfo.image_height = JDIMENSION(r.bottom - r.top);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const Rect bounds = (**pm).bounds;
    const short depth = GetPixDepth(pm);
    const SInt32 rowBytes = GetPixRowBytes(pm);
    const int bytesPerPixel = depth == 32 ? 4 : 2;
    const int width = r.right - r.left;
    for (int v = r.top; v < r.bottom; ++v) {
        const auto* src = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) +
                          std::ptrdiff_t(v - bounds.top) * rowBytes +
                          std::ptrdiff_t(r.left - bounds.left) * bytesPerPixel;
        rowToRgb(src, width, depth, rgbRow);
        JSAMPROW row = rgbRow;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// paramErr after a library error, memFullErr when the world could not be made.
OSErr decompressRows(const unsigned char* data, unsigned long length, short depth, GWorldPtr* world) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    installErrors(err, reinterpret_cast<j_common_ptr>(&cinfo));
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&cinfo);
        if (*world) DisposeGWorld(*world);
        *world = nullptr;
        return paramErr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, length);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(&cinfo);
    const Rect bounds{0, 0, short(cinfo.output_height), short(cinfo.output_width)};
    if (cinfo.output_width > 32767 || cinfo.output_height > 32767 ||
        NewGWorld(world, depth, &bounds, nullptr, nullptr, 0) != noErr || !*world) {
        jpeg_destroy_decompress(&cinfo);
        *world = nullptr;
        return memFullErr;
    }
    JSAMPARRAY buffer =
        (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                   cinfo.output_width * JDIMENSION(cinfo.output_components), 1);
    jpeg_start_decompress(&cinfo);
    PixMapHandle pm = GetGWorldPixMap(*world);
    const SInt32 rowBytes = GetPixRowBytes(pm);
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION y = cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, buffer, 1);
        rgbToRow(buffer[0], int(cinfo.output_width), depth,
                 reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(y) * rowBytes);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return noErr;
}

} // namespace

Ptr IJG_GWorld2jpeg(GWorldPtr world, Rect rect, short quality, UInt32* length) {
    if (length) *length = 0;
    if (!world) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !GetPixBaseAddr(pm)) return nullptr;
    const short depth = GetPixDepth(pm);
    if (depth != 16 && depth != 32) return nullptr;
    const Rect bounds = (**pm).bounds;
    Rect r{std::max(rect.top, bounds.top), std::max(rect.left, bounds.left),
           std::min(rect.bottom, bounds.bottom), std::min(rect.right, bounds.right)};
    if (r.right <= r.left || r.bottom <= r.top) return nullptr;

    const GWorldFlags state = GetPixelsState(pm);
    LockPixels(pm);
    UInt8* rgbRow = static_cast<UInt8*>(std::malloc(std::size_t(r.right - r.left) * 3));
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const bool ok = rgbRow && compressRows(pm, r, std::clamp<int>(quality, 0, 100), rgbRow, &out, &outSize);
    std::free(rgbRow);
    SetPixelsState(pm, state);

    Ptr block = nullptr;
    if (ok && outSize > 0) {
        block = NewPtr(Size(outSize));
        if (block) {
            std::memcpy(block, out, outSize);
            if (length) *length = UInt32(outSize);
        }
    }
    std::free(out);
    return block;
}

OSErr Jpeg2Gworld(const void* data, long length, GWorldPtr* world, short depth) {
    if (!world) return paramErr;
    *world = nullptr;
    if (depth != 16 && depth != 32) return paramErr;
    if (!data || length <= 0) return paramErr;
    return decompressRows(static_cast<const unsigned char*>(data), static_cast<unsigned long>(length), depth,
                          world);
}
