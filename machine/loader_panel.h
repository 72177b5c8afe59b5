// The loader panel: the operator's strip under the main window that runs the in-line conveyor
// (loader on and off in normal, pass or demonstration mode, automatic start, clamp, eject, rail
// width, the manual windows and the in-line options) and shows the board counter; and the
// functions through which the rest of the system sets its buttons, stops the loader, ejects
// boards and applies a program's rail width.
//
// This is the panel's state without its window: the controls by tag (state, enabled, shown,
// title), what the buttons do, and the idle pass. The window (machine/panels) shows the controls
// and hands clicks back; it learns of every change through `changed`. Every loader word goes out
// through the one loader-frame sender (28 ms apart) and only while the in-line type is not 0.
//
// Every free function answers 0 or false and does nothing while no panel exists (a machine
// without in-line loader never creates one). Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

// The loader width may be moved by the machine events (the panel allows it).
extern Boolean gCanMoveWidth;
// The rail width (0.01 mm) in force before a program's width was stored and not yet moved to; 0
// when none is pending. The loader is not started while it differs from the stored width.
extern long gNowLoaderWidth;
// The panel's offset from the main window noted at its first placement; zero until then.
extern Point loaderWinOffset;

namespace q7n::machine {

// What the panel asks of the windows above the machine. Until their owners register: no manual
// window opens (its button goes back off), no in-line options window (0), no warning message, the
// trace system's JM variant and the placement-line link are not in use.
struct LoaderPanelHooks {
    static constexpr const char* kHookBag = "machine.loaderPanel";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The manual operation window, or with the Option key held the manual command table: 1 when
    // the table (or nothing) opened, 0 when the manual window is open.
    Slot<int()> OpenLoaderManualWindow{"OpenLoaderManualWindow", [] { return 1; }};
    Slot<void()> CloseLoaderManualWindow{"CloseLoaderManualWindow", [] {}};
    // The in-line options window; its result.
    Slot<short(bool flag)> Open_InLineOption{"Open_InLineOption", [](bool) { return short(0); }};
    // The floating warning of a loader stop, shown for ticks and marked as a serial stop.
    Slot<void(const std::string& text, long ticks)> LoaderPanel_OpenWarningMessage{
        "LoaderPanel_OpenWarningMessage", [](const std::string&, long) {}};
    Slot<bool()> LoaderPanel_NeximInterface_isAvailable{"LoaderPanel_NeximInterface_isAvailable",
                                                        [] { return false; }};
};

inline LoaderPanelHooks& loaderPanelHooks() {
    return q7n::hooks::Hooks<LoaderPanelHooks>::get();
}

// The panel's layout chosen from the display mode: 0 when any of bits 0x4E is set, else 2 with
// bit 0x10, else 1.
int LoaderPanelFace(SInt32 displayMode);
// The face of the panel (0, 1 or 2).
extern int faceType;

inline constexpr short kLoaderControlCount = 11;

struct LoaderControl {
    short state = 0;
    bool enabled = true;
    bool shown = true;
    std::string title;
};

class LoaderPanel {
public:
    explicit LoaderPanel(int face) : face_(face) {}

    int face() const { return face_; }
    const LoaderControl& control(short tag) const;
    // Told after every change of the controls, the timer or the visibility.
    std::function<void()> changed;

    // The controls and the timer as the panel opens (the window has placed itself).
    void setUp();
    void setUp_startTime();
    // Orders the panel out and stops the timer.
    void close();
    bool visible() const { return visible_; }
    void setVisible(bool on);
    bool timerRunning() const { return timer_; }

    // The 0.1 s timer's step while visible.
    void timerLoop();
    // One idle pass: the controls follow a new stage position code, then the counter is drawn.
    void Idle();
    // The board counter into control 10.
    void Draw();
    // How often Draw ran (the window repaints the counter only then).
    long drawCount() const { return draws_; }

    // A click: the control's new state (toggles) and its action. Tag 9 asks for a width first
    // (the window's number entry), so it comes as railWidthEntered.
    void clicked(short tag, short state);
    void myAction2(short tag);
    void railWidthEntered(double mm);

    void SetButton(short tag, short state);
    short GetButton(short tag) const;
    void ActiveButton(short tag, short state);
    void enable(short tag, bool on);

    bool SetLoaderWidth(long width, long clamp);
    // Shows a width in 0.01 mm; the same rule as setRailWidthStr.
    void SetLoaderWidthStr(long width);
    // Shows a width only above 18 and below 700 mm; false when it was not shown.
    bool setRailWidthStr(double mm);
    const std::string& getRailWidthStr() const { return control(9).title; }
    void SetClinchStat(bool on);

    bool demoMode() const { return demoMode_ != 0; }
    void setDemoMode(bool on);
    bool passDeStart() const { return passDeStart_ != 0; }
    bool nowClinch() const { return nowClinch_ != 0; }

private:
    LoaderControl& at(short tag);
    void notify();
    void loaderSwitch(bool on);
    void passModeSwitch(bool on);
    void railWidthChange();
    void clampSwitch(bool on);

    int face_;
    std::array<LoaderControl, kLoaderControlCount + 1> controls_{};
    bool visible_ = false;
    bool timer_ = false;
    UInt8 demoMode_ = 0;
    UInt8 passDeStart_ = 0;
    UInt8 nowClinch_ = 0;
    SInt32 nowPosition_ = -1;
    long draws_ = 0;
};

// The single panel: created once on first opening, then kept.
extern LoaderPanel* gLoaderPanel;
LoaderPanel& createLoaderPanel(int face);
// Drops the panel (tests, and the end of the program).
void disposeLoaderPanel();

} // namespace q7n::machine

void CloseCLoaderWindow();
bool isLoaderWindowOpened();
void SetLoaderButton(short tag, short state);
short GetLoaderButton(short tag);
// When the state differs from the control's: sets it and runs the control's action as if clicked.
void ActiveLoaderButton(short tag, short state);
// Notes the clamp state and shows it on control 6.
void SetClinchStat(short on);
void UpDateLoaderButtons();
void DrawLoaderWin();
bool isLoaderDemoMode();
// Stops the loader ("LC") and switches the loader button off.
void StopLoader();
// The same with the floating warning of the stop kind (0: nothing at all).
void StopLoader(unsigned char kind);
// The stop's text and the program name to the review server (kind 0: nothing).
void StopLoaderMsg(unsigned char kind);
void doPCBEject();
// The loader asked to eject the board ("EJ"): the eject button is left as it was found.
void doPCBEjectAuto();
// The opened program's rail width, clamp, board thickness and pin drop; with move the rails go to
// the width. True only when the rails were set to a new width.
bool SetVelkoraInlineLoaderWidth(bool move);
// The conveyor speeds brought into 10 to 590, stored and sent.
void SetVelkoraInlineLoaderSpeed();
