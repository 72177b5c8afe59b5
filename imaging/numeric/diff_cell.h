// The difference-cell grid: the record the image difference fills and the inspection run lays
// out and judges. The record is declared here, at the lowest layer that uses it; its layout
// functions (newDiffCell, calcDCellSize ...) belong to the inspection run (inspection/).
//
// The per-cell arrays are separate allocations sized for the largest grid (kDiffCellMax cells).
// Cells are numbered row by row from the top-left; cell i lies in column i mod columns and row
// i div columns. All cells but the last column and the last row have the same size; the last
// column is widthRest wider, the last row heightRest taller.
#pragma once

#include "platform/base/mac_types.h"

constexpr SInt32 kDiffCellMax = 76800;

struct DiffCell {
    SInt32* diff;       // per cell: sum of the pixel differences (later the cell's score)
    SInt32* pixelCount; // per cell: width x height of the cell
    SInt32* pictureRGB; // per cell: red, green, blue sums of the first picture (16-bit colour scale)
    SInt32* captureRGB; // per cell: the same for the second picture
    UInt8* colorNG;     // per cell: 1 when the cell failed the colour judgement
    UInt8* reject;      // per cell: 1 when the cell is left out of the colour judgement
    SInt32 cellWidth;   // pixels, at least 1
    SInt32 cellHeight;
    SInt32 columns;
    SInt32 rows;
    SInt32 widthRest; // added to the last column
    SInt32 heightRest;
    SInt32 lastRowStart; // count - columns
    SInt32 count;        // columns x rows, at most kDiffCellMax
    SInt32 ngCellLimit;
    SInt32 strongNGCells;
    SInt32 stripMode; // 0 square cells, 1 strips
};
