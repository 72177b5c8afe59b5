// Colour markers and gravity centres: the median ("gravity") centre of a colour's pixels, and the
// search for a marker printed in one primary colour.
#pragma once

#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// Gravity centre of the pixels of a colour in rect: the median row and column, each with the
// fraction E / F of the matches of that line before and after the median pixel. The integer
// position goes to point (when given); (0, 0) without a pixel of the colour (point untouched).
// 16 bits: a pixel matches on its word. 32 bits: 0, 0x001F, 0x03E0, 0x7C00 name opaque black,
// blue, green, red, 0x00FFFFFF matches itself, any other colour means opaque white.
// A single matching pixel gives its own position.
DoublePoint GetGravity(PixMapHandle map, Rect rect, Point* point, long colour);
// Brightness-weighted centre: the first row and the first column at which the running sum of
// the pixels' channel sums reaches half the total.
Point GetGravity(PixMapHandle map, Rect rect);
// Gravity points of the four quadrants of rect: top-left, top-right, bottom-right, bottom-left.
void GetFourGravity(PixMapHandle map, Rect* rect, Point* points, long colour);
// Orientation in degrees of the longer quadrant diagonal when the two diagonals differ enough
// (ratio above 1.5 or below 0.75); 0 for a roughly round or square shape.
long double GetShapeAngle(PixMapHandle map, Rect rect, long colour);
// Opens the image information panel (the stamp editors register it); 0 until then.
short ShowHistogram(OpaqueGrafPtr* port);
// Every pixel of rect becomes the pure channel colour (0 red, 1 green, 2 blue) when neither other
// 5-bit channel reaches the channel plus margin, else black; alpha is kept. Other channels do
// nothing.
void RorGorBDoEffector(PixMapHandle map, Rect rect, short channel, short margin);
// The centre of a marker of one primary colour: the colour isolated (RorGorBDoEffector), its
// largest block kept white (GetLargeBlock), holes filled and noise removed, then the cross centre
// (kind 3) or the reshaped marker's centre. rect is not changed.
DoublePoint GetRGBMarker(PixMapHandle map, Rect* rect, short channel, short margin, short kind);

namespace q7n::imaging {

// The marker analysis of the inspection run that GetRGBMarker uses; the inspection run fills it
// (it lies above this layer). Until then GetRGBMarker stops after isolating the block: the fill
// names the debt once and leaves the block as it is, and the centre stays at 0, 0.
struct MarkerAnalysis {
    static constexpr const char* kHookBag = "imaging.markerAnalysis";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    Slot<void(PixMapHandle map, Rect* rect)> seedFill2{"seedFill2", notRegistered};
    Slot<short(PixMapHandle map, Rect* rect, short size)> cutNoiseDot{
        "cutNoiseDot", [](PixMapHandle, Rect*, short) -> short { return 0; }};
    Slot<short(PixMapHandle map, Rect* rect, long value, DoublePoint* centre)> crossMarkerCenter{
        "crossMarkerCenter", [](PixMapHandle, Rect*, long, DoublePoint*) -> short { return 0; }};
    Slot<DoublePoint(PixMapHandle map, Rect* rect, short value)> reShapeMarker{
        "reShapeMarker", [](PixMapHandle, Rect*, short) {
            return DoublePoint{0, 0};
        }};

    static void notRegistered(PixMapHandle map, Rect* rect);
};

inline MarkerAnalysis& markerAnalysis() {
    return q7n::hooks::Hooks<MarkerAnalysis>::get();
}

// GetGravity over the pixels whose value (16 bits: the word; 32 bits: 0xAARRGGBB) equals value
// exactly, without the colour mapping.
DoublePoint GetGravityOfValue(PixMapHandle map, Rect rect, Point* point, UInt32 value);

// The image information panel, owned by the stamp editors.
struct ImageInfoHooks {
    static constexpr const char* kHookBag = "imaging.imageInfo";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    Slot<short(OpaqueGrafPtr* port)> openImageInfoWin{"openImageInfoWin",
                                                      [](OpaqueGrafPtr*) -> short { return 0; }};
};

} // namespace q7n::imaging

extern template class q7n::hooks::Hooks<q7n::imaging::MarkerAnalysis>;
extern template class q7n::hooks::Hooks<q7n::imaging::ImageInfoHooks>;
