// The linked pyramid. Invariants: a level's node count is its width × height; a link is -1 (none)
// or the index of a node one level up; a node's weight is the number of pixels under it, so the
// means of upper levels are pixel means, not block means.
#include "checks/matching/segment.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace q7n::matching {
namespace {

struct SegNode {
    double c[3] = {0, 0, 0};
    double weight = 0;
    int link = -1;
};

struct SegLevel {
    int w = 0, h = 0;
    std::vector<SegNode> nodes;
    SegNode& at(int x, int y) { return nodes[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
};

double segDistance(const double* a, const double* b) {
    const double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
}

// The 2 × 2 weighted means of the level below.
SegLevel segReduce(SegLevel& below) {
    SegLevel up;
    up.w = below.w / 2;
    up.h = below.h / 2;
    up.nodes.resize(std::size_t(up.w) * std::size_t(up.h));
    for (int y = 0; y < up.h; ++y)
        for (int x = 0; x < up.w; ++x) {
            SegNode& n = up.at(x, y);
            for (int k = 0; k < 4; ++k) {
                const SegNode& c = below.at(2 * x + (k & 1), 2 * y + (k >> 1));
                for (int i = 0; i < 3; ++i) n.c[i] += c.c[i] * c.weight;
                n.weight += c.weight;
            }
            for (int i = 0; i < 3; ++i) n.c[i] = n.weight > 0 ? n.c[i] / n.weight : 0;
        }
    return up;
}

// Links every node of `below` to its nearest candidate parent in `up` (when nearer than the
// threshold), then makes each parent the weighted mean of its children. A parent with no child
// keeps its colour and has no weight.
void segLink(SegLevel& below, SegLevel& up, double threshold) {
    for (int y = 0; y < below.h; ++y)
        for (int x = 0; x < below.w; ++x) {
            SegNode& n = below.at(x, y);
            n.link = -1;
            double best = threshold;
            for (int py : {std::clamp((y - 1) >> 1, 0, up.h - 1), std::clamp((y + 1) >> 1, 0, up.h - 1)})
                for (int px :
                     {std::clamp((x - 1) >> 1, 0, up.w - 1), std::clamp((x + 1) >> 1, 0, up.w - 1)}) {
                    const double d = segDistance(n.c, up.at(px, py).c);
                    if (d < best) {
                        best = d;
                        n.link = py * up.w + px;
                    }
                }
        }
    std::vector<SegNode> sums(up.nodes.size());
    for (const SegNode& n : below.nodes) {
        if (n.link < 0) continue;
        SegNode& s = sums[std::size_t(n.link)];
        for (int i = 0; i < 3; ++i) s.c[i] += n.c[i] * n.weight;
        s.weight += n.weight;
    }
    for (std::size_t k = 0; k < up.nodes.size(); ++k) {
        SegNode& p = up.nodes[k];
        p.weight = sums[k].weight;
        if (p.weight > 0)
            for (int i = 0; i < 3; ++i) p.c[i] = sums[k].c[i] / p.weight;
    }
}

int segFind(std::vector<int>& parent, int i) {
    while (parent[std::size_t(i)] != i) {
        parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
        i = parent[std::size_t(i)];
    }
    return i;
}

std::uint8_t segByte(double v) {
    return std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

constexpr int kSegLinkPasses = 3;

} // namespace

std::vector<SegmentColour> pyramidSegmentation(const std::vector<SegmentColour>& pixels, int width,
                                               int height, double linkThreshold, double joinThreshold) {
    if (width <= 0 || height <= 0 || width % 4 || height % 4 ||
        pixels.size() != std::size_t(width) * std::size_t(height))
        return pixels;
    SegLevel l0;
    l0.w = width;
    l0.h = height;
    l0.nodes.resize(pixels.size());
    for (std::size_t k = 0; k < pixels.size(); ++k) {
        for (int i = 0; i < 3; ++i) l0.nodes[k].c[i] = pixels[k][std::size_t(i)];
        l0.nodes[k].weight = 1;
    }
    SegLevel l1 = segReduce(l0);
    SegLevel l2 = segReduce(l1);
    for (int pass = 0; pass < kSegLinkPasses; ++pass) {
        segLink(l0, l1, linkThreshold);
        segLink(l1, l2, linkThreshold);
    }

    // Regions of the top level: neighbours with near colours joined.
    std::vector<int> parent(l2.nodes.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (int y = 0; y < l2.h; ++y)
        for (int x = 0; x < l2.w; ++x) {
            const SegNode& n = l2.at(x, y);
            if (n.weight <= 0) continue;
            const int k = y * l2.w + x;
            for (auto [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
                if (nx >= l2.w || ny >= l2.h) continue;
                const SegNode& m = l2.at(nx, ny);
                if (m.weight > 0 && segDistance(n.c, m.c) <= joinThreshold)
                    parent[std::size_t(segFind(parent, k))] = segFind(parent, ny * l2.w + nx);
            }
        }
    std::vector<SegNode> regions(l2.nodes.size());
    for (std::size_t k = 0; k < l2.nodes.size(); ++k) {
        SegNode& r = regions[std::size_t(segFind(parent, int(k)))];
        for (int i = 0; i < 3; ++i) r.c[i] += l2.nodes[k].c[i] * l2.nodes[k].weight;
        r.weight += l2.nodes[k].weight;
    }
    for (SegNode& r : regions)
        if (r.weight > 0)
            for (double& v : r.c) v /= r.weight;

    std::vector<SegmentColour> out(pixels.size());
    for (std::size_t k = 0; k < pixels.size(); ++k) {
        const SegNode& p = l0.nodes[k];
        const double* c = p.c;
        if (p.link >= 0) {
            const SegNode& q = l1.nodes[std::size_t(p.link)];
            c = q.c;
            if (q.link >= 0) {
                const SegNode& r = regions[std::size_t(segFind(parent, q.link))];
                if (r.weight > 0) c = r.c;
            }
        }
        out[k] = SegmentColour{segByte(c[0]), segByte(c[1]), segByte(c[2])};
    }
    return out;
}

} // namespace q7n::matching
