// Image formats: PNG pictures inside picture handles, JPEG of world rectangles in memory and JPEG
// files, bitmap images to and from worlds, ARGB images and buffers, TIFF files, GIF snapshots, and
// vision-library pictures as PNG and JPEG.
#pragma once

#include "imaging/formats/argb_images.h"
#include "imaging/formats/bitmap_worlds.h"
#include "imaging/formats/gif_pictures.h"
#include "imaging/formats/jpeg_files.h"
#include "imaging/formats/jpeg_memory.h"
#include "imaging/formats/jpeg_world_buffer.h"
#include "imaging/formats/mat_pictures.h"
#include "imaging/formats/png_pictures.h"
#include "imaging/formats/tiff_images.h"
