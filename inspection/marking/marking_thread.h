// The marking thread: visits the places of a badNGList, moves the stage to each, waits for the
// operator's decision under review and drives the marking pen.
//
// It is a cooperative thread (platform/services/cooperative_threads.h): each step runs it from
// one yield to the next on the main thread, so it alternates strictly with doBadMarking's loop
// and never runs beside it. It ends by setting threadEnd and leaves its outcome in the list's
// result.
#pragma once

#include "inspection/marking/ng_points.h"
#include "platform/geometry/geometry_types.h"

// The thread's entry: one step (up to the next yield); the list while more is to come, null when
// it has ended.
void* markingThread(void* list);
// Ends a thread that was left waiting (its sequence ended without it): its state is dropped,
// gReviewStopFFlamp cleared and threadEnd set. Nothing when none runs. Whoever disposes of the
// cooperative thread before it ended calls this, since the thread's state outlives the record.
void abandonMarkingThread();

// Where a marking-position object is marked on a controller of type 2: the target, or
// (-10000, -10000) when the pen cannot reach it. The reachable range is 0..extentX, 0..extentY,
// shrunk on the side of the pen offset's sign: in x by the offset plus a margin of 2,000 (1,000
// on stages of 45,000 and more), in y by the offset alone.
LongPoint reachableMarkingTarget(LongPoint target, LongPoint markerOffset, SInt32 extentX, SInt32 extentY);
