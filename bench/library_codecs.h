// The coding libraries called plainly on B, G, R pictures, the way a vision library's codec calls
// them (libjpeg-turbo with its memory source and destination and its own B, G, R rows; libpng's
// simplified interface): the references the system's JPEG and PNG code is timed against.
// Benchmark data are well formed: a library error ends the program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include <jpeglib.h>
#include <opencv2/core/mat.hpp>
#include <png.h>

namespace q7n::bench {

inline std::vector<std::uint8_t> libjpegEncode(const cv::Mat& bgr, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(bgr.cols);
    cinfo.image_height = JDIMENSION(bgr.rows);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bgr.ptr<std::uint8_t>(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

inline cv::Mat libjpegDecode(std::span<const std::uint8_t> data) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    cv::Mat out(int(cinfo.output_height), int(cinfo.output_width), CV_8UC3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.ptr<std::uint8_t>(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

inline std::vector<std::uint8_t> libpngEncode(const cv::Mat& bgr) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(bgr.cols);
    img.height = png_uint_32(bgr.rows);
    img.format = PNG_FORMAT_BGR;
    png_alloc_size_t size = 0;
    const auto stride = png_int_32(bgr.step[0]);
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, bgr.data, stride, nullptr)) std::abort();
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, bgr.data, stride, nullptr)) std::abort();
    out.resize(size);
    return out;
}

// Grey when asked, else B, G, R.
inline cv::Mat libpngDecode(std::span<const std::uint8_t> data, bool grey = false) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data.data(), data.size())) std::abort();
    img.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGR;
    cv::Mat out(int(img.height), int(img.width), grey ? CV_8UC1 : CV_8UC3);
    if (!png_image_finish_read(&img, nullptr, out.data, png_int_32(out.step[0]), nullptr)) std::abort();
    return out;
}

} // namespace q7n::bench
