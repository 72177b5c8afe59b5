#include "inspection/marking/marking_thread.h"

#include "platform/base/not_yet.h"

void* markingThread(void*) {
    Q7N_NOT_YET("markingThread");
    return nullptr;
}
void abandonMarkingThread() {}
