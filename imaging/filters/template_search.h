// The masked template search of 16-bit worlds, the edge count, the channel maximum and the
// two-tone threshold.
//
// 16-bit pixels are big-endian words with the spare bit 15 (the seed fills' mark). Every kernel
// here clears that bit before it takes red, so a marked picture compares and counts like its
// unmarked self. The distance and the edge count have a vector path (eight pixels per step) chosen
// at run time by gHasSSE; the plain path gives the same numbers, bit for bit.
#pragma once

#include "imaging/pixels/pixels.h"
#include "platform/system/hooks.h"

// The masked sum of squared channel differences (dR² + dG² + dB²) between r's size of pixels
// from image.pixPtr and templ.pixPtr; a mask word (from mask.pixPtr; no mask when that pointer is
// none) with any of bits 10-15 set leaves its pixel out. After each row the partial sum is
// compared with limit and the walk stops, returning it, once it is greater. `at` is not used.
unsigned long SSE_FindPic_Local16(PixBases image, PixBases templ, PixBases mask, Rect r, Point at,
                                  unsigned long limit);

// Searches each template of the list (ended by none) for its templRect inside search (clipped in
// place to the image's bounds), nearest positions first in square rings around templRect's
// top-left, leaving out the pixels masked in mask (at maskRect; mask may be none). points holds one
// entry per template: (-1, -1) on entry asks for one evaluation only; on return the displacement
// of the template's best position from templRect's top-left. bestIndex receives the index of the
// best template. Returns 100 - 1.07 * sqrt(best / unmasked pixels), limited to 0..100; 0 when the
// search rectangle is smaller than the template (points untouched) or every pixel is masked.
// Positions where the template would leave the image are not compared.
short VecFind16WithMask(GWorldPtr image, GWorldPtr mask, GWorldPtr* templates, Rect* search, Rect* maskRect,
                        Rect* templRect, Point* points, short* bestIndex);

// The computer-vision template search of the matching library, reached through the slot it
// fills at start-up; 0 (nothing found) while it is not filled.
int VecFind16(GWorldPtr image, GWorldPtr* templates, Rect* searchRect, Rect* objectRect, Point* offsets,
              short* best);

namespace q7n::filters {
struct TemplateSearchHooks {
    static constexpr const char* kHookBag = "imaging.templateSearch";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    Slot<int(GWorldPtr image, GWorldPtr* templates, Rect* searchRect, Rect* objectRect, Point* offsets,
             short* best)>
        cvVecFind16{"cvVecFind16", [](GWorldPtr, GWorldPtr*, Rect*, Rect*, Point*, short*) { return 0; }};
};

inline TemplateSearchHooks& templateSearchHooks() {
    return q7n::hooks::Hooks<TemplateSearchHooks>::get();
}
} // namespace q7n::filters

// The edge count of a 16-bit world over r (clipped to the world): for every pixel with a right and
// a lower neighbour inside r, the largest channel's Roberts cross (c - a)² + (d - b)² of its 2 × 2
// block, g, contributes min(31, 3g / 32). 0 when r has fewer than two rows or columns.
long SSE_EdgeCount16(GWorldPtr world, Rect r);

// Every pixel of the rectangle shrunk by the radius (size, at most 7) becomes the channel-wise
// maximum of its (2r+1) × (2r+1) neighbourhood in a copy of the world; nothing for size <= 0.
// 16- and 32-bit worlds. MaxColor16 takes the vector path when gHasSSE allows; CPUMaxColor16 is
// the plain twin.
void MaxColor16(GWorldPtr world, Rect rect, short size);
void CPUMaxColor16(GWorldPtr world, Rect rect, short size);

// Two tones: a pixel whose channel mean (R + G + B) / 3 is above percent of the channel's full
// scale becomes white (16 bits 0x7FFF; 32 bits alpha 0 and red, green, blue 255), any other 0.
void BW(GWorldPtr world, Rect rect, short percent);

extern template class q7n::hooks::Hooks<q7n::filters::TemplateSearchHooks>;
