// Records of the system's own QuickDraw layer: ports and offscreen worlds, pixel maps, bitmaps,
// regions, polygons, pictures, patterns, devices.
//
// These are in-memory records of this process; none of them is stored by copying it. Records
// the system stores (regions and pictures inside program files) are converted field by field at
// the file boundary.
#pragma once

#include "platform/base/mac_types.h"

struct Pattern {
    UInt8 pat[8];
};
using PatPtr = Pattern*;
using ConstPatternParam = const Pattern*;

struct ColorSpec {
    short value;
    RGBColor rgb;
};

struct ColorTable {
    SInt32 ctSeed;
    short ctFlags;
    short ctSize; // entries - 1
    ColorSpec ctTable[1];
};
using CTabPtr = ColorTable*;
using CTabHandle = ColorTable**;

// Pixel layouts the system uses (see imaging/pixels for the bit layout of each).
constexpr OSType k16BE555PixelFormat = 0x00000010;
constexpr OSType k32ARGBPixelFormat = 0x00000020;
constexpr OSType k1MonochromePixelFormat = 0x00000001;
// Three host-order 16-bit values per pixel (6 bytes); the float worlds of imaging/pixels keep
// three floats in two such pixels. Drawing calls do not paint these worlds.
constexpr OSType k48RGBPixelFormat = 0x62343872; // 'b48r'

struct PixMap {
    Ptr baseAddr;
    // Bytes from one row to the next, without flag bits. Wider than the toolbox's 16-bit field
    // so that large board images are not limited to 16,383 bytes a row.
    SInt32 rowBytes;
    Rect bounds;
    short pmVersion;
    short packType;
    SInt32 packSize;
    Fixed hRes;
    Fixed vRes;
    short pixelType; // 16 (RGBDirect) for direct pixels, 0 for indexed
    short pixelSize; // bits per pixel: 1, 16 or 32 in this system
    short cmpCount;
    short cmpSize;
    OSType pixelFormat;
    CTabHandle pmTable;
    void* pmExt;
};
using PixMapPtr = PixMap*;
using PixMapHandle = PixMap**;
constexpr short RGBDirect = 16;

// One bit per pixel, most significant bit leftmost; a set bit is black.
struct BitMap {
    Ptr baseAddr;
    SInt32 rowBytes;
    Rect bounds;
};
using BitMapPtr = BitMap*;

// A region: its size in bytes, its bounding box, then (for a non-rectangular region) the
// classic scan-line data in host order: for each scan line where the shape changes, the
// vertical coordinate, the horizontal inversion points in ascending order and 0x7FFF; the whole
// ends with 0x7FFF. A rectangular or empty region has no data (10 bytes).
struct MacRegion {
    UInt16 rgnSize;
    Rect rgnBBox;
};
using RgnPtr = MacRegion*;
using RgnHandle = MacRegion**;
constexpr short kRgnEndMark = 0x7FFF;

struct MacPolygon {
    short polySize;
    Rect polyBBox;
    Point polyPoints[1];
};
using PolyPtr = MacPolygon*;
using PolyHandle = MacPolygon**;

struct Picture {
    short picSize;
    Rect picFrame;
};
using PicPtr = Picture*;
using PicHandle = Picture**;

struct PixPat {
    short patType; // 0 one-bit pattern, 1 full-colour pattern, 2 RGB pattern
    PixMapHandle patMap;
    Handle patData;
    Handle patXData;
    short patXValid;
    Handle patXMap;
    Pattern pat1Data;
};
using PixPatPtr = PixPat*;
using PixPatHandle = PixPat**;

struct PenState {
    Point pnLoc;
    Point pnSize;
    short pnMode;
    Pattern pnPat;
};

struct FontInfo {
    short ascent;
    short descent;
    short widMax;
    short leading;
};

struct Cursor {
    UInt16 data[16];
    UInt16 mask[16];
    Point hotSpot;
};
using CursPtr = Cursor*;
using CursHandle = Cursor**;

struct GDevice;
using GDPtr = GDevice*;
using GDHandle = GDevice**;
struct GDevice {
    short gdRefNum;
    short gdID;
    short gdType;
    Handle gdITable;
    short gdResPref;
    Handle gdSearchProc;
    Handle gdCompProc;
    short gdFlags;
    PixMapHandle gdPMap;
    SInt32 gdRefCon;
    GDHandle gdNextGD;
    Rect gdRect;
    SInt32 gdMode;
    short gdCCBytes;
    short gdCCDepth;
    Handle gdCCXData;
    Handle gdCCXMask;
    Handle gdExt;
};

// A drawing port: an offscreen world, a window's port or a port made with CreateNewPort.
// The toolbox kept this opaque behind accessors; the system reaches it only through them.
struct OpaqueGrafPtr {
    UInt32 portKind; // kQDPortKind for every live port of this layer
    PixMapHandle portPixMap;
    Rect portRect;
    RgnHandle visRgn;
    RgnHandle clipRgn;
    RGBColor rgbFgColor;
    RGBColor rgbBkColor;
    RGBColor rgbOpColor;
    RGBColor rgbHiliteColor;
    SInt32 fgColor; // classic colour constants (blackColor ...)
    SInt32 bkColor;
    Point pnLoc;
    Point pnSize;
    short pnMode;
    short pnVis; // 0 visible, negative hidden
    Pattern pnPat;
    Pattern bkPat;
    Pattern fillPat;
    PixPatHandle pnPixPat;
    PixPatHandle bkPixPat;
    short txFont;
    Style txFace;
    short txMode;
    short txSize;
    Fixed spExtra;
    Handle picSave;  // recording picture while OpenPicture is active
    Handle rgnSave;  // outline being recorded between OpenRgn and CloseRgn
    Handle polySave; // polygon being recorded between OpenPoly and ClosePoly
    GDHandle device;
    UInt32 gwFlags;
    Ptr ownedPixels; // pixel block the world allocated itself (freed with the world)
    void* window;    // the window of a window port, null for offscreen worlds
    void* layer;     // private data of the drawing layer above (GPort bridges)
};
using GrafPtr = OpaqueGrafPtr*;
using CGrafPtr = OpaqueGrafPtr*;
using GWorldPtr = OpaqueGrafPtr*;
using GrafPort = OpaqueGrafPtr;
constexpr UInt32 kQDPortKind = FOUR_CHAR_CODE("QDpt");

struct OpaqueWindowPtr;
using WindowRef = OpaqueWindowPtr*;
using WindowPtr = OpaqueWindowPtr*;
struct OpaqueDialogPtr;
using DialogRef = OpaqueDialogPtr*;
using DialogPtr = OpaqueDialogPtr*;
struct OpaqueControlRef;
using ControlRef = OpaqueControlRef*;
using ControlHandle = OpaqueControlRef*;

using GWorldFlags = UInt32;
using QDErr = short;

// NewGWorld and UpdateGWorld flags; GetPixelsState bits.
enum : UInt32 {
    pixPurge = 1u << 0,
    noNewDevice = 1u << 1,
    useTempMem = 1u << 2,
    keepLocal = 1u << 3,
    useDistantHdwrMem = 1u << 4,
    useLocalHdwrMem = 1u << 5,
    pixelsPurgeable = 1u << 6,
    pixelsLocked = 1u << 7,
    kAllocDirectDrawSurface = 1u << 14,
    mapPix = 1u << 16,
    newDepth = 1u << 17,
    alignPix = 1u << 18,
    newRowBytes = 1u << 19,
    reallocPix = 1u << 20,
    clipPix = 1u << 28,
    stretchPix = 1u << 29,
    ditherPix = 1u << 30,
    gwFlagErr = 1u << 31,
};

// Transfer modes of pens and copies.
enum : short {
    srcCopy = 0,
    srcOr = 1,
    srcXor = 2,
    srcBic = 3,
    notSrcCopy = 4,
    notSrcOr = 5,
    notSrcXor = 6,
    notSrcBic = 7,
    patCopy = 8,
    patOr = 9,
    patXor = 10,
    patBic = 11,
    notPatCopy = 12,
    notPatOr = 13,
    notPatXor = 14,
    notPatBic = 15,
    grayishTextOr = 49,
    hilitetransfermode = 50,
    hilite = 50,
    blend = 32,
    addPin = 33,
    addOver = 34,
    subPin = 35,
    transparent = 36,
    addMax = 37,
    adMax = 37,
    subOver = 38,
    adMin = 39,
    ditherCopy = 64,
};

// Classic colours of ForeColor and BackColor.
enum : SInt32 {
    whiteColor = 30,
    blackColor = 33,
    yellowColor = 69,
    magentaColor = 137,
    redColor = 205,
    cyanColor = 273,
    greenColor = 341,
    blueColor = 409,
};

// Text faces.
enum : Style {
    normal = 0,
    bold = 1,
    italic = 2,
    underline = 4,
    outline = 8,
    shadow = 0x10,
    condense = 0x20,
    extend = 0x40,
};
