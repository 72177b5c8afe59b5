// The colour kernels the worker task pool carries: each reads its band and parameters from the
// task record and writes a count or score back into param1.
#include "checks/color/pool_jobs.h"

#include <algorithm>

#include "camera/doal_worlds.h"
#include "checks/color/color_filters.h"
#include "checks/color/doal_main_white.h"
#include "checks/color/doal_uneven.h"
#include "checks/color/fillet_red.h"
#include "imaging/tasks/mp_tasks.h"

namespace q7n::color {

namespace {

// Connects the colour passes to the worker pool in two ways. registerPoolJobs installs adapters
// that unpack a task record's worlds, rectangles and parameters into an ordinary colour function;
// the counting and scoring ones put their result back into param1. runStrips instead hands an
// arbitrary row loop to the pool through one shared StripJob, which the tasks only read, and falls
// back to a plain loop on the calling thread when the pool does not take the job.
struct StripJob {
    const std::function<void(long, long)>* job;
    long height;
    int stripHeight, count;
};

void runStrip(const StripJob& j, int i) {
    // The last strip is cut at the buffer's end: with height 10 and stripHeight 3, strip 3 covers
    // rows 9 to 10, and a strip starting at or past row 10 does nothing.
    long top = long(i) * j.stripHeight, bottom = std::min(top + j.stripHeight, j.height);
    if (top < bottom) (*j.job)(top, bottom);
}

SInt32 runStripOfTask(MPTaskRec* rec) {
    const auto* j = static_cast<const StripJob*>(rec->ptrParam);
    if (rec->param1 < j->count) runStrip(*j, rec->param1);
    return 0;
}

} // namespace

// Rows from count × stripHeight on are not visited, so the caller must choose stripHeight to suit
// the processor count: 480 rows in strips of 120 need four strips.
void runStrips(long height, int stripHeight, const std::function<void(long top, long bottom)>& job) {
    if (height <= 0 || stripHeight <= 0) return;
    const int count = int(std::clamp<UInt32>(numProcessors, 1, 4));
    // This record lives on the stack and the tasks hold its address, which works because runJob
    // returns after the tasks have finished.
    StripJob j{&job, height, stripHeight, count};
    // Each task takes the strip of its own index; tasks beyond the strip count stay idle.
    bool pooled = count > 1 && tasks::runJob(kMPJobCallback, [&](MPTaskRec& rec, int i) {
                      rec.callback = runStripOfTask;
                      rec.ptrParam = &j;
                      rec.param1 = i;
                  });
    if (pooled) return;
    for (int i = 0; i < count; ++i) runStrip(j, i);
}

void registerPoolJobs() {
    using tasks::setJobKernel;
    // The DOAL worlds' main-white subtraction runs on the calling thread.
    hooks::Hooks<camera::DOALHooks>::get().Sub_DOAL_MainWhite = [](GWorldPtr a, GWorldPtr b, Rect r,
                                                                   GWorldPtr c, long mode) {
        Sub_DOAL_MainWhite(a, b, r, c, mode);
    };
    registerDOALFileHooks();
    setJobKernel(kMPJobRejectRed, [](MPTaskRec* r) -> SInt32 {
        RejectRed(r->world1, r->world2, r->rect1, r->rect2);
        return 0;
    });
    // param1 is both input and output here: it goes in narrowed to a short and is overwritten by
    // the count, so it must be set again before the record is reused.
    setJobKernel(kMPJobFilletRedCount, [](MPTaskRec* r) -> SInt32 {
        r->param1 = SInt32(FilletRedCount(r->world1, r->rect1, short(r->param1)));
        return 0;
    });
    setJobKernel(kMPJobToGray, [](MPTaskRec* r) -> SInt32 {
        ToGray(r->world1, r->rect1, r->param1);
        return 0;
    });
    setJobKernel(kMPJobMoreDark, [](MPTaskRec* r) -> SInt32 {
        MoreDark(r->world1, r->rect1, r->param1);
        return 0;
    });
    setJobKernel(kMPJobHiCut, [](MPTaskRec* r) -> SInt32 {
        HiCut(r->world1, r->rect1, r->param1);
        return 0;
    });
    setJobKernel(kMPJobAdjustBrightnessUnevenness, [](MPTaskRec* r) -> SInt32 {
        AdjustBrightnessUnevenness(r->world1, r->world2, r->rect1);
        return 0;
    });
    setJobKernel(kMPJobBrightnessPriorityPicture, [](MPTaskRec* r) -> SInt32 {
        BrightnessPriorityPicture(r->world1, r->world2, r->rect1, r->param1);
        return 0;
    });
    setJobKernel(kMPJobWhichDOALWorld, [](MPTaskRec* r) -> SInt32 {
        r->param1 = SInt32(WhichDOALWorld(r->world1, r->world2, r->rect1, r->param1));
        return 0;
    });
    setJobKernel(kMPJobToGrayBlendRed, [](MPTaskRec* r) -> SInt32 {
        ToGray_BlendRed(r->world1, r->rect1, r->param1, r->param2);
        return 0;
    });
    setJobKernel(kMPJobGetRedWorldFromDOAL, [](MPTaskRec* r) -> SInt32 {
        GetRedWorldFromDOAL(r->world1, r->world2, r->rect1, r->param1);
        return 0;
    });
    setJobKernel(kMPJobWhichMixesColorWorld, [](MPTaskRec* r) -> SInt32 {
        r->param1 = SInt32(WhichMixesColorWorld(r->world1, r->world2, r->rect1, r->param1));
        return 0;
    });
    // Going through UInt32 stops sign extension where unsigned long has 64 bits: a param1 of -1
    // arrives as 0xFFFFFFFF.
    setJobKernel(kMPJobPaintColor, [](MPTaskRec* r) -> SInt32 {
        PaintColor(r->world1, r->world2, r->rect1, static_cast<unsigned long>(UInt32(r->param1)), r->fparam,
                   static_cast<unsigned long>(UInt32(r->param2)));
        return 0;
    });
}

} // namespace q7n::color
