// The window toolkit's side of the snapshot files: the save panel with its format pop-up (a Qt
// file dialog, never the desktop's native one, so that tests can drive it), the open panel for a
// picture, and the encoders of the five snapshot formats. registerQtSnapshots fills the snapshot
// hooks (platform/qd/snapshot_files.h). Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::ui {

void registerQtSnapshots();
void unregisterQtSnapshots();

// The world as file data of the format: 0 BMP (24-bit), 1 JPEG at quality 50, 2 TIFF, 3 GIF
// (256 colours of a fixed palette, no dithering), 4 PNG (interlaced). Nothing for another index
// or a world whose pixels cannot be had.
std::optional<std::vector<std::uint8_t>> encodeSnapshot(GWorldPtr world, int typeIndex);
// The interlaced PNG writer on its own.
std::optional<std::vector<std::uint8_t>> encodeInterlacedPng(const codec::ArgbImage& image);

} // namespace q7n::ui
