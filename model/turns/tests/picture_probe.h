// The colour of one point of a picture, read by drawing the picture into a world of its own frame:
// what the turning tests compare after a turn or a flip.
#pragma once

#include <gtest/gtest.h>

#include "imaging/pixels/pixels.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::turns_test {

// The colour (without alpha) at (h, v) from the picture frame's top-left.
inline UInt32 pictureColourAt(PicHandle p, int h, int v) {
    Rect f{};
    QDGetPictureBounds(p, &f);
    GWorldPtr world = nullptr;
    EXPECT_EQ(NewGWorld(&world, 32, &f, nullptr, nullptr, 0), noErr);
    {
        const q7n::qd::SavedGWorld saved(world);
        DrawPicture(p, &f);
    }
    const UInt32 c = load32(pixelAddress(GetGWorldPixMap(world), f.left + h, f.top + v)) & 0xFFFFFF;
    DisposeGWorld(world);
    return c;
}

} // namespace q7n::turns_test
