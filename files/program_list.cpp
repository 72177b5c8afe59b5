// No program list is made yet (programs are not held in memory), so there is never an entry.
#include "files/program_list.h"

q7n::files::ProgList* gProgList = nullptr;

short UpdateProg(const FSSpec*) {
    return -1;
}

short UpdateProg(const char*) {
    return -1;
}

void CutProgNode(const FSSpec*) {}

void SaveAllMemFiles() {}

void DisposeProgListClass() {
    gProgList = nullptr;
}
