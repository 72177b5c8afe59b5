// The width axis of the in-line conveyor: the width it was last moved to, and the check that keeps
// it from moving while a board lies in the conveyor.
#pragma once

// The last width the conveyor was moved to; 0 when none is remembered (after an origin return).
extern long gLastLoaderWidth;

// With an in-line type and a width other than the last one: with check, checkLoaderWidth must
// pass; then "J,,,%ld\r\n" (the width less the width-axis offset) with 300 ticks, marked as a
// worker-thread command so that an error report is stored, never shown. True when moved or
// nothing was to move.
bool moveLoaderWidth(long width, bool check);
// With a board in the conveyor (loader sensor bits 0 to 3), the conveyor's raw width position
// must lie within the tolerance of width; a failed position read gives false. True without a
// board.
bool checkLoaderWidth(long width);
// |width-axis offset| + |clamp allowance| + 100.
long loaderWidthTolerance();
// The comparison of checkLoaderWidth for a width position already read; logs a refusal.
bool checkLoaderWidthAt(long current, long width);
void ClearLastLoaderWidthMem();
