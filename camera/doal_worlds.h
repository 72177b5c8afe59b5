// The DOAL image worlds: the frames of the flip-flop lighting captured in pairs, sorted by the
// capture phase, and the fixed set of worlds derived from each pair (slot i of two arrays of ten,
// camera-frame size and board-view size). Every check, editor and view that wants a picture under
// DOAL lighting asks GetTargetWorld for a world kind (0 to 9).
//
// Invariants:
//  - both arrays are made once (on the first SelectDOALWorld, GetDOALWorldPtr or PrepareDOALWorld)
//    and kept for the run; a slot that could not be made stays absent and every copy from or into
//    it is skipped;
//  - each capture step rewrites slots 0 to 5 and makes slots 6 to 8 and the board-view twins stale;
//    those are rebuilt on demand, at most once per captured pair;
//  - gPCI_CaptureCountFlag is 0 or 1 once the phase is known: the parity of gPCI_CaptureCount at
//    which the newest frame is the DOAL-lit one; negative while not measured (-2 at start and after
//    a program load, -1 after a renewal request).
// Main thread only; the pixel loops split over the worker pool and return when done.
#pragma once

#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

struct vImage_Buffer;

inline constexpr int kDOALSlots = 10;

// The frames counted by the capture path (the camera's number of the newest frame) and the phase.
extern long gPCI_CaptureCount;
extern SInt32 gPCI_CaptureCountFlag;
// Capture steps that still verify the phase by picture.
extern SInt32 HS_DOALCheckMode;
// The whole-board scan's flip-flop counter; reset with the phase after a program load.
extern long gOLTsideLampFFONCount;

extern GWorldPtr gDOAL_Worlds[kDOALSlots];
extern GWorldPtr gDOAL_Worlds10[kDOALSlots];
extern GWorldPtr gDOALrefWorld;

namespace q7n::camera {

// What the DOAL worlds ask of the layers above the camera. Until registered: no unevenness file
// (the correction is skipped), no main-white subtraction, no message line beyond the log.
struct DOALHooks {
    static constexpr const char* kHookBag = "camera.doal";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Loads the stored unevenness reference into the world; false when there is none.
    Slot<bool(GWorldPtr world)> OpenUnevenWorldFile{"OpenUnevenWorldFile", [](GWorldPtr) { return false; }};
    // The DOAL frame with the main frame's white added back (target, main, rect, doal, mode).
    Slot<void(GWorldPtr target, GWorldPtr main, Rect rect, GWorldPtr doal, long mode)> Sub_DOAL_MainWhite{
        "Sub_DOAL_MainWhite", [](GWorldPtr, GWorldPtr, Rect, GWorldPtr, long) {}};
    // A line for the main window's message line is asked of the program files' main-window bag
    // (files/file_hooks.h).
};

// The judgement of the check by picture: `expected` is -1 when the newest frame should be the DOAL
// frame, +1 when it should be the main frame; `score` the signed colour score (negative: the newest
// frame shows more of the side colour). A contradiction larger than the threshold (800000 with a
// coloured side lamp, else 400000) recovers: the decision follows the score and the phase flips.
struct PhaseJudgement {
    long decision = 0;
    bool contradicts = false;
    bool recovers = false;
};
PhaseJudgement judgeDOALPhase(long expected, long score, bool colouredSideLamp);

// The capture phase flag from two brightness readings (b1 of a frame, b2 of the next one).
SInt32 captureCountFlagFor(bool uvSideLighting, long b1, long b2, long captureCount);

// Whether the last pair SelectDOALWorld captured lay an odd number of frames apart, so that one
// frame is DOAL-lit and the other not (a camera that numbers its frames can say; one that skips
// frames under load may leave an even distance after every retry, which is logged).
bool lastDOALPairSeparated();
// Forgets every DOAL world and flag (for tests and the end of the run).
void disposeDOALWorlds();
// Whether the unevenness file was tried (it is loaded at most once while this stands).
void setDOALReferenceTried(bool tried);
// Makes the mixed-red merge over rows [top, bottom) of the three 32-bit worlds, with the plain
// loop when `vector` is false (both give the same bytes).
void mixRedRows(GWorldPtr main, GWorldPtr side, GWorldPtr target, Rect rect, bool vector);
// Registers the mixed-red band kernel with the worker task pool.
void registerMixRedJob();
// Tile `slot` of the debug view's grid over a live view rectangle (ShowEachWorld_For_Debug).
Rect doalDebugTile(int slot, Rect liveView);

} // namespace q7n::camera

void PrepareDOALWorld(GWorldPtr world);
GWorldPtr GetDOALWorldPtr(int slot);
GWorldPtr GetDOALRawWorld(UInt8 cameraSize);
GWorldPtr SelectDOALWorld(GWorldPtr world);
short GetDOALWorld(GWorldPtr world);
short GetDOALWorld2(GWorldPtr world, long hiCut, long dark, long gray, long blend, UInt8 priority);
short SeparateDOALWorld(GWorldPtr main, GWorldPtr doal, long hiCut, long dark, long gray, UInt8 priority);
short reNewDOALWorlds(GWorldPtr main, GWorldPtr doal);
short NewDOALWorlds(void* obj);
GWorldPtr GetTargetWorld(UInt8 kind, UInt8 cameraSize);
bool GetTarget_vImageBuffer(UInt8 kind, UInt8 cameraSize, Rect rect, float angle, vImage_Buffer* out);
GWorldPtr MakeMixRedWorld32(GWorldPtr target, GWorldPtr boardTarget);
GWorldPtr MakeRedWorldByDOAL(GWorldPtr target, GWorldPtr boardTarget);
short SetupDOALCaptureCount();
short RenewDOALCaptureCount();
void setHS_DOALCheckMode(SInt32 count);
SInt32 getHS_DOALCheckMode();
// The debug view: each existing camera-size slot i drawn into tile i of a three-column grid over
// the window's live view (tiles a third of its width and height; tile i at column i mod 3, row
// i div 3, so slot 9 lies below the view). The rectangle is not used.
void ShowEachWorld_For_Debug(WindowRef window, Rect rect);
void invalid_stay();
void shouldLiveImage();

extern template class q7n::hooks::Hooks<q7n::camera::DOALHooks>;
