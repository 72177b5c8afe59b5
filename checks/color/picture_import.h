// Reading a picture file into a new image world.
#pragma once

#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

// A new world at the screen depth, of the picture's own size with its top-left at (0, 0), holding
// the picture of the file (any image the platform's image readers take: PNG, JPEG, TIFF ...), or
// for a clipping file (Finder type 'clpp') the first picture of its resource fork. 0 with the
// world stored through world (a clipping without a picture: 0 and no world); 1 when the file holds
// no readable picture (also a file that is missing or cannot be read), -50 without a file or an out pointer,
// else the error of the world's creation. world is left alone on failure.
OSErr ImportGWorldToFile(const FSSpec* spec, GWorldPtr* world);
