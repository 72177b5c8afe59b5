// The Data Matrix cell rebuild: in the rectangle of a small 12 × 12 Data Matrix symbol, the symbol's
// square is found, the picture deblurred and stretched, each module judged black or white on a
// 14 × 14 grid (the symbol and a one-cell quiet zone), the finder and timing edges forced, and a
// sharp rendering of the symbol written back, so that the decoder that follows reads an ideal
// symbol. Holding Option leaves the deblurred, stretched picture instead of the rendering; Option
// with Command also clips the brightness before the stretch. Main thread (the caller's).
#pragma once

#include "imaging/vimage/vimage.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Rewrites the pixels of the rectangle of the world (16 or 32-bit); leaves them unchanged when no
// square symbol is found or the work world cannot be made (logged).
void DataMatrixCell(GWorldPtr world, Rect rect);
// The symbol's square in buffer coordinates from four edge pictures of the buffer (red channel);
// the buffer holds the last edge picture afterwards.
void getSquare(vImage_Buffer* buffer, Rect* square);
// The column (row) whose sum of red bytes is largest, the first on ties; 0 for an empty buffer.
int searchX(const vImage_Buffer* buffer);
int searchY(const vImage_Buffer* buffer);

// The cell margin of the preferences: 0 reads as 8, others are held to 8 .. 32.
int dataMatrixCellMargin();
