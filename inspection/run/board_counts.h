// The counts of a board (judged, NG, passed, per block) and the small services of a board's end:
// clearing the run marks, the second side of an A/B continuous check, and the program change by
// the barcode stamp on the opposite side.
//
// A counted object is a visible object whose kind the preference word at 2066 admits: kinds 0 to
// 31 except the bad mark (8), 134, 135 and 206 always; the markers with bit 0; the side checks
// with bit 5; the code-reading kinds with bit 3, which also lets packs without flash count (they
// are left out otherwise). The questions to the application (the main window's side, the toolbar,
// the global view, the program opened by a barcode) go through BoardCountHooks; each slot starts
// as the machine answers without that part.
#pragma once

#include <string>

#include "model/objects/obj_record.h"
#include "model/stamps/qfbs_rules.h"
#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// The counted objects, the NG objects and the mean inspection time in seconds; answers the number
// of finished counted objects whose time was summed. Mode 2 counts a pack as one object; mode 1
// also clears the NG flag of the children of a pack that is not NG itself.
long getNGObj(long* total, long* ng, double* average, unsigned char mode);
// The counts of getNGObj, plus the objects passed without inspection (their pass counters are
// raised) and the objects whose pass counter has reached its limit.
long getNGObj_final(long* total, long* ng, long* passed, long* overLimit, double* average,
                    unsigned char mode);
// Counted objects and NG objects per block number; both arrays hold kBlockCountSlots entries, and
// only blocks 1 to kBlockCountSlots - 1 are counted: an object with another block number touches
// neither array.
inline constexpr int kBlockCountSlots = 128;
void numberOfBlockNG(unsigned long* objects, unsigned long* ngs);
// True when every block that holds counted objects holds an NG object (a board without blocks too).
Boolean AllBlockIsNGForVosk();
// True when the line signals an NG board only when all its blocks are NG.
Boolean OutputNGSignal_OnlyAllBlockNG();

// Goes on with side B of an A/B continuous check; true when the run goes on.
Boolean SwitchNextSide();
// Turns the run's own marks of the side's objects into the board's shown results; answers 0.
short RemoveFlagsForInspectionEnd();
// Reads the barcode stamp on the opposite side and changes the program by it: 1 re-armed, 0 not
// wanted or not judged, negative refuses the arming (-1 re-arming failed, -2 program not changed,
// -3 no barcode stamp, -4 unreadable).
short changeProgramWithBCSOnOppositeSide(short mode);
// True when the line changes the program by the barcode stamp on side B.
Boolean isUsingBCSonBSideforChansingProgram();
int getOppositeSide(int side);
// Registers the board's result, counts the line-stop objects and shows the board's counts.
void ejectMoveTips();
short makeVR_Auto();
void FWAutoCalib2(unsigned char mode);

namespace q7n::inspection {

struct BoardCountHooks {
    static constexpr const char* kHookBag = "inspection.boardCounts";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The global view: whether it is shown, woken for a number of ticks, erased.
    Slot<bool()> globalViewShown{"globalViewShown", [] { return false; }};
    Slot<void(unsigned long ticks)> wakeGlobalView{"wakeGlobalView", [](unsigned long) {}};
    Slot<void()> eraseGlobalView{"eraseGlobalView", [] {}};
    // Selects a side of the program in the main window (without the shell: the side list only).
    Slot<void(short side)> SwitchSide{"SwitchSide", defaultSwitchSide};
    // The toolbar's run button lit.
    Slot<void()> lightRunButton{"lightRunButton", [] {}};
    // (The past-result record of the board is kept by the service tools, a board listener:
    // inspection/board_listeners.h.)
    // Opens the program the barcode names; 2 when it was not changed.
    Slot<short()> doOpenFileFromBarcode{"doOpenFileFromBarcode", [] {
                                            Q7N_NOT_YET("doOpenFileFromBarcode");
                                            return short(2);
                                        }};

    static void defaultSwitchSide(short side);
};

inline BoardCountHooks& boardCountHooks() {
    return hooks::Hooks<BoardCountHooks>::get();
}

// Whether the object counts on the board (see the top of this file).
bool isCountedObject(OBJ** obj);

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::BoardCountHooks>;
