// An offscreen world for the fill and region tests, drawn from rows of characters.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/pixels/pixels.h"

namespace q7n::test {

// Owns one offscreen pixel map and lets tests read and write it by column and row. The constructor
// makes the world, takes its pixel bases into pb and fills it with white, in that order, since get
// and set work through pb. Coordinates have to lie inside bounds. The destructor disposes of the
// world, and copying is deleted so that this happens once.
class FillWorld {
public:
    FillWorld(short depth, Rect r) : bounds(r) {
        EXPECT_EQ(MyNewGWorld(&w, depth, &r), noErr);
        newSetPixBaseParam(pm(), &pb);
        fill(depth == 16 ? 0x7FFF : 0xFFFFFFFFu);
    }
    // '#' pixels take ink, all others ground; the picture's top-left is the bounds' top-left.
    FillWorld(short depth, const std::vector<std::string>& rows, UInt32 ink, UInt32 ground)
        : FillWorld(depth, Rect{0, 0, short(rows.size()), short(rows.empty() ? 0 : rows[0].size())}) {
        // The first row sets the width, so no later row may be longer.
        for (int v = 0; v < int(rows.size()); ++v)
            for (int h = 0; h < int(rows[v].size()); ++h) set(h, v, rows[v][h] == '#' ? ink : ground);
    }
    ~FillWorld() { MyDisposeGWorld(w); }
    FillWorld(const FillWorld&) = delete;
    FillWorld& operator=(const FillWorld&) = delete;

    PixMapHandle pm() const { return GetGWorldPixMap(w); }
    UInt32 get(int h, int v) const {
        Ptr p = pixAddr(&pb, h, v);
        return pb.depth == 16 ? load16(p) : load32(p);
    }
    void set(int h, int v, UInt32 c) {
        Ptr p = pixAddr(&pb, h, v);
        if (pb.depth == 16) {
            // At 16 bits only the low half of c is stored.
            store16(p, UInt16(c));
        } else {
            store32(p, c);
        }
    }
    void fill(UInt32 c) {
        for (int v = bounds.top; v < bounds.bottom; ++v)
            for (int h = bounds.left; h < bounds.right; ++h) set(h, v, c);
    }
    long countOf(UInt32 c) const {
        long n = 0;
        for (int v = bounds.top; v < bounds.bottom; ++v)
            for (int h = bounds.left; h < bounds.right; ++h) n += get(h, v) == c;
        return n;
    }

    GWorldPtr w = nullptr;
    PixBases pb{};
    Rect bounds;
};

} // namespace q7n::test
