// Contrast curves. The table is exact integer work from one formula; a test pins its checksum so
// that no later change shifts a curve silently.
#include "imaging/filters/contrast.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/pixels/pixel_area.h"
#include "platform/qd/copy_bits.h"
#include "platform/services/machine_info.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_wrappers.h"

// Builds a table of contrast curves once and then pushes the channels of a rectangle through one
// of its rows. makeCoustomHiconTable fills the table and, through updateBumpPic, the bump worlds;
// HiContrast, HiContrast2 and preparBump call it on first use, but HiContrast3 relies on its
// caller. A code is split by contrastHalves into a slope and a shift, which pick the row, or hand
// the rectangle to binarise at the hardest slope. HiContrast2 picks a row for each pixel from a
// reference picture. The table, the worlds and their two flags are shared by the whole process.
std::int16_t expCustom[32][32][32];
Boolean makeCoustomOk = false;
// An entry stays null when its world could not be created, so test it before use, as preparBump
// does.
GWorldPtr bump64[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
// Set after one pass over the five worlds even if some failed, so a failed one is not tried again.
Boolean bumpWMaked = false;

namespace {

using q7n::px::PixelArea;

// The base curve of softness k at x: a line through (16, 16) of slope 16 / (k + 1), cut to 0..31.
int baseCurve(int k, int x) {
    // The slope falls as k grows. k = 15 gives slope 1 and returns x; k = 0 gives slope 16, so 15,
    // 16 and 17 become 0, 16 and 31; k = 31 gives slope 0.5, so 0..31 becomes 8..23.
    const double v = 16.0 / double(k + 1) * double(x - 16) + 16.0;
    const int c = int(std::trunc(v));
    return c < 0 ? 0 : (c >= 32 ? 31 : c);
}

const BitMap* bitsOf(PixMapHandle pm) {
    return reinterpret_cast<const BitMap*>(*pm);
}

// The hardest curve: the band binarisation at the level the shift gives.
void binarise(PixMapHandle pm, const Rect& rect, int t) {
    Rect r = rect;
    // Turns the shift into a level that falls as t rises: t = -16 gives 96, 0 gives 46 and 15
    // gives 0.
    q7n::filters::contrastHooks().toBandWhite(pm, &r, 4, long((15 - t) * 100 / 32), 0, 0, 0);
}

void applyRow(const PixelArea& a, const std::int16_t* row) {
    if (a.depth() == 16) {
        UInt16 map16[32];
        // Entries must lie in 0..31, as the table's do, or the packed fields would run into each
        // other. The top bit of the pixel comes out clear.
        for (int c = 0; c < 32; ++c) map16[c] = UInt16(row[c]);
        for (int v = a.r.top; v < a.r.bottom; ++v) {
            UInt8* p = a.at(a.r.left, v);
            for (int h = a.r.left; h < a.r.right; ++h, p += 2) {
                const unsigned w = unsigned(p[0] << 8 | p[1]);
                store16(p, UInt16(map16[(w >> 10) & 31] << 10 | map16[(w >> 5) & 31] << 5 | map16[w & 31]));
            }
        }
        return;
    }
    std::uint8_t map8[256];
    // One lookup per byte replaces shifting each channel twice; p[0], the alpha, is not touched.
    q7n::filters::curveRowTo8(row, map8);
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        UInt8* p = a.at(a.r.left, v);
        for (int h = a.r.left; h < a.r.right; ++h, p += 4) {
            p[1] = map8[p[1]];
            p[2] = map8[p[2]];
            p[3] = map8[p[3]];
        }
    }
}

} // namespace

namespace q7n::filters {

ContrastCode contrastHalves(long code) {
    // Going through unsigned bits keeps the halves independent, each with its own sign: code -1
    // gives s = -1 and t = -1, the row expCustom[14][15].
    const auto s = std::int16_t(std::uint32_t(code) >> 16);
    const auto t = std::int16_t(std::uint32_t(code) & 0xFFFF);
    return ContrastCode{std::clamp<int>(s, -15, 16), std::clamp<int>(t, -16, 15)};
}

void curveRowTo8(const std::int16_t* row, std::uint8_t out[256]) {
    // The low three bits are lost even on the identity row: 200 to 207 all become 200, and 255
    // becomes 248.
    for (int c = 0; c < 256; ++c) out[c] = std::uint8_t(row[c >> 3] << 3);
}

} // namespace q7n::filters

void makeCoustomHiconTable(short) {
    for (int k = 0; k < 32; ++k)
        for (int j = 0; j < 32; ++j)
            for (int i = 0; i < 32; ++i) {
                // j slides the input along the curve. An x outside 0..31 goes straight to black or
                // white, bypassing the slope: at k = 31, x = 0 gives 8 but x = -1 gives 0.
                const int x = i + j - 16;
                expCustom[k][j][i] = std::int16_t(x < 0 ? 0 : (x > 31 ? 31 : baseCurve(k, x)));
            }
    updateBumpPic(0);
    makeCoustomOk = true;
}

void updateBumpPic(short) {
    if (bumpWMaked) return;
    const Rect frame{0, 0, 64, 64};
    for (int n = 0; n < 5; ++n) {
        GWorldPtr w = nullptr;
        if (QDNewGWorld(&w, getDepth(), &frame, nullptr, nullptr, 0) != noErr || !w) continue;
        PixMapHandle pm = QDGetGWorldPixMap(w);
        QDLockPixels(pm);
        // A picture that cannot be had leaves its world black: no bump at all.
        std::memset(GetPixBaseAddr(pm), 0, std::size_t(GetPixRowBytes(pm)) * 64);
        if (PicHandle pic = QDGetPicture(short(3000 + n))) {
            const q7n::qd::SavedGWorld drawing(w);
            QDDrawPicture(pic, &frame);
        }
        bump64[n] = w;
    }
    bumpWMaked = true;
}

void preparBump(PixMapHandle pixMap, short n) {
    if (!makeCoustomOk) makeCoustomHiconTable(0);
    if (n < 1 || n > 5 || !bump64[n - 1] || !pixMap || !*pixMap) return;
    PixMapHandle src = QDGetGWorldPixMap(bump64[n - 1]);
    const Rect from = (**src).bounds, to = (**pixMap).bounds;
    QDCopyBits(bitsOf(src), bitsOf(pixMap), &from, &to, 0, nullptr);
}

void HiContrast3(PixMapHandle pixMap, Rect rect, long code) {
    PixelArea a;
    if (!q7n::px::areaOf(pixMap, rect, a)) return;
    const auto [s, t] = q7n::filters::contrastHalves(code);
    if (s == -15) {
        binarise(pixMap, a.r, t);
        return;
    }
    // The table must be filled by now; before that its entries are zero and the rectangle would
    // turn black.
    applyRow(a, expCustom[s + 15][t + 16]);
}

void HiContrast(PixMapHandle pixMap, Rect rect, long, long code) {
    if (!makeCoustomOk) makeCoustomHiconTable(0);
    HiContrast3(pixMap, rect, code);
}

void HiContrast2(PixMapHandle image, PixMapHandle reference, Rect rect, long bump, long code) {
    if (!makeCoustomOk) makeCoustomHiconTable(0);
    PixelArea ref;
    if (!reference || !q7n::px::mapOf(reference, ref) || std::labs(bump) <= 1) {
        HiContrast3(image, rect, code);
        return;
    }
    PixelArea a;
    if (!q7n::px::areaOf(image, rect, a)) return;
    const auto [s, t] = q7n::filters::contrastHalves(code);
    if (s == -15) {
        binarise(image, a.r, t);
        return;
    }
    const unsigned d = bump >= 0 ? 3 : 2;
    // The reference must cover the whole rectangle pixel for pixel; otherwise the image's own
    // rectangle serves (its copy, as the image is rewritten while it is read).
    GWorldPtr temp = nullptr;
    const int rw = rect.right - rect.left, rh = rect.bottom - rect.top;
    const Rect& rb = ref.bounds();
    // Sizes are compared with the rectangle as passed, before clipping, because the reference is
    // addressed relative to its corner.
    if (rb.right - rb.left != rw || rb.bottom - rb.top != rh) {
        if (QDNewGWorld(&temp, short(a.depth()), &rect, nullptr, nullptr, 0) != noErr || !temp) return;
        PixMapHandle tpm = QDGetGWorldPixMap(temp);
        QDCopyBits(bitsOf(image), bitsOf(tpm), &rect, &rect, 0, nullptr);
        q7n::px::mapOf(tpm, ref);
    }
    const int bpp = a.bytesPerPixel();
    const Rect& b = ref.bounds();
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        UInt8* p = a.at(a.r.left, v);
        for (int h = a.r.left; h < a.r.right; ++h, p += bpp) {
            // Offsets count from rect, not from the clipped a.r, so a rectangle that overhangs the
            // map still meets the matching reference pixels.
            const UInt8* q = ref.at(b.left + h - rect.left, b.top + v - rect.top);
            // The level reaches at most 10 for d = 3 and 15 for d = 2, at either depth.
            const unsigned level = ref.depth() == 16 ? (load16(q) & 31u) / d : unsigned(q[1]) / (8 * d);
            // A brighter reference means a lower k and a steeper curve: s = 0 under white with d =
            // 3 gives 15 - 10 = 5. The floor of 0 keeps the index inside the table.
            const int k = std::max(0, s + 15 - int(level));
            const std::int16_t* row = expCustom[k][t + 16];
            if (bpp == 2) {
                const unsigned w = load16(p);
                store16(p, UInt16(row[(w >> 10) & 31] << 10 | row[(w >> 5) & 31] << 5 | row[w & 31]));
            } else {
                p[1] = UInt8(row[p[1] >> 3] << 3);
                p[2] = UInt8(row[p[2] >> 3] << 3);
                p[3] = UInt8(row[p[3] >> 3] << 3);
            }
        }
    }
    if (temp) QDDisposeGWorld(temp);
}

Q7N_HOOK_BAG(q7n::filters::ContrastHooks)
