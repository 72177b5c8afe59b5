// The board counts are not built yet: every count is zero and no service acts.
#include "inspection/run/board_counts.h"

#include "platform/base/not_yet.h"

long getNGObj(long* total, long* ng, double* average, unsigned char) {
    Q7N_NOT_YET("getNGObj");
    if (total) *total = 0;
    if (ng) *ng = 0;
    if (average) *average = 0;
    return 0;
}

long getNGObj_final(long* total, long* ng, long* passed, long* overLimit, double* average, unsigned char) {
    Q7N_NOT_YET("getNGObj_final");
    if (total) *total = 0;
    if (ng) *ng = 0;
    if (passed) *passed = 0;
    if (overLimit) *overLimit = 0;
    if (average) *average = 0;
    return 0;
}

void numberOfBlockNG(unsigned long*, unsigned long*) {
    Q7N_NOT_YET("numberOfBlockNG");
}

Boolean AllBlockIsNGForVosk() {
    Q7N_NOT_YET("AllBlockIsNGForVosk");
    return false;
}

Boolean OutputNGSignal_OnlyAllBlockNG() {
    Q7N_NOT_YET("OutputNGSignal_OnlyAllBlockNG");
    return false;
}

Boolean SwitchNextSide() {
    Q7N_NOT_YET("SwitchNextSide");
    return false;
}

short RemoveFlagsForInspectionEnd() {
    Q7N_NOT_YET("RemoveFlagsForInspectionEnd");
    return 0;
}

short changeProgramWithBCSOnOppositeSide(short) {
    Q7N_NOT_YET("changeProgramWithBCSOnOppositeSide");
    return 0;
}

Boolean isUsingBCSonBSideforChansingProgram() {
    Q7N_NOT_YET("isUsingBCSonBSideforChansingProgram");
    return false;
}

int getOppositeSide(int) {
    Q7N_NOT_YET("getOppositeSide");
    return 0;
}

void ejectMoveTips() {
    Q7N_NOT_YET("ejectMoveTips");
}

short makeVR_Auto() {
    return 0;
}

void FWAutoCalib2(unsigned char) {}
