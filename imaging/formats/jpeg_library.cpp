// The JPEG library's error manager and the 16-bit row conversions.
#include "imaging/formats/jpeg_library_impl.h"

#include <array>

#include "platform/base/pascal_strings.h"
#include "platform/ui/alerts.h"

namespace q7n::jpeg {
namespace {

// Connects the JPEG library to worlds. The error manager shows the library's messages and turns a
// fatal one into a jump back to the caller, so it is installed and its jump buffer set before a
// library call can fail. The compressor then feeds rows one by one, converting 16-bit pixels
// through the row functions below.
void showMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    Str255 p;
    q7n::toPascal(text, p);
    doErrorOut2(p); // writes the text to the log as well
}

void emitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return; // trace messages stay quiet
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (err->warnings++ == 0) showMessage(cinfo);
    ++cinfo->err->num_warnings;
}

// The library requires that this never returns. The casts to ErrorManager hold because mgr is its
// first member.
[[noreturn]] void errorExit(j_common_ptr cinfo) {
    showMessage(cinfo);
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

} // namespace

void installErrorManager(j_common_ptr cinfo, ErrorManager* err) {
    // jpeg_std_error fills in the whole table of procedures, so the replacements must come after
    // it.
    cinfo->err = jpeg_std_error(&err->mgr);
    err->mgr.error_exit = errorExit;
    err->mgr.emit_message = emitMessage;
    err->mgr.output_message = showMessage;
    err->warnings = 0;
}

void compressWorldRect(j_compress_ptr cinfo, GWorldPtr world, const Rect& rect, int quality,
                       bool fullColour) {
    PixMapHandle pm = GetGWorldPixMap(world);
    const short depth = GetPixDepth(pm);
    const Rect bounds = (**pm).bounds;
    const long width = rect.right - rect.left;
    cinfo->image_width = JDIMENSION(width);
    cinfo->image_height = JDIMENSION(rect.bottom - rect.top);
    if (depth == 32) {
        // The world's A, R, G, B rows go to the library as they are.
        cinfo->input_components = 4;
        cinfo->in_color_space = JCS_EXT_ARGB;
    } else {
        cinfo->input_components = 3;
        cinfo->in_color_space = JCS_RGB;
    }
    // The defaults depend on the input colour space and set the sampling factors, so this stands
    // after the former and before the changes to quality and sampling.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    if (fullColour)
        for (int c = 0; c < cinfo->num_components; ++c) {
            cinfo->comp_info[c].h_samp_factor = 1;
            cinfo->comp_info[c].v_samp_factor = 1;
        }
    const long rowBytes = GetPixRowBytes(pm);
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) +
                 std::ptrdiff_t(rect.top - bounds.top) * rowBytes +
                 std::ptrdiff_t(rect.left - bounds.left) * (depth == 32 ? 4 : 2);
    // The row comes from the library's image pool, so a jump out of here leaks nothing: the
    // caller's destroy call frees it.
    JSAMPARRAY rgb = depth == 32 ? nullptr
                                 : (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                               JPOOL_IMAGE, JDIMENSION(width * 3), 1);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        UInt8* row = base + std::ptrdiff_t(cinfo->next_scanline) * rowBytes;
        if (depth == 32) {
            JSAMPROW in = row;
            jpeg_write_scanlines(cinfo, &in, 1);
        } else {
            (fullColour ? row16ToRgbCentred : row16ToRgb)(row, width, rgb[0]);
            jpeg_write_scanlines(cinfo, rgb, 1);
        }
    }
    jpeg_finish_compress(cinfo);
}

boolean feedEndOfImage(j_decompress_ptr cinfo, JOCTET (&marker)[2]) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    marker[0] = 0xFF;
    marker[1] = JPEG_EOI;
    // The library reads these two bytes after the return, and TRUE tells it that data are there.
    cinfo->src->next_input_byte = marker;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

// The low three bits stay 0, so white 0x7FFF becomes 248, 248, 248.
void row16ToRgb(const UInt8* src, long width, UInt8* rgb) {
    for (long x = 0; x < width; ++x, src += 2, rgb += 3) {
        const unsigned p = unsigned(src[0]) << 8 | src[1];
        rgb[0] = UInt8((p >> 7) & 0xF8);
        rgb[1] = UInt8((p >> 2) & 0xF8);
        rgb[2] = UInt8((p << 3) & 0xF8);
    }
}

// Drops the low three bits: 255, 128, 7 gives 0x7E00, stored as 7E 00.
void rgbToRow16(const UInt8* rgb, long width, UInt8* dst) {
    for (long x = 0; x < width; ++x, rgb += 3, dst += 2) {
        const unsigned p =
            ((unsigned(rgb[0]) << 7) & 0x7C00) | ((unsigned(rgb[1]) & 0xF8) << 2) | (rgb[2] >> 3);
        dst[0] = UInt8(p >> 8);
        dst[1] = UInt8(p);
    }
}

namespace {
// Level 1 gives 270 / 31 = 8, level 16 gives 132 and level 31 gives 255, so black and white reach
// the ends of the range.
constexpr std::array<UInt8, 32> kCentred = [] {
    std::array<UInt8, 32> t{};
    for (unsigned c = 0; c < 32; ++c) t[c] = UInt8((255 * c + 15) / 31);
    return t;
}();
// Adding 127 rounds: 4 gives 251 / 255 = 0, 5 gives 282 / 255 = 1, and 132 returns to level 16.
unsigned nearestLevel(UInt8 v) {
    return (unsigned(v) * 31 + 127) / 255;
}
} // namespace

void row16ToRgbCentred(const UInt8* src, long width, UInt8* rgb) {
    for (long x = 0; x < width; ++x, src += 2, rgb += 3) {
        const unsigned p = unsigned(src[0]) << 8 | src[1];
        rgb[0] = kCentred[(p >> 10) & 31];
        rgb[1] = kCentred[(p >> 5) & 31];
        rgb[2] = kCentred[p & 31];
    }
}

void rgbToRow16Nearest(const UInt8* rgb, long width, UInt8* dst) {
    for (long x = 0; x < width; ++x, rgb += 3, dst += 2) {
        // No masks are needed: 255 gives 8032 / 255 = 31, so a level stays within its five bits.
        const unsigned p = nearestLevel(rgb[0]) << 10 | nearestLevel(rgb[1]) << 5 | nearestLevel(rgb[2]);
        dst[0] = UInt8(p >> 8);
        dst[1] = UInt8(p);
    }
}

} // namespace q7n::jpeg
