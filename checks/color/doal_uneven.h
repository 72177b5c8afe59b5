// The DOAL unevenness reference file, the white-reference levelling that feeds it, the DOAL colour
// balance and the world painting helpers.
//
// The reference file "MQ7N_DOAL_UnevenWD" lies in the Preferences folder as a 32-bit TIFF of the
// on-axis light's brightness excess over its darkest level; any image the platform reads is
// accepted when loading, scaled to the target world's bounds.
#pragma once

#include <filesystem>

#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::color {

// Where the unevenness reference lives (under the Preferences folder of this run).
std::filesystem::path unevenWorldFilePath();

// What the colour checks ask of the windows above them. Until registered the DOAL item selection
// answers as cancelled: the given kind of world comes back unchanged.
struct ColorWindowHooks {
    static constexpr const char* kHookBag = "checks.color.windows";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    Slot<long(WindowRef window, long kindOfWorld)> choiceScreenToUse{
        "choiceScreenToUse", [](WindowRef, long kindOfWorld) { return kindOfWorld; }};
};

// Registers the unevenness file with the DOAL worlds of the camera (called once at start-up).
void registerDOALFileHooks();

} // namespace q7n::color

extern template class q7n::hooks::Hooks<q7n::color::ColorWindowHooks>;

// Loads the reference into world, scaled to its bounds; 1 when loaded, 0 for a null world, a
// missing or unreadable file, or a world of another depth than 16 or 32 bits.
int OpenUnevenWorldFile(GWorldPtr world);
// Writes world as the reference file through a temporary file and a rename, so a failed write
// keeps the previous copy: 0 when written, -36 when the write failed, -50 without a world.
int SaveUnevenWorldFile(GWorldPtr world);
// Deletes the reference file: 0 when deleted, -43 when there is none, -36 for another failure.
OSErr KillUnevenWorldFile();

// Subtracts each channel's minimum over rect from that channel of every pixel of rect; alpha
// becomes 255 (32-bit worlds only).
void BrightnessUnevennessMinusMin(GWorldPtr world, Rect rect);

// The mean brightness over *rect in percent; diffG and diffX the mean channel differences in
// percent of full scale (mode 2: G - B and R - B, otherwise G - R and B - R). All zero for an
// empty rectangle or a world of another depth.
long Aid_DOAL_Color_GetDiff(GWorldPtr world, Rect* rect, long* diffG, long* diffX, long mode);
// Raises G by stepG and (mode 2) R or (otherwise) B by stepX over the whole world; the steps are
// in percent of half scale, the levels clamped to 0 .. full scale.
void Aid_DOAL_Color(GWorldPtr world, long stepG, long stepX, long mode);

// Fills rect with the colour 0x00RRGGBB of three 5-bit levels (each 0 .. 31); 32-bit worlds get
// each level times 8 and alpha 255.
void PaintWorld(GWorldPtr world, Rect rect, unsigned long colour);

// The debugging hook of the 3-D chip view: does nothing.
long chip3Ddebug(void* obj);

// Highlights an object in a whole-board view: a mask over area holds the shape (a round rectangle
// of corner size radius, turned by angle degrees about its centre) in black on white, blurred by a
// 3 x 3 mean around the shape; every pixel of area outside the shape is scaled by factor, the
// blurred rim by up to twice factor (a glow), levels capped at full scale. The shape itself is
// left alone. Nothing changes when the mask cannot be made.
void PaintWorld_RoundRect(GWorldPtr world, Rect area, Rect shape, float angle, short radius, float factor);
