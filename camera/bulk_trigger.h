// The bulk (hardware-triggered) capture mode's state holder. The live view, the grabs, the idle
// step and the inspection run ask it whether the mode is on, and leave the camera alone while it
// is. Nothing in this system switches the mode on: the object keeps its positions and flags,
// answers its queries, and its capture operations give fixed answers.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"

class CBulkTrigger {
public:
    // The one instance, made at program start and never destroyed.
    static CBulkTrigger* const singleton;

    CBulkTrigger();
    virtual ~CBulkTrigger() = default;
    CBulkTrigger(const CBulkTrigger&) = delete;
    CBulkTrigger& operator=(const CBulkTrigger&) = delete;

    UInt8 nowTriggerMode() const { return triggerMode_; }
    UInt8 underInspection() const { return underInspection_; }
    CBulkTrigger* endOfTriggerMode();
    void exitTriggerMode() {}
    void WaitStopTrigger() {}
    long EnterTrigger(long) { return 0; }
    long BulkTrigger(long) { return 0; }
    long ExitTrigger() { return 0; }
    // A frame counts as taken.
    long BulkCapture() { return 1; }
    long BulkCaptureOneFrame() { return 1; }
    // 1 when a stop was requested now: never with the mode off or after a stop of kind 2.
    UInt8 StopTrigger();
    // Sleeps by the preference record's capture-wait field w: w x 6 ticks of 16,666 µs when w > 0,
    // -w ticks when w < 0, one tick when w is 0.
    void WaitCapture();
    // Sends the controller an all-zero trigger-PWM set; the controller's result.
    bool SetTriggerPWM(long n);
    void initMembers();
    // initMembers, then the start position is the stage's real position in board coordinates.
    void initBulkTrigger();
    // The last position; while it is unset, the start position is copied into it first.
    LongPoint getLastPosition();
    void setCurrentPosition(LongPoint p);
    LongPoint getInspectionPosition() const { return inspectionPosition_; }
    void setInspectionPosition(LongPoint p) { inspectionPosition_ = p; }
    OBJHandle getInspectionObject() const { return inspectionObject_; }
    void setInspectionObject(OBJHandle obj) { inspectionObject_ = obj; }

    // State the trigger sequence would set; exposed for that sequence and its tests.
    void setTriggerMode(UInt8 on) { triggerMode_ = on; }
    void setFlagB(UInt8 on) { flagB_ = on; }
    UInt8 stopRequest() const { return stopRequest_; }
    LongPoint startPosition() const { return startPosition_; }

private:
    LongPoint startPosition_{-1, -1};
    LongPoint lastPosition_{-1, -1};
    LongPoint inspectionPosition_{-1, -1};
    OBJHandle inspectionObject_ = nullptr;
    UInt8 triggerMode_ = 0;
    UInt8 flagB_ = 0;
    UInt8 stopRequest_ = 0;
    UInt8 underInspection_ = 0;
};

// StopTrigger on the singleton; when a stop is requested, an empty turn is posted to the main
// run loop, so that a waiting loop wakes.
UInt8 StopTriggerSequence();
