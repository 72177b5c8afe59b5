// The first-object phase of a board: markers and position aid, side check, barcode and bad-mark
// blocks before the first field.
//
// The phase looks only at the tick's start object (the first object still to be inspected, or the
// first of the next pending block), so these objects act when they come first: at the start of a
// board and at the start of each block. The devices, the judgements and the services of other
// parts are reached through FirstObjectHooks; each slot starts as the real call, or as the machine
// answers without that part.
#pragma once

#include <string>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// 0 stop this tick, 1 this tick's work is done, 2 inspect fields, 3 the markers are done and no
// object follows them, 4 the board is NG already and is to be ended.
unsigned char CheckFirstObject(OBJ** start, WindowRef window, GWorldPtr world);
// The side check: 1 the side is right (or obj is no side-check object of the current side), 0 stop,
// 4 wrong side and the board is to be ended as NG. On a wrong side the program switches to the
// other side when the board shows it.
unsigned char sideCheck(WindowRef window, GWorldPtr world, OBJ** obj);

namespace q7n::inspection {

struct FirstObjectHooks {
    static constexpr const char* kHookBag = "inspection.firstObject";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The prompt of the pipelined move, awaited for the move time; false when it did not come.
    Slot<bool()> waitPendingMove{"waitPendingMove", defaultWaitPendingMove};
    Slot<long(long event)> eventOut{"eventOut", defaultEventOut};
    // The side lamp's state (0 off, 1 steady, 2 flip-flop; no side lamp: off) and switching it.
    Slot<long()> sideLampState{"sideLampState", [] { return 0L; }};
    Slot<void(long mode)> setSideLamp{"setSideLamp", defaultSetSideLamp};
    // The type of the side camera (none: 0).
    Slot<long()> sideCameraType{"sideCameraType", [] { return 0L; }};
    // One step of the live view.
    Slot<void()> liveViewStep{"doSGIdleIdle", defaultLiveViewStep};
    Slot<short(unsigned char level)> DZoom2{"DZoom2", defaultDZoom2};
    // Selects a lighting world (the object's DOAL world index; 0 the normal world), no capture.
    Slot<void(long kind)> SwitchWorld{"SwitchWorld", defaultSwitchWorld};
    Slot<bool(long x, long y)> Aptp{"Aptp", defaultAptp};
    Slot<long(LongPoint cell, long flags)> zFocusUpDownCell{"zFocusUpDownCell", defaultZFocus};
    // The world shown in the main window; the debug buffer approved and the window's buttons
    // refreshed.
    Slot<void(GWorldPtr world)> showWorld{"showWorld", defaultShowWorld};
    Slot<void()> refreshWindow{"refreshWindow", defaultRefreshWindow};
    // The world a zoomed object is judged in (the board world when it has none of its own).
    Slot<GWorldPtr(OBJ** obj, GWorldPtr world)> zoomedWorld{"zoomedWorld", defaultZoomedWorld};
    // Reads the Code 39 barcode of the object in the window's port; false when unreadable.
    Slot<bool(OBJ** obj, std::string* text)> ReadBarcode39{"ReadBarcode39", defaultReadBarcode39};
    Slot<void(const char* number)> SetRollPrinterBarCodeNumber{"SetRollPrinterBarCodeNumber",
                                                               defaultSetRollPrinterNumber};
    // Whether the controller's error signal is up.
    Slot<bool()> errorSignalUp{"errorSignalUp", defaultErrorSignalUp};
    Slot<bool(bool on)> writeErrorSignal{"writeErrorSignal", defaultWriteErrorSignal};
    // An error alert that is logged too, a stop alert, and the main window's message line.
    Slot<void(const std::string& text)> doErrorOut2{"doErrorOut2", defaultDoErrorOut2};
    Slot<void(const std::string& text)> ErrorX{"ErrorX", defaultErrorX};
    Slot<void(const std::string& text)> messageLine{"messageLine", defaultMessageLine};
    // Judges one object outside the field loop (non-zero to go on), or with its group.
    Slot<long(OBJ** obj)> checkObjOne{"checkObjOne", defaultCheckObjOne};
    Slot<OBJ**(WindowRef window, GWorldPtr world, OBJ** obj)> checkObjects{"checkObjects",
                                                                           defaultCheckObjects};
    Slot<Boolean(OBJ** obj, GWorldPtr world)> registErrorPic{"registErrorPic", defaultRegistErrorPic};
    // The position aid from the markers, starting at the master marker.
    Slot<Boolean(WindowRef window, GWorldPtr world, OBJ** master, UInt8 showOffset)> makePosAid{
        "makePosAid", defaultMakePosAid};
    // The corner reference's judgement; false when it failed.
    Slot<bool(OBJ** obj, WindowRef window, GWorldPtr world)> CheckRazuRuv{"CheckRazuRuv",
                                                                          defaultCheckRazuRuv};
    // The target-frame group and switch of a target-frame judge; false when it carries none.
    Slot<bool(OBJ** obj, SInt16* group, UInt8* on)> targetFrameOf{"targetFrameOf", defaultTargetFrameOf};
    // The operator's break; true when the run is to stop.
    Slot<bool(WindowRef window)> inspectBreak{"inspectBreak", defaultInspectBreak};
    // The side of the A-B continuous check (-1: not on).
    Slot<long()> ABContinuousCheckSide{"ABContinuousCheckSide", [] { return -1L; }};
    // The side's markers, the position aid cleared, the toolbar's side button.
    Slot<void(long side)> switchMarker{"switchMarker", defaultSwitchMarker};
    Slot<void()> clearPosAid{"clearPosAid", defaultClearPosAid};
    Slot<void(long side)> showSideButton{"showSideButton", [](long) {}};
    // The results of the last board cleared, and the start-time objects of the run cleaned up.
    Slot<void()> clearFinsh{"clearFinsh", defaultClearFinsh};
    Slot<void()> CleanUpStartTimeObjs{"CleanUpStartTimeObjs", defaultCleanUpStartTimeObjs};

    static bool defaultWaitPendingMove();
    static long defaultEventOut(long event);
    static void defaultSetSideLamp(long mode);
    static void defaultLiveViewStep();
    static short defaultDZoom2(unsigned char level);
    static void defaultSwitchWorld(long kind);
    static bool defaultAptp(long x, long y);
    static long defaultZFocus(LongPoint cell, long flags);
    static void defaultShowWorld(GWorldPtr world);
    static void defaultRefreshWindow();
    static GWorldPtr defaultZoomedWorld(OBJ** obj, GWorldPtr world);
    static bool defaultReadBarcode39(OBJ** obj, std::string* text);
    static void defaultSetRollPrinterNumber(const char* number);
    static bool defaultErrorSignalUp();
    static bool defaultWriteErrorSignal(bool on);
    static void defaultDoErrorOut2(const std::string& text);
    static void defaultErrorX(const std::string& text);
    static void defaultMessageLine(const std::string& text);
    static long defaultCheckObjOne(OBJ** obj);
    static OBJ** defaultCheckObjects(WindowRef window, GWorldPtr world, OBJ** obj);
    static Boolean defaultRegistErrorPic(OBJ** obj, GWorldPtr world);
    static bool defaultCheckRazuRuv(OBJ** obj, WindowRef window, GWorldPtr world);
    static Boolean defaultMakePosAid(WindowRef window, GWorldPtr world, OBJ** master, UInt8 showOffset);
    static bool defaultTargetFrameOf(OBJ** obj, SInt16* group, UInt8* on);
    static bool defaultInspectBreak(WindowRef window);
    static void defaultSwitchMarker(long side);
    static void defaultClearPosAid();
    static void defaultClearFinsh();
    static void defaultCleanUpStartTimeObjs();
};

inline FirstObjectHooks& firstObjectHooks() {
    return hooks::Hooks<FirstObjectHooks>::get();
}

// The text of list 133 with its "%s" (when it has one) replaced by the side letter; the text is
// never used as a format.
std::string sideMessage(short index, long side);

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::FirstObjectHooks>;
// One pass of the target-frame judges: the side's judges with their switch on and a group, at most
// 1,024 ("TargetFrame is max 1024" is shown when a pass is full), nearest the stage first; each is
// moved to, judged, and its frames applied when NG. Only judges not finished yet are collected, so
// that a side with more than one pass holds reaches the rest on later ticks and its board ends. 1
// when the pass is done, 0 when a move or a judgement failed (a failed move leaves runContFlag 0).
unsigned char TargetFramePass(WindowRef window, GWorldPtr world);
