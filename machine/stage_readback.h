// Stage position read-back and the Z-movable area.
#pragma once

// Recomputes the Z-movable area from the board's travel limits and the preference record.
void setZdeMovableLimit();

// Reads the controller's raw position reply ("E") into values: the comma-separated numbers in
// order (x, y, z, the loader-width axis), at most four. The count of numbers read, or -1 when the
// board did not answer. A field that is no number (a garbled reply) ends the list, so that no
// value is taken that was not sent.
int readRawRoboPosition(int values[4]);

// The same for non-null pointers; true when the board answered (a reply with fewer numbers leaves
// the other pointers untouched).
bool getRealRoboPosition(int* x, int* y, int* z, int* w);
