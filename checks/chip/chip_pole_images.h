// The pixel work of the chip editor's image experiments, apart from its window: the colour paint
// around a rectangle's mean colour and the difference image of the fillet and the electrode
// lightings. Buffers are 32-bit ARGB (bytes alpha, red, green, blue).
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/vimage_buffer.h"

// The lighting world an item of the editor's lighting pop-up shows: item 1 is the fillet world 9,
// every other item the world of its own number.
int chipWorldOfLightingItem(int item);

// Within the pixel rectangle (left, top inclusive; right, bottom exclusive; clipped to the
// source), paints green (red 0, green 255, blue 0) into painted every pixel whose red, green and
// blue in source each lie within 32 of the rectangle's mean (squared difference at most 1,024).
// painted has the source's size; nothing happens for an empty rectangle or another size.
void paintNearMeanColour(const vImage_Buffer& source, vImage_Buffer* painted, long left, long top, long right,
                         long bottom);

// The world 9 image minus the world 2 image per channel (negative results 0), then the gamma;
// written into nine. False, nine unchanged, when the sizes differ or a buffer is missing.
bool chipWorldDifference(vImage_Buffer* nine, const vImage_Buffer& two, double gamma);
