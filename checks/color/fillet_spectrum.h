// The red spectrum of a solder fillet: the lamp-colour level of a rectangle summed along its rows
// (the X spectrum, one value per row) and along its columns (the Y spectrum, one value per
// column), smoothed and normalised so that fillets of different brightness compare by shape; the
// search of a capture for the shift at which a picture's spectra fit best, and the fillet check
// that compares a capture's spectra and colour volume with a picture's.
//
// A pixel's level is its 5-bit lamp channel: red, or blue while the side lamps are blue
// (gSideLedIsBlue). Reads outside the world count as 0. The drawing of the spectra is not part of
// this unit.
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
};

// The fillet check of the red spectra: rect of worldA (the filtered capture) against rect of
// worldB (the chosen picture) for the object; the similarity in percent (less the peak penalty)
// and the signed colour-volume deviation (negative for too little colour).
std::pair<long, long> FilletSpectrumCheck(OBJ** obj, GWorldPtr worldA, GWorldPtr worldB, Rect rect,
                                          long threshold);
