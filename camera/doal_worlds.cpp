// The DOAL worlds. All state here belongs to the main thread; only the pixel kernels run on the
// worker pool, on disjoint row bands, and every call returns after its bands are done.
#include "camera/doal_worlds.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "camera/camera_kind.h"
#include "camera/camera_worlds.h"
#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/doal_window.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "files/file_hooks.h"
#include "imaging/filters/color_stats.h"
#include "imaging/filters/pooled_filters.h"
#include "imaging/iutil/rotation.h"
#include "imaging/numeric/fft2d.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/side_led.h"
#include "imaging/tasks/mp_tasks.h"
#include "imaging/tasks/world_copies.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "machine/machine_hooks.h"
#include "machine/side_lamp.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/log/debug_log.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/vimage_buffer.h"
#include "platform/ui/command_buttons.h"

// Takes two camera frames an odd number of grabs apart, decides which of them the DOAL lit, and
// derives a set of pictures from the pair that other code fetches by kind number. GetDOALWorld is
// the live entry: it hands the frame to the open DOAL window or to GetDOALWorld2, which grabs and
// sorts the pair through SelectDOALWorld, fills the slots of gDOAL_Worlds and leaves the wanted
// kind in the caller's world. GetTargetWorld serves the slots afterwards and builds the costlier
// kinds and the board-sized views on first request, so the flags that mark them as built must be
// cleared with every new pair. Which frame is the DOAL one follows from the parity of
// gPCI_CaptureCount against gPCI_CaptureCountFlag, which SetupDOALCaptureCount measures by
// brightness.
Q7N_HOOK_BAG(q7n::camera::DOALHooks)

long gPCI_CaptureCount = 0;
// Parity of gPCI_CaptureCount at which the newest frame is the DOAL-lit one: 0 or 1, negative
// while unknown. With flag 1 and count 7 the frame just grabbed is the DOAL one; with count 8 it
// is the main one.
SInt32 gPCI_CaptureCountFlag = -2;
// Picture checks of the phase still to be made; SelectDOALWorld takes one off for each check it
// makes.
SInt32 HS_DOALCheckMode = 0;
long gOLTsideLampFFONCount = 0;
// Camera-sized pictures: 0 the DOAL frame as grabbed, 1 the main frame as grabbed, 2 both combined
// by priority, 3 the grey DOAL frame, 4 the side picture, 5 the leave-side picture, 6 and 7 the
// saturation-rejected forms of 2 and 3, 8 the mixed red. Kind numbers match slots except kind 0,
// which may be the ordinary world, and kind 9, which is slot 0.
GWorldPtr gDOAL_Worlds[kDOALSlots] = {};
// The same slots in the size of gWorld. They are stale until toBoardView or one of the on-demand
// builders copies the camera-sized slot over.
GWorldPtr gDOAL_Worlds10[kDOALSlots] = {};
// Reference picture for the unevenness correction; null means that no correction is made, whatever
// the DOAL flags say.
GWorldPtr gDOALrefWorld = nullptr;

namespace {

// Grabs that may follow the first one of a pair until the two frames lie an odd number apart.
constexpr int kPairTries = 8;

// Set once the slots hold a finished result. While it is 0, kind 0 is answered with the ordinary
// world and not with slot 1, which could come from an older pair.
UInt8 gDoItGetDOALWorld = 0;
bool gLastPairSeparated = false;
// Nonzero while the board-sized views of slots 0 to 6 match the camera-sized ones. GetDOALWorld
// clears it after each frame, so the copying is paid for only when somebody asks for a kind.
UInt8 gReductionWasMade = 0;
// These three tell whether slots 6, 7 and 8 were already built from the present pair;
// clearOnDemand drops them together.
UInt8 gCapturedForBlendSatu = 0;
UInt8 gCapturedForDOALSatu = 0;
UInt8 gCapturedForMixRed = 0;
// Limits the search for the reference file to one attempt, since SelectDOALWorld runs for every
// live pair. Disposing the worlds or setDOALReferenceTried(false) permits another attempt.
bool gReferenceTried = false;

q7n::camera::DOALHooks& doalHooks() {
    return q7n::hooks::Hooks<q7n::camera::DOALHooks>::get();
}

Rect boundsOf(GWorldPtr w) {
    return q7n::camera::worldBounds(w);
}

// Depth 0 stands for an absent world, so it fails the comparisons with 16 and 32.
short depthOf(GWorldPtr w) {
    return w ? GetPixDepth(GetGWorldPixMap(w)) : 0;
}

// The caller owns the world and disposes it; null when it could not be allocated.
GWorldPtr newWorldLike(short depth, const Rect& bounds) {
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
    return w;
}

// A copy that skips absent worlds and worlds of another size or depth.
void copyWorld(GWorldPtr from, GWorldPtr to) {
    if (from == nullptr || to == nullptr || from == to) return;
    CopyWorld(from, to);
}

void toBoardView(int slot) {
    if (gDOAL_Worlds[slot] && gDOAL_Worlds10[slot]) VDWorld2World(gDOAL_Worlds[slot], gDOAL_Worlds10[slot]);
}

void clearOnDemand() {
    gCapturedForBlendSatu = gCapturedForDOALSatu = gCapturedForMixRed = 0;
}

// s: 0 no coloured side lamp on, 2 blue, 1 red.
long sideColour() {
    if (gHasSideLamp == 0 || q7n::machine::gSideLampOnOff == 0) return 0;
    return gSideLedIsBlue != 0 ? 2 : 1;
}

bool useOriginalSideImage() {
    return CMMCB::singleton != nullptr && CMMCB::singleton->useOriginalSideImage();
}

bool hasUVSideLighting() {
    return CMMCB::singleton != nullptr && CMMCB::singleton->hasUVSideLighting();
}

// Fills slot 4. It needs the DOAL frame still in colour, so it has to run before the frame is
// turned grey; without a coloured side lamp, or when the original side image is asked for, the
// frame is copied as it is.
void buildSideWorld(GWorldPtr doal, long side, const Rect& bounds) {
    if (side != 0 && !useOriginalSideImage())
        MP_GetRedWorldFromDOAL(doal, gDOAL_Worlds[4], bounds, side);
    else
        copyWorld(doal, gDOAL_Worlds[4]);
}

// Step 5 of a capture step: the leave-side world in slot 5 and the grey DOAL frame.
void processLeaveSide(GWorldPtr world, GWorldPtr doal, const Rect& bounds, long blend) {
    // The copy is taken first because the next call turns doal grey in place, and slot 5 starts
    // from the coloured frame.
    copyWorld(doal, gDOAL_Worlds[5]);
    MP_ToGray_BlendRed(doal, bounds, blend, gRestrainWhitePercent);
    GWorldPtr slot5 = gDOAL_Worlds[5];
    // The & binds tighter than &&, so this tests the flag bit and then the presence of the DOAL.
    // In this branch the main frame in world is used as well, so the highlight and darkening steps
    // must not have touched it yet.
    if (getDOALFlags() & kDOALNewLeaveSide && gHasDOAL != 0) {
        if ((getDOALFlags() & kDOALUnevenness) && gDOALrefWorld && slot5)
            MP_AdjustBrightnessUnevenness(slot5, gDOALrefWorld, bounds);
        const long m = (getDOALFlags() & kDOALNewLeaveSideColor) ? std::labs(blend) : 0;
        if (slot5) doalHooks().Sub_DOAL_MainWhite(slot5, world, boundsOf(slot5), slot5, m);
    } else if (slot5) {
        // The opposite sign of the blend used for the grey DOAL frame: with a blue lamp doal is
        // blended with -2 and slot 5 with 2.
        MP_ToGray_BlendRed(slot5, bounds, -blend, gRestrainWhitePercent);
    }
}

// Leaves the picture named by gWantsWorld in world, and must come last, when the slots are filled
// and the on-demand flags cleared. Kinds 6 to 8 are built here through GetTargetWorld; with old
// flags they would show the previous pair.
void putWantedKind(GWorldPtr world, GWorldPtr doal) {
    switch (gWantsWorld) {
    case 0:
    case 1:
        copyWorld(gDOAL_Worlds[1], world);
        break;
    // Nothing to copy: world already holds the combined picture, greyed if that was asked for.
    case 2:
        break;
    case 3:
        copyWorld(doal, world);
        break;
    case 4:
    case 5:
        copyWorld(gDOAL_Worlds[gWantsWorld], world);
        break;
    case 6:
    case 7:
    case 8:
        copyWorld(GetTargetWorld(gWantsWorld, 1), world);
        break;
    case 9:
        copyWorld(gDOAL_Worlds[0], world);
        break;
    default:
        break;
    }
}

void sendDOALLevelNow(SInt32 level) {
    q7n::camera::sendDOALLevel(level);
}

bool selectModeCapture() {
    return isUSB3Video != 0 || isPCIVideo == 8 || isPCIVideo == 16;
}

// ---- the mixed-red merge ------------------------------------------------------------------------

struct Rows {
    std::uint8_t* base = nullptr;
    long rowBytes = 0;
    Rect bounds{};
    // Address of a pixel given in the world's own coordinates, whose bounds need not start at 0,0.
    // The factor 4 makes this valid for 32-bit worlds only.
    std::uint8_t* at(int x, int y) const {
        return base + std::ptrdiff_t(y - bounds.top) * rowBytes + std::ptrdiff_t(x - bounds.left) * 4;
    }
};

Rows rowsOf(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    return {reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)), GetPixRowBytes(pm), (**pm).bounds};
}

// Eight pixels at a time where the processor has AVX2; returns the pixels done (a multiple of 8).
__attribute__((target("avx2"))) int mixRowAVX2(const std::uint8_t* a, const std::uint8_t* b,
                                               std::uint8_t* out, int width) {
    // The alpha byte comes first in memory, which on a little-endian processor is the lowest byte
    // of each 32-bit lane, hence 0x000000FF and not 0xFF000000.
    const __m256i alpha = _mm256_set1_epi32(0x000000FF);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 4 * x));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4 * x));
        // The saturating add keeps each channel to itself: 200 + 100 gives 255 and carries nothing
        // into the neighbouring channel.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x),
                            _mm256_or_si256(_mm256_adds_epu8(va, vb), alpha));
    }
    return x;
}

void mixPixelPlain(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out) {
    out[0] = 0xFF;
    for (int c = 1; c < 4; ++c) {
        const int v = a[c] + b[c];
        out[c] = std::uint8_t(v > 255 ? 255 : v);
    }
}

} // namespace

namespace q7n::camera {

// Weighs the phase expected from the frame count against the score measured in the pictures; only
// the sign of either matters for the choice, negative meaning that the newest frame is the DOAL
// one. A score of 0 never contradicts. With expected 1, score -500000 and no coloured side lamp
// the picture wins, as 500000 exceeds 400000; with a coloured lamp the limit is 800000 and the
// count is kept.
PhaseJudgement judgeDOALPhase(long expected, long score, bool colouredSideLamp) {
    PhaseJudgement j;
    j.decision = expected;
    j.contradicts = (expected < 0 && score > 0) || (expected > 0 && score < 0);
    const long threshold = colouredSideLamp ? 800000 : 400000;
    if (j.contradicts && std::labs(score) > threshold) {
        j.recovers = true;
        j.decision = score;
    }
    return j;
}

// b1 and b2 are the brightness of the earlier and the later frame. The brighter one is taken as
// DOAL-lit, or the darker one under UV side lighting. At count 7 with b2 > b1 and no UV the result
// is 0^1^1^1 = 1, the parity of the later frame; with b2 <= b1 it is 0, so the later frame counts
// as the main one.
SInt32 captureCountFlagFor(bool uvSideLighting, long b1, long b2, long captureCount) {
    return SInt32((uvSideLighting ? 1 : 0) ^ (b2 > b1 ? 1 : 0) ^ (captureCount & 1) ^ 1);
}

bool lastDOALPairSeparated() {
    return gLastPairSeparated;
}

// Besides freeing the worlds this resets every flag that vouches for their contents, so that a
// later request does not take new, unfilled worlds for finished pictures. The capture parity is
// kept, as it belongs to the camera and not to the worlds.
void disposeDOALWorlds() {
    for (int i = 0; i < kDOALSlots; ++i) {
        if (gDOAL_Worlds[i]) DisposeGWorld(gDOAL_Worlds[i]);
        if (gDOAL_Worlds10[i]) DisposeGWorld(gDOAL_Worlds10[i]);
        gDOAL_Worlds[i] = gDOAL_Worlds10[i] = nullptr;
    }
    if (gDOALrefWorld) DisposeGWorld(gDOALrefWorld);
    gDOALrefWorld = nullptr;
    gReferenceTried = false;
    gDoItGetDOALWorld = gReductionWasMade = 0;
    clearOnDemand();
}

void setDOALReferenceTried(bool tried) {
    gReferenceTried = tried;
}

// Adds main and side channel by channel, capped at 255, with alpha forced to 0xFF. r must lie
// inside all three worlds. With vector false each pixel goes through the plain loop, which yields
// the same bytes.
void mixRedRows(GWorldPtr main, GWorldPtr side, GWorldPtr target, Rect r, bool vector) {
    const Rows a = rowsOf(main), b = rowsOf(side), t = rowsOf(target);
    const int width = r.right - r.left;
    const __m128i alpha = _mm_set1_epi32(0x000000FF);
    for (int y = r.top; y < r.bottom; ++y) {
        const std::uint8_t* pa = a.at(r.left, y);
        const std::uint8_t* pb = b.at(r.left, y);
        std::uint8_t* pt = t.at(r.left, y);
        int x = 0;
        // The processor check is required: mixRowAVX2 is compiled with AVX2 instructions whatever
        // the rest of the program uses. A row of 21 pixels gets 16 here, 4 in the next loop and 1
        // in the plain one.
        if (vector && hasAVX2()) x = mixRowAVX2(pa, pb, pt, width);
        if (vector) {
            // Four pixels at a time; the row's last width % 4 pixels go through the plain loop, so
            // nothing past the row's end is read or written.
            for (; x + 4 <= width; x += 4) {
                const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + 4 * x));
                const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 4 * x));
                const __m128i sum = _mm_or_si128(_mm_adds_epu8(va, vb), alpha);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pt + 4 * x), sum);
            }
        }
        for (; x < width; ++x) mixPixelPlain(pa + 4 * x, pb + 4 * x, pt + 4 * x);
    }
}

// Without this registration MakeMixRedWorld32 finds no kernel and does the whole merge on the
// calling thread.
void registerMixRedJob() {
    tasks::setJobKernel(kMPJobMixRed, [](MPTaskRec* r) -> SInt32 {
        mixRedRows(r->world1, r->world2, r->world3, r->rect1, true);
        return 0;
    });
}

} // namespace q7n::camera

// Creates only what is absent, so a failed allocation is tried again at the next call. Existing
// worlds keep their size and depth; after a change of camera format disposeDOALWorlds must run
// first, or the copies into the old slots are skipped.
void PrepareDOALWorld(GWorldPtr world) {
    if (world == nullptr) return;
    const short depth = depthOf(world);
    const Rect bounds = boundsOf(world);
    const Rect view = boundsOf(gWorld);
    for (int i = 0; i < kDOALSlots; ++i) {
        if (gDOAL_Worlds[i] == nullptr) gDOAL_Worlds[i] = newWorldLike(depth, bounds);
        if (gDOAL_Worlds10[i] == nullptr && gWorld != nullptr) gDOAL_Worlds10[i] = newWorldLike(depth, view);
    }
}

// Null for a slot number out of range, and also when the slot could not be created from gVDWorld.
// The world stays owned by the slot table.
GWorldPtr GetDOALWorldPtr(int slot) {
    if (slot < 0 || slot >= kDOALSlots) return nullptr;
    if (gDOAL_Worlds[slot] == nullptr) PrepareDOALWorld(gVDWorld);
    return gDOAL_Worlds[slot];
}

// The board-sized view is refreshed on each request, independently of gReductionWasMade.
GWorldPtr GetDOALRawWorld(UInt8 cameraSize) {
    if (cameraSize) return gDOAL_Worlds[0];
    toBoardView(0);
    return gDOAL_Worlds10[0];
}

void invalid_stay() {
    (void)q7n::ui::activeCommandJob();
}

void shouldLiveImage() {}

// Grabs the second frame of a pair and sorts the two: on return world and slot 1 hold the main
// frame, and the returned slot 3 holds the DOAL frame, still in colour. The callers process slot 3
// in place. While the DOAL is not running (gDOAL_FF_Stat 0) nothing is grabbed and world itself is
// returned.
GWorldPtr SelectDOALWorld(GWorldPtr world) {
    using namespace q7n::camera;
    const Rect bounds = boundsOf(world);
    PrepareDOALWorld(world);
    if (gDOALrefWorld == nullptr && !gReferenceTried) {
        gReferenceTried = true;
        gDOALrefWorld = newWorldLike(32, bounds);
        // A reference world without a readable file is dropped at once, because a non-null
        // gDOALrefWorld is what the later steps take as permission to correct.
        if (gDOALrefWorld && !doalHooks().OpenUnevenWorldFile(gDOALrefWorld)) {
            DisposeGWorld(gDOALrefWorld);
            gDOALrefWorld = nullptr;
        }
    }
    if (gDOAL_FF_Stat == 0) return world;
    const long s = sideColour();
    GWorldPtr slot3 = gDOAL_Worlds[3];
    // The first picture must be put aside before capture() brings in the second.
    copyWorld(world, slot3);
    const long n0 = gPCI_CaptureCount;
    // One grab, and another while an even number of frames lies between the two pictures, so that
    // the pair is one DOAL-lit and one main frame. A camera that numbers its frames may skip one
    // now and then (a frame nobody took in time), so the check is repeated a few times.
    capture();
    for (int more = 0; more < kPairTries && ((gPCI_CaptureCount - n0) & 1) == 0; ++more) capture();
    gLastPairSeparated = ((gPCI_CaptureCount - n0) & 1) != 0;
    if (!gLastPairSeparated && gPCI_CaptureCount != n0)
        DebugPrintfWithTime("DOAL pair %ld frames apart", gPCI_CaptureCount - n0);

    const bool wasNegative = gPCI_CaptureCountFlag < 0;
    // A provisional choice for a machine with DOAL: the flag is set to the parity the count does
    // not have, so the newest frame passes as the main one. At count 6 the flag becomes 1 and
    // nothing is swapped; SetupDOALCaptureCount replaces the guess by a measurement.
    if (gPCI_CaptureCountFlag < 0 && gHasDOAL != 0)
        gPCI_CaptureCountFlag = (gPCI_CaptureCount & 1) == 0 ? 1 : 0;
    long p = (gPCI_CaptureCount & 1) == gPCI_CaptureCountFlag ? -1 : 1;
    long decision = p;
    if (isDOAL_USE_CheckByPic() && (HS_DOALCheckMode > 0 || isUSB3Video == 8)) {
        long e = MP_WhichMixesColorWorld(world, slot3, bounds, s);
        // The score is turned round under a coloured side lamp so that negative keeps meaning that
        // the newest frame is the DOAL one.
        if (s != 0) e = -e;
        const PhaseJudgement j = judgeDOALPhase(p, e, s != 0);
        if (j.recovers) {
            DebugPrintfWithTime("recover:flag:%ld cnt:%ld (%ld:%ld)", long(gPCI_CaptureCountFlag),
                                gPCI_CaptureCount, p, e);
            q7n::hooks::Hooks<q7n::files::MainWindowFileHooks>::get().showMessageLine(
                "DOAL timing recoverd.");
            // Flips the parity between 0 and 1, so the following pairs are sorted correctly from
            // the count alone.
            gPCI_CaptureCountFlag = 1 - gPCI_CaptureCountFlag;
        } else if (j.contradicts) {
            DebugPrintfWithTime("no recover:flag:%ld cnt:%ld (%ld:%ld)", long(gPCI_CaptureCountFlag),
                                gPCI_CaptureCount, p, e);
        }
        decision = j.decision;
        --HS_DOALCheckMode;
    }
    // Only for machines without DOAL whose parity is unknown: the pictures decide. The flag climbs
    // by one per call, so from -2 the first pair is judged by its score alone and the second also
    // fixes the parity. A negative score at count 9 gives flag 1, a positive one flag 0.
    if (wasNegative && gHasDOAL == 0) {
        long e = MP_WhichDOALWorld(world, slot3, bounds, s);
        if (s != 0) e = -MP_WhichMixesColorWorld(world, slot3, bounds, s);
        ++gPCI_CaptureCountFlag;
        if (gPCI_CaptureCountFlag == 0) {
            const SInt32 parity = SInt32(gPCI_CaptureCount & 1);
            gPCI_CaptureCountFlag = e < 0 ? parity : 1 - parity;
        }
        decision = e;
    }
    // A negative decision means that the newest frame, now in world, is the DOAL one; the swap
    // gives both worlds their fixed roles.
    if (decision < 0) SwapWorld(world, slot3);
    copyWorld(world, gDOAL_Worlds[1]);
    buildSideWorld(slot3, s, bounds);
    return slot3;
}

// Grabs and processes one pair and leaves the wanted kind in world. Returns 0 without grabbing
// when no DOAL kind is wanted or the machine has no DOAL. A hiCut or dark of 100 switches that
// step off; blend 0 means no side light, -1 red and -2 blue.
short GetDOALWorld2(GWorldPtr world, long hiCut, long dark, long gray, long blend, UInt8 priority) {
    gDoItGetDOALWorld = 0;
    gLastWantsWorld = gWantsWorld;
    if (gWantsWorld == 0 || gHasDOAL == 0) return 0;
    const Rect bounds = boundsOf(world);
    if (gDOAL_FF_Stat == 0) q7n::camera::doalOnSequence();
    invalid_stay();
    GWorldPtr doal = SelectDOALWorld(world);
    invalid_stay();
    // The frame as grabbed must be saved here, because doal is slot 3 itself and becomes grey in
    // the next step.
    copyWorld(doal, gDOAL_Worlds[0]);
    if (blend != 0)
        processLeaveSide(world, doal, bounds, blend);
    else
        MP_ToGray(doal, bounds, gRestrainWhitePercent);
    if (gDOALrefWorld && (getDOALFlags() & kDOALUnevenness))
        MP_AdjustBrightnessUnevenness(doal, gDOALrefWorld, bounds);
    if (hiCut != 100) MP_HiCut(world, bounds, hiCut);
    if (dark != 100) MP_MoreDark(world, bounds, dark);
    MP_BrightnessPriorityPicture(world, doal, bounds, priority);
    copyWorld(world, gDOAL_Worlds[2]);
    // Done after slot 2 was stored, which therefore stays in colour. Greying shows in the result
    // for kind 2; the other kinds replace world right afterwards.
    if (gray != 0) MP_ToGray(world, bounds, 100);
    clearOnDemand();
    putWantedKind(world, doal);
    gDoItGetDOALWorld = 1;
    return 1;
}

// One live frame, returning 1 on every path. The blend is -2 or -1 by lamp colour, but only with
// gSideLampOnOff at 2, or at 1 on an RGBDOAL2 machine; otherwise the side lamp is ignored and the
// blend is 0.
short GetDOALWorld(GWorldPtr world) {
    if (q7n::camera::isOpendDOALWin() != nullptr) {
        // The DOAL window shows the frame its own way.
        q7n::camera::OperationDOAL(world);
    } else if (gHasDOAL != 0) {
        long blend = gSideLedIsBlue != 0 ? -2 : -1;
        const long onOff = q7n::machine::gSideLampOnOff;
        if (!(onOff == 2 || (q7n::camera::isRGBDOAL2() && onOff == 1))) blend = 0;
        short r = GetDOALWorld2(world, 100, 100, 0, blend, 1);
        if (r == 0) {
            invalid_stay();
            invalid_stay();
        } else if (gPCI_CaptureCount != 0) {
            // With an unknown parity the pair may have been sorted wrongly, so frames are taken
            // again until the flag is settled or no DOAL kind is wanted any more.
            while (gPCI_CaptureCountFlag < 0) {
                capture();
                if (GetDOALWorld2(world, 100, 100, 0, blend, 1) == 0) break;
            }
        }
    } else {
        invalid_stay();
        invalid_stay();
    }
    // Also needed after the window's own step: the slots may have changed, so the next
    // GetTargetWorld has to renew the board-sized views.
    gReductionWasMade = 0;
    return 1;
}

// The processing half of GetDOALWorld2 for a pair the caller has already sorted: nothing is
// grabbed, and both worlds are changed in place. The side colour is taken from gSideLedIsBlue
// alone, without asking whether the lamp is on. Slots 1 and 3 are not written here.
short SeparateDOALWorld(GWorldPtr main, GWorldPtr doal, long hiCut, long dark, long gray, UInt8 priority) {
    const Rect bounds = boundsOf(main);
    PrepareDOALWorld(main);
    const long side = gSideLedIsBlue != 0 ? 2 : 1;
    if (useOriginalSideImage())
        copyWorld(doal, gDOAL_Worlds[4]);
    else
        MP_GetRedWorldFromDOAL(doal, gDOAL_Worlds[4], bounds, side);
    copyWorld(doal, gDOAL_Worlds[0]);
    processLeaveSide(main, doal, bounds, -side);
    if (gDOALrefWorld && (getDOALFlags() & kDOALUnevenness))
        MP_AdjustBrightnessUnevenness(doal, gDOALrefWorld, bounds);
    if (hiCut != 100) MP_HiCut(main, bounds, hiCut);
    if (dark != 100) MP_MoreDark(main, bounds, dark);
    MP_BrightnessPriorityPicture(main, doal, bounds, priority);
    copyWorld(main, gDOAL_Worlds[2]);
    if (gray != 0) MP_ToGray(main, bounds, 100);
    clearOnDemand();
    putWantedKind(main, doal);
    gDoItGetDOALWorld = 1;
    gReductionWasMade = 0;
    return 1;
}

// Derives slots 2 to 5 again from a sorted pair, changing both worlds in place, so callers that
// need the originals pass copies. Without a side lamp slots 4 and 5 keep what they held. Nothing
// is put on show: gWantsWorld is not consulted.
short reNewDOALWorlds(GWorldPtr main, GWorldPtr doal) {
    if (gHasDOAL == 0) return 0;
    const Rect bounds = boundsOf(main);
    const long blend = gHasSideLamp != 0 ? (gSideLedIsBlue != 0 ? -2 : -1) : 0;
    if (blend != 0) {
        if (useOriginalSideImage())
            copyWorld(doal, gDOAL_Worlds[4]);
        else
            MP_GetRedWorldFromDOAL(doal, gDOAL_Worlds[4], bounds, -blend);
        processLeaveSide(main, doal, bounds, blend);
    } else {
        MP_ToGray(doal, bounds, gRestrainWhitePercent);
    }
    copyWorld(doal, gDOAL_Worlds[3]);
    if (gDOALrefWorld && (getDOALFlags() & kDOALUnevenness))
        MP_AdjustBrightnessUnevenness(doal, gDOALrefWorld, bounds);
    MP_BrightnessPriorityPicture(main, doal, bounds, 1);
    copyWorld(main, gDOAL_Worlds[2]);
    clearOnDemand();
    gDoItGetDOALWorld = 1;
    return 1;
}

// Rebuilds the derived slots from the stored pair after offsetRowWorld has worked on slots 1 and
// 0; any result of it other than 1 is passed back and the derived slots stay as they were.
short NewDOALWorlds(void*) {
    GWorldPtr slot1 = gDOAL_Worlds[1];
    GWorldPtr slot0 = gDOAL_Worlds[0];
    if (slot1 == nullptr || slot0 == nullptr) return 0;
    Point offset{};
    const int r = offsetRowWorld(slot1, slot0, &offset, 64);
    if (r != 1) return short(r);
    const short depth = depthOf(slot1);
    const Rect bounds = boundsOf(slot1);
    GWorldPtr main = newWorldLike(depth, bounds);
    GWorldPtr doal = newWorldLike(depth, bounds);
    if (main && doal) {
        // Copies are processed because reNewDOALWorlds overwrites its inputs, while slots 0 and 1
        // must remain the unprocessed frames for the next rebuild.
        copyWorld(slot1, main);
        copyWorld(slot0, doal);
        reNewDOALWorlds(main, doal);
    }
    if (main) DisposeGWorld(main);
    if (doal) DisposeGWorld(doal);
    // The board-sized views are renewed here directly, since gReductionWasMade may still say that
    // they are current.
    for (int i = 2; i <= 5; ++i) toBoardView(i);
    return 1;
}

// Returns a world owned by the slot table or the ordinary world, never one for the caller to
// dispose. Without DOAL every kind is answered with the ordinary picture. The result can be null
// for an empty slot or an unknown kind.
GWorldPtr GetTargetWorld(UInt8 kind, UInt8 cameraSize) {
    if (gHasDOAL == 0) {
        if (cameraSize) return gVDWorld;
        VDWorld2World();
        return gWorld;
    }
    const SInt32 level = getDOALSaturationLevel();
    if (isDOAL_RejectSaturation() == 0) {
        // With saturation rejection switched off the rejected kinds fall back to their sources, so
        // 6 gives slot 2 and 7 gives slot 3.
        if (kind == 6) kind = 2;
        if (kind == 7) kind = 3;
    }
    if (gReductionWasMade == 0) {
        for (int i = 0; i <= 6; ++i) toBoardView(i);
        gReductionWasMade = 1;
    }
    GWorldPtr* a = cameraSize ? gDOAL_Worlds : gDOAL_Worlds10;
    // The ordinary world (the red world of the inspection run is not kept in this build).
    GWorldPtr ordinary = cameraSize ? gVDWorld : gWorld;
    const long colourItem = q7n::config::get<UInt8>(kConfigDoalColourItem);
    switch (kind) {
    case 0:
        return (a[1] && gDoItGetDOALWorld) ? a[1] : ordinary;
    case 1:
        return a[1] ? a[1] : ordinary;
    case 2:
    case 3:
    case 4:
    case 5:
        return a[kind];
    case 6:
    case 7:
        // Built once per pair: the source slot is copied and then treated by the saturation of
        // slot 1, the unprocessed main frame. Slots 2 and 3 stay untouched, so both forms remain
        // available.
        if (!(kind == 6 ? gCapturedForBlendSatu : gCapturedForDOALSatu)) {
            GWorldPtr slot = gDOAL_Worlds[kind];
            copyWorld(gDOAL_Worlds[kind == 6 ? 2 : 3], slot);
            if (gDOAL_Worlds[1] && slot)
                MP_BWbySaturation(gDOAL_Worlds[1], slot, boundsOf(gDOAL_Worlds[1]), level, colourItem);
            toBoardView(kind);
            (kind == 6 ? gCapturedForBlendSatu : gCapturedForDOALSatu) = 1;
        }
        return a[kind];
    case 8:
        if (!gCapturedForMixRed) {
            if (hasUVSideLighting())
                MakeMixRedWorld32(gDOAL_Worlds[8], gDOAL_Worlds10[8]);
            else
                MakeRedWorldByDOAL(gDOAL_Worlds[8], gDOAL_Worlds10[8]);
            // Set whatever the builder returned, so a merge that was not possible is not attempted
            // again before the next pair.
            gCapturedForMixRed = 1;
        }
        return a[8];
    case 9:
        if (cameraSize) return gDOAL_Worlds[0];
        toBoardView(0);
        return gDOAL_Worlds10[0];
    default:
        return nullptr;
    }
}

// Mixed red for UV side lighting: the main picture plus the side picture, then the board-sized
// view. All three camera-sized worlds must share one depth, 16 or 32; otherwise it returns null
// and the target is left alone.
GWorldPtr MakeMixRedWorld32(GWorldPtr target, GWorldPtr boardTarget) {
    GWorldPtr main = gDOAL_Worlds[1], side = gDOAL_Worlds[4];
    if (target == nullptr || boardTarget == nullptr || main == nullptr || side == nullptr) return nullptr;
    const Rect r = boundsOf(target);
    if (depthOf(target) == 32 && depthOf(main) == 32 && depthOf(side) == 32) {
        const bool pooled = q7n::tasks::jobKernel(kMPJobMixRed) &&
                            q7n::tasks::runJob(kMPJobMixRed, [&](MPTaskRec& rec, int i) {
                                rec.world1 = main;
                                rec.world2 = side;
                                rec.world3 = target;
                                rec.rect1 = q7n::tasks::bandOf(r, int(numProcessors), i);
                            });
        // The pool can be absent or refuse the job; the whole rectangle is then merged here with
        // the same kernel and the same result.
        if (!pooled) q7n::camera::mixRedRows(main, side, target, r, true);
    } else if (depthOf(target) == 16 && depthOf(main) == 16 && depthOf(side) == 16) {
        // 1-5-5-5 pixels, big-endian: each 5-bit channel summed and capped at 31.
        PixMapHandle pt = GetGWorldPixMap(target), pa = GetGWorldPixMap(main), pb = GetGWorldPixMap(side);
        auto* t = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pt));
        auto* a = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pa));
        auto* b = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pb));
        const long rt = GetPixRowBytes(pt), ra = GetPixRowBytes(pa), rb = GetPixRowBytes(pb);
        for (int y = 0; y < r.bottom - r.top; ++y)
            for (int x = 0; x < r.right - r.left; ++x) {
                // The two bytes are joined by hand because the pixels are stored high byte first,
                // whatever the processor's own order.
                const unsigned va = unsigned(a[y * ra + 2 * x] << 8 | a[y * ra + 2 * x + 1]);
                const unsigned vb = unsigned(b[y * rb + 2 * x] << 8 | b[y * rb + 2 * x + 1]);
                unsigned out = 0x8000;
                for (int shift : {10, 5, 0}) {
                    // Summed in a wider type before the cap, so 20 + 15 = 35 becomes 31 and does
                    // not spill into the next channel.
                    const unsigned c = ((va >> shift) & 31) + ((vb >> shift) & 31);
                    out |= (c > 31 ? 31 : c) << shift;
                }
                t[y * rt + 2 * x] = std::uint8_t(out >> 8);
                t[y * rt + 2 * x + 1] = std::uint8_t(out);
            }
    } else {
        return nullptr;
    }
    VDWorld2World(target, boardTarget);
    return target;
}

GWorldPtr MakeRedWorldByDOAL(GWorldPtr target, GWorldPtr boardTarget) {
    if (target == nullptr || boardTarget == nullptr) return nullptr;
    MP_VecMakeRedWorldByDOAL(gDOAL_Worlds[1], gDOAL_Worlds[4], target, boundsOf(target));
    VDWorld2World(target, boardTarget);
    return target;
}

// Copies rect out of a picture, turned by angle if needed, into a new 32-bit buffer. On success
// the caller owns out->data and releases it with free. On failure, including an empty rect,
// out->data is null and the other fields are not set.
bool GetTarget_vImageBuffer(UInt8 kind, UInt8 cameraSize, Rect rect, float angle, vImage_Buffer* out) {
    if (out == nullptr) return false;
    out->data = nullptr;
    GWorldPtr world = GetTargetWorld(kind, cameraSize);
    if (world == nullptr) return false;
    GWorldPtr source = world;
    Rect from = rect;
    // Multiples of 90 degrees take the straight copy without any turning here. For other angles
    // the rectangle is first grown to its diagonal, so its corners stay covered: 30 by 40 has
    // diagonal 50, so dx is 10, dy is 5, and 50 by 50 is rotated.
    if (std::fmod(std::fabs(angle), 90.0f) != 0.0f) {
        const double w = rect.right - rect.left, h = rect.bottom - rect.top;
        const double diagonal = std::sqrt(w * w + h * h);
        Rect grown = rect;
        const short dx = short((diagonal - w) / 2), dy = short((diagonal - h) / 2);
        grown.left = short(grown.left - dx);
        grown.right = short(grown.right + dx);
        grown.top = short(grown.top - dy);
        grown.bottom = short(grown.bottom + dy);
        source = rotationGWorld(world, &grown, -angle);
        if (source == nullptr) return false;
        // The rotated world holds the grown rectangle; the requested one sits at its centre.
        const Rect sb = boundsOf(source);
        from = Rect{short(sb.top + dy), short(sb.left + dx), short(sb.top + dy + (rect.bottom - rect.top)),
                    short(sb.left + dx + (rect.right - rect.left))};
    }
    const Rect sb = boundsOf(source);
    // Reading is limited to the part of the rectangle inside the source. The rest keeps the zeros
    // of calloc, so a rectangle reaching over the edge gives black with alpha 0 there.
    const Rect clip{std::max(from.top, sb.top), std::max(from.left, sb.left),
                    std::min(from.bottom, sb.bottom), std::min(from.right, sb.right)};
    const long width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width > 0 && height > 0) {
        const std::size_t rowBytes = std::size_t(width) * 4;
        auto* data = static_cast<std::uint8_t*>(std::calloc(std::size_t(height), rowBytes));
        if (data) {
            PixMapHandle pm = GetGWorldPixMap(source);
            const short depth = GetPixDepth(pm);
            const auto* base = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm));
            const long rb = GetPixRowBytes(pm);
            for (int y = clip.top; y < clip.bottom; ++y)
                for (int x = clip.left; x < clip.right; ++x) {
                    std::uint8_t* d =
                        data + std::size_t(y - from.top) * rowBytes + std::size_t(x - from.left) * 4;
                    const std::uint8_t* s = base + std::ptrdiff_t(y - sb.top) * rb;
                    if (depth == 32) {
                        std::memcpy(d, s + std::ptrdiff_t(x - sb.left) * 4, 4);
                    } else if (depth == 16) {
                        const unsigned v = unsigned(s[2 * (x - sb.left)] << 8 | s[2 * (x - sb.left) + 1]);
                        // Repeats the top bits in the low ones so that the full range is reached:
                        // 31 becomes 255 and 16 becomes 132, where a plain shift would end at 248.
                        auto widen = [](unsigned c) { return std::uint8_t(c << 3 | c >> 2); };
                        d[0] = 0xFF;
                        d[1] = widen((v >> 10) & 31);
                        d[2] = widen((v >> 5) & 31);
                        d[3] = widen(v & 31);
                    }
                }
            out->data = data;
            out->height = vImagePixelCount(height);
            out->width = vImagePixelCount(width);
            out->rowBytes = rowBytes;
        }
    }
    // Only a rotated world was created here; the other one belongs to the slots or the live view.
    if (source != world) DisposeGWorld(source);
    return out->data != nullptr;
}

// Measures which parity belongs to the DOAL frames by comparing the brightness of two successive
// frames. Returns 0 and does nothing when the parity is already known or there is no DOAL, and 1
// after a measurement. It grabs many frames and switches lights, so it is not a step for every
// live frame.
short SetupDOALCaptureCount() {
    using namespace q7n::camera;
    if (gHasDOAL == 0 || gPCI_CaptureCountFlag >= 0) return 0;
    // The level in use is kept and sent again after the measurement, which runs at level 255.
    const SInt32 kept = gDOAL_PWM;
    gDOAL_PWM = 255;
    sendDOALLevelNow(255);
    capture();
    capture();
    if (gDOAL_FF_Stat == 0) doalOnSequence();
    // Called for its grabs and its effect on the slots; the provisional parity it sets is replaced
    // by the measured one below.
    SelectDOALWorld(gVDWorld);
    capture();
    capture();
    if (selectModeCapture()) {
        capture();
        capture();
        captureWithSelectMode(1);
    }
    Rect bounds = boundsOf(gVDWorld);
    const long b1 = getBrightLevel(GetGWorldPixMap(gVDWorld), &bounds);
    const long n1 = gPCI_CaptureCount;
    if (selectModeCapture())
        captureWithSelectMode(2);
    else
        capture();
    // A camera that numbers its frames may have skipped one: two frames an even number apart were
    // lit alike and compare equal, so the next frame is taken instead.
    for (int more = 0; more < kPairTries && gPCI_CaptureCount != n1 && ((gPCI_CaptureCount - n1) & 1) == 0;
         ++more)
        capture();
    const long b2 = getBrightLevel(GetGWorldPixMap(gVDWorld), &bounds);
    // Uses the count of the frame measured as b2, so no grab may come between that measurement and
    // this line.
    gPCI_CaptureCountFlag = captureCountFlagFor(hasUVSideLighting(), b1, b2, gPCI_CaptureCount);
    DebugPrintfWithTime("SetupDOALCaptureCount:gPCI_CaptureCountFlag:%d", int(gPCI_CaptureCountFlag));
    gDOAL_PWM = kept;
    sendDOALLevelNow(kept);
    capture();
    capture();
    // The command goes out only if the flag says the output is on, and the flag is cleared with
    // it, so that the two stay in step.
    if (gDOAL_Stat != 0) {
        sendToRobot("O-19\r");
        gDOAL_Stat = 0;
    }
    whiteLightOutputs();
    // The wanted kind is not restored: until it is set again, GetDOALWorld2 returns at once and
    // the ordinary picture is shown.
    gWantsWorld = 0;
    whiteLightOutputs();
    capture();
    capture();
    capture();
    return 1;
}

short RenewDOALCaptureCount() {
    // The flag must be negative or SetupDOALCaptureCount would return at once. On a machine
    // without DOAL the -1 stays, and the next pair in SelectDOALWorld settles the parity in a
    // single step.
    gPCI_CaptureCountFlag = -1;
    DebugPrintfWithTime("RenewDOALCaptureCount");
    return SetupDOALCaptureCount();
}

void setHS_DOALCheckMode(SInt32 count) {
    HS_DOALCheckMode = count;
}

SInt32 getHS_DOALCheckMode() {
    return HS_DOALCheckMode;
}
