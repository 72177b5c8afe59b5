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

#include "platform/base/mac_types.h"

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
