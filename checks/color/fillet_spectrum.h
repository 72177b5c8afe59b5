// The red spectrum of a solder fillet: the lamp-colour level of a rectangle summed along its rows
// (the X spectrum, one value per row) and along its columns (the Y spectrum, one value per
// column), smoothed and normalised so that fillets of different brightness compare by shape; the
// search of a capture for the shift at which a picture's spectra fit best, and the fillet check
// that compares a capture's spectra and colour volume with a picture's.
//
// A pixel's level is its 5-bit lamp channel: red, or blue while the side lamps are blue
// (gSideLedIsBlue). Reads outside the world count as 0.
//
// The spectra are drawn as bars (or a polyline) beside a rectangle of the current port: the X
// spectrum one line per screen row, out of the right edge (the left one when its sign is -1), the
// Y spectrum one line per screen column, out of the bottom edge (the top one). The signs turn the
// bars back inwards where they would run past the live view's edge (tvRect). A spectrum that was
// never computed draws nothing.
#pragma once

#include <utility>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

class SpectrumRed {
public:
    // An empty analyser (no rectangle, no world) with the defaults.
    SpectrumRed();
    // The analyser of rect of world for the object. The direction follows the object's orientation
    // flag (flags bit 26) and bit: without the flag both spectra (0); with it the spectrum along the
    // longer side (-1 X when narrower than high, else 1 Y), or along the shorter one when the top
    // bit of the word at +66 is set. With a mask region, the part of rect outside the mask (mapped
    // from the object's rectangle onto rect) is painted into world with the port's pen, so that it
    // adds no colour.
    SpectrumRed(GWorldPtr world, OBJ** obj, Rect rect);
    virtual ~SpectrumRed() = default;
    SpectrumRed(const SpectrumRed&) = delete;
    SpectrumRed& operator=(const SpectrumRed&) = delete;

    // Back to the defaults, rectangle and world empty.
    void Init();
    // Another world of the same geometry (the next picture): the spectra are dropped and the
    // differences cleared; the search tables stay.
    void SetRedWorld(GWorldPtr world);

    // The spectra of the direction (X only for -1, Y only for 1, both for 0); the direction.
    short spectrumRed();
    void spectrumRedX();
    void spectrumRedY();

    // The row (column) shift at which the spectrum fits the search world best, from the centre of
    // the search range. The search table is built by the first search and kept, so one analyser is
    // always searched in the same world and rectangle.
    long FindBySpectrumX(GWorldPtr searchWorld, Rect searchRect, long limit);
    long FindBySpectrumY(GWorldPtr searchWorld, Rect searchRect, long limit);
    // The differences of the last searches, and the same as percentages of the totals.
    void GetDiffXY(long* dx, long* dy) const;
    void GetDiff2Percent(long* px, long* py) const;

    // Comparisons with an analyser of the same rectangle size, in percent.
    long spectrumSub(const SpectrumRed& other) const;
    long spectrumSubX(const SpectrumRed& other) const;
    long spectrumSubY(const SpectrumRed& other) const;
    long spectrumPeakSub(const SpectrumRed& other) const;

    short GetDirection() const { return direction_; }
    long GetSize() const { return size_; }
    // The raw X total, or the raw Y total when the former is 0.
    long GetSpectrumRedCount() const { return x_.raw != 0 ? x_.raw : y_.raw; }
    long GetSpectrumRedTTL() const { return x_.total + y_.total; }
    void SetShadeLoop(short loops) { shadeLoop_ = loops; }
    void SetJustPeak(long on) { justPeak_ = on; }
    void SetJudgePeak(long on) { judgePeak_ = on; }
    void SetFindLookVolume(long weight) { findVolume_ = weight; }
    // How many times the peaks are sharpened by the normalisation.
    void SetPeakx2(short count) { emphasis_ = count; }

    // Drawing settings: the colour, 0 bars or 1 polyline, and the factor on the bar lengths.
    void SetPaintColor(const RGBColor& color) { paint_ = color; }
    void SetPlotMode(short mode) { plotMode_ = mode; }
    void SetLineScale(double scale) { lineScale_ = scale; }

    // Drawing into the current port; the port's fore colour is kept.
    // The spectra beside the analyser's own rectangle.
    void Draw();
    // The signs, then the X and Y spectra beside rect.
    void DrawXY(Rect rect);
    // The same with the other analyser's spectra, in this one's colour and modes.
    void DrawXY(Rect rect, const SpectrumRed& other);
    // The same as the absolute difference of this analyser's spectra and the other's.
    void DrawAbsSubXY(Rect rect, const SpectrumRed& other);
    // The bar signs for rect: -1 where the bars of rect would reach the live view's right (bottom)
    // edge, else 1.
    void DrawDirection(Rect rect);
    void DrawX(Rect rect);
    void DrawY(Rect rect);
    // The other's spectrum from its sample that matches this one's peak when the just-peak switch
    // is set (else from its first), wrapping at its end.
    void DrawX(Rect rect, const SpectrumRed& other);
    void DrawY(Rect rect, const SpectrumRed& other);

private:
    // One axis: the spectrum (null until computed), its search table and results.
    struct Axis {
        std::vector<long> values; // empty until computed
        std::vector<long> table;  // (n + 2) x (span + 1), empty until the first search
        long n = 0, span = 0;
        long raw = 0;   // the unsmoothed sums, over every computation
        long total = 0; // the normalised spectrum's sum
        long peak = 0, peakIndex = 0;
        long difference = 0;
    };
    void computeAxis(bool rows);
    void drawAxis(const Rect& rect, const SpectrumRed* other, bool rows) const;
    long find(bool rows, GWorldPtr searchWorld, Rect searchRect, long limit);
    long subAxis(const SpectrumRed& other, bool rows) const;
    long normalised(long u, long peak, long scale) const;

    Axis x_, y_;
    long width_ = 0, height_ = 0, size_ = 0;
    long justPeak_ = 0, judgePeak_ = 0, findVolume_ = 0;
    Rect rect_{0, 0, 0, 0};
    GWorldPtr world_ = nullptr;
    short direction_ = 0;
    short shadeLoop_ = 2;
    short emphasis_ = 1;
    // drawing
    double lineScale_ = 1.0;
    RGBColor paint_{0, 0, 0xFFFF};
    short xSign_ = 1, ySign_ = 1;
    short wrap_ = 1; // a shifted spectrum wraps round rather than stopping at its end
    short plotMode_ = 0;
    short absDifference_ = 0;
};

// The fillet check of the red spectra: rect of worldA (the filtered capture) against rect of
// worldB (the chosen picture) for the object; the similarity in percent (less the peak penalty)
// and the signed colour-volume deviation (negative for too little colour).
std::pair<long, long> FilletSpectrumCheck(OBJ** obj, GWorldPtr worldA, GWorldPtr worldB, Rect rect,
                                          long threshold);

// The check's view, drawn into the current port: the spectra of the whole of worldA, and without
// worldB nothing more (answer 0). With worldB, its spectra as blue bars under worldA's as a red
// polyline (their absolute difference when the preferences ask for it), and the shown value
// centred in rect: the similarity in orange below the threshold, else the similarity less the
// peak penalty in magenta below it, else the similarity less the volume deviation in yellow below
// it or in green. While Shift is held the text is the similarity and the volume deviation
// instead. The fore colour ends black; the answer is the shown value.
long FilletSpectrumCheckView(OBJ** obj, GWorldPtr worldA, GWorldPtr worldB, Rect rect, long threshold);

// The fillet editor's spectra: rect of world filtered by the object's filters in place, then its X
// spectrum drawn into xPanel and its Y spectrum into yPanel of world, each scaled to its panel.
void FilletSpectrumForEdit(OBJ** obj, GWorldPtr world, Rect rect, Rect xPanel, Rect yPanel);
