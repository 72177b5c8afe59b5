// The counts of a board (judged, NG, passed, per block) and the small services of a board's end:
// clearing the run marks, the second side of an A/B continuous check, and the program change by
// the barcode stamp on the opposite side.
#pragma once

#include "platform/base/mac_types.h"

// The counted objects, the NG objects and the mean inspection time in seconds; answers the number
// of finished counted objects whose time was summed. Mode 2 counts a pack as one object; mode 1
// also clears the NG flag of the children of a pack that is not NG itself.
long getNGObj(long* total, long* ng, double* average, unsigned char mode);
// The counts of getNGObj, plus the objects passed without inspection (their pass counters are
// raised) and the objects whose pass counter has reached its limit.
long getNGObj_final(long* total, long* ng, long* passed, long* overLimit, double* average,
                    unsigned char mode);
// Counted objects and NG objects per block number; both arrays hold kBlockCountSlots entries.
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
