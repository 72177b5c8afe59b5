// The largest block of a colour.
#include "imaging/fill/block_finding.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "imaging/pixels/pixel_area.h"

using q7n::px::PixelArea;

namespace {

struct Block {
    long area = 0;
    Point seed{};
    Rect bounds{};
};

// Paints the 8-connected pixels of the seed's value inside the area with value; the painted
// count and bounds (right and bottom exclusive) come back in the block.
void fill8(const PixelArea& a, int h, int v, UInt32 value, Block& b) {
    const UInt32 target = a.get(h, v);
    b = Block{0, Point{short(v), short(h)}, Rect{short(v), short(h), short(v + 1), short(h + 1)}};
    if (target == value) return;
    std::vector<Point> stack{Point{short(v), short(h)}};
    a.set(h, v, value);
    while (!stack.empty()) {
        const Point p = stack.back();
        stack.pop_back();
        ++b.area;
        b.bounds.top = std::min(b.bounds.top, p.v);
        b.bounds.left = std::min(b.bounds.left, p.h);
        b.bounds.bottom = std::max<short>(b.bounds.bottom, short(p.v + 1));
        b.bounds.right = std::max<short>(b.bounds.right, short(p.h + 1));
        for (int dv = -1; dv <= 1; ++dv)
            for (int dh = -1; dh <= 1; ++dh) {
                const int x = p.h + dh, y = p.v + dv;
                if (x < a.r.left || x >= a.r.right || y < a.r.top || y >= a.r.bottom) continue;
                if (a.get(x, y) != target) continue;
                a.set(x, y, value);
                stack.push_back(Point{short(y), short(x)});
            }
    }
}

} // namespace

long GetLargeBlock(PixMapHandle map, Rect* rect, short colour) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a)) return 0;
    UInt32 target, white;
    if (a.pb.depth == 16) {
        static constexpr UInt32 kPure[3] = {0x7C00, 0x03E0, 0x001F};
        target = colour >= 0 && colour <= 2 ? kPure[colour] : UInt16(colour);
        white = 0x7FFF;
    } else {
        static constexpr UInt32 kPure[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
        target = colour >= 0 && colour <= 2 ? kPure[colour] : 0;
        white = 0xFFFFFFFFu;
    }
    FillList blocks;
    if (target != white)
        for (int v = a.r.top; v < a.r.bottom; ++v)
            for (int h = a.r.left; h < a.r.right; ++h)
                if (a.get(h, v) == target) {
                    Block b;
                    fill8(a, h, v, white, b);
                    blocks.AddNode(std::make_unique<FillNode>(b.area, h, v, b.bounds).release());
                }
    if (blocks.GetNumOfNode() == 0) return 0;
    // The first largest walking from the block found last.
    auto* best = static_cast<FillNode*>(blocks.GetNode(0));
    for (CNode* n = blocks.GetNode(0); n; n = blocks.NextNode(n))
        if (static_cast<FillNode*>(n)->area > best->area) best = static_cast<FillNode*>(n);
    for (CNode* n = blocks.GetNode(0); n; n = blocks.NextNode(n)) {
        const auto* other = static_cast<FillNode*>(n);
        if (other == best) continue;
        Block ignored;
        if (a.get(other->seedH, other->seedV) == white) fill8(a, other->seedH, other->seedV, 1, ignored);
    }
    const UInt32 black = a.pb.depth == 16 ? 0 : 0xFF000000u;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h)
            if (a.get(h, v) == 1) a.set(h, v, black);
    *rect = best->bounds;
    return best->area;
}
