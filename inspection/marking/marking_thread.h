// The marking thread: visits the places of a badNGList, moves the stage to each, waits for the
// operator's decision under review and drives the marking pen.
//
// It is a cooperative thread (platform/services/cooperative_threads.h): each step runs it from
// one yield to the next on the main thread, so it alternates strictly with doBadMarking's loop.
// It ends by setting threadEnd and leaves its outcome in the list's result.
#pragma once

#include "inspection/marking/ng_points.h"

// The thread's entry: one step (up to the next yield); the list while more is to come, null when
// it has ended.
void* markingThread(void* list);
// Ends a thread that was left waiting (the sequence ended without it); nothing when none runs.
void abandonMarkingThread();
