// In-place byte swaps of single values for the older code's file and register formats (built on
// byte_order.h).
#pragma once

// Swaps 2 bytes in place; returns p.
void* reversShort(void* p);
// Reverses 4 bytes in place (camera register values); returns p.
void* reversLong(void* p);
// Reverses 8 bytes in place; returns p.
void* reversLongLong(void* p);
// Do nothing: the BMP reader and writer call them on values of the little-endian BMP format,
// which is the host's order. Return p.
void* reversShort_ENDIAN_(void* p);
void* reversLong_ENDIAN_(void* p);
