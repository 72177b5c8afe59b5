/*
 * Connects this directory's routines to the task pool and to the hook tables of the imaging code.
 * Three job codes get kernels that unpack a task record into an ordinary call, and four hooks
 * receive function addresses directly. Registration must precede the first job or hook call that
 * relies on it.
 */
#include "checks/matching/pool_jobs.h"

#include "checks/matching/doal_red.h"
#include "checks/matching/fills_lbp.h"
#include "checks/matching/filters.h"
#include "checks/matching/shade_wrap.h"
#include "checks/matching/shape_profile_search.h"
#include "checks/matching/template_diff.h"
#include "imaging/filters/grade.h"
#include "imaging/filters/template_search.h"
#include "imaging/numeric/fft2d.h"
#include "imaging/tasks/mp_tasks.h"

namespace q7n::matching {

void registerPoolJobs() {
    tasks::setJobKernel(kMPJobVecMakeRedWorldByDOAL, [](MPTaskRec* r) -> SInt32 {
        VecMakeRedWorldByDOAL(r->world1, r->world2, r->world3, r->rect1);
        return 0;
    });
    tasks::setJobKernel(kMPJobAdjustPosSamplingX, [](MPTaskRec* r) -> SInt32 {
        // The poster reads the result from param1: the pool answers 0 for every kernel.
        return r->param1 = GetAdjustPosSamplingX(r->world1, r->rect1, r->ptrParam);
    });
    // Like the X kernel, it leaves its result in param1 of the poster's record.
    tasks::setJobKernel(kMPJobAdjustPosSamplingY, [](MPTaskRec* r) -> SInt32 {
        return r->param1 = GetAdjustPosSamplingY(r->world1, r->rect1, r->ptrParam);
    });
    filters::gradeHooks().VecShade = VecShade;
    filters::gradeHooks().vImageBlur = vImageBlur;
    filters::templateSearchHooks().cvVecFind16 = cvVecFind16;
    numeric::fftHooks().vImage_LBP = vImage_LBP;
}

} // namespace q7n::matching
