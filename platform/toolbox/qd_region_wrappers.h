// The region calls of the wrapper seam: each QD<Name> takes the arguments of the toolbox call
// <Name> and gives its result, reaching the region layer of regions.h. QDPtInRgn answers 0 or 1
// as an int, where the toolbox gave a Boolean.
#pragma once

#include "platform/toolbox/regions.h"

RgnHandle QDNewRgn();
void QDDisposeRgn(RgnHandle rgn);
void QDCopyRgn(RgnHandle srcRgn, RgnHandle dstRgn);
void QDDiffRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
Boolean QDEmptyRgn(RgnHandle rgn);
Boolean QDEqualRgn(RgnHandle rgnA, RgnHandle rgnB);
void QDInsetRgn(RgnHandle rgn, short dh, short dv);
void QDOffsetRgn(RgnHandle rgn, short dh, short dv);
Boolean QDRectInRgn(const Rect* r, RgnHandle rgn);
void QDRectRgn(RgnHandle rgn, const Rect* r);
void QDSectRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
void QDSetEmptyRgn(RgnHandle rgn);
void QDSetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom);
void QDUnionRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
void QDXorRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
OSStatus QDHandleToRgn(Handle oldRegion, RgnHandle region);
Boolean QDIsRegionRectangular(RgnHandle region);
OSErr QDBitMapToRegion(RgnHandle region, const BitMap* bMap);
void QDMapRgn(RgnHandle rgn, const Rect* srcRect, const Rect* dstRect);
int QDPtInRgn(Point pt, RgnHandle rgn);
