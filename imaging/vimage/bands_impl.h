// Splitting image work into horizontal bands, one per task.
//
// Band i of n over rows [top, top + h) is [top + i·h/n, top + (i+1)·h/n): bands follow each other
// without gap or overlap, every row lies in exactly one band, and with more tasks than rows the
// surplus bands are empty. Each band writes only its own rows, so the bytes produced do not depend
// on the number of tasks.
//
// The bands run on the worker task pool (imaging/tasks); without a pool, or when called from inside
// a pool task, the whole range runs on the calling thread.
#pragma once

#include <functional>

namespace q7n::vimage {

struct Band {
    int top;
    int bottom; // exclusive
};

// Band index of count over the rows [top, top + height).
Band bandOf(int top, int height, int count, int index);

// The number of tasks band work is split over: 1..8. Defaults to the processors, at most 8.
int bandTaskCount();
void setBandTaskCount(int count);

// Runs job(band) for every non-empty band of [top, top + height) split over taskCount tasks
// (bandTaskCount() when 0) and returns when all have finished.
void runBands(int top, int height, const std::function<void(Band)>& job, int taskCount = 0);

} // namespace q7n::vimage
