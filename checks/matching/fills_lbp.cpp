// Scanline seed fills with an explicit stack, and the local binary pattern operations.
#include "checks/matching/fills_lbp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "checks/matching/buffers_impl.h"
#include "checks/matching/filters.h"

using namespace q7n::matching;

namespace {

// Labels connected regions from a seed and turns pictures into codes that compare each pixel with
// its eight neighbours. The three public fills differ in their match test and in how they read the
// colour; the shared fill takes a whole horizontal span at a time, and stacks one seed for each
// run of matching pixels found in the rows above and below. The pattern functions work from a copy
// of the picture and pass a per-pixel rule to lbpPass, which replaces the buffer at the end. The
// histogram just reads its buffer and adds up weights by code.
constexpr std::size_t kMaxPendingSeeds = 16383;

bool lbpUsable(const vImage_Buffer* b) {
    return b && b->data && b->width && b->height;
}

template <typename Match>
Rect fill(const vImage_Buffer* b, UInt16* labels, UInt16 label, int x0, int y0, UInt32 colour,
          bool paintRGBWord, Boolean paint, long* counter, Match match) {
    // The box starts inside out, so the first span sets all four sides. Coordinates are kept as
    // short here and on the stack, so the buffer's sides must fit in that type.
    Rect box{32000, 32000, -32000, -32000};
    if (counter) *counter = 0;
    long count = 0;
    // Label 0 is refused because it means free: pixels taken under it would match again and the
    // fill would not end.
    if (lbpUsable(b) && labels && label != 0) {
        int W = int(b->width), H = int(b->height);
        auto pix = [&](int x, int y) { return rowOf(*b, std::size_t(y)) + 4 * std::size_t(x); };
        auto lab = [&](int x, int y) -> UInt16& {
            // Labels are packed by width, without the spare bytes that a pixel row may have.
            return labels[std::size_t(y) * std::size_t(W) + std::size_t(x)];
        };
        // The label is tested as well as the colour, so a pixel painted with a colour that matches
        // again is not taken twice.
        auto takes = [&](int x, int y) { return lab(x, y) == 0 && match(pix(x, y)); };
        UInt8 rgb[3];
        if (paintRGBWord) {
            rgb[0] = UInt8(colour >> 8), rgb[1] = UInt8(colour >> 16), rgb[2] = UInt8(colour >> 24);
        } else {
            // 0x00FF8000 gives R 255, G 128, B 0.
            rgb[0] = UInt8(colour >> 16), rgb[1] = UInt8(colour >> 8), rgb[2] = UInt8(colour);
        }
        std::vector<std::pair<short, short>> stack; // (row, column)
        bool overflow = false;
        int sx = x0, sy = y0;
        for (;;) {
            // A seed is tested again when it is popped, since an earlier span may have labelled it
            // in the meantime. A start point outside the buffer also ends here, with a count of 0.
            if (sx >= 0 && sx < W && sy >= 0 && sy < H && takes(sx, sy)) {
                // The span is L up to but not including R, and it can grow to the left of the
                // seed, so a seed may be any pixel of its run.
                int L = sx, R = sx + 1;
                while (L > 0 && takes(L - 1, sy)) --L;
                while (R < W && takes(R, sy)) ++R;
                for (int x = L; x < R; ++x) {
                    lab(x, sy) = label;
                    if (paint) std::memcpy(pix(x, sy) + 1, rgb, 3);
                    ++count;
                }
                box.top = std::min<short>(box.top, short(sy));
                box.bottom = std::max<short>(box.bottom, short(sy + 1));
                box.left = std::min<short>(box.left, short(L));
                box.right = std::max<short>(box.right, short(R));
                // One column more on each side makes the fill 8-connected. A span of columns 4 to
                // 6 (L = 4, R = 7) looks at columns 3 to 7 in the next rows; at the picture's
                // border the extra column is dropped.
                int from = L > 0 ? L - 1 : L, to = R < W ? R : R - 1;
                bool inRun[2] = {false, false};
                for (int c = from; c <= to && !overflow; ++c) {
                    for (int k = 0; k < 2 && !overflow; ++k) {
                        int ry = k == 0 ? sy - 1 : sy + 1;
                        if (ry < 0 || ry >= H) continue;
                        bool t = takes(c, ry);
                        // Just the first pixel of a run is stacked, as the span grown from it
                        // covers the rest. inRun remembers this separately for the row above (0)
                        // and below (1).
                        if (t && !inRun[k]) {
                            if (stack.size() >= kMaxPendingSeeds) {
                                std::fputs("ColorFill StackOver\n", stdout);
                                overflow = true;
                                break;
                            }
                            stack.emplace_back(short(ry), short(c));
                        }
                        inRun[k] = t;
                    }
                }
            }
            // On overflow the waiting seeds are dropped, but labels, paint, count and box agree on
            // what was taken.
            if (overflow || stack.empty()) break;
            sy = stack.back().first;
            sx = stack.back().second;
            stack.pop_back();
        }
    }
    if (counter) *counter = count;
    if (count == 0) return Rect{32000, 32000, -31999, -31999};
    return box;
}

// Result of an LBP pass: computes code(x, y) for every inner pixel into a zeroed block and copies
// it over the buffer (alpha 255, R = G = B = code, or three codes).
template <typename Code> void lbpPass(vImage_Buffer* b, Code code) {
    // The buffer stays unchanged until the final copy. That copy covers whole rows, so the spare
    // bytes after each row become 0 too, and a picture under 3 pixels wide or high becomes all 0.
    if (!lbpUsable(b)) return;
    std::size_t bytes = b->height * b->rowBytes;
    std::vector<UInt8> out(bytes, 0);
    vImage_Buffer o{out.data(), b->height, b->width, b->rowBytes};
    for (std::size_t y = 1; y + 1 < b->height; ++y)
        for (std::size_t x = 1; x + 1 < b->width; ++x) {
            UInt8* d = rowOf(o, y) + 4 * x;
            d[0] = 255;
            code(int(x), int(y), d);
        }
    std::memcpy(b->data, out.data(), bytes);
}

// The codes shift left before each new bit, so a picture where just the upper-left neighbour is
// brighter gives 128, and just the left one gives 1.
constexpr int kNbr[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}}; // (dx, dy)

inline const UInt8* at(const vImage_Buffer& b, int x, int y) {
    return rowOf(b, std::size_t(y)) + 4 * std::size_t(x);
}
inline int sum3(const UInt8* p) {
    return p[1] + p[2] + p[3];
}

// Centre mean M and the eight neighbour means of the improved pattern.
void means(const vImage_Buffer& b, int x, int y, int* M, int nm[8]) {
    // Each pixel is cut to a whole mean before the nine are averaged. A centre of 10 among eight
    // neighbours of 20 gives 170 / 9 = 18, so all eight exceed M.
    int total = sum3(at(b, x, y)) / 3;
    for (int k = 0; k < 8; ++k) {
        nm[k] = sum3(at(b, x + kNbr[k][0], y + kNbr[k][1])) / 3;
        total += nm[k];
    }
    *M = total / 9;
}

} // namespace

Rect vImageFill(const vImage_Buffer* buffer, UInt16* labels, UInt16 label, int x, int y, UInt8 v,
                UInt32 colour, Boolean paint, long* counter) {
    return fill(buffer, labels, label, x, y, colour, false, paint, counter,
                [v](const UInt8* p) { return p[1] == v || p[2] == v || p[3] == v; });
}

Rect vImageFill_3RGB(const vImage_Buffer* buffer, UInt16* labels, UInt16 label, int x, int y, UInt8 v,
                     UInt32 colour, Boolean paint, long* counter) {
    return fill(buffer, labels, label, x, y, colour, false, paint, counter,
                [v](const UInt8* p) { return p[1] == v && p[2] == v && p[3] == v; });
}

Rect vImageFill32(const vImage_Buffer* buffer, UInt16* labels, UInt16 label, int x, int y, UInt32 key,
                  UInt32 colour, Boolean paint, long* counter) {
    return fill(buffer, labels, label, x, y, colour, true, paint, counter, [key](const UInt8* p) {
        UInt32 w;
        // The compared word includes alpha, so pixels of equal colour but different alpha do not
        // match.
        std::memcpy(&w, p, 4);
        return w == key;
    });
}

void vImage_LBP(vImage_Buffer* buffer) {
    if (!lbpUsable(buffer)) return;
    vImage_Buffer src = *buffer;
    std::vector<UInt8> copy(static_cast<UInt8*>(buffer->data),
                            static_cast<UInt8*>(buffer->data) + buffer->height * buffer->rowBytes);
    src.data = copy.data();
    lbpPass(buffer, [&](int x, int y, UInt8* d) {
        int c = sum3(at(src, x, y)), code = 0;
        // The comparison is strict: equal neighbours give 0 bits, and a flat area has code 0.
        for (auto& n : kNbr) code = code * 2 + (c < sum3(at(src, x + n[0], y + n[1])));
        d[1] = d[2] = d[3] = UInt8(code);
    });
}

void vImage_LBP_RGB(vImage_Buffer* buffer, Boolean smoothCentre) {
    if (!lbpUsable(buffer)) return;
    std::size_t bytes = buffer->height * buffer->rowBytes;
    std::vector<UInt8> copy(static_cast<UInt8*>(buffer->data), static_cast<UInt8*>(buffer->data) + bytes);
    std::vector<UInt8> centre(copy);
    vImage_Buffer src{copy.data(), buffer->height, buffer->width, buffer->rowBytes};
    vImage_Buffer ctr{centre.data(), buffer->height, buffer->width, buffer->rowBytes};
    // Just the centre values are smoothed; the neighbours still come from the unblurred copy.
    if (smoothCentre) vImageBlur(&ctr, 3);
    lbpPass(buffer, [&](int x, int y, UInt8* d) {
        const UInt8* c = at(ctr, x, y);
        for (int ch = 1; ch < 4; ++ch) {
            int code = 0;
            for (auto& n : kNbr) code = code * 2 + (c[ch] < at(src, x + n[0], y + n[1])[ch]);
            d[ch] = UInt8(code);
        }
    });
}

void vImage_Magnitude_LBP(vImage_Buffer* buffer, int divisor) {
    if (!lbpUsable(buffer) || divisor < 1) return;
    std::vector<UInt8> copy(static_cast<UInt8*>(buffer->data),
                            static_cast<UInt8*>(buffer->data) + buffer->height * buffer->rowBytes);
    vImage_Buffer src{copy.data(), buffer->height, buffer->width, buffer->rowBytes};
    lbpPass(buffer, [&](int x, int y, UInt8* d) {
        int c = sum3(at(src, x, y)) / divisor, v = 0;
        // Both sums are divided before the subtraction. With divisor 3, a centre sum of 300 and
        // eight neighbour sums of 330 give 8 × 10 = 80; larger totals stop at 255.
        for (auto& n : kNbr) v += std::abs(c - sum3(at(src, x + n[0], y + n[1])) / divisor);
        d[1] = d[2] = d[3] = UInt8(std::min(v, 255));
    });
}

void vImage_Improved_LBP(vImage_Buffer* buffer) {
    if (!lbpUsable(buffer)) return;
    std::vector<UInt8> copy(static_cast<UInt8*>(buffer->data),
                            static_cast<UInt8*>(buffer->data) + buffer->height * buffer->rowBytes);
    vImage_Buffer src{copy.data(), buffer->height, buffer->width, buffer->rowBytes};
    lbpPass(buffer, [&](int x, int y, UInt8* d) {
        int M, nm[8], code = 0;
        means(src, x, y, &M, nm);
        for (int k = 0; k < 8; ++k) code = code * 2 + (nm[k] > M);
        d[1] = d[2] = d[3] = UInt8(code);
    });
}

UInt32* vImage_LBP_Histgram(const vImage_Buffer* buffer) {
    auto* h = static_cast<UInt32*>(std::calloc(256, sizeof(UInt32)));
    // An unusable buffer gives 256 zero counters, which the caller must still free; null means
    // that the allocation failed.
    if (!h || !lbpUsable(buffer)) return h;
    for (int y = 1; y + 1 < int(buffer->height); ++y)
        for (int x = 1; x + 1 < int(buffer->width); ++x) {
            int M, nm[8], code = 0;
            UInt32 w = 0;
            means(*buffer, x, y, &M, nm);
            for (int k = 0; k < 8; ++k) {
                code = code * 2 + (nm[k] > M);
                // A pixel counts by its contrast, not as 1: the centre of 10 among neighbours of
                // 20 adds 8 × 2 = 16 to counter 255, and a flat spot adds nothing.
                w += UInt32(std::abs(M - nm[k]));
            }
            h[code] += w;
        }
    return h;
}
