// No program list is made yet (programs are not held in memory), so there is never an entry.
#include "files/program_list.h"

#include "platform/base/not_yet.h"

q7n::files::ProgList* gProgList = nullptr;

short UpdateProg(const FSSpec*) {
    return -1;
}

short UpdateProg(const char*) {
    return -1;
}

void CutProgNode(const FSSpec*) {}

void SaveAllMemFiles() {}

bool SwitchMemFile(WindowRef, const char*, short* wildcards) {
    Q7N_NOT_YET("SwitchMemFile");
    if (wildcards != nullptr) *wildcards = 0;
    return false;
}

long AttendBarCodeNumber(const char*, const char*) {
    Q7N_NOT_YET("AttendBarCodeNumber");
    return 0;
}

void DisposeProgListClass() {
    gProgList = nullptr;
}
