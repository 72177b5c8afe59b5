// Contrast curves: the process-wide curve table, the five bump pictures and the operators that
// map every channel of a rectangle of a 16- or 32-bit pixel map through one curve of the table.
//
// A contrast code is a 32-bit value of two signed 16-bit halves: the high half s (slope step,
// -15..16) and the low half t (shift, -16..15). It selects the curve expCustom[s + 15][t + 16];
// the code 0 is the identity curve on the 5-bit scale. Halves outside their ranges are clamped to
// the nearest row, so no code reads outside the table. s = -15 is the hardest curve: the rectangle
// is binarised instead, by the registered band kernel (nothing happens while none is registered).
//
// The table and the bump worlds are built once, on first use, and kept for the life of the
// process. Main thread only.
#pragma once

#include <cstdint>

#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw.h"

// [k][j][i]: k the softness (0 steepest, 15 identity slope, 31 flattest), j the shift (16 none),
// i the input channel on the 5-bit scale; every entry is an output channel 0..31.
extern std::int16_t expCustom[32][32][32];
extern Boolean makeCoustomOk;
// The bump pictures 1 to 5 (64 x 64 at the display depth) once bumpWMaked is set.
extern GWorldPtr bump64[5];
extern Boolean bumpWMaked;

// Fills the table, builds the bump pictures and sets makeCoustomOk; the argument is ignored.
void makeCoustomHiconTable(short unused);
// Once per process: the five bump worlds, drawn from picture resources 3000 to 3004. A missing
// picture leaves its world black. The argument is ignored.
void updateBumpPic(short unused);
// Builds the table if needed; for n = 1..5 copies bump picture n scaled over the whole bounds of
// the pixel map; other n change nothing.
void preparBump(PixMapHandle pixMap, short n);
// Maps the rectangle through the curve of code, in place; the first long is ignored.
void HiContrast(PixMapHandle pixMap, Rect rect, long unused, long code);
// HiContrast without building the table: the caller has built it.
void HiContrast3(PixMapHandle pixMap, Rect rect, long code);
// The curve's softness lowered pixel by pixel by the reference's brightness (its blue field / d at
// 16 bits, its red byte / 8d at 32 bits; d = 3 for bump >= 0, else 2). Without a reference or
// with |bump| <= 1 it is HiContrast3. A reference whose size is not the rectangle's is replaced
// by a copy of the image's rectangle.
void HiContrast2(PixMapHandle image, PixMapHandle reference, Rect rect, long bump, long code);

namespace q7n::filters {

// The two halves of a contrast code, clamped to the table's rows.
struct ContrastCode {
    int s, t;
};
ContrastCode contrastHalves(long code);

// The binarisation the hardest curve hands over to (mode 4 of the band binarisation, which lives
// with the inspection run above this layer; the application fills it at start-up). Without it the
// hardest curve leaves the pixels as they are.
struct ContrastHooks {
    static constexpr const char* kHookBag = "imaging.contrast";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    Slot<int(PixMapHandle map, const Rect* rect, short mode, long level, short tolerance, short inset,
             unsigned char shape)>
        toBandWhite{"toBandWhite",
                    [](PixMapHandle, const Rect*, short, long, short, short, unsigned char) { return 0; }};
};

inline ContrastHooks& contrastHooks() {
    return q7n::hooks::Hooks<ContrastHooks>::get();
}

// The 32 x 8-bit table a curve row gives 32-bit channels: T[c >> 3] << 3.
void curveRowTo8(const std::int16_t* row, std::uint8_t out[256]);

} // namespace q7n::filters

extern template class q7n::hooks::Hooks<q7n::filters::ContrastHooks>;
