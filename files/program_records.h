// Records that a program file carries besides the objects: the print set-up and the whole-board
// views, with the globals that hold them and the store of the sides' whole-board pictures.
//
// The print record belongs to the printing layer and the views to the whole-board map; this header
// keeps what the program file needs of them: their byte layouts, their globals and the pixels of
// each side's whole-board picture, in the stored byte order fixed here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/toolbox/mac_types.h"

// The platform's 120-byte print record, kept as the program's print set-up.
#pragma pack(push, 2)
struct TPrint {
    UInt8 bytes[120];
};

// The whole-board view of one side, 62 bytes.
struct GlobalView {
    SInt16 words0[10]; // +0 .. +18
    SInt32 moveMinX;   // +20 the move area's smallest x
    SInt32 moveMinY;   // +24 and y
    SInt32 longs28[4]; // +28 .. +40
    double double44;   // +44
    SInt16 word52;     // +52
    UInt32 worldPtr;   // +54 the view's image world (run time; 0 in files)
    SInt32 long58;     // +58
};
#pragma pack(pop)

constexpr std::size_t kTPrintSize = 120;
constexpr std::size_t kGlobalViewSize = 62;
constexpr std::size_t kGlobalViewWorldPtr = 54;
static_assert(sizeof(TPrint) == kTPrintSize);
static_assert(sizeof(GlobalView) == kGlobalViewSize);
static_assert(offsetof(GlobalView, worldPtr) == kGlobalViewWorldPtr);

// The program's print set-up.
extern TPrint gMyTPrint;
// The whole-board views, one per side of the program file (0, 1, 2); room for six so that callers
// counting views per camera stay in bounds.
constexpr int kGlobalViewCount = 6;
extern GlobalView gGView[kGlobalViewCount];

namespace q7n::files {

// The pixels of each side's whole-board picture. The whole-board map registers its worlds here;
// until it does, each side keeps the bytes of its picture as the file gave them, so that a load
// and a save keep the picture.
struct WholeBoardHooks {
    // The pixel memory of a new whole-board world for the side (getNewGlovalViewWorldBase):
    // row bytes x height bytes. A world whose size is fixed by the machine ignores `wanted`; the
    // default store makes one of `wanted` bytes. Empty when no world can be made.
    std::function<std::span<std::uint8_t>(long side, std::size_t wanted)> newWorld;
    // The side's picture bytes as a writer stores them (getGlovalWorldData); empty when none.
    std::function<std::span<const std::uint8_t>(long side)> worldData;
    // Drops the side's picture.
    std::function<void(long side)> clearWorld;
};

WholeBoardHooks& wholeBoardHooks();
// The default store (pictures kept as bytes).
WholeBoardHooks defaultWholeBoardHooks();

} // namespace q7n::files
