// Small tools of the HS_ family: frames, PNG markers and text drawn into image worlds, modal
// alerts with C-string texts and the forced quit, a wall clock, the numbering of duplicate stamp
// names, gamma and contrast tools on a rectangle of a world, colour selection by ranges on
// OpenCV images, and a debug listing of the NG history.
//
// Drawing into a world goes through a bitmap context over the world's port, whose space has its
// origin at the bottom left: a world rectangle (top, left, bottom, right) of a port H high becomes
// x = left, y = H - bottom, width = right - left, height = bottom - top. A world without a
// drawable port draws nothing.
//
// What these tools reach above the image layer (the camera's gamma tables and live video, the
// selected object, the matching layer's operators, the NG history and the application's
// termination) goes through DrawToolHooks; until an owner fills a slot it answers as a machine
// without that feature.
//
// Main thread only: the tools draw into worlds and windows, run modal panels and use globals.
#pragma once

#include <cstddef>

#include <opencv2/core.hpp>

#include "platform/base/mac_types.h"
#include "platform/qd/cg_context.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

struct OBJ;

namespace q7n::labelling {

struct DrawToolHooks {
    static constexpr const char* kHookBag = "imaging.drawTools";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Camera: the capture-board pipeline's temporary and GP gamma tables for gamma 1.0 or 2.0
    // (768 bytes: red, green, blue tables of 256); none when the camera layer is not part of the
    // program.
    Slot<const UInt8*(float gamma)> getTmpGammaTable{"getTmpGammaTable",
                                                     [](float) -> const UInt8* { return nullptr; }};
    Slot<const UInt8*(float gamma)> getGPGammaTable{"getGPGammaTable",
                                                    [](float) -> const UInt8* { return nullptr; }};
    // Camera: the digital zoom state (-1 without a camera) and one step of live video.
    Slot<short()> getNowDZoom2{"getNowDZoom2", [] { return short(-1); }};
    Slot<void()> doSGIdleIdle{"doSGIdleIdle", [] {}};
    // Board view: the selected object's rectangle; false when no object is selected.
    Slot<bool(Rect* r)> selectedObjectRect{"selectedObjectRect", [](Rect*) { return false; }};
    // Pattern matching: histogram equalisation, contrast stretch and blur of a 32-bit buffer in
    // place. Without the matching layer the buffer stays as it is.
    Slot<void(vImage_Buffer* buffer)> equalization{"equalization", [](vImage_Buffer*) {}};
    Slot<void(vImage_Buffer* buffer)> contrastStretch{"contrastStretch", [](vImage_Buffer*) {}};
    Slot<void(vImage_Buffer* buffer, int size)> blur{"blur", [](vImage_Buffer*, int) {}};
    // Inspection run: how many past inspections the current side keeps in its board totals.
    Slot<SInt32()> pastInspectionCount{"pastInspectionCount", [] { return SInt32(0); }};
    // Service tools over the global view's objects: the NG count of past inspection k (0 the
    // latest, -1 the one before ...).
    Slot<short(long k)> pastNgCount{"pastNgCount", notBuiltPastNgCount};
    // The application: asks it to terminate. Without an application there is nothing to end.
    Slot<void()> terminateApplication{"terminateApplication", [] {}};

    static short notBuiltPastNgCount(long k);
};

inline DrawToolHooks& drawToolHooks() {
    return hooks::Hooks<DrawToolHooks>::get();
}

// A world rectangle of a port `portHeight` high in the bottom-up space of its context.
CGRect worldRectToCGRect(const Rect& r, short portHeight);

} // namespace q7n::labelling

extern template class q7n::hooks::Hooks<q7n::labelling::DrawToolHooks>;

// Focus rectangle state: the rectangle, and how many more times it is drawn.
extern Rect gHS_FocusTargetRect;
extern SInt32 gHS_FocusRectTimer;

// Drawing into a context (none draws nothing): an opaque red outline of width 1; a PNG of the
// resource folder ("smallRedCross.png") scaled into the rectangle (a missing or undecodable file
// draws nothing).
void HS_drawRect(CGRect rect, CGContextRef context);
void HS_drawPngImage(const char* name, CGRect rect, CGContextRef context);

// Drawing into a world.
void HS_drawPngToWolrd(GWorldPtr world, const char* name, Rect rect);
// The first `length` bytes of the text (the program's Mac Roman text) in Helvetica 36, or the
// given size, filled in the colour, its baseline on the rectangle's bottom edge.
void HS_drawCStringToWolrd(GWorldPtr world, Rect rect, const char* text, int length, float red, float green,
                           float blue);
void HS_drawCStringToWolrd2(GWorldPtr world, Rect rect, const char* text, float fontSize, int length,
                            float red, float green, float blue);
// The outline of the rectangle; white of width 1 without colour, width 1 without a width.
void HS_drawRectToWolrd(GWorldPtr world, Rect rect);
void HS_drawRectToWolrd(GWorldPtr world, Rect rect, float red, float green, float blue);
void HS_drawRectToWolrd(GWorldPtr world, Rect rect, float red, float green, float blue, float lineWidth);
// While gHS_FocusRectTimer is not 0: the focus rectangle (turned into un-zoomed coordinates when
// the digital zoom state is 0) in white, and the timer lowered by one.
void HS_drawFocusRect(GWorldPtr world);

// Alerts with C-string texts; the result is the panel's button code (1 for the default button).
void HS_CriticalAlert(const char* message);
int HS_InformationAlert(const char* message, const char* button);
int HS_InformationAlert(const char* message, const char* button, const char* title);
int HS_Alert(const char* message, const char* button);
int HS_Alert(const char* message);
// Asks the application to terminate.
void HS_ForceQuit();

// Seconds since the epoch with microseconds.
double gettimeofday_sec();

// Numbers a duplicate stamp name in place: when the name holds the search string after its first
// byte, the digits after its last occurrence are incremented and written as "%03d", ending the
// name; otherwise the search string and "001" are appended. The result is cut at a whole
// character to fit nameSize bytes with its terminating zero. Returns 0.
int HS_getStampDupNameNumberWithSearchString(char* name, std::size_t nameSize, const char* search);

// Rectangle r of the world through the capture board's gamma table: type 1 and 2 the temporary
// table for 1.0 and 2.0, 3 and 4 the GP table for 1.0 and 2.0; any other type, or no table,
// changes nothing. `r` may be null (nothing changes).
void HS_tmpGamma(GWorldPtr world, const Rect* r, int type);
// Rectangle r equalised, contrast-stretched and blurred.
void HS_HistContrust(GWorldPtr world, Rect r);
// Shows the selected object's equalised picture in the main window for a second.
void HS_TESTBW();
// Equalises a copy of the rectangle; the world and the integers are left alone.
void HS_colorReplace(GWorldPtr world, Rect r, int, int, int, int, int, int, int);

// OpenCV colour tools. cvAverage: the mean of the buffer's grey picture in out[0], 0 in out[1]
// and out[2].
void cvAverage(const vImage_Buffer* buffer, double out[3]);
// The pixels whose hue, saturation and value lie within x % of (a, b, c) become (r1, r2, r3) as
// blue, green, red; every other pixel black. The buffer is 32-bit and changed in place.
void cvColorReplace(vImage_Buffer* buffer, int a, int b, int c, float x, int r1, int r2, int r3);
// The source converted by the colour conversion code; a pixel whose three channels all lie in
// their ranges becomes (r1, r2, r3), every other pixel of the destination black. A range with
// lo > hi wraps around (i >= lo or i <= hi). The destination gets the source's size, 3 channels
// of 8 bits.
void cv_ColorReplace(const cv::Mat& source, cv::Mat& destination, int code, int lo1, int hi1, int lo2,
                     int hi2, int lo3, int hi3, int r1, int r2, int r3);

// Writes the NG counts of the past inspections of the global view to the debug log.
void debugTTLNGcnt();
