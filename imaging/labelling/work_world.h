// Scratch 32-bit worlds of the labelling and buffer headers over world pixels.
#pragma once

#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::labelling {

// A header over the whole pixel memory of a 32-bit world; false for no world or another depth.
bool worldBuffer(GWorldPtr world, vImage_Buffer* out);

// A zero-filled 32-bit world of bounds (0, 0, height, width), disposed of at scope end.
class WorkWorld {
public:
    WorkWorld(short width, short height);
    ~WorkWorld();
    WorkWorld(const WorkWorld&) = delete;
    WorkWorld& operator=(const WorkWorld&) = delete;

    bool ok() const { return world_ != nullptr; }
    GWorldPtr world() const { return world_; }
    vImage_Buffer buffer() const;
    // Copies rectangle r of the world into the whole of this one (depths converted).
    void copyFrom(GWorldPtr source, const Rect& r);

private:
    GWorldPtr world_ = nullptr;
};

} // namespace q7n::labelling
