// The image buffer header of the vector image library: a pointer to pixels with their size.
// It never owns its pixels by itself; who frees them is the rule of the function that filled it.
#pragma once

#include <cstddef>
#include <cstdlib>

using vImagePixelCount = unsigned long;

struct vImage_Buffer {
    void* data;
    vImagePixelCount height;
    vImagePixelCount width;
    std::size_t rowBytes;
};

// A buffer whose pixels were allocated with malloc or calloc, freed with the holder.
struct OwnedVimageBuffer {
    vImage_Buffer b{nullptr, 0, 0, 0};
    OwnedVimageBuffer() = default;
    OwnedVimageBuffer(const OwnedVimageBuffer&) = delete;
    OwnedVimageBuffer& operator=(const OwnedVimageBuffer&) = delete;
    ~OwnedVimageBuffer() { std::free(b.data); }
    // Frees the pixels held and holds the next ones.
    void reset(vImage_Buffer next = vImage_Buffer{nullptr, 0, 0, 0}) {
        std::free(b.data);
        b = next;
    }
};
