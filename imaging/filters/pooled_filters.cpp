/*
 * Runs the saturation filter as one job cut into numProcessors bands, or directly on the caller's
 * thread when the job is not pooled; the blur is a plain pass-through.
 */
#include "imaging/filters/pooled_filters.h"

#include "imaging/filters/grade.h"
#include "imaging/filters/hsl.h"
#include "imaging/tasks/mp_tasks.h"

namespace {

// Reads only the fields that MP_BWbySaturation's lambda fills in, so the two must change together;
// rect2 is not used.
SInt32 saturationKernel(MPTaskRec* r) {
    BWbySaturation(r->world1, r->world2, r->rect1, r->param1, r->param2);
    return 0;
}

} // namespace

void MP_BWbySaturation(GWorldPtr w1, GWorldPtr w2, Rect r, long a, long b) {
    // The tasks only read the tables: they are built here, on the posting thread.
    MakeHSLTable16();
    q7n::tasks::setJobKernel(kMPJobBWbySaturation, saturationKernel);
    bool pooled = q7n::tasks::runJob(kMPJobBWbySaturation, [&](MPTaskRec& rec, int i) {
        rec.world1 = w1;
        rec.world2 = w2;
        rec.rect1 = q7n::tasks::bandOf(r, int(numProcessors), i);
        rec.rect2 = rec.rect1;
        rec.param1 = SInt32(a);
        rec.param2 = SInt32(b);
    });
    // Covers the whole of r, since no band was handed out.
    if (!pooled) BWbySaturation(w1, w2, r, a, b);
}

void MP_GaussianBlur(GWorldPtr w, Rect r, float radius) {
    GaussianBlur(w, r, radius);
}
