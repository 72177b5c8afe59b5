// The worker task pool that splits image work over the processors.
//
// One task per processor (at most 8), each a std::thread waiting on its own request queue for a job
// number. The main thread fills one MPTaskRec per task, posts base + i to task i and waits for every
// answer; task i works on its own horizontal band. Job numbers come in blocks of 24, one block per
// operation, so every task of a job falls inside its block.
//
// Bands: band i of n over rows [top, top + h) is [top + i·h/n, top + (i+1)·h/n). Bands follow each
// other without gap or overlap, never leave the rectangle, and are empty only when there are more
// tasks than rows. Each task writes only inside its band and into its own record's result fields.
//
// Without a pool (fewer than two processors, creation failed, or closed) every wrapper does the work
// on the calling thread over the whole rectangle. A wrapper called from inside a task (a kernel that
// splits work itself) also runs on that task, so nesting never waits on a busy pool.
//
// Kernels of the layers above this one (the filters' saturation, colour checks, DOAL camera
// operations, matching) are carried through hooks: each registers its kernel for its block (the
// filters when their wrapper first posts, the others at start-up). A wrapper whose kernel is not
// registered answers like an unbuilt service. The pool gives the world copies of imaging/pixels
// their pooled form when it opens.
#pragma once

#include <functional>

#include "imaging/pixels/pixels.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/vimage_buffer.h"

struct MPQueue;
using MPQueueID = MPQueue*;
using MPTaskID = UInt32;

struct MPTaskRec;
using MPTaskCallback = SInt32 (*)(MPTaskRec* record);

struct MPTaskRec {
    MPTaskID taskID;               // 1-based task number, set when the task is made
    MPQueueID requestQueue;        // job numbers posted to this task
    MPQueueID resultQueue;         // this task's answers
    GWorldPtr world1;              // first image (changed in place by one-image filters)
    GWorldPtr world2;              // second image (destination of two-image jobs)
    GWorldPtr world3;              // third image
    PixMapHandle pixMap1, pixMap2; // images of the shared-memory copy job
    PixBases srcBases, dstBases;   // walks of the live-frame copy; startPtr = this task's first pixel
    const BitMap* srcBits;         // images of the QuickDraw copy job
    const BitMap* dstBits;
    SInt16 copyMode;
    RgnHandle maskRgn;
    Rect rect1;    // this task's band of the first rectangle
    Rect rect2;    // this task's band of the second rectangle
    SInt32 param1; // first integer parameter; count or choice results come back here
    SInt32 param2;
    float fparam; // float parameter; also a float result of callback jobs
    void* ptrParam;
    vImage_Buffer buffer1, buffer2;
    MPTaskCallback callback; // the work of jobs 1-24
};

// Job block bases.
enum : unsigned long {
    kMPJobCallback = 1,
    kMPJobVecCopyWorld = 25,
    kMPJobVecSwapWorld = 49,
    kMPJobQDCopyBits = 73,
    kMPJobShareMemCopyBits = 97,
    kMPJobVDWorld2WorldLoop = 121,
    kMPJobRejectRed = 145,
    kMPJobFilletRedCount = 169,
    kMPJobToGray = 193,
    kMPJobMoreDark = 217,
    kMPJobHiCut = 241,
    kMPJobAdjustBrightnessUnevenness = 265,
    kMPJobBrightnessPriorityPicture = 289,
    kMPJobWhichDOALWorld = 313,
    kMPJobGaussianBlur = 337,
    kMPJobToGrayBlendRed = 361,
    kMPJobGetRedWorldFromDOAL = 385,
    kMPJobWhichMixesColorWorld = 409,
    kMPJobVecMakeRedWorldByDOAL = 433,
    kMPJobBWbySaturation = 457,
    kMPJobAdjustPosSamplingX = 481, // task 0 samples along X, task 1 along Y, the others idle
    kMPJobAdjustPosSamplingY = 482,
    kMPJobPaintColor = 505,
    kMPJobDOALGamma = 529,
    kMPJobTurn180 = 553,
    kMPJobMixRed = 577,
    kMPJobLearnDiffUpdate = 601,
    kMPJobLast = 624, // above: the task answers -1 and ends
};

// The number of tasks: processors scheduled by the system, at most 8; 1 when making the pool
// failed; below 2 there is no pool.
extern UInt32 numProcessors;
// The task records, numProcessors of them, or none.
extern MPTaskRec* myTaskData;

void OpenMPTasks();
void StopMPTasks();
// Posts base + i to every task in index order and waits for every answer in index order; 0.
OSStatus DoMPTask(unsigned long base);
void SetMPHalfRect(Rect r1, Rect r2);
void SetMPHalfWorld(GWorldPtr a, GWorldPtr b);
// Re-pairs the rect2 bands so that the k-th source band from the top writes the k-th destination
// band from the bottom (the 180-degree copy).
void Reloacate_MP_r_B();

// Parallel wrappers. MPRejectRed moves a differing source rectangle inside its world, and refuses
// rectangles of two sizes, before splitting, as the rejection itself would over the whole.
void MPRejectRed(GWorldPtr w1, GWorldPtr w2, Rect r1, Rect r2);
long MPFilletRedCount(GWorldPtr w, Rect r, short level);
void MPCopyBits(const BitMap* s, const BitMap* d, const Rect* rs, const Rect* rd, short mode, RgnHandle mask);
void MP_CopyBits(PixMapHandle s, PixMapHandle d, const Rect* rs, const Rect* rd, short mode, RgnHandle mask);
void MP_ToGray(GWorldPtr w, Rect r, long v);
void MP_ToGray_BlendRed(GWorldPtr w, Rect r, long a, long b);
void MP_MoreDark(GWorldPtr w, Rect r, long v);
void MP_HiCut(GWorldPtr w, Rect r, long v);
void MP_AdjustBrightnessUnevenness(GWorldPtr w1, GWorldPtr w2, Rect r);
void MP_BrightnessPriorityPicture(GWorldPtr w1, GWorldPtr w2, Rect r, long v);
long MP_WhichDOALWorld(GWorldPtr w1, GWorldPtr w2, Rect r, long v);
long MP_WhichMixesColorWorld(GWorldPtr w1, GWorldPtr w2, Rect r, long v);
void MP_GetRedWorldFromDOAL(GWorldPtr w1, GWorldPtr w2, Rect r, long v);
void MP_VecMakeRedWorldByDOAL(GWorldPtr w1, GWorldPtr w2, GWorldPtr w3, Rect r);
void MP_CopyWorld180(GWorldPtr w1, GWorldPtr w2, Rect r1, Rect r2);

SInt32 CopyWorld180_func(MPTaskRec* record);

namespace q7n::tasks {

// The kernel a higher subsystem registers for a job block: it reads its arguments from the record
// (rect1, rect2 = the task's bands) and writes results into param1 / fparam. Kernels of the blocks
// this layer owns (the copies) are built in and cannot be replaced.
using JobKernel = SInt32 (*)(MPTaskRec* record);
void setJobKernel(unsigned long base, JobKernel kernel);
JobKernel jobKernel(unsigned long base);

// Band index of count over the rows [top, top + height).
Rect bandOf(Rect r, int count, int index);

// True when a job may be posted from this thread: the pool exists and the caller is not a task.
bool poolReady();

// Posts one job: under the pool's job lock clears every record's job fields, fills them
// (fill(record, index), in index order), runs DoMPTask(base) and then hands every record to collect
// (for results). False, doing nothing, when the pool is not ready.
bool runJob(unsigned long base, const std::function<void(MPTaskRec&, int)>& fill,
            const std::function<void(const MPTaskRec&, int)>& collect = {});

// The processors the pool is sized from; 0 (the default) asks the system. For tests and for
// machines that should use fewer processors.
void setScheduledProcessors(int count);

// Whether the calling thread is one of the pool's tasks.
bool insideTask();

} // namespace q7n::tasks
