// The controller board settings panel ("MMCB"): the board's parameters (phase-out, maximum pulse
// rate, micro-stepping), the stage speed, the linear encoder and the stored-version options, and a
// running test that moves the stage round the four corner markers until a machine button stops it.
//
// This is the panel without its window: the controls by tag (state, number, enabled, shown,
// title), what the buttons do, the OK rules and the 0.1 s timer's step. The window
// (machine/panels) shows the controls, hands clicks and typed numbers back and learns of every
// change through `changed`. Open_MMCB creates the one panel, sets it up and has the window run it
// modally; the running test is off at every opening. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "machine/board_parameters.h"
#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"

namespace q7n::machine {

// Tags of the panel.
enum : short {
    kMMCBOK = 1,
    kMMCBCancel = 2,
    kMMCBPhaseOutRun = 3,
    kMMCBPhaseOutStop = 4,
    kMMCBSpeed = 5,
    kMMCBPulseRate = 6,
    kMMCBDistanceSpeed = 7,
    kMMCBMicroStep = 8,
    kMMCBUseDCommand = 9,
    kMMCBTerminal = 10,
    kMMCBRunning = 11,
    kMMCBOrigin = 12,
    kMMCBSpeedTest = 13,
    kMMCBTestSpeed = 14,
    kMMCBBadMarking = 15,
    kMMCBMore = 16,
    kMMCBSlowDistance = 21,
    kMMCBEncoder = 22,
    kMMCBEncoderScale = 23,
    kMMCBEncoderFactors = 24,
    kMMCBScreenOverrun = 25,
    kMMCBLastTag = 25,
};

// Results of the modal run besides OK (1) and Cancel (2): the controller terminal, or with Option
// and Command held the command-file window.
inline constexpr int kMMCBOpenTerminal = 10;
inline constexpr int kMMCBOpenCommandFile = 11;

// What the panel asks of the layers above the machine. Until they register: no window (the panel
// answers Cancel), no marker positions (a corner move fails, which stops the test), no main
// window to draw on, no shell to read machine buttons (none is pressed), no bad-marking window.
struct MMCBPanelHooks {
    static constexpr const char* kHookBag = "machine.mmcbPanel";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Shows gMMCB and runs it modally; the panel's result.
    Slot<int()> runPanel{"runPanel", [] { return 2; }};
    // Moves the stage to robot marker n (0 to 3); true when the move succeeded.
    Slot<bool(short n)> moveToRoboMarker{"moveToRoboMarker", [](short) { return false; }};
    // Draws the cross line on the main window's live view.
    Slot<void()> drawLiveViewCrossLine{"drawLiveViewCrossLine", [] {}};
    // Handles a controller line holding a machine-button event (null: a button forwarded by the
    // remote-control receiver); non-zero when a press was handled.
    Slot<short(const char* line, short mode)> serialButton{"serialButton",
                                                           [](const char*, short) { return short(0); }};
    // Opens the NG marking's settings panel (the inspection run's entry; without it nothing opens).
    Slot<void()> badMarkingSetting{"badMarkingSetting", [] {}};
};
MMCBPanelHooks& mmcbPanelHooks();

struct MMCBControl {
    short state = 0; // check boxes: 0 or 1
    long value = 0;  // number fields
    bool enabled = true;
    bool shown = true;
    bool highlighted = false; // item 24: blue on the encoder's capture boards, else light grey
    std::string title;        // item 11's title, item 24's text
};

class MMCB {
public:
    // The fields of the panel.
    UInt8 done = 0;
    MMCBParam mmcbParam;
    long speed = 0;
    long pps = 0;
    UInt8 phaseOutAutoRevival = 0;
    long cornerNo = 0;
    std::uint32_t aTick = 0;
    UInt8 runningStop = 1;

    const MMCBControl& control(short tag) const;
    // A number typed into a field (5, 6, 14, 21).
    void setValue(short tag, long value);
    // Told after every change of the controls, the timer or the visibility.
    std::function<void()> changed;

    // Fills the controls from the board and the preference record, hides the lower part, stops the
    // running test and starts the timer.
    void setUp();
    // A click on a control with the keys held; 0 while the panel stays, else the modal result.
    int myAction(short tag, bool option = false, bool command = false);
    // The OK rules; 1.
    int okJob();
    void timerOpen();
    void timerStop();
    bool timerRunning() const { return timer_; }
    // The 0.1 s step: the running test and the buttons.
    void timerLoop();
    // Hides the panel and stops the timer.
    void close();
    bool visible() const { return visible_; }
    bool lowerPartShown() const { return lowerShown_; }

private:
    MMCBControl& at(short tag);
    void notify();
    void stopRunning();
    void followEncoder();

    std::array<MMCBControl, kMMCBLastTag + 1> controls_{};
    bool timer_ = false;
    bool visible_ = false;
    bool lowerShown_ = false;
};

// The one panel, created by the first Open_MMCB.
extern MMCB* gMMCB;
// Drops the panel (tests, and the end of the program).
void disposeMMCB();

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::MMCBPanelHooks>;
