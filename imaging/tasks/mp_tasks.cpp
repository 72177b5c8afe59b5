// The worker task pool: queues, tasks, the band split, job dispatch and the parallel wrappers.
//
// Invariants: between two jobs every task waits on its request queue and the main thread (holding
// the job lock) is the only writer of the records; a task writes only its own record's result
// fields. The queues' mutexes order the record writes before the task reads them and the task's
// results before the poster reads them.
#include "imaging/tasks/mp_tasks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/sharedmem/sharemem.h"
#include "imaging/tasks/world_copies.h"
#include "platform/base/not_yet.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/copy_bits.h"

struct MPQueue {
    // Posts a message; false when the queue was deleted.
    bool post(long value) {
        {
            std::lock_guard<std::mutex> g(m);
            if (deleted) return false;
            items.push_back(value);
        }
        cv.notify_one();
        return true;
    }
    // Waits without time limit; false when the queue is (or becomes) deleted.
    bool wait(long* value) {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [this] { return deleted || !items.empty(); });
        if (items.empty()) return false;
        *value = items.front();
        items.pop_front();
        return true;
    }
    void remove() {
        {
            std::lock_guard<std::mutex> g(m);
            deleted = true;
        }
        cv.notify_all();
    }

    std::mutex m;
    std::condition_variable cv;
    std::deque<long> items;
    bool deleted = false;
};

UInt32 numProcessors = 0;
MPTaskRec* myTaskData = nullptr;

namespace {

constexpr int kMaxTasks = 8;
constexpr OSStatus kMPDeletedErr = -29295;

struct Pool {
    std::vector<MPTaskRec> records;
    std::vector<std::unique_ptr<MPQueue>> queues; // two per task: request, result
    std::unique_ptr<MPQueue> notificationQueue;
    std::vector<std::thread> threads;
};

Pool* gPool = nullptr;
std::mutex gJobLock;
std::atomic<int> gScheduled{0};
thread_local bool tInsideTask = false;

std::array<std::atomic<q7n::tasks::JobKernel>, kMPJobLast + 1> gKernels{};

bool hookable(unsigned long base) {
    switch (base) {
    case kMPJobRejectRed:
    case kMPJobFilletRedCount:
    case kMPJobToGray:
    case kMPJobMoreDark:
    case kMPJobHiCut:
    case kMPJobAdjustBrightnessUnevenness:
    case kMPJobBrightnessPriorityPicture:
    case kMPJobWhichDOALWorld:
    case kMPJobToGrayBlendRed:
    case kMPJobGetRedWorldFromDOAL:
    case kMPJobWhichMixesColorWorld:
    case kMPJobVecMakeRedWorldByDOAL:
    case kMPJobAdjustPosSamplingX:
    case kMPJobAdjustPosSamplingY:
    case kMPJobPaintColor:
    case kMPJobDOALGamma:
    case kMPJobTurn180:
    case kMPJobMixRed:
    case kMPJobLearnDiffUpdate:
    case kMPJobGaussianBlur:
    case kMPJobBWbySaturation:
        return true;
    default:
        return false;
    }
}

int scheduledProcessors() {
    int forced = gScheduled.load();
    if (forced > 0) return forced;
    return int(std::thread::hardware_concurrency());
}

// The work of one job number on a task's record; the answer is 0, or -1 above the last block.
SInt32 runJobNumber(MPTaskRec& r, unsigned long job) {
    if (job == 0) return 0;
    if (job > kMPJobLast) return -1;
    unsigned long base = (job - 1) / 24 * 24 + 1;
    switch (base) {
    case kMPJobCallback:
        if (r.callback) r.callback(&r);
        return 0;
    case kMPJobVecCopyWorld:
        VecCopyWorld(r.world1, r.world2, r.rect1, r.rect2);
        return 0;
    case kMPJobVecSwapWorld:
        VecSwapWorld(r.world1, r.world2, r.rect1, r.rect2);
        return 0;
    case kMPJobQDCopyBits:
        QDCopyBits(r.srcBits, r.dstBits, &r.rect1, &r.rect2, r.copyMode, r.maskRgn);
        return 0;
    case kMPJobShareMemCopyBits:
        ShareMem_CopyBits(r.pixMap1, r.pixMap2, &r.rect1, &r.rect2, 0, nullptr);
        return 0;
    case kMPJobVDWorld2WorldLoop:
        r.srcBases.pixPtr = r.srcBases.startPtr;
        r.dstBases.pixPtr = r.dstBases.startPtr;
        VDWorld2WorldLoop(&r.srcBases, &r.dstBases, r.rect1);
        return 0;
    case kMPJobAdjustPosSamplingX: // one block, two jobs: 481 and 482; the other tasks idle
        if (job > kMPJobAdjustPosSamplingY) return 0;
        base = job;
        break;
    default:
        break;
    }
    if (q7n::tasks::JobKernel k = gKernels[base].load()) k(&r);
    return 0;
}

// The poster's current port and device while its job runs: a task draws with them as the poster
// would over the whole (the ports are per thread). Written before the job is posted, read by the
// tasks after their request (the queues' mutexes order the two).
CGrafPtr gPosterPort = nullptr;
GDHandle gPosterDevice = nullptr;

// The record belongs to the poster between jobs: the task gets its queues at creation and reads
// the record only while it holds a job.
void MyTask(MPTaskRec* rec, MPQueue* requests, MPQueue* results) {
    tInsideTask = true;
    for (;;) {
        long job = 0;
        if (!requests->wait(&job)) break; // the queue was deleted: the task ends
        SetGWorld(gPosterPort, gPosterDevice);
        ShareMem_Lock(rec->world1);
        ShareMem_Lock(rec->world2);
        ShareMem_LockPix(rec->pixMap1);
        ShareMem_LockPix(rec->pixMap2);
        SInt32 answer = runJobNumber(*rec, static_cast<unsigned long>(job));
        ShareMem_Unlock(rec->world1);
        ShareMem_Unlock(rec->world2);
        ShareMem_UnlockPix(rec->pixMap1);
        ShareMem_UnlockPix(rec->pixMap2);
        if (answer == -1) {
            // An ended task takes no more jobs: its queues are closed before the answer is seen, so
            // that a poster who has the answer can no longer post a job that nobody will run, and a
            // later wait for an answer fails instead of waiting for ever.
            requests->remove();
            results->post(answer);
            results->remove();
            break;
        }
        results->post(answer);
    }
}

long bandStart(long top, long height, long count, long index) {
    return top + index * height / count;
}

} // namespace

namespace q7n::tasks {

void setJobKernel(unsigned long base, JobKernel kernel) {
    if (base <= kMPJobLast && hookable(base)) gKernels[base].store(kernel);
}

JobKernel jobKernel(unsigned long base) {
    return base <= kMPJobLast ? gKernels[base].load() : nullptr;
}

Rect bandOf(Rect r, int count, int index) {
    long h = r.bottom - r.top;
    if (count < 1 || h <= 0 || index < 0 || index >= count) return Rect{r.top, r.left, r.top, r.right};
    return Rect{short(bandStart(r.top, h, count, index)), r.left,
                short(bandStart(r.top, h, count, index + 1)), r.right};
}

bool insideTask() {
    return tInsideTask;
}

bool poolReady() {
    return !tInsideTask && numProcessors >= 2 && myTaskData != nullptr;
}

bool runJob(unsigned long base, const std::function<void(MPTaskRec&, int)>& fill,
            const std::function<void(const MPTaskRec&, int)>& collect) {
    if (tInsideTask) return false;
    std::lock_guard<std::mutex> one(gJobLock);
    if (!poolReady()) return false;
    for (int i = 0; i < int(numProcessors); ++i) {
        MPTaskRec& rec = myTaskData[i];
        // A job never sees the worlds or maps of an earlier one (they may be disposed of by now).
        MPTaskRec fresh{};
        fresh.taskID = rec.taskID;
        fresh.requestQueue = rec.requestQueue;
        fresh.resultQueue = rec.resultQueue;
        rec = fresh;
        fill(rec, i);
    }
    DoMPTask(base);
    if (collect)
        for (int i = 0; i < int(numProcessors); ++i) collect(myTaskData[i], i);
    return true;
}

void setScheduledProcessors(int count) {
    gScheduled.store(std::max(0, count));
}

} // namespace q7n::tasks

void OpenMPTasks() {
    std::lock_guard<std::mutex> one(gJobLock);
    if (gPool) return;
    int n = scheduledProcessors();
    numProcessors = UInt32(std::max(n, 0));
    if (n < 2) return;
    n = std::min(n, kMaxTasks);
    numProcessors = UInt32(n);
    try {
        auto pool = std::make_unique<Pool>();
        pool->records.assign(std::size_t(n), MPTaskRec{});
        pool->notificationQueue = std::make_unique<MPQueue>();
        for (int i = 0; i < n; ++i) {
            MPTaskRec& rec = pool->records[std::size_t(i)];
            pool->queues.push_back(std::make_unique<MPQueue>());
            rec.requestQueue = pool->queues.back().get();
            pool->queues.push_back(std::make_unique<MPQueue>());
            rec.resultQueue = pool->queues.back().get();
            rec.taskID = MPTaskID(i + 1);
        }
        gPool = pool.release();
        for (auto& rec : gPool->records) {
            MPQueue* note = gPool->notificationQueue.get();
            gPool->threads.emplace_back(
                [r = &rec, req = rec.requestQueue, res = rec.resultQueue, id = rec.taskID, note] {
                    MyTask(r, req, res);
                    note->post(long(id));
                });
        }
        myTaskData = gPool->records.data();
    } catch (...) {
        // Any failure leaves no pool; every wrapper then works on the calling thread.
        if (gPool) {
            for (auto& q : gPool->queues) q->remove();
            for (auto& t : gPool->threads) t.join();
            delete gPool;
            gPool = nullptr;
        }
        myTaskData = nullptr;
        numProcessors = 1;
    }
}

void StopMPTasks() {
    std::lock_guard<std::mutex> one(gJobLock);
    if (!gPool) return;
    for (auto& q : gPool->queues) q->remove();
    gPool->notificationQueue->remove();
    for (auto& t : gPool->threads) t.join();
    myTaskData = nullptr;
    delete gPool;
    gPool = nullptr;
}

OSStatus DoMPTask(unsigned long base) {
    if (numProcessors == 0) return noErr;
    if (!myTaskData) return paramErr;
    int n = int(numProcessors);
    GetGWorld(&gPosterPort, &gPosterDevice);
    std::vector<bool> posted(std::size_t(n), false);
    for (int i = 0; i < n; ++i) posted[std::size_t(i)] = myTaskData[i].requestQueue->post(long(base) + i);
    OSStatus status = noErr;
    for (int i = 0; i < n; ++i) {
        long answer = 0;
        if (!posted[std::size_t(i)] || !myTaskData[i].resultQueue->wait(&answer))
            status = kMPDeletedErr;
        else
            status = noErr;
    }
    return status;
}

void SetMPHalfRect(Rect r1, Rect r2) {
    if (!myTaskData) return;
    int n = int(numProcessors);
    for (int i = 0; i < n; ++i) {
        myTaskData[i].rect1 = q7n::tasks::bandOf(r1, n, i);
        myTaskData[i].rect2 = q7n::tasks::bandOf(r2, n, i);
    }
}

void SetMPHalfWorld(GWorldPtr a, GWorldPtr b) {
    if (!myTaskData) return;
    Rect ra{0, 0, 0, 0}, rb{0, 0, 0, 0};
    if (a) GetPortBounds(a, &ra);
    if (b) GetPortBounds(b, &rb);
    for (int i = 0; i < int(numProcessors); ++i) {
        if (a) myTaskData[i].world1 = a;
        if (b) myTaskData[i].world2 = b;
    }
    SetMPHalfRect(ra, rb);
}

void Reloacate_MP_r_B() {
    if (!myTaskData) return;
    int n = int(numProcessors);
    // The source rectangle is the union of the rect1 bands; the destination's the union of rect2.
    short srcTop = myTaskData[0].rect1.top;
    short dstBottom = myTaskData[n - 1].rect2.bottom;
    for (int i = 0; i < n; ++i) {
        MPTaskRec& r = myTaskData[i];
        r.rect2.bottom = short(dstBottom - (r.rect1.top - srcTop));
        r.rect2.top = short(dstBottom - (r.rect1.bottom - srcTop));
    }
}

SInt32 CopyWorld180_func(MPTaskRec* record) {
    CopyWorld180(record->world1, record->world2, record->rect1, record->rect2);
    return 0;
}

// ---- wrappers ---------------------------------------------------------------------------------

namespace {

// The arguments of one wrapper call, copied into every record; the two rectangles are split.
struct Args {
    GWorldPtr world1 = nullptr, world2 = nullptr, world3 = nullptr;
    Rect r1{}, r2{};
    SInt32 param1 = 0, param2 = 0;
    float fparam = 0;
    void* ptrParam = nullptr;
};

void fillFrom(MPTaskRec& rec, const Args& a, int index) {
    int n = int(numProcessors);
    rec.world1 = a.world1;
    rec.world2 = a.world2;
    rec.world3 = a.world3;
    rec.rect1 = q7n::tasks::bandOf(a.r1, n, index);
    rec.rect2 = q7n::tasks::bandOf(a.r2, n, index);
    rec.param1 = a.param1;
    rec.param2 = a.param2;
    rec.fparam = a.fparam;
    rec.ptrParam = a.ptrParam;
}

// Runs a registered kernel over the pool, or once over the whole rectangles on this thread.
// Returns the sum of the tasks' param1 (the single call's param1 without the pool).
long runKernel(unsigned long base, const char* name, const Args& a) {
    q7n::tasks::JobKernel k = q7n::tasks::jobKernel(base);
    if (!k) {
        Q7N_NOT_YET(name);
        return 0;
    }
    long sum = 0;
    bool pooled = q7n::tasks::runJob(
        base, [&](MPTaskRec& rec, int i) { fillFrom(rec, a, i); },
        [&](const MPTaskRec& rec, int) { sum += rec.param1; });
    if (pooled) return sum;
    MPTaskRec rec{};
    rec.world1 = a.world1;
    rec.world2 = a.world2;
    rec.world3 = a.world3;
    rec.rect1 = a.r1;
    rec.rect2 = a.r2;
    rec.param1 = a.param1;
    rec.param2 = a.param2;
    rec.fparam = a.fparam;
    rec.ptrParam = a.ptrParam;
    k(&rec);
    return rec.param1;
}

} // namespace

void MPRejectRed(GWorldPtr w1, GWorldPtr w2, Rect r1, Rect r2) {
    // The rejection moves a differing source rectangle inside its world and refuses rectangles of
    // two sizes. Done per band, a band would move apart from its neighbours or pass where the whole
    // is refused, so both are settled here, before the split.
    if (!EqualRect(&r1, &r2)) {
        PixMapHandle pm = w2 ? GetGWorldPixMap(w2) : nullptr;
        if (pm && *pm) putInRectInRect(&(**pm).bounds, &r2);
        if (r1.right - r1.left != r2.right - r2.left || r1.bottom - r1.top != r2.bottom - r2.top) return;
    }
    runKernel(kMPJobRejectRed, "RejectRed", Args{w1, w2, nullptr, r1, r2});
}

long MPFilletRedCount(GWorldPtr w, Rect r, short level) {
    return runKernel(kMPJobFilletRedCount, "FilletRedCount", Args{w, nullptr, nullptr, r, r, level});
}

void MP_ToGray(GWorldPtr w, Rect r, long v) {
    runKernel(kMPJobToGray, "ToGray", Args{w, nullptr, nullptr, r, r, SInt32(v)});
}

void MP_ToGray_BlendRed(GWorldPtr w, Rect r, long a, long b) {
    runKernel(kMPJobToGrayBlendRed, "ToGray_BlendRed", Args{w, nullptr, nullptr, r, r, SInt32(a), SInt32(b)});
}

void MP_MoreDark(GWorldPtr w, Rect r, long v) {
    runKernel(kMPJobMoreDark, "MoreDark", Args{w, nullptr, nullptr, r, r, SInt32(v)});
}

void MP_HiCut(GWorldPtr w, Rect r, long v) {
    runKernel(kMPJobHiCut, "HiCut", Args{w, nullptr, nullptr, r, r, SInt32(v)});
}

void MP_AdjustBrightnessUnevenness(GWorldPtr w1, GWorldPtr w2, Rect r) {
    runKernel(kMPJobAdjustBrightnessUnevenness, "AdjustBrightnessUnevenness", Args{w1, w2, nullptr, r, r});
}

void MP_BrightnessPriorityPicture(GWorldPtr w1, GWorldPtr w2, Rect r, long v) {
    runKernel(kMPJobBrightnessPriorityPicture, "BrightnessPriorityPicture",
              Args{w1, w2, nullptr, r, r, SInt32(v)});
}

long MP_WhichDOALWorld(GWorldPtr w1, GWorldPtr w2, Rect r, long v) {
    return runKernel(kMPJobWhichDOALWorld, "WhichDOALWorld", Args{w1, w2, nullptr, r, r, SInt32(v)});
}

long MP_WhichMixesColorWorld(GWorldPtr w1, GWorldPtr w2, Rect r, long v) {
    return runKernel(kMPJobWhichMixesColorWorld, "WhichMixesColorWorld",
                     Args{w1, w2, nullptr, r, r, SInt32(v)});
}

void MP_GetRedWorldFromDOAL(GWorldPtr w1, GWorldPtr w2, Rect r, long v) {
    runKernel(kMPJobGetRedWorldFromDOAL, "GetRedWorldFromDOAL", Args{w1, w2, nullptr, r, r, SInt32(v)});
}

void MP_VecMakeRedWorldByDOAL(GWorldPtr w1, GWorldPtr w2, GWorldPtr w3, Rect r) {
    runKernel(kMPJobVecMakeRedWorldByDOAL, "VecMakeRedWorldByDOAL", Args{w1, w2, w3, r, r});
}

void MP_CopyWorld180(GWorldPtr w1, GWorldPtr w2, Rect r1, Rect r2) {
    bool pooled = q7n::tasks::runJob(kMPJobCallback, [&](MPTaskRec& rec, int i) {
        fillFrom(rec, Args{w1, w2, nullptr, r1, r2}, i);
        rec.callback = CopyWorld180_func;
        if (i == int(numProcessors) - 1) Reloacate_MP_r_B(); // every band is written by now
    });
    if (!pooled) CopyWorld180(w1, w2, r1, r2);
}

void MPCopyBits(const BitMap* s, const BitMap* d, const Rect* rs, const Rect* rd, short mode,
                RgnHandle mask) {
    if (!rs || !rd) return;
    bool pooled = q7n::tasks::runJob(kMPJobQDCopyBits, [&](MPTaskRec& rec, int i) {
        fillFrom(rec, Args{nullptr, nullptr, nullptr, *rs, *rd}, i);
        rec.srcBits = s;
        rec.dstBits = d;
        rec.copyMode = mode;
        rec.maskRgn = mask;
    });
    if (!pooled) QDCopyBits(s, d, rs, rd, mode, mask);
}

void MP_CopyBits(PixMapHandle s, PixMapHandle d, const Rect* rs, const Rect* rd, short mode, RgnHandle mask) {
    if (!s || !d || !rs || !rd) return;
    bool plain = rs->right - rs->left == rd->right - rd->left &&
                 rs->bottom - rs->top == rd->bottom - rd->top && mode == srcCopy && !mask;
    if (!plain) {
        QDCopyBits(reinterpret_cast<const BitMap*>(*s), reinterpret_cast<const BitMap*>(*d), rs, rd, mode,
                   mask);
        return;
    }
    if (q7n::tasks::poolReady()) {
        if (GetPixDepth(s) != 16) std::printf("srcPix ??\n");
        if (GetPixDepth(d) != 16) std::printf("desPix ??\n");
    }
    bool pooled = q7n::tasks::runJob(kMPJobShareMemCopyBits, [&](MPTaskRec& rec, int i) {
        fillFrom(rec, Args{nullptr, nullptr, nullptr, *rs, *rd}, i);
        rec.pixMap1 = s;
        rec.pixMap2 = d;
    });
    if (!pooled) myCopyBits(s, d, rs, rd, mode, mask);
}
