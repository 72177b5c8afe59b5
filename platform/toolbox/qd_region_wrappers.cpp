// The region calls of the wrapper seam, forwarding to the region layer.
#include "platform/toolbox/qd_region_wrappers.h"

// Each call here goes straight to the region function of the same name, with the arguments in the
// same order, and keeps no state of its own. Nothing is checked on the way, so null handles,
// failed allocations and error codes are dealt with by the region layer or reach the caller as
// they are.
RgnHandle QDNewRgn() {
    return NewRgn();
}
void QDDisposeRgn(RgnHandle rgn) {
    DisposeRgn(rgn);
}
void QDCopyRgn(RgnHandle srcRgn, RgnHandle dstRgn) {
    CopyRgn(srcRgn, dstRgn);
}
void QDDiffRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn) {
    DiffRgn(srcRgnA, srcRgnB, dstRgn);
}
Boolean QDEmptyRgn(RgnHandle rgn) {
    return EmptyRgn(rgn);
}
Boolean QDEqualRgn(RgnHandle rgnA, RgnHandle rgnB) {
    return EqualRgn(rgnA, rgnB);
}
void QDInsetRgn(RgnHandle rgn, short dh, short dv) {
    InsetRgn(rgn, dh, dv);
}
void QDOffsetRgn(RgnHandle rgn, short dh, short dv) {
    OffsetRgn(rgn, dh, dv);
}
Boolean QDRectInRgn(const Rect* r, RgnHandle rgn) {
    return RectInRgn(r, rgn);
}
void QDRectRgn(RgnHandle rgn, const Rect* r) {
    RectRgn(rgn, r);
}
void QDSectRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn) {
    SectRgn(srcRgnA, srcRgnB, dstRgn);
}
void QDSetEmptyRgn(RgnHandle rgn) {
    SetEmptyRgn(rgn);
}
// The edges come as left, top, right, bottom, whereas a Rect lists top and left first; four shorts
// swapped by mistake would still compile.
void QDSetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom) {
    SetRectRgn(rgn, left, top, right, bottom);
}
void QDUnionRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn) {
    UnionRgn(srcRgnA, srcRgnB, dstRgn);
}
void QDXorRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn) {
    XorRgn(srcRgnA, srcRgnB, dstRgn);
}
OSStatus QDHandleToRgn(Handle oldRegion, RgnHandle region) {
    return HandleToRgn(oldRegion, region);
}
Boolean QDIsRegionRectangular(RgnHandle region) {
    return IsRegionRectangular(region);
}
OSErr QDBitMapToRegion(RgnHandle region, const BitMap* bMap) {
    return BitMapToRegion(region, bMap);
}
void QDMapRgn(RgnHandle rgn, const Rect* srcRect, const Rect* dstRect) {
    MapRgn(rgn, srcRect, dstRect);
}
// Any non-zero Boolean becomes exactly 1, so callers may compare the int with 1.
int QDPtInRgn(Point pt, RgnHandle rgn) {
    return PtInRgn(pt, rgn) ? 1 : 0;
}
