// The flexible-PCB pattern check of kind-135 objects ("FLXD"): spots that break a regular wiring
// pattern.
//
// Two independent detectors look at the object's image: the FFT candidate search
// (checks/measure/flexi_fft.h), which finds bright, dark and bright-dark-pair spots in the
// phase-only transformed image, and a local-mean classification, which compares every pixel with
// the tent-weighted mean of its neighbourhood and keeps small compact bright or dark blobs. Only
// the FFT candidates that a local-mean blob of a compatible kind confirms within 3 pixels are
// reported: they are merged into NG rectangles and go into the object's 'SLBL' block
// (checks/measure/solder_ball_block.h); any of them makes the object NG 133 ("FlexiNG"), none
// leaves it OK 132 ("FlexiOK").
//
// Guarantees:
//  - On a machine with RGB side lighting (gMMCBIs198_RGB) the object is NG 130 with "Cannot use
//    this function with this machine." and no image is taken.
//  - The object's block is freed at the start of every judgement and made only when a confirmed
//    candidate is left; the entries lie in pixels of the live frame.
//  - The check never fails: a missing live frame or short memory leaves the object OK 132.
//  - One controller (sharedController) serves the check and the setting panel; it is not guarded
//    and belongs to the main thread. Only the FFT stage spreads over the worker task pool, and it
//    joins before the check goes on.
#pragma once

#include <vector>

#include "checks/measure/flexi_fft.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::measure {

using flexi::FlexiCandidate;
using flexi::FlexiCandidates;

// Result codes (OBJ byte 42) and their message slots.
inline constexpr SInt16 kFlexiOkCode = 132;
inline constexpr SInt16 kFlexiNgCode = 133;
inline constexpr SInt16 kFlexiGatedFirstCode = 129;
inline constexpr SInt16 kFlexiGatedCode = 130;
inline constexpr int kFlexiOkSlot = 32;
inline constexpr int kFlexiNgSlot = 33;
inline constexpr int kFlexiGatedFirstSlot = 29;
inline constexpr int kFlexiGatedSlot = 30;
inline constexpr const char* kFlexiOkKey = "FlexiOK";
inline constexpr const char* kFlexiNgKey = "FlexiNG";
inline constexpr const char* kFlexiStringTable = "FlexiPCB";
inline constexpr const char* kFlexiMachineKey = "Cannot use this function with this machine.";

// A local-mean window side below 1 reads as this many pixels.
inline constexpr int kFlexiDefaultWindow = 48;
// Rectangles of confirmed candidates are grown by this much on every side (and merged when the
// grown rectangles meet); the confirmation looks this far around both rectangles.
inline constexpr int kFlexiNgGrow = 6;
inline constexpr int kFlexiConfirmGrow = 3;

// Flag bits of FlexiPCB::test.
enum FlexiTestFlags : int {
    kFlexiTestShow = 1,     // show the candidates on the main window
    kFlexiTestFFTOnly = 2,  // no local-mean stage, no confirmation
    kFlexiTestFFTImage = 4, // with the debug view on, show the transformed image
};

// Modes of FlexiPCB::AM_BGW: the check, and the panel's two previews.
enum FlexiDisplayMode : int {
    kFlexiCheck = 0,
    kFlexiPreviewClasses = 1, // the classified pixels blended over the object image
    kFlexiPreviewMean = 2,    // the local-mean image
};

// Modes of FlexiPCB::AND_Result.
enum FlexiConfirmMode : int {
    kFlexiConfirmSameKind = 0, // bright by bright, dark by dark, a pair by either
    kFlexiConfirmAnyKind = 1,
    kFlexiConfirmMarkPairs = 2, // any kind; an entry confirmed by a pair becomes a pair
};

// The parameters of one object, from its stamp when the stamp exists.
struct FlexiParams {
    int black = 0;     // OBJ byte 209
    int white = 0;     // OBJ byte 208
    int integralW = 0; // OBJ byte 72
    int integralH = 0; // OBJ byte 74
    int blackEx = 0;   // OBJ byte 207, percent of full scale
};
// Reads the object's parameters, or its stamp's when the stamp exists (a stamp's window sides of 0
// or less read as 48).
FlexiParams flexiParams(OBJ** obj);

// The classification margins of the local-mean stage.
int flexiUpper(int white);
int flexiLower(int black);
// The size tests of the local-mean blobs (w, h: the rectangle's sides; count: pixels).
bool flexiBrightBlobKept(int w, int h);
bool flexiDarkBlobKept(int w, int h, long count);

// A 32-bit W x H image of the object's mask region: white (red 255) outside the region, black
// inside; a rectangular region's bounds are mapped from the object's rectangle onto (0, 0, W, H),
// any other region from its own bounds. False (out left empty) when the object has no mask region
// or memory is short.
bool flexiMaskImage(OBJ** obj, int width, int height, OwnedVimageBuffer& out);

// The controller of the check and of the setting panel.
class FlexiPCB {
public:
    // The one controller, made on first use.
    static FlexiPCB* sharedController();

    OBJ** obj = nullptr;
    // The object image: present during one check or while the panel is open.
    OwnedVimageBuffer myVim;
    // FFT candidates kept by the panel; haveResultFFT tells an empty search from none yet.
    FlexiCandidates resultFFT;
    bool haveResultFFT = false;
    int integralW = kFlexiDefaultWindow;
    int integralH = kFlexiDefaultWindow;
    // Contrast factor of the local-mean stage; 0 or 1: none. Only the panel changes it.
    float aContrast = 0;
    int aAddBlack = 0;
    int aAddWhite = 0;
    int aBlackEx = 0;

    // The check of one object; always 1.
    unsigned char FlexiPCBCheck(OBJ** object);

    // The object's image from the live frame (de-rotated for an object at an angle) into myVim;
    // false when there is no live frame or no memory (myVim is then empty).
    bool takeObjectImage(OBJ** object);
    // flexiParams of the object into the controller's fields, and obj = object.
    void readParams(OBJ** object);

    // The detectors on a copy of myVim (flags: FlexiTestFlags); the confirmed FFT candidates, or
    // all of them with kFlexiTestFFTOnly.
    FlexiCandidates test(int flags);
    // The FFT candidate search on the image (debug: the transformed image is left in it).
    FlexiCandidates checkByFFT(vImage_Buffer& image, bool debug);
    // The local-mean candidates of myVim; p: the FFT candidates whose pairs raise the dark
    // sensitivity (may be null).
    FlexiCandidates AM_BGW(const FlexiCandidates* p, int displayMode);
    // Fills the map black, then every pair candidate's rectangle grey at aBlackEx percent.
    void make_Hi_SenseMap(const FlexiCandidates& p, vImage_Buffer& map) const;
    // Removes the entries of p that no entry of q confirms (mode: FlexiConfirmMode).
    static void AND_Result(FlexiCandidates& p, const FlexiCandidates& q, int mode);
    // Merges the candidates, writes the object's block and NG flag, then its message.
    static void setNGPoints(FlexiCandidates& p, OBJ** object);
    // NG code and message from the object's NG flag.
    static void setUniMessage(OBJ** object);
    // Local mean in place: tent average over w x h (made odd, at most 127), edges extended.
    static void averageIntegralImage(vImage_Buffer& image, int w, int h);
    // Contrast about mid-grey in place, saturation and brightness kept; alpha untouched.
    static void CIContrast(vImage_Buffer& image, float factor);
};

} // namespace q7n::measure

// The check entry of the run: 1, or 0 when no controller could be made (the object untouched).
unsigned char FlexiPCBCheck(OBJ** obj);
