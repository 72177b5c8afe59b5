// The LED picture operations. Each is one direct loop over the rows of its rectangle, cut to the
// world's bounds (led_pixels.h), touching red, green and blue and leaving alpha unless it writes a
// whole colour word.
//
// The island fill of Red2BlueIsland is a scanline fill with a growing stack of its own: the
// system's recursive 32-bit seed fill gives up on an island as large as a lit LED body, and a
// given-up fill would lose the body the check is looking for. Its last step sizes the white
// regions of the mask made from the red one; those are exactly the red regions, so the same fill
// sizes them straight from the red in the pass that finishes the mask, with no label map.
#include "checks/led/led_image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "checks/led/led_pixels.h"
#include "checks/led/led_settings.h"
#include "checks/matching/filters.h"
#include "imaging/formats/argb_images.h"
#include "imaging/tasks/world_copies.h"
#include "model/turns/pix_turns.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"

using namespace q7n::led;

namespace {

// One channel's exclusive bounds as the half-open range start <= c < start + span, so that the
// test is a single unsigned comparison; bounds beyond 0..255 are cut, an empty range has span 0.
struct ChannelRange {
    unsigned start;
    unsigned span;
};

ChannelRange channelRange(int32_t low, int32_t high) {
    const long from = std::clamp<long>(long(low) + 1, 0, 256);
    const long to = std::clamp<long>(long(high), 0, 256);
    return ChannelRange{unsigned(from), to > from ? unsigned(to - from) : 0u};
}

UInt8 lowByte(UInt16 component) {
    return UInt8(component & 0xFF);
}

UInt32 wordOf(const RGBColor& c) {
    return ledWord(0, lowByte(c.red), lowByte(c.green), lowByte(c.blue));
}

// The nearest integer of sum / n for non-negative sums.
UInt16 roundedMean(long long sum, long n) {
    return UInt16((2 * sum + n) / (2LL * n));
}

// Every pixel of the box (inside the area) equal to `from` becomes `to`.
void repaint(const LedArea& a, const Rect& box, UInt32 from, UInt32 to) {
    const int top = std::max<int>(box.top, a.top()), bottom = std::min<int>(box.bottom, a.bottom());
    const int left = std::max<int>(box.left, a.left()), right = std::min<int>(box.right, a.right());
    if (left >= right) return;
    for (int v = top; v < bottom; ++v) {
        UInt8* p = a.at(left, v);
        for (int h = left; h < right; ++h, p += 4)
            if (ledLoad(p) == from) ledStore(p, to);
    }
}

// The first pixel from p on (at most end) that is not the given word: four pixels at a time where
// the processor has 16-byte vectors, the plain loop for the rest. Most of an LED picture's mask is
// black, and the island passes only stop at what is not.
UInt8* skipWord(UInt8* p, UInt8* const end, UInt32 word) {
#if defined(__SSE2__)
    const __m128i w = _mm_set1_epi32(int(word));
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(v, w)) != 0xFFFF) break;
        p += 16;
    }
#endif
    while (p < end && ledLoad(p) == word) p += 4;
    return p;
}

// The exclusion blend of a channel with itself: 2c - floor(2c^2 / 255).
struct ExclusionTable {
    UInt8 v[256];
    constexpr ExclusionTable() : v{} {
        for (int c = 0; c < 256; ++c) v[c] = UInt8(2 * c - (2 * c * c) / 255);
    }
};
constexpr ExclusionTable kExclusion;

// The last pass over the mask: every red region (8-connected) of 1 to 7 pixels goes black, larger
// ones stay red, everything else becomes black. A region is met first at its first pixel in row
// order, so its fill only reaches pixels the pass has still to visit: it is painted a pending
// colour (no other pixel holds it by now) and counted; a small one is blackened within its bounds
// at once, which leaves neighbours inside those bounds untouched, and the pass makes the pending
// pixels of the others red as it reaches them.
void dropSpecks(const LedArea& a, std::vector<std::pair<int, int>>& stack) {
    const UInt32 pending = ledWord(255, 1, 1, 1);
    const int left = a.left(), right = a.right(), top = a.top(), bottom = a.bottom();
    for (int v = top; v < bottom; ++v) {
        UInt8* const row = a.row(v);
        UInt8* const end = row + 4 * std::size_t(right - left);
        for (UInt8* p = row; p < end; p += 4) {
            p = skipWord(p, end, kLedBlack);
            if (p == end) break;
            const int h = left + int((p - row) / 4);
            UInt32 w = ledLoad(p);
            if (w == kLedPureRed) {
                const LedIsland is = ledFillIsland(a, h, v, kLedPureRed, pending, stack);
                if (is.count <= 7) repaint(a, is.box, pending, kLedBlack);
                w = ledLoad(p);
            }
            ledStore(p, w == pending ? kLedPureRed : kLedBlack);
        }
    }
}

} // namespace

long paint_by_color_range(GWorldPtr world, Rect r, IntRGBColor low, IntRGBColor high, RGBColor inside,
                          RGBColor outside, RGBColor* mean) {
    LedArea a;
    if (!ledArea(world, r, a)) return 0;
    const ChannelRange cr = channelRange(low.red, high.red), cg = channelRange(low.green, high.green),
                       cb = channelRange(low.blue, high.blue);
    const UInt32 in = wordOf(inside), out = wordOf(outside);
    // Whole pixel words, so that the row loop has no branch and vectorises; the channel shifts
    // follow the host's byte order (bytes alpha, red, green, blue in memory).
    constexpr bool little = std::endian::native == std::endian::little;
    constexpr unsigned rs = little ? 8 : 16, gs = little ? 16 : 8, bs = little ? 24 : 0;
    long n = 0;
    long long sr = 0, sg = 0, sb = 0;
    const std::size_t width = std::size_t(a.width());
    for (int v = a.top(); v < a.bottom(); ++v) {
        UInt8* const row = a.row(v);
        // Row sums fit 32 bits: at most 32,767 pixels of 255.
        UInt32 rowN = 0, rowR = 0, rowG = 0, rowB = 0;
        for (std::size_t x = 0; x < width; ++x) {
            UInt32 w;
            std::memcpy(&w, row + 4 * x, 4);
            const UInt32 r8 = (w >> rs) & 0xFF, g8 = (w >> gs) & 0xFF, b8 = (w >> bs) & 0xFF;
            const UInt32 hit = UInt32(r8 - cr.start < cr.span) & UInt32(g8 - cg.start < cg.span) &
                               UInt32(b8 - cb.start < cb.span);
            const UInt32 m = 0u - hit;
            rowN += hit;
            rowR += r8 & m;
            rowG += g8 & m;
            rowB += b8 & m;
            const UInt32 o = (w & kLedAlphaMask) | (in & m) | (out & ~m);
            std::memcpy(row + 4 * x, &o, 4);
        }
        n += long(rowN);
        sr += rowR;
        sg += rowG;
        sb += rowB;
    }
    if (mean && n > 0) {
        mean->red = roundedMean(sr, n);
        mean->green = roundedMean(sg, n);
        mean->blue = roundedMean(sb, n);
    }
    return n;
}

long yellowBlock2Red(GWorldPtr source, GWorldPtr destination, Rect r) {
    LedArea s, d;
    if (!ledAreas(source, destination, r, s, d)) return 0;
    const RGBColor red{0xFFFF, 0, 0}, black{0, 0, 0};
    if (gBubbleCheckItem == 1) {
        // The package with terminals: anything brighter than a dark board is lit.
        long n = 0;
        for (int v = s.top(); v < s.bottom(); ++v) {
            const UInt8* p = s.row(v);
            UInt8* q = d.row(v);
            for (int h = 0; h < s.width(); ++h, p += 4, q += 4) {
                const bool lit = p[1] > 63 || p[2] > 63 || p[3] > 63;
                n += lit;
                ledStore(q, lit ? kLedPureRed : kLedBlack);
            }
        }
        return n;
    }
    // The yellow phosphor: a wide yellow range first, then the range round its own mean colour.
    const Rect area = s.rect();
    RGBColor m{};
    if (paint_by_color_range(destination, area, IntRGBColor{128, 90, 0}, IntRGBColor{256, 218, 128}, red,
                             black, &m) == 0)
        return 0;
    ledCopyArea(source, destination, area);
    const IntRGBColor lo{m.red - 64, m.green - 64, m.blue - 64}, hi{m.red + 64, m.green + 64, m.blue + 64};
    return paint_by_color_range(destination, area, lo, hi, red, black, nullptr);
}

void Red2BlueIsland(GWorldPtr mask, Rect r, Rect* body) {
    if (body) *body = Rect{0, 0, 0, 0};
    LedArea a;
    if (!ledArea(mask, r, a)) return;

    // Every lit island turns blue; the ones large enough to be part of the body are listed.
    constexpr std::size_t kMaxIslands = 200;
    std::vector<LedIsland> islands;
    std::vector<std::pair<int, int>> stack;
    const int left = a.left(), right = a.right(), top = a.top(), bottom = a.bottom();
    for (int v = top; v < bottom; ++v) {
        UInt8* const row = a.row(v);
        UInt8* const end = row + 4 * std::size_t(right - left);
        for (UInt8* p = row; p < end; p += 4) {
            p = skipWord(p, end, kLedBlack);
            if (p == end) break;
            const int h = left + int((p - row) / 4);
            // What is neither red nor blue ends black whatever happens: made black here, so that
            // the last pass meets only the colours this function paints.
            const UInt32 w = ledLoad(p);
            if (w == kLedBlue) continue;
            if (w != kLedPureRed) {
                ledStore(p, kLedBlack);
                continue;
            }
            const LedIsland is = ledFillIsland(a, h, v, kLedPureRed, kLedBlue, stack);
            if (is.count >= 5 && is.box.right - is.box.left >= 3 && is.box.bottom - is.box.top >= 3 &&
                islands.size() < kMaxIslands)
                islands.push_back(is);
        }
    }

    // The islands above a tenth of the largest form the body and turn red again.
    if (!islands.empty()) {
        std::sort(islands.begin(), islands.end(),
                  [](const LedIsland& x, const LedIsland& y) { return x.count > y.count; });
        const long threshold = islands.front().count / 10;
        Rect united{0, 0, 0, 0};
        bool first = true;
        for (const LedIsland& is : islands) {
            if (is.count <= threshold) continue;
            if (first)
                united = is.box;
            else
                UnionRect(&united, &is.box, &united);
            first = false;
            repaint(a, is.box, kLedBlue, kLedPureRed);
        }
        if (body) *body = united;
    }

    // Specks of up to 7 pixels left red inside the body's bounds go; the rest is red on black. The
    // white regions of the red mask are its red regions, so they are taken straight from the red.
    dropSpecks(a, stack);
}

void exclusion(GWorldPtr world, GWorldPtr /*other*/, Rect r) {
    LedArea a;
    if (!ledArea(world, r, a)) return;
    for (int v = a.top(); v < a.bottom(); ++v) {
        UInt8* p = a.row(v);
        for (int h = 0; h < a.width(); ++h, p += 4) {
            p[1] = kExclusion.v[p[1]];
            p[2] = kExclusion.v[p[2]];
            p[3] = kExclusion.v[p[3]];
        }
    }
}

void ErodeDilate(GWorldPtr world, Rect r) {
    LedArea a;
    if (!ledArea(world, r, a)) return;
    const std::size_t w = std::size_t(a.width()), h = std::size_t(a.height()), rowBytes = w * 4;
    std::vector<UInt8> work(rowBytes * h), scratch(rowBytes * h);
    for (std::size_t y = 0; y < h; ++y)
        std::memcpy(work.data() + y * rowBytes, a.row(a.top() + int(y)), rowBytes);
    vImage_Buffer b{work.data(), h, w, rowBytes}, s{scratch.data(), h, w, rowBytes};
    vImageErodeDilate(&b, &s, 1);
    for (std::size_t y = 0; y < h; ++y)
        std::memcpy(a.row(a.top() + int(y)), work.data() + y * rowBytes, rowBytes);
}

void vImageRoll(vImage_Buffer* buffer, float angle, uint32_t fill) {
    if (!buffer || !buffer->data || buffer->width == 0 || buffer->height == 0) return;
    const long width = long(buffer->width), height = long(buffer->height);
    const std::size_t rowBytes = buffer->rowBytes;
    auto* pixels = static_cast<UInt8*>(buffer->data);
    const std::vector<UInt8> copy(pixels, pixels + rowBytes * std::size_t(height));
    const float radians = angle * (std::numbers::pi_v<float> / 180.0f);
    const float c = std::cos(radians), s = std::sin(radians);
    const float cx = float(width) * 0.5f, cy = float(height) * 0.5f;
    UInt8 fillBytes[4];
    store32(fillBytes, fill);
    auto src = [&](long x, long y) { return copy.data() + std::size_t(y) * rowBytes + std::size_t(x) * 4; };
    for (long y = 0; y < height; ++y) {
        UInt8* d = pixels + std::size_t(y) * rowBytes;
        const float dy = float(y) - cy;
        for (long x = 0; x < width; ++x, d += 4) {
            const float dx = float(x) - cx;
            const float u = c * dx - s * dy + cx, v = s * dx + c * dy + cy;
            if (!(u >= 0 && u < float(width) && v >= 0 && v < float(height))) {
                std::memcpy(d, fillBytes, 4);
                continue;
            }
            const long iu = long(u), iv = long(v);
            if (!(u < float(width - 1) && v < float(height - 1))) {
                // The last row and column have no neighbours to blend with.
                std::memcpy(d, src(iu, iv), 4);
                continue;
            }
            const float fu = u - float(iu), fv = v - float(iv);
            const int w00 = int((1 - fu) * (1 - fv) * 255), w10 = int(fu * (1 - fv) * 255);
            const int w11 = int(fu * fv * 255), w01 = int((1 - fu) * fv * 255);
            const UInt8 *p00 = src(iu, iv), *p10 = src(iu + 1, iv), *p11 = src(iu + 1, iv + 1),
                        *p01 = src(iu, iv + 1);
            for (int k = 0; k < 4; ++k)
                d[k] =
                    UInt8(p00[k] * w00 / 255 + p10[k] * w10 / 255 + p11[k] * w11 / 255 + p01[k] * w01 / 255);
        }
    }
}

void exclusion_color(GWorldPtr destination, OBJ** object, Rect r) {
    if (!destination || !object || !*object) return;
    auto picture = reinterpret_cast<PicHandle>(q7n::obj::errPic(object));
    if (!picture || q7n::obj::get<SInt16>(object, kObjLedPictureMark) != kLedPictureMark) return;
    const q7n::qd::SavedGWorld saved(destination);
    const bool upright = gBubbleCheckItem == 0 || (gLEDItem & 1) != 0;
    const bool wide = r.right - r.left > r.bottom - r.top;
    if (upright && (wide || (gLEDItem & 1) != 0)) {
        // The stored picture was turned upright: draw it turned, then turn it back into place.
        const Rect turned{0, 0, short(r.right - r.left), short(r.bottom - r.top)};
        GWorldPtr work = nullptr;
        if (NewGWorld(&work, 32, &turned, nullptr, nullptr, 0) == noErr && work) {
            SetGWorld(work, nullptr);
            DrawPicture(picture, &turned);
            SetGWorld(destination, nullptr);
            if (GWorldPtr back = doRollWorld(work, -90)) {
                Rect from{};
                GetPortBounds(back, &from);
                myCopyBits(GetGWorldPixMap(back), GetGWorldPixMap(destination), &from, &r, srcCopy, nullptr);
                work = back;
            }
            DisposeGWorld(work);
        }
    } else {
        DrawPicture(picture, &r);
    }
}

int NSImage2VImageA(NSImage* image, vImage_Buffer* out) {
    if (!image || !out) return 0;
    NSBitmapImageRep* rep = nullptr;
    for (const auto& each : image->representations())
        if ((rep = each ? each->asBitmap() : nullptr)) break;
    if (!rep || rep->pixelsWide() <= 0 || rep->pixelsHigh() <= 0) return 0;
    // Every answer hands over pixels the caller frees: a buffer over an image's own bitmap would
    // die with a converted image made here, so the ordinary conversion's pixels are copied too.
    auto owned = [out](const vImage_Buffer& from) {
        const std::size_t bytes = from.rowBytes * from.height;
        void* data = std::malloc(bytes ? bytes : 1);
        if (!data) return false;
        std::memcpy(data, from.data, bytes);
        *out = vImage_Buffer{data, from.height, from.width, from.rowBytes};
        return true;
    };
    if (rep->samplesPerPixel() == 4 && (rep->bitmapFormat() & NSBitmapFormatAlphaFirst)) {
        vImage_Buffer own{};
        const int answer = NSImage2VImage(image, &own);
        return answer && owned(own) ? answer : 0;
    }
    if (rep->samplesPerPixel() == 4 && rep->bytesPerRow() / rep->pixelsWide() == 4) {
        // Red, green, blue and a fourth byte that is not alpha first.
        const std::size_t w = std::size_t(rep->pixelsWide()), h = std::size_t(rep->pixelsHigh());
        auto* data = static_cast<UInt8*>(std::malloc(w * h * 4));
        if (!data) return 0;
        for (std::size_t y = 0; y < h; ++y) {
            const UInt8* s = rep->row(long(y));
            UInt8* d = data + y * w * 4;
            for (std::size_t x = 0; x < w; ++x, s += 4, d += 4)
                d[0] = 255, d[1] = s[0], d[2] = s[1], d[3] = s[2];
        }
        *out = vImage_Buffer{data, h, w, w * 4};
        return 3;
    }
    const NSImagePtr converted = setImage_ARGB(image);
    if (!converted) return 0;
    vImage_Buffer over{};
    return NSImage2VImage(converted.get(), &over) == 1 && owned(over) ? 1 : 0;
}
