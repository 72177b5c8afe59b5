// The picked-colour painting split over the worker task pool.
#include "checks/color/spuit_paint.h"

#include "checks/color/fillet_red.h"
#include "imaging/tasks/mp_tasks.h"

// Paints rect in bands on the worker pool or, when the job has no registered kernel or did not run
// there, whole on the calling thread.
void MP_PaintSpuitColor(GWorldPtr src, GWorldPtr dst, Rect rect, unsigned long colour, float tolerance,
                        unsigned long paint) {
    if (q7n::tasks::jobKernel(kMPJobPaintColor)) {
        bool pooled = q7n::tasks::runJob(kMPJobPaintColor, [&](MPTaskRec& rec, int i) {
            rec.world1 = src;
            rec.world2 = dst;
            rec.rect1 = rec.rect2 = q7n::tasks::bandOf(rect, int(numProcessors), i);
            // The casts keep the low 32 bits, so 0xFF0000FF travels unchanged as a negative
            // SInt32.
            rec.param1 = SInt32(UInt32(colour));
            rec.param2 = SInt32(UInt32(paint));
            rec.fparam = tolerance;
        });
        if (pooled) return;
    }
    PaintColor(src, dst, rect, colour, tolerance, paint);
}
