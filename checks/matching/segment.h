// Colour segmentation by a linked pyramid of 2 × 2 means, two levels deep.
//
// Each pixel is linked to the nearest-coloured of its candidate parents one level up (the parents
// whose 4 × 4 footprint covers it) when that distance is below the link threshold; each parent's
// colour is then the mean of what is linked to it. Neighbouring top-level blocks whose colours are
// within the join threshold (Euclidean on blue, green, red) become one region, and every pixel takes
// its region's mean colour. A pixel or block that links nowhere keeps its own colour.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace q7n::matching {

using SegmentColour = std::array<std::uint8_t, 3>;

// pixels: width × height colours row by row; width and height multiples of 4 (anything else is
// answered unchanged). Returns the segmented colours in the same order.
std::vector<SegmentColour> pyramidSegmentation(const std::vector<SegmentColour>& pixels, int width,
                                               int height, double linkThreshold, double joinThreshold);

} // namespace q7n::matching
