// Regions made from pixels: the pixels of one colour, or of one class of colours, of a 16- or
// 32-bit pixel map become a region; intersection and complement of regions computed through
// pixels; region mapping between rectangles; one step of shaving one-pixel lines off an area.
//
// Every function here hands back a new region the caller owns, or none (nullptr).
#pragma once

#include "imaging/pixels/pixels.h"
#include "platform/toolbox/regions.h"

// Selectors of myBitMapToRegion besides an exact colour.
enum : long {
    kRgnSelectMarked = -1,   // painted mark set (bit 15, or bit 31)
    kRgnSelectNotWhite = -2, // anything but white
    kRgnSelectNotBW = -3,    // neither white nor black
    kRgnSelectDark = -4,     // 32 bits: red, green and blue all at most 31; 16 bits: nothing
};

// The data part of a region written here holds at most this many 16-bit words.
constexpr int kBitMapRgnMaxWords = 16000;

// The region of the pixels of rect the selector takes, written directly as a classic region;
// none for an empty rect, a region of 16,000 data words or more, or no memory. Pixels of rect
// outside the map are never selected.
RgnHandle myBitMapToRegion(PixMapHandle pm, Rect rect, long selector);

// The region of the marked pixels of rect (top bit of the first stored byte).
RgnHandle Fill2Rgn(PixMapHandle pm, Rect rect);
// The region of the pixels of rect equal to colour, compared as Pic2Rgn compares.
RgnHandle Fill2Rgn(PixMapHandle pm, Rect rect, long colour);
// keep != 0: the pixels equal to colour; keep == 0: those not equal. A pixel is compared as it
// lies in memory read in host order, a 16-bit pixel widened with its sign; callers pass 0.
RgnHandle Pic2Rgn(PixMapHandle pm, Rect rect, long colour, unsigned char keep);
RgnHandle Pic2RgnThisColor(PixMapHandle pm, Rect rect, long colour);
RgnHandle Pic2RgnRejectColor(PixMapHandle pm, Rect rect, long colour);

// result = the pixel-exact intersection of a and b (empty when they do not meet or no world).
void AndRgn(RgnHandle a, RgnHandle b, RgnHandle result);
// Replaces region by the part of rect outside it (or of its own bounds); unchanged without world.
void NegRgn(RgnHandle region, Rect rect);
void NegRgn(RgnHandle region);

// 2 when enable is set and the handle holds the platform's newer region layout (first word 2,
// 32-bit length at byte 4 equal to the handle's size); 0 otherwise.
short checkRgnFormat(RgnHandle region, unsigned char enable);

// Maps region from one rectangle to the other in place: a move for equal sizes, else through
// pixels (with the toolbox mapping as fall-back).
void myMapRgn(RgnHandle region, Rect* from, Rect* to);

// One step of removing one-pixel lines and spurs of colour inside rect of the port's 16-bit
// pixels; returns the pixels removed by pattern (0 at other depths or without world).
short Shave(GrafPtr port, short colour, Rect rect);
