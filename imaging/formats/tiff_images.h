// TIFF images read from files into plain 32-bit pixels, through the platform's TIFF library.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/toolbox/image_codecs.h"

namespace q7n::formats {

// The first image of the TIFF file as A, R, G, B rows (not premultiplied), top row first;
// nothing when the file is missing, is no TIFF, is damaged, or its frame is beyond the frame
// limit (platform/toolbox/frame_limits.h). The library's warnings and errors are kept quiet.
std::optional<codec::ArgbImage> readTiff(const std::filesystem::path& file);

} // namespace q7n::formats
