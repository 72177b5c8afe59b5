#include "checks/chip/lead_gap.h"

ICLeadGap3::~ICLeadGap3() {
    delete[] samples;
}

SInt32 ICLeadGap3::Filtering(GWorldPtr, OBJ**, Rect*) {
    return 0;
}

void ICLeadGap3::FilteringGrade(PixMapHandle, const Rect&) {}

long ICLeadGap3::GetSamples(OBJ**) {
    return 0;
}

void ICLeadGap3::ShadeRead(short) {}

void ICLeadGap3::CutSpike() {}
