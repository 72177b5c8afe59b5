// The toolbox's own pixel transfer: CopyBits, CopyMask and CopyDeepMask between pixel maps of 1,
// 16 and 32 bits. The system's copies go through the copy emulation (platform/qd/copy_bits.h);
// these calls serve the cases the emulation hands down and the few callers that ask for them.
//
// Maps are passed as BitMap pointers, as the toolbox took them, and are always the leading
// fields of a PixMap record (every caller passes *pixMapHandle or a port's pixel map), so the
// depth is the record's pixelSize.
//
// Rules of this layer, where the toolbox leaves room:
//  - Scaling takes the nearest source pixel: destination column x reads source column
//    srcRect.left + (x - dstRect.left) * width(srcRect) / width(dstRect), rows alike.
//  - Only destination pixels inside the destination map's bounds, inside maskRgn (in destination
//    coordinates, when given) and whose source pixel lies inside the source map's bounds are
//    written; nothing is ever written outside the destination's pixel memory.
//  - A copy within one map whose rectangles overlap reads the source as it was before the call.
//  - Colours travel as 8-bit channels: a 5-bit channel widens by bit replication and narrows by
//    c >> 3; a one-bit pixel is black (set) or white (clear). A 32-bit destination gets alpha
//    255, except srcCopy between two 32-bit maps, which copies the whole pixel.
//  - Modes: srcCopy (and ditherCopy, hilite and any mode not listed) copies; the boolean modes act
//    per channel with black as the ink (srcOr = s & d, srcXor = d ^ ~s, srcBic = d | ~s; the
//    notSrc forms invert s first, notSrcCopy copies ~s); blend weighs by the current port's op
//    colour, addPin and subPin pin to it, addOver and subOver wrap, addMax and adMin take the
//    larger and the smaller, transparent skips source pixels equal to the port's back colour.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect,
              short mode, RgnHandle maskRgn);

// Copies source pixels where the mask is black: a one-bit mask selects, a deeper mask weighs each
// channel (black takes the source, white keeps the destination). maskRect has the size of srcRect
// and is read at the same offsets as the source.
void CopyMask(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits, const Rect* srcRect,
              const Rect* maskRect, const Rect* dstRect);
// CopyMask with a transfer mode and a mask region.
void CopyDeepMask(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits, const Rect* srcRect,
                  const Rect* maskRect, const Rect* dstRect, short mode, RgnHandle maskRgn);

// Moves the pixels of r (within the current port's bounds) by dh, dv; pixels moved out of r are
// lost. The part of r that no moved pixel covers is erased with the back colour and becomes
// updateRgn (when given), so that the caller can draw only what came into view.
void ScrollRect(const Rect* r, short dh, short dv, RgnHandle updateRgn);
