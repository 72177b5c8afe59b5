/*
 * Checks how rows are cut into bands, how the pool is sized and closed, and how jobs go from the
 * posting thread to the tasks and back. Tests open a pool through PoolOf for the length of a
 * scope, and once that scope ends the wrappers work on the calling thread. Work is observed in two
 * ways: registered kernels note their calls in the shared gSeen, while callbacks write answers
 * into their own task records. Both are read after the post returns, when every task has answered.
 * Registered kernels outlive a pool, so the tests that register one also remove it.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "imaging/pixels/tests/noise_world.h"
#include "imaging/tasks/mp_tasks.h"
#include "imaging/tasks/world_copies.h"
#include "tests/support/pool_guard.h"

using q7n::test::NoiseWorld;
using q7n::test::PoolOf;

namespace {

// Cuts a rectangle starting at row 0 and lists the rows of each band, so the tables below show
// where the rounding puts leftover rows.
std::vector<int> bandHeights(int height, int tasks) {
    std::vector<int> h;
    for (int i = 0; i < tasks; ++i) {
        Rect b = q7n::tasks::bandOf(Rect{0, 0, short(height), 5}, tasks, i);
        h.push_back(b.bottom - b.top);
    }
    return h;
}

TEST(MPTasksBands, Tables) {
    EXPECT_EQ(bandHeights(480, 4), (std::vector<int>{120, 120, 120, 120}));
    // The edges are i * 10 / 4 in whole numbers: 0, 2, 5, 7, 10. The two leftover rows go to bands
    // 1 and 3 instead of piling up in the last one.
    EXPECT_EQ(bandHeights(10, 4), (std::vector<int>{2, 3, 2, 3}));
    EXPECT_EQ(bandHeights(7, 4), (std::vector<int>{1, 2, 2, 2}));
}

// Every band lies inside the rectangle, keeps its columns, and the bands tile it in order.
TEST(MPTasksBands, NoBandLeavesTheRectangle) {
    // Includes more tasks than rows: height 1 on 8 tasks gives seven empty bands and puts the row
    // in band 7, as 7 * 1 / 8 is 0 and 8 * 1 / 8 is 1. Hence a bottom equal to its top is accepted
    // below. Top -7 covers negative rows.
    for (int top : {0, -7, 100})
        for (int h = 1; h <= 64; ++h)
            for (int n = 2; n <= 8; ++n) {
                Rect r{short(top), 3, short(top + h), 9};
                int next = r.top;
                for (int i = 0; i < n; ++i) {
                    Rect b = q7n::tasks::bandOf(r, n, i);
                    ASSERT_EQ(b.top, next) << h << "/" << n << " band " << i;
                    ASSERT_GE(b.bottom, b.top);
                    ASSERT_LE(b.bottom, r.bottom);
                    ASSERT_EQ(b.left, r.left);
                    ASSERT_EQ(b.right, r.right);
                    next = b.bottom;
                }
                // Each top equalled the bottom before it, so ending on r.bottom proves that no row
                // was lost or taken twice.
                ASSERT_EQ(next, r.bottom);
            }
}

TEST(MPTasksBands, SetMPHalfRectWritesEveryRecord) {
    PoolOf pool(4);
    ASSERT_EQ(numProcessors, 4u);
    // The rectangles are split separately, so a task's two bands can differ in height: task 1 gets
    // rows 12 to 14 of the first and rows 1 to 2 of the second.
    SetMPHalfRect(Rect{10, 0, 20, 8}, Rect{0, 2, 7, 4});
    int heights1[4], heights2[4];
    for (int i = 0; i < 4; ++i) {
        heights1[i] = myTaskData[i].rect1.bottom - myTaskData[i].rect1.top;
        heights2[i] = myTaskData[i].rect2.bottom - myTaskData[i].rect2.top;
    }
    EXPECT_EQ(std::vector<int>(heights1, heights1 + 4), (std::vector<int>{2, 3, 2, 3}));
    EXPECT_EQ(std::vector<int>(heights2, heights2 + 4), (std::vector<int>{1, 2, 2, 2}));
    EXPECT_EQ(myTaskData[3].rect1.bottom, 20);
}

// With one processor numProcessors is 1 although no records exist, so myTaskData tells whether
// there is a pool. Twelve processors are capped at 8 tasks.
TEST(MPTasksPool, SizedFromTheProcessors) {
    struct Case {
        int scheduled;
        UInt32 tasks;
        bool pool;
    } cases[] = {{1, 1, false}, {2, 2, true}, {4, 4, true}, {8, 8, true}, {12, 8, true}};
    for (const auto& c : cases) {
        PoolOf pool(c.scheduled);
        EXPECT_EQ(numProcessors, c.tasks) << c.scheduled;
        EXPECT_EQ(myTaskData != nullptr, c.pool) << c.scheduled;
    }
    EXPECT_EQ(myTaskData, nullptr); // closed again
}

// A kernel registered for a block sees its band in rect1 and its parameters, on a task thread.
struct Seen {
    // Guards the containers below, since the tasks of one job run the kernel at the same time.
    std::mutex m;
    // In order of arrival, which need not be the order of the bands.
    std::vector<Rect> bands;
    std::set<std::thread::id> threads;
    std::vector<SInt32> params;
};
Seen gSeen;

SInt32 recordingKernel(MPTaskRec* r) {
    std::lock_guard<std::mutex> g(gSeen.m);
    gSeen.bands.push_back(r->rect1);
    gSeen.threads.insert(std::this_thread::get_id());
    // param1 carries the parameter in and the result out, so it must be saved before the row count
    // replaces it.
    gSeen.params.push_back(r->param1);
    r->param1 = r->rect1.bottom - r->rect1.top; // the count of a band: its rows
    return 0;
}

// Keeps recordingKernel registered for two blocks during a scope and starts with an empty gSeen,
// so calls noted by an earlier test or loop round are not counted.
struct RecordingKernels {
    RecordingKernels() {
        q7n::tasks::setJobKernel(kMPJobToGray, recordingKernel);
        q7n::tasks::setJobKernel(kMPJobFilletRedCount, recordingKernel);
        std::lock_guard<std::mutex> g(gSeen.m);
        gSeen.bands.clear();
        gSeen.threads.clear();
        gSeen.params.clear();
    }
    ~RecordingKernels() {
        q7n::tasks::setJobKernel(kMPJobToGray, nullptr);
        q7n::tasks::setJobKernel(kMPJobFilletRedCount, nullptr);
    }
};

TEST(MPTasksWrappers, PoolSplitsAndSumsWhileNoPoolCallsOnce) {
    for (int tasks : {1, 3, 4}) {
        PoolOf pool(tasks);
        RecordingKernels k;
        // Null worlds will do because recordingKernel reads nothing but the band and the
        // parameter.
        MP_ToGray(nullptr, Rect{5, 1, 15, 9}, 77);
        std::size_t calls = tasks < 2 ? 1 : std::size_t(tasks);
        ASSERT_EQ(gSeen.bands.size(), calls) << tasks;
        for (SInt32 p : gSeen.params) EXPECT_EQ(p, 77);
        if (tasks < 2) {
            EXPECT_EQ(gSeen.bands[0].top, 5);
            EXPECT_EQ(gSeen.bands[0].bottom, 15);
            EXPECT_EQ(*gSeen.threads.begin(), std::this_thread::get_id());
        } else {
            EXPECT_EQ(gSeen.threads.count(std::this_thread::get_id()), 0u);
        }
        // Comes after the checks on gSeen because it runs the same kernel and adds more entries.
        // The wrapper sums the bands: on 4 tasks 9 + 9 + 9 + 10 rows, on 3 tasks 12 + 12 + 13, and
        // without a pool one call returns 37.
        EXPECT_EQ(MPFilletRedCount(nullptr, Rect{0, 0, 37, 4}, 2), 37) << tasks;
    }
}

TEST(MPTasksWrappers, UnregisteredKernelDoesNothing) {
    PoolOf pool(2);
    MP_HiCut(nullptr, Rect{0, 0, 4, 4}, 50);
    EXPECT_EQ(MP_WhichDOALWorld(nullptr, nullptr, Rect{0, 0, 4, 4}, 0), 0);
}

TEST(MPTasksWrappers, KeepWorkingAfterStop) {
    // Declared outside the pool's scope, so the kernels are still registered when the wrapper runs
    // after the pool has closed.
    RecordingKernels k;
    { PoolOf pool(4); }
    MP_ToGray(nullptr, Rect{0, 0, 8, 8}, 1);
    ASSERT_EQ(gSeen.bands.size(), 1u);
    EXPECT_EQ(*gSeen.threads.begin(), std::this_thread::get_id());
}

// Answers with the 1-based task number, which shows that each record was handled by its own task:
// record 0 must hold 1.
SInt32 writeIndex(MPTaskRec* r) {
    r->fparam = float(r->taskID);
    return 0;
}

TEST(MPTasksJobs, CallbackJobAndIdleNumbers) {
    PoolOf pool(3);
    for (int i = 0; i < 3; ++i) {
        // DoMPTask is called directly here, so the test fills the records itself instead of
        // passing a fill function to runJob.
        myTaskData[i].callback = writeIndex;
        myTaskData[i].fparam = 0;
    }
    EXPECT_EQ(DoMPTask(kMPJobCallback), noErr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(myTaskData[i].fparam, float(i + 1));
    EXPECT_EQ(DoMPTask(0), noErr);   // nothing, the tasks keep waiting
    // The tasks get 483, 484 and 485, which lie in the block of 481 and 482 but have no work. The
    // callback job after it proves that the tasks still answer.
    EXPECT_EQ(DoMPTask(483), noErr); // an empty block
    EXPECT_EQ(DoMPTask(kMPJobCallback), noErr);
}

// A number above the last block ends the tasks; later posts report it instead of waiting for ever.
TEST(MPTasksJobs, NumbersAboveTheLastBlockEndTheTasks) {
    // Repeated: the poster must never get in a job between a task's last answer and its end.
    for (int round = 0; round < 300; ++round) {
        PoolOf pool(2);
        // The two tasks get 625 and 626, both above 624, so both end. This post still returns
        // noErr, and the next one must fail.
        EXPECT_EQ(DoMPTask(kMPJobLast + 1), noErr);
        EXPECT_NE(DoMPTask(kMPJobCallback), noErr);
    }
}

TEST(MPTasksJobs, RelocatedBandsMirrorTheSource) {
    for (int tasks : {2, 3, 4, 8}) {
        PoolOf pool(tasks);
        Rect src{0, 0, 10, 4}, dst{20, 0, 30, 4};
        SetMPHalfRect(src, dst);
        // On 3 tasks the source bands have 3, 3 and 4 rows, so the destination bands become 27 to
        // 30, 24 to 27 and 20 to 24. Reversing the old destination bands would pair 3 rows with 4,
        // so the edges themselves have to move.
        Reloacate_MP_r_B();
        for (int i = 0; i < tasks; ++i) {
            const MPTaskRec& r = myTaskData[i];
            EXPECT_EQ(r.rect2.bottom - r.rect2.top, r.rect1.bottom - r.rect1.top);
            EXPECT_EQ(dst.bottom - r.rect2.bottom, r.rect1.top - src.top) << tasks << " " << i;
        }
    }
}

TEST(MPTasksJobs, PooledHalfTurnEqualsOneCall) {
    for (short depth : {16, 32}) {
        // Both destinations start from the same noise, so comparing all bytes also catches a write
        // outside rb.
        NoiseWorld a(depth, Rect{0, 0, 10, 7}, 3), single(depth, Rect{0, 0, 12, 9}, 4),
            pooled(depth, Rect{0, 0, 12, 9}, 4);
        Rect ra{0, 0, 10, 7}, rb{1, 1, 11, 8};
        {
            PoolOf none(1);
            MP_CopyWorld180(a.w, single.w, ra, rb);
        }
        PoolOf pool(3);
        MP_CopyWorld180(a.w, pooled.w, ra, rb);
        EXPECT_EQ(single.bytes(), pooled.bytes()) << depth;
        // The top-left source pixel lands at the destination's bottom-right.
        EXPECT_EQ(std::memcmp(a.at(0, 0), pooled.at(7, 10), std::size_t(depth / 8)), 0);
    }
}

// Each thread has its own current port: a task draws with the poster's port while its job runs,
// and a task that sets a port of its own leaves the poster's where it was.
TEST(MPTasksJobs, TasksDrawWithThePostersPortAndLeaveItAlone) {
    PoolOf pool(4);
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, 4, 4};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    // The second round shows that the port is handed over with each job: the tasks set theirs to
    // null in the first round and must see the poster's world again.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 4; ++i) {
            myTaskData[i].ptrParam = nullptr;
            myTaskData[i].callback = [](MPTaskRec* r) -> SInt32 {
                CGrafPtr port = nullptr;
                GetGWorld(&port, nullptr);
                r->ptrParam = port;
                SetGWorld(nullptr, nullptr);
                return 0;
            };
        }
        EXPECT_EQ(DoMPTask(kMPJobCallback), noErr);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(myTaskData[i].ptrParam, world) << "round " << round << " task " << i;
        CGrafPtr port = nullptr;
        GetGWorld(&port, nullptr);
        EXPECT_EQ(port, world) << "round " << round;
    }
    // The old port comes back before the world is disposed, so the current port is not left
    // pointing at a freed world.
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
}

// Band work of the vector layer runs on the pool's tasks.
TEST(MPTasksJobs, InsideTaskWrappersRunInline) {
    PoolOf pool(2);
    // Static because the kernel is a plain function pointer and cannot capture, atomic because
    // both tasks may count at once.
    static std::atomic<int> inlineCalls{0};
    inlineCalls = 0;
    q7n::tasks::setJobKernel(kMPJobMoreDark, [](MPTaskRec*) -> SInt32 {
        if (q7n::tasks::insideTask() && !q7n::tasks::poolReady()) ++inlineCalls;
        return 0;
    });
    for (int i = 0; i < 2; ++i)
        myTaskData[i].callback = [](MPTaskRec* r) -> SInt32 {
            MP_MoreDark(nullptr, r->rect1, 10); // nested: must not wait on the busy pool
            return 0;
        };
    EXPECT_EQ(DoMPTask(kMPJobCallback), noErr);
    // One inline call per task. Posting from inside a task would wait for answers from tasks that
    // are themselves still busy with the outer job.
    EXPECT_EQ(inlineCalls.load(), 2);
    q7n::tasks::setJobKernel(kMPJobMoreDark, nullptr);
}

} // namespace
