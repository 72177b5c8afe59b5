// Shape classification of one-colour blobs: a blob's pixels are spread over a coarse grid of cells
// (each cell's share of the pixels, all cells summing to 1000) and compared, in four quarter
// turns, with samples the list draws itself: rectangles plain and with corner ovals of 8, 16, 24
// and 28 pixels, an oval, a lozenge, a slanted bar, and the digits and letters. The answer is the
// nearest sample's name and the score 100 - sqrt(D) / 10 for its summed squared cell difference D
// (100 identical, 0 for "Unknow shape").
//
// The letters are drawn at text size 64 from the one font file shipped with the program
// (resources/fonts/DejaVuSans.ttf), so that the samples are the same on every machine.
//
// Main thread only: the shared list (OpenShapeClass) has no lock, and every classification
// rewrites the samples' bestDistance and bestTurn.
#pragma once

#include <cstdint>

#include "platform/lists/chain.h"
#include "platform/toolbox/quickdraw.h"

// Sample family bits of kindMask.
enum : std::int32_t {
    kShapeFamilyShapes = 1,
    kShapeFamilyDigits = 2,
    kShapeFamilyCapitals = 4,
    kShapeFamilySmallLetters = 8,
};

// One sample, or one query while it is being classified.
class CShape : public CNode {
public:
    static constexpr int kMaxCells = 121;

    // A cleared shape: no cells, no ink, no name.
    CShape();
    // Measures the blob in rect of map on a grid of rows × columns cells: the pixels that equal
    // color (16-bit maps: the stored 1-5-5-5 value; 32-bit maps: color widened to 32 bits, or the
    // opaque yellow 248, 248, 0) are counted, and each adds 1000 / count to its cell
    // (row-major, cell = row × rows + column). Places outside the map count nothing; other
    // depths count nothing.
    CShape(PixMapHandle map, Rect rect, short rows, short columns, short color);

    double cellShare[kMaxCells];
    double diffSquare[kMaxCells]; // per-cell squares of the last comparison (on the query)
    Rect blobBounds;
    double pixelShare;
    short blobColor;
    Boolean inkFound;
    double bestDistance; // to the last query; 1000000 while not compared
    short bestTurn;      // the query's quarter turn (0-3) that gave bestDistance
    std::int32_t kindMask;
    char sampleName[256];
};

// A character box of Separater: a record of 1368 bytes that begins with the box's rectangle.
struct ShapeBox {
    Rect rect;
    UInt8 rest[1360];
};
static_assert(sizeof(ShapeBox) == 1368);

// The samples, newest first (a chain of CShape).
class CShapeList : public CChain {
public:
    CShapeList();
    ~CShapeList() override;

    // Measures the blob in rect of map with the list's grid, links it first in the list, copies
    // name (at most 255 bytes) and sets kindMask = mask.
    virtual CShape* NewShape(PixMapHandle map, Rect rect, long mask, short color, const char* name);
    // Classifies the blob of color in rect against the samples sharing a bit with mask and writes
    // the winner's name (at most 255 bytes and the terminator) into name; returns the score.
    // Without blob pixels, or with no sample sharing a mask bit: "Unknow shape", score 0. Among
    // equal distances the newest sample and the earliest turn win; a later candidate wins only
    // when its distance is below the integer part of the best so far.
    virtual double WhatShape(PixMapHandle map, Rect rect, long mask, short color, char* name);
    // Draws every sample into a 32-bit world of bounds r: the eight shapes (mask 1), the digits
    // (mask 2), the capitals (mask 4) and the small letters (mask 8). A world that cannot be made
    // leaves the list without samples.
    virtual void SampleShape(Rect r);

    // Adds one sample per character code first..last, drawn into the current port (whose pixel map
    // is map) at text size 64, base line 8 pixels above r's bottom, from r's left edge; the sample
    // is the character's ink box (black pixels) with the character as its name.
    void SampleLetter(PixMapHandle map, Rect r, long mask, short first, short last);
    // Every shape of the list, ordered by bestDistance ascending (distances less than 1 apart count
    // as equal), in a new null-terminated array the caller frees with free; null when memory is
    // refused.
    CShape** FindLank();
    // Splits a bright-on-dark region r of map into character boxes (boxes, boxCount).
    void Separater(PixMapHandle map, Rect r);

    Point grid{5, 5}; // v rows, h columns (square)
    std::int32_t featureCount = 25;
    std::int32_t boxCount = 0;
    ShapeBox* boxes = nullptr; // boxCount records from calloc

protected:
    // Paints the shape samples that fit r into the current port (a world of bounds r whose pixel
    // map is map); which ones is the caller's choice through the flags.
    void paintShapes(PixMapHandle map, Rect r, const bool (&which)[8]);
};

// A classifier for one blob: only the shape samples that fit the blob's own rectangle.
class CSimpleShape : public CShapeList {
public:
    // "rect"; "round8" when the shorter side m is at least 9, then "round16" (m >= 17), "round24"
    // (m >= 25) and "round28" (m >= 29), each only after the one before; "oval" only when the longer
    // side is less than twice the shorter. Nothing when r is empty.
    void SampleShape(Rect r) override;
};

// The shared list of the process: made with the samples on the rectangle (0, 0, 64, 64) by the
// first OpenShapeClass (later calls do nothing), deleted by CloseShapeClass.
void OpenShapeClass();
void CloseShapeClass();
// The shared list's WhatShape; 0, and name untouched, while no list is open.
double WhatShape(PixMapHandle map, Rect blob, long mask, short color, char* name);
