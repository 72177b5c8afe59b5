// Cooperative threads of the roll printer, the bad-mark unit and its settings window.
//
// A thread here is a task stepped from the idle step: each step calls its entry once with its
// argument, on the main thread, so the values the tasks share need no locks. An entry does a
// bounded piece of work and returns; it returns null when its work is done, after which it is no
// longer stepped (its record stays valid until disposeThread).
#pragma once

#include <cstddef>

#include "platform/base/mac_types.h"

using ThreadEntry = void* (*)(void* argument);

// Owned by the caller.
struct Thread {
    UInt32 threadId; // 0: no thread
    ThreadEntry entry;
};

// Zeroes the record and starts a task that runs entry(argument); 0 on success. On failure
// ("Failed to create thread" for a null entry) the message is logged and shown in an error
// alert, and the result is -1.
short newThread(Thread* thread, ThreadEntry entry, void* argument);
// Stops the task when the record holds one and zeroes the record; returns 0.
short disposeThread(Thread* thread);

namespace q7n::threads {
// One step of every running task, oldest first; tasks started during the pass wait for the next.
// Returns how many were stepped. Called by the idle step.
int stepCooperativeThreads();
// Tasks started and not yet disposed of.
std::size_t threadCount();
} // namespace q7n::threads
