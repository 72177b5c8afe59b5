// The lead-gap check of IC lead rows (kind 5): the dark gaps between bright leads along the row's
// middle line are counted, checked for a regular pitch, and each is traced through its dark pixels
// across the row; a gap that cannot be crossed in the dark is a solder short, recorded as a short
// point of the object.
//
// Three versions live side by side as one class family and each object's flag word names the one
// that judges it. Instances live for one call and own nothing after it.
#pragma once

#include <vector>

#include "inspection/fillet/short_points.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Run rectangles and values of one scan: 512 entries, a value 0 after the last run.
constexpr int kLeadGapRuns = 512;

class ICLeadGap {
public:
    virtual ~ICLeadGap() = default;
    // Runs of bright pixels along the middle line of the lead rectangle; their number.
    virtual short countLegs(PixMapHandle pixmap, const Rect& lead, Rect* runs, SInt16* values);
    virtual void smash1WhiteDot(PixMapHandle pixmap, const Rect& r, UInt16 colour, Boolean rowWise);
    // Offset in pixels to the nearest pixel of the colour from the start, 0x7FFFFFFF when none.
    virtual SInt32 findTraceEnter(Ptr pixel, const Rect& r, UInt16 colour, Boolean rowWise, long rowBytes);
    virtual SInt32 findTraceEnter32(Ptr pixel, const Rect& r, UInt16 colour, Boolean rowWise, long rowBytes);
    // Moves r to where the stamp picture fits best; the smallest difference, 0 without a picture,
    // -1 out of memory.
    virtual SInt32 findLeadBlock(GWorldPtr world, OBJ** obj, Rect* r);
    virtual SInt32 findLeadBlockAngle(GWorldPtr world, OBJ** obj, Rect* r);
};

class ICLeadGap1 : public ICLeadGap {
public:
    // Faults found (0 none), 0x7fff no usable gap, -1 interrupted or failed.
    virtual short checkLegShort(WindowRef window, GWorldPtr world, OBJ** obj);
    virtual Boolean traceInSide(PixMapHandle pixmap, Rect* r, UInt16 colour, Boolean rowWise, Point start);
    // 1 the gap is open, 0 a short point was recorded, -1 failure.
    virtual short findBypath(PixMapHandle pixmap, const Rect& gap, Boolean rowWise, OBJ** obj);
    virtual short shadeLead(GWorldPtr world, const Rect& r, short shadeLevel);
    virtual short findWhiteLeadBlock(PixMapHandle pixmap, Rect* r, UInt16 colour);
    virtual void anaume(PixMapHandle pixmap, const Rect& r, UInt16 colour);
    virtual void wwdIsBlue(PixMapHandle a, PixMapHandle b, const Rect& r);
};

class ICLeadGap2 : public ICLeadGap1 {
public:
    short checkLegShort(WindowRef window, GWorldPtr world, OBJ** obj) override;
    virtual short checkLegShortSub(GWorldPtr work, OBJ** obj, Rect* lead, short analysis, short highSpeed,
                                   short preview);
    virtual void arrangeLegs(const Rect& lead, short* gapCount, Rect* runs, SInt16* values);
    virtual void fillInside(PixMapHandle pixmap, Rect* r, UInt16 colour, Boolean analysis);
    // The number of leads found; 0 failure.
    virtual SInt32 Filtering(GWorldPtr world, OBJ** obj, Rect* r);
    virtual void FilteringGrade(PixMapHandle pixmap, const Rect& r);

    Boolean traceInSide2(PixMapHandle pixmap, Rect* r, UInt16 colour, Boolean rowWise, Point start,
                         short detourLimit, Boolean analysis);
    short findBypath2(PixMapHandle pixmap, const Rect& gap, Boolean rowWise, OBJ** obj, Boolean analysis);
    void makeRevisionGap(GWorldPtr world);
    void debugRevisionGap(GWorldPtr world);
    void wwdIsBlue2(GWorldPtr work, GWorldPtr preview, const Rect& r, Boolean arrange);

    SInt16 gapCount = 0;
    UInt8 preview = 0; // a settings editor shows the gap count
    SInt16 shadeLevel = 0;
    Rect revisionTarget{0, 0, 0, 0};
    Rect leadRect{0, 0, 0, 0};
    Rect revisionTarget2{0, 0, 0, 0};
    Rect revisionSource{0, 0, 0, 0};
    SInt32 debugDisplay = 0;

private:
    // The first revision's target (empty: none made), the image world being judged, and the two
    // revisions themselves.
    Rect firstRevision{0, 0, 0, 0};
    GWorldPtr imageWorld = nullptr;
    bool reviseGap(GWorldPtr work);
    void reviseGapAgain(GWorldPtr work, OBJ** obj, const Rect& lead);
};

// The pitch limits of the second version: the average pitch a = pitchSum / (gaps - 1) and the
// accepted range trunc(a * t) .. trunc(a * (1 + t)) for the tolerance index 0..3 (t = 50, 40, 30
// or 20 %). All 0 for fewer than two gaps.
struct LeadGapPitchLimits {
    long average = 0;
    long lower = 0;
    long upper = 0;
};
LeadGapPitchLimits leadGapPitchLimits(SInt16 pitchSum, int gaps, int toleranceIndex);

class ICLeadGap3 : public ICLeadGap2 {
public:
    ~ICLeadGap3() override;
    SInt32 Filtering(GWorldPtr world, OBJ** obj, Rect* r) override;
    void FilteringGrade(PixMapHandle pixmap, const Rect& r) override;
    virtual long GetSamples(OBJ** obj);
    virtual void ShadeRead(short passes);
    void CutSpike();

    GWorldPtr world = nullptr;
    Rect filterRect{0, 0, 0, 0};
    SInt16 orientation = 0;      // 0 one sample per column, 90 one per row
    std::vector<SInt32> samples; // one brightness per line
    SInt32 sampleCount = 0;
    SInt32 lineLength = 0;
};

// The run's entry: the version the object names judges it.
short checkLegShort(WindowRef window, GWorldPtr world, OBJ** obj);
Boolean upDateNewGapLeadStamp(OBJ** obj);
Boolean upDateSolShortType(OBJ** obj);

// Drawing and settings.
void drawShortLegType(OBJ** obj, Rect drawn, int angle, int dx, int dy);
void drawShortLegStampFrame(OBJ** obj, Rect drawn, int angle, int dx, int dy);
Boolean setICLeadGapFilter(WindowRef window, OBJ** obj);
