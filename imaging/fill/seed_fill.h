// Seed fills: paint the connected area that holds a seed point, in place, on a 16- or 32-bit
// pixel map or a 32-bit vImage buffer, and report how many pixels were painted and the rectangle
// they cover.
//
// Pixel values are the stored pixel read high byte first (see pixels.h). The painted mark is the
// top bit of a pixel's first stored byte: bit 15 of a 16-bit pixel, bit 31 of a 32-bit pixel.
//
// The 16-bit fills throw kColorFillStackOver (a Pascal string, type const unsigned char*) when
// their seed stack is full; callers catch that type and show the text in an error alert. The
// 32-bit fills cut off at 16384 nesting levels; the cut leaves part of the area unpainted, so the
// fill then puts the nesting counter back and throws the same text rather than return a partial
// area as if it were whole.
#pragma once

#include "imaging/pixels/pixels.h"

// "ColorFill StackOver" as a Pascal string (length byte first).
extern const unsigned char kColorFillStackOver[];

class CMyFill {
public:
    CMyFill();
    virtual ~CMyFill();

    virtual void SetUp(PixMapHandle pm, Rect* limit, unsigned char drawDots);
    virtual void SetUp(vImage_Buffer* buf, Rect* limit, unsigned char drawDots);
    virtual void SetUpFillColor(unsigned int target, unsigned int fill);
    // Paints the area of the seed (h, v) with fill; *rect is the limit on entry, the bounds of the
    // painted pixels (exclusive right and bottom) on return.
    virtual void myFillColor(Rect* rect, long h, long v, long fill);
    // Paints the first area of pixels equal to colour found in *rect (rows from the top).
    virtual void FillColor(Rect* rect, long colour, long fill);
    virtual void myFill32(long h, long v);
    virtual Boolean StackOver();
    virtual void myFill16(long h, long v);
    // Recursive 16-bit fill that paints both end pixels of every run with edge.
    virtual void myFill16(long h, long v, short edge);

    short myFillDebug();

    PixBases pb{};
    UInt16 fillColor16 = 0x7FFF;
    UInt16 targetColor16 = 0;
    UInt32 fillColor32 = 0x00FFFFFF;
    UInt32 targetColor32 = 0;
    Rect limitRect{};
    Rect fillRect{32000, 32000, -32000, -32000};
    Boolean drawDots = false;
    UInt32 nestLevel = 0;
    SInt16 connect8 = 1;
    SInt32 count = 0;

    // Helpers of the fill loops.
    void resetResult();
    // The painted area's bounds, right and bottom exclusive, into rect.
    void reportBounds(Rect* rect);
    // The fill of the bound depth from a seed.
    void fillFrom(long h, long v) {
        if (pb.depth == 16)
            myFill16(h, v);
        else
            myFill32(h, v);
    }
    // The part of limitRect that lies inside the bound pixels.
    Rect clippedLimit() const;
    void widen(int h, int v) {
        if (v < fillRect.top) fillRect.top = short(v);
        if (h < fillRect.left) fillRect.left = short(h);
        if (v > fillRect.bottom) fillRect.bottom = short(v);
        if (h > fillRect.right) fillRect.right = short(h);
    }
    void dot(int h, int v);
    void runLine(int h0, int h1, int v);
};

class CMyFillGroup : public CMyFill {
public:
    CMyFillGroup();
    ~CMyFillGroup() override;

    void SetUpFillColor(unsigned int target, unsigned int fill) override;
    void myFillColor(Rect* rect, long h, long v, long fill) override;
    void myFillColor(Rect* rect, long h, long v, long fill, long target);
    void myFill32(long h, long v) override;
    void myFill16(long h, long v) override;
    using CMyFill::myFill16;
    virtual void SetGroup(short g);
    virtual void SetSample(short s);
    virtual RGBColor Sampling(long h, long v);
    // Clears the painted mark in r (or limitRect) when the last fills painted anything.
    virtual void RejectHiBitFlag(Rect r);
    virtual void RejectHiBitFlag();
    // The colour-key demonstration on the bound pixels, drawing into the front window's port; 0
    // when tolerance is 0 or no window is in front. The tolerance is |tolerance| at 16 bits and
    // 8 x |tolerance| at 32. A seed outside the limit paints every colour group of the limit in
    // its first pixel's colour, marked, and answers the number of groups. A seed inside paints the
    // area of its 3 x 3 mean in marked blue (at 16 bits with Command held every matching area of
    // the limit inset by 1, Option widening the tolerance by 8), dims the rest of that inset
    // rectangle (at 16 bits only with Caps Lock held), labels it at 16 bits and answers 0. The
    // marks are left for the caller to clear.
    short myFillDebug(GrafPtr port, short tolerance, Point seed);

    SInt16 group = 12;
    SInt16 sample = 0;
};

// Paints like CMyFill, then keeps the area when it is larger than minArea, else repaints it with
// cutColor. Only built as the base of the block finder's fill.
class CFillSmallCut : public CMyFill {
public:
    ~CFillSmallCut() override;
    void myFill16(long h, long v) override;
    using CMyFill::myFill16;

    SInt32 minArea = 0;
    UInt16 cutColor = 0;

protected:
    CFillSmallCut() = default;
};

// The colour-key demonstration with a seed outside rect on the current port's pixels: every colour
// group of rect painted in one colour; a full seed stack shown in an alert; the marks cleared over
// rect. Answers 0.
short myFillDemo(GrafPtr port, Rect rect, short tolerance);

// Painted-mark readers and cleaners over a rectangle of a pixel map (clipped to its bounds).
Boolean isPaintedMark(const PixBases* pb, int h, int v);
void clearPaintedMark(const PixBases* pb, int h, int v);
void clearPaintedMarks(const PixBases* pb, const Rect& r);
