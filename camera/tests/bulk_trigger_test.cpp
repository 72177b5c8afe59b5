/*
 * Checks the bulk trigger's state rules on local objects: the answers before any set-up, how a
 * stop request depends on mode and flag B, and how the last position follows initialisation. The
 * capture wait is measured on the shared singleton, against a fake clock and a temporary settings
 * handle.
 */
#include <gtest/gtest.h>

#include "camera/camera.h"
#include "model/settings/prefers.h"
#include "tests/support/test_support.h"

namespace {

TEST(BulkTrigger, FreshObjectAnswersUnsetPositions) {
    CBulkTrigger t;
    const LongPoint last = t.getLastPosition();
    EXPECT_EQ(last.h, -1);
    EXPECT_EQ(last.v, -1);
    EXPECT_EQ(t.nowTriggerMode(), 0);
    EXPECT_EQ(t.BulkCapture(), 1);
    EXPECT_EQ(t.BulkCaptureOneFrame(), 1);
    EXPECT_EQ(t.EnterTrigger(3), 0);
    EXPECT_EQ(t.getInspectionObject(), nullptr);
    EXPECT_EQ(CBulkTrigger::singleton->nowTriggerMode(), 0);
    EXPECT_EQ(StopTriggerSequence(), 0);
}

TEST(BulkTrigger, StopTriggerAnswersOnceForEachKind) {
    struct Case {
        UInt8 flagB;
        UInt8 kind;
        UInt8 second;
    };
    // Kind 2 (flag B clear) refuses a second stop; kind 1 may be asked again.
    for (Case c : {Case{0, 2, 0}, Case{1, 1, 1}}) {
        CBulkTrigger t;
        // With no trigger mode set yet there is nothing to stop, so the answer is 0.
        EXPECT_EQ(t.StopTrigger(), 0);
        t.setTriggerMode(1);
        t.setFlagB(c.flagB);
        EXPECT_EQ(t.StopTrigger(), 1);
        EXPECT_EQ(t.stopRequest(), c.kind);
        EXPECT_EQ(t.StopTrigger(), c.second);
    }
}

TEST(BulkTrigger, LastPositionStartsAtTheStartPosition) {
    CBulkTrigger t;
    t.initBulkTrigger();
    const LongPoint start = t.startPosition();
    const LongPoint last = t.getLastPosition();
    EXPECT_EQ(last.h, start.h);
    EXPECT_EQ(last.v, start.v);
    t.setCurrentPosition({100, 200});
    EXPECT_EQ(t.getLastPosition().h, 100);
    // The position set above makes this reset visible: h falls from 100 back to -1.
    t.initMembers();
    EXPECT_EQ(t.getLastPosition().h, -1);
}

TEST(BulkTrigger, WaitCaptureSleepsByTheCaptureWaitField) {
    q7n::test::FakeClock clock;
    gPreH = NewHandleClear(long(sizeof(Prefers)));
    struct Case {
        SInt32 w;
        std::int64_t micros;
    };
    // Positive waits count in sixes, negative ones singly, and zero still waits one unit: 2 gives
    // 199992 microseconds, -3 gives 49998.
    for (Case c : {Case{2, 2 * 6 * 16666}, Case{-3, 3 * 16666}, Case{0, 16666}, Case{1, 6 * 16666}}) {
        q7n::prefs::write<SInt32>(kPrefCaptureWait, c.w);
        const std::int64_t before = clock.monotonicMicros();
        CBulkTrigger::singleton->WaitCapture();
        EXPECT_EQ(clock.monotonicMicros() - before, c.micros) << c.w;
    }
    DisposeHandle(gPreH);
    gPreH = nullptr;
}

} // namespace
