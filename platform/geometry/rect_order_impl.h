// Edge order shared by the 16-bit Rect and the 32-bit LongRect: both fit the same way.
#pragma once

#include <utility>

namespace q7n::geometry {

// Exchanges left/right and top/bottom where they are reversed; true when it exchanged a pair.
template <class R> bool orderEdges(R* r) {
    bool swapped = false;
    if (r->left > r->right) {
        std::swap(r->left, r->right);
        swapped = true;
    }
    if (r->top > r->bottom) {
        std::swap(r->top, r->bottom);
        swapped = true;
    }
    return swapped;
}

} // namespace q7n::geometry
