// Generated IC lead rows as a camera field shows them: bright leads at a regular pitch over a
// dark board, with noise, turned by a quarter-turn angle, optionally with solder bridges across
// chosen gaps. The row's rectangle and each bridge's place come with the image, in the image's
// coordinates, so that a test knows the answers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "imaging/pixels/pixels.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {

struct LeadRowSpec {
    short depth = 32;         // 16 or 32
    int leads = 10;           // 6..40
    int pitch = 12;           // 6..20 pixels from lead to lead
    int height = 30;          // length of a lead across the row
    int angle = 0;            // 0, 90, 180, 270
    int noise = 3;            // +- levels of 255 on every channel
    int lead = 200;           // lead level (of 255)
    int board = 40;           // board level
    std::vector<int> bridges; // gaps (0 = between the first two leads) bridged by solder
    unsigned seed = 1;
};

// Owns its field: the world goes with the row on every path out of a test, early returns of a
// failed assertion included.
struct LeadRow {
    LeadRow() = default;
    LeadRow(const LeadRow&) = delete;
    LeadRow& operator=(const LeadRow&) = delete;
    LeadRow(LeadRow&& o) noexcept
        : world(std::exchange(o.world, nullptr)), row(o.row), gaps(o.gaps), bridges(std::move(o.bridges)) {}
    LeadRow& operator=(LeadRow&& o) noexcept {
        if (this != &o) {
            if (world) DisposeGWorld(world);
            world = std::exchange(o.world, nullptr);
            row = o.row;
            gaps = o.gaps;
            bridges = std::move(o.bridges);
        }
        return *this;
    }
    ~LeadRow() {
        if (world) DisposeGWorld(world);
    }

    GWorldPtr world = nullptr; // the field
    Rect row{0, 0, 0, 0};      // the lead row with a margin of board on both ends
    int gaps = 0;              // gaps between the leads
    // Each bridge: its middle pixel (h, v) and the rectangle it covers (image coordinates).
    struct Bridge {
        double h = 0, v = 0;
        Rect r{0, 0, 0, 0};
    };
    std::vector<Bridge> bridges;
};

// The field: the row stands in a world with 20 pixels of board around it. In the upright row
// (angle 0) the leads stand vertically, left to right; a bridge fills its gap across and the rows from 60 %
// to 75 % of the lead length, below the row's middle line, so that the gap still counts along the middle line
// and only its trace is blocked.
inline LeadRow makeLeadRow(const LeadRowSpec& s) {
    const int margin = 20, end = s.pitch; // board before the first and after the last lead
    // Leads no wider than the gaps between them: the first and second versions equalise the row's
    // histogram and binarise it at 60 %, which leaves at most about half of the row bright, so a
    // lead wider than its gap would break up into noise there.
    const int leadWidth = s.pitch / 2;
    const int W = end * 2 + (s.leads - 1) * s.pitch + leadWidth, H = s.height;
    std::vector<int> up(std::size_t(W) * std::size_t(H), s.board); // the upright row's levels
    auto at = [&](int x, int y) -> int& { return up[std::size_t(y) * std::size_t(W) + std::size_t(x)]; };
    // The camera's optics round the leads off: full brightness on a lead's middle, falling smoothly
    // to the board level halfway to the next lead. The first and second versions rank the row's
    // levels before they cut them, so a row of two flat levels would be cut through its noise.
    for (int x = 0; x < W; ++x) {
        double nearest = 1e9;
        for (int i = 0; i < s.leads; ++i)
            nearest = std::min(nearest, std::abs(x - (end + i * s.pitch + (leadWidth - 1) / 2.0)));
        const double f =
            nearest < s.pitch / 2.0 ? 0.5 * (1 + std::cos(std::numbers::pi * nearest / (s.pitch / 2.0))) : 0;
        for (int y = 0; y < H; ++y) at(x, y) = s.board + int(std::lround((s.lead - s.board) * f));
    }
    struct UprightBridge {
        int x0, x1, y0, y1;
    };
    std::vector<UprightBridge> upBridges;
    for (int g : s.bridges) {
        const int gapLeft = end + g * s.pitch + leadWidth, gapRight = end + (g + 1) * s.pitch; // exclusive
        const UprightBridge b{gapLeft, gapRight, H * 60 / 100, H * 75 / 100};
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) at(x, y) = s.lead;
        upBridges.push_back(b);
    }
    const bool quarter = s.angle == 90 || s.angle == 270;
    const int w = quarter ? H : W, h = quarter ? W : H;
    // where upright (x, y) lands in the turned row (0, 0 at its top-left)
    auto turn = [&](double x, double y, double& tx, double& ty) {
        switch (s.angle) {
        case 90: // clockwise
            tx = H - y;
            ty = x;
            break;
        case 180:
            tx = W - x;
            ty = H - y;
            break;
        case 270:
            tx = y;
            ty = W - x;
            break;
        default:
            tx = x;
            ty = y;
        }
    };
    LeadRow out;
    out.gaps = s.leads - 1;
    const Rect bounds{0, 0, short(h + 2 * margin), short(w + 2 * margin)};
    NewGWorld(&out.world, s.depth, &bounds, nullptr, nullptr, 0);
    if (!out.world) return out;
    out.row = Rect{short(margin), short(margin), short(margin + h), short(margin + w)};
    std::mt19937 rng(s.seed);
    std::uniform_int_distribution<int> jitter(-s.noise, s.noise);
    PixMapHandle pm = GetGWorldPixMap(out.world);
    for (int v = bounds.top; v < bounds.bottom; ++v)
        for (int hh = bounds.left; hh < bounds.right; ++hh) {
            int level = s.board;
            const int x = hh - margin, y = v - margin;
            if (x >= 0 && x < w && y >= 0 && y < h) {
                // the upright pixel this one shows (exact for quarter turns: sample at pixel centres)
                double ux = 0, uy = 0;
                switch (s.angle) {
                case 90:
                    ux = y;
                    uy = H - 1 - x;
                    break;
                case 180:
                    ux = W - 1 - x;
                    uy = H - 1 - y;
                    break;
                case 270:
                    ux = W - 1 - y;
                    uy = x;
                    break;
                default:
                    ux = x;
                    uy = y;
                }
                level = at(int(ux), int(uy));
            }
            int c[3];
            for (int& ch : c) ch = std::clamp(level + jitter(rng), 0, 255);
            UInt8* p = pixelAddress(pm, hh, v);
            if (s.depth == 16)
                store16(p, UInt16((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3)));
            else
                store32(p, 0xFF000000u | UInt32(c[0]) << 16 | UInt32(c[1]) << 8 | UInt32(c[2]));
        }
    for (const UprightBridge& b : upBridges) {
        double ax = 0, ay = 0, bx = 0, by = 0;
        turn(b.x0, b.y0, ax, ay);
        turn(b.x1, b.y1, bx, by);
        LeadRow::Bridge r;
        r.r = Rect{short(margin + std::min(ay, by)), short(margin + std::min(ax, bx)),
                   short(margin + std::max(ay, by)), short(margin + std::max(ax, bx))};
        // the middle in pixel coordinates (pixel i spans i .. i + 1): the middle pixel of an odd
        // extent, halfway between the two middle pixels of an even one
        r.h = (r.r.left + r.r.right - 1) / 2.0;
        r.v = (r.r.top + r.r.bottom - 1) / 2.0;
        out.bridges.push_back(r);
    }
    return out;
}

} // namespace q7n::test
