// The image buffer header of the vector image library: a pointer to pixels with their size.
// It never owns its pixels by itself; who frees them is the rule of the function that filled it.
#pragma once

#include <cstddef>

using vImagePixelCount = unsigned long;

struct vImage_Buffer {
    void* data;
    vImagePixelCount height;
    vImagePixelCount width;
    std::size_t rowBytes;
};
