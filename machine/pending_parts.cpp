// Bodies of machine operations whose own parts are not built yet: each logs its name once and
// answers its failure result.
#include "machine/controller_setup.h"
#include "machine/extra_axis_unit.h"
#include "machine/loader_panel.h"
#include "platform/base/not_yet.h"

int ePI04M_DetectAxis(int) {
    Q7N_NOT_YET("ePI04M_DetectAxis");
    return -1;
}

void ePI04M_AddAxis(int, int) {
    Q7N_NOT_YET("ePI04M_AddAxis");
}

bool WriteMMCBPenUpStroke() {
    Q7N_NOT_YET("WriteMMCBPenUpStroke");
    return false;
}

Boolean gCanMoveWidth = 0;

void SetClinchStat(short) {
    Q7N_NOT_YET("SetClinchStat");
}

void StopLoader() {
    Q7N_NOT_YET("StopLoader");
}

void doPCBEjectAuto() {
    Q7N_NOT_YET("doPCBEjectAuto");
}

bool ePI04M_HasAxis(int) {
    Q7N_NOT_YET("ePI04M_HasAxis");
    return false;
}

CAxis* ePI04M_GetAxis(int) {
    Q7N_NOT_YET("ePI04M_GetAxis");
    return nullptr;
}

short CAxis::Aptp(long) {
    Q7N_NOT_YET("CAxis::Aptp");
    return 0;
}

short CAxis::Iptp(long) {
    Q7N_NOT_YET("CAxis::Iptp");
    return 0;
}

short CAxis::Origin(double) {
    Q7N_NOT_YET("CAxis::Origin");
    return 0;
}

void CAxis::setZeroPoint(unsigned long) {
    Q7N_NOT_YET("CAxis::setZeroPoint");
}

long CAxis::currentPosition(int) {
    Q7N_NOT_YET("CAxis::currentPosition");
    return 0;
}
