// Generated ICs as the camera sees them from above: a dark body on a board-green ground with bright
// tinned leads standing out from its edges, every channel with uniform noise of +-3. A QFP has
// leads on all four sides, an SOP on two opposite sides (top and bottom, or left and right).
// Lead k of a side lies `pitch` after lead k - 1, the first one (pitch - width) / 2 in from the
// body's end (half a pitch more for pitches above 16), so that a side is a whole number of half
// pitches long; leads are half a pitch wide
// (rounded down) and touch the body. The object's rectangle is drawn tight around the leads: the
// leads and the free ground beyond their tips take a whole number of half pitches, so that a row
// through a lead row holds a whole number of lead periods (as the lead finder expects of an
// object placed over its leads).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::chip::test {

enum class IcKind { QFP, SOPTopBottom, SOPLeftRight };

struct IcSpec {
    IcKind kind = IcKind::QFP;
    int leads = 8; // per side
    int pitch = 10;
    unsigned seed = 1;
    int noise = 3;
};

struct IcColour {
    std::uint8_t r, g, b;
};
inline constexpr IcColour kBoard{30, 70, 40};
inline constexpr IcColour kBody{28, 28, 34};
inline constexpr IcColour kLead{200, 200, 190};

struct IcImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;
    Rect body{};
    // Lead rectangles by side item (0 left, 1 right, 2 top, 3 bottom), in order along the side.
    std::array<std::vector<Rect>, 4> leads;
    int leadLength = 0;

    vImage_Buffer buffer() {
        return vImage_Buffer{bytes.data(), vImagePixelCount(height), vImagePixelCount(width),
                             std::size_t(width) * 4};
    }
    std::uint8_t* px(int x, int y) {
        return bytes.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    }
    void fill(Rect r, IcColour c) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                std::uint8_t* p = px(x, y);
                p[1] = c.r;
                p[2] = c.g;
                p[3] = c.b;
            }
    }
    // The centre of a lead along its side: x for top and bottom, y for left and right.
    static double centreAlong(const Rect& r, int item) {
        return item >= 2 ? (r.left + r.right) / 2.0 : (r.top + r.bottom) / 2.0;
    }
};

inline IcImage drawIc(const IcSpec& s) {
    IcImage im;
    const int w = s.pitch / 2;
    // Body beyond the end leads: none, or half a pitch for wide pitches, whose profile the lead
    // arrangement smooths over 16 pixels.
    const int e = s.pitch > 16 && s.pitch % 2 == 0 ? s.pitch / 2 : 0;
    const int span = s.leads * s.pitch + 2 * e; // body length along a side with leads
    // Lead length and free ground together: 14 or more, a whole number of half pitches, and both
    // sides together a whole number of pitches.
    int halves = (28 + s.pitch - 1) / s.pitch;
    if (halves * s.pitch % 2 != 0) ++halves;
    const int reach = halves * s.pitch / 2;
    const int m = 4;
    const int L = reach - m; // lead length
    const bool tb = s.kind != IcKind::SOPLeftRight, lr = s.kind != IcKind::SOPTopBottom;
    const int bodyW = span, bodyH = s.kind == IcKind::QFP ? span : std::max(40, span / 3);
    int bw = bodyW, bh = bodyH;
    if (s.kind == IcKind::SOPLeftRight) std::swap(bw, bh);
    const int padX = lr ? L + m : m, padY = tb ? L + m : m;
    im.width = bw + 2 * padX;
    im.height = bh + 2 * padY;
    im.leadLength = L;
    im.bytes.assign(std::size_t(im.width) * std::size_t(im.height) * 4, 255);
    im.fill(Rect{0, 0, short(im.height), short(im.width)}, kBoard);
    im.body = Rect{short(padY), short(padX), short(padY + bh), short(padX + bw)};
    im.fill(im.body, kBody);
    const Rect& B = im.body;
    for (int k = 0; k < s.leads; ++k) {
        const int off = e + k * s.pitch + (s.pitch - w) / 2;
        if (tb) {
            const auto x0 = short(B.left + off);
            im.leads[2].push_back(Rect{short(B.top - L), x0, B.top, short(x0 + w)});
            im.leads[3].push_back(Rect{B.bottom, x0, short(B.bottom + L), short(x0 + w)});
        }
        if (lr) {
            const auto y0 = short(B.top + off);
            im.leads[0].push_back(Rect{y0, short(B.left - L), short(y0 + w), B.left});
            im.leads[1].push_back(Rect{y0, B.right, short(y0 + w), short(B.right + L)});
        }
    }
    for (const auto& side : im.leads)
        for (const Rect& r : side) im.fill(r, kLead);
    std::mt19937 rng(s.seed);
    std::uniform_int_distribution<int> noise(-s.noise, s.noise);
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            std::uint8_t* p = im.px(x, y);
            for (int c = 1; c <= 3; ++c) p[c] = std::uint8_t(std::clamp(int(p[c]) + noise(rng), 0, 255));
        }
    return im;
}

// The band of a lead (side item, rectangle) from d0 to d1 pixels out from the body's edge, across
// the lead's whole width.
inline Rect leadBand(const Rect& l, int item, int d0, int d1) {
    switch (item) {
    case 0: // left: the body is at the right end
        return Rect{l.top, short(l.right - d1), l.bottom, short(l.right - d0)};
    case 1:
        return Rect{l.top, short(l.left + d0), l.bottom, short(l.left + d1)};
    case 2: // top: the body is below
        return Rect{short(l.bottom - d1), l.left, short(l.bottom - d0), l.right};
    default:
        return Rect{short(l.top + d0), l.left, short(l.top + d1), l.right};
    }
}

// Lead k of a side with a darkened band 8 to 10 pixels out from the body (colour NG).
inline void spoilLeadPart(IcImage& im, int item, int k, IcColour c = IcColour{40, 40, 40}) {
    im.fill(leadBand(im.leads[std::size_t(item)][std::size_t(k)], item, 8, 10), c);
}

// A bright solder bridge 6 to 8 pixels out from the body between leads k and k + 1 of a side (gap
// NG).
inline void bridgeLeads(IcImage& im, int item, int k) {
    const Rect a = leadBand(im.leads[std::size_t(item)][std::size_t(k)], item, 6, 8);
    const Rect b = leadBand(im.leads[std::size_t(item)][std::size_t(k + 1)], item, 6, 8);
    const Rect gap =
        item >= 2 ? Rect{a.top, a.right, a.bottom, b.left} : Rect{a.bottom, a.left, b.top, a.right};
    im.fill(gap, IcColour{250, 250, 250});
}

} // namespace q7n::chip::test
