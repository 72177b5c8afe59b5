// The system's own QuickDraw: ports, offscreen worlds, pixel maps and the drawing calls, drawing
// with QuickDraw's pen and region rules into the pixel layouts of imaging/pixels (16-bit 1-5-5-5
// big-endian words, 32-bit A,R,G,B bytes).
#pragma once

#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/regions.h"

// Ports and offscreen worlds.
QDErr NewGWorld(GWorldPtr* offscreenGWorld, short pixelDepth, const Rect* boundsRect, CTabHandle cTable,
                GDHandle aGDevice, GWorldFlags flags);
QDErr NewGWorldFromPtr(GWorldPtr* offscreenGWorld, UInt32 pixelFormat, const Rect* boundsRect,
                       CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags, Ptr newBuffer, SInt32 rowBytes);
void DisposeGWorld(GWorldPtr offscreenGWorld);
void GetGWorld(CGrafPtr* port, GDHandle* gdh);
void SetGWorld(CGrafPtr port, GDHandle gdh);
PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld);
void GetPort(GrafPtr* port);
void SetPort(GrafPtr port);
PixMapHandle GetPortPixMap(CGrafPtr port);
Rect* GetPortBounds(CGrafPtr port, Rect* rect);

// Pixel maps.
Ptr GetPixBaseAddr(PixMapHandle pm);
SInt32 GetPixRowBytes(PixMapHandle pm);
short GetPixDepth(PixMapHandle pm);
Boolean LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
GWorldFlags GetPixelsState(PixMapHandle pm);
void SetPixelsState(PixMapHandle pm, GWorldFlags state);

// Single pixels of the current port.
void GetCPixel(short h, short v, RGBColor* cPix);
void SetCPixel(short h, short v, const RGBColor* cPix);
Boolean GetPixel(short h, short v);
