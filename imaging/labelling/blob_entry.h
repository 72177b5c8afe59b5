// Blob entries: one labelled area of an image as the bump check and its setting panels keep it.
//
// The panels and the checks read and update the entries by key; here the keys are the members:
//   "count" count, "count2" count2, "index" index, "rect" rect, "rect2" rect2,
//   "labelNum" labelNum, "RP" RP, "EB" extraInGold.
#pragma once

#include <vector>

namespace q7n::labelling {

// A bounding box: x, y of its top-left pixel, width, height (y grows downward).
struct BlobRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    friend bool operator==(const BlobRect&, const BlobRect&) = default;
};

struct BlobEntry {
    long count = 0;           // pixel count of the blob when it was found
    long count2 = 0;          // pixel count of the blob that matched this reference; 0 when none
    long index = 0;           // teaching: place in the list; inspection: the zone found, -1 none
    BlobRect rect;            // bounding box of the blob
    BlobRect rect2;           // bounding box of the matching blob at inspection; zero before
    long labelNum = 0;        // label of the blob in the label map
    double RP = 0;            // colour ratio of the matching blob; 2.0 for a lopsided one
    bool extraInGold = false; // the "EB" key: found inside the inner gold rectangle
};

using BlobArray = std::vector<BlobEntry>;

} // namespace q7n::labelling
