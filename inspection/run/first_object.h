// The first-object phase of a board: markers and position aid, side check, barcode and bad-mark
// blocks before the first field.
//
// The phase looks only at the tick's start object (the first object still to be inspected, or the
// first of the next pending block), so these objects act when they come first: at the start of a
// board and at the start of each block. The stage, the lighting worlds, the zoom, the live view,
// the controller events and the pending prompt, the Z focus, the barcode reader, the judgements,
// the markers and the position aid, the target frames and the last board's results are called
// directly; the side lamp's state and the side camera are asked of the camera's bags, and the
// toolbar's side button, above the run, through FirstObjectHooks.
#pragma once

#include <string>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// 0 stop this tick, 1 this tick's work is done, 2 inspect fields, 3 the markers are done and no
// object follows them, 4 the board is NG already and is to be ended.
unsigned char CheckFirstObject(OBJ** start, WindowRef window, GWorldPtr world);
// The side check: 1 the side is right (or obj is no side-check object of the current side), 0 stop,
// 4 wrong side and the board is to be ended as NG. On a wrong side the program switches to the
// other side when the board shows it.
unsigned char sideCheck(WindowRef window, GWorldPtr world, OBJ** obj);

namespace q7n::inspection {

struct FirstObjectHooks {
    static constexpr const char* kHookBag = "inspection.firstObject";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The toolbar's side button (the side's markers, the position aid and the last board's results
    // are the run's own to switch and clear).
    Slot<void(long side)> showSideButton{"showSideButton", [](long) {}};
};

inline FirstObjectHooks& firstObjectHooks() {
    return hooks::Hooks<FirstObjectHooks>::get();
}

// The text of list 133 with its "%s" (when it has one) replaced by the side letter; the text is
// never used as a format.
std::string sideMessage(short index, long side);

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::FirstObjectHooks>;
// One pass of the target-frame judges: the side's judges with their switch on and a group, at most
// 1,024 ("TargetFrame is max 1024" is shown when a pass is full), nearest the stage first; each is
// moved to, judged, and its frames applied when NG. Only judges not finished yet are collected, so
// that a side with more than one pass holds reaches the rest on later ticks and its board ends. 1
// when the pass is done, 0 when a move or a judgement failed (a failed move leaves runContFlag 0).
unsigned char TargetFramePass(WindowRef window, GWorldPtr world);
