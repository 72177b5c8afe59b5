// The extra axis window's controller: the service panel of the extra-axis unit that shows whether
// the Z axis or the marking unit was detected, moves the chosen axis (origin, relative, absolute),
// sets its speeds, runs it up and down a number of times (aging) and configures a new,
// unconfigured axis of the unit with a kind's initial parameters.
//
// This is the panel's state without its window: the bound values by key, the chosen kind, the
// "Add Axis" button's title and visibility, the actions by tag and the aging run. The window
// (machine/panels) shows the values, hands clicks back and learns of every change through
// `changed`.
//
// Lifetime: the controller is shared. The window holds it while it is open; the aging timer holds
// it while a run goes on, so closing the panel does not end an aging run: the run goes on until
// its count is used up and the controller goes away after that. `released` is called when the
// panel closes: the controller forgets the window (no more `changed` or close requests).
//
// Main thread only; every command blocks until its answer or its time-out.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/system/hooks.h"
#include "platform/system/run_loop.h"

namespace q7n::machine {

inline constexpr const char* kExtraAxisWindowTitle = "Extra Axis Window";
inline constexpr const char* kExtraAxisWindowAutosave = "window_ePI04M";
inline constexpr const char* kExtraAxisNoEXMessage = "MMCB doesn't support EX-command";
// The kinds' pop-up items.
inline constexpr int kExtraAxisZTag = 100;
inline constexpr int kExtraAxisMarkingTag = 101;
inline constexpr int kExtraAxisAddTag = 200;
// Highest axis number the unit can address; the search for an unconfigured axis covers 0 to it.
inline constexpr int kExtraAxisLastNumber = 63;

// One command row: its button, up to two fields (null key: none) and the refresh button's tag.
struct ExtraAxisCommandRow {
    const char* title;
    int tag;
    const char* firstKey;
    int firstValue;
    const char* secondKey;
    int secondValue;
    int refreshTag;
};
extern const std::array<ExtraAxisCommandRow, 6> button_table;

class ePI04M : public std::enable_shared_from_this<ePI04M> {
public:
    // Opening: the values at their initial values, then the board is asked whether it supports
    // the extra-axis commands. Yes: the Z axis is selected. No: `sheetWanted` is set and the
    // window shows the sheet; when it ends (`sheetEnded`) the panel asks to close 0.001 s later.
    static std::shared_ptr<ePI04M> create();
    ~ePI04M();
    ePI04M(const ePI04M&) = delete;
    ePI04M& operator=(const ePI04M&) = delete;

    // The bound dictionary: integer fields by key ("Iptp", "Aptp", "Speed", "Acce",
    // "OriginSpeed", "Detect", "AgingNum"), the state text and the enabled flag.
    int value(const std::string& key) const;
    void setValue(const std::string& key, int v);
    const std::string& detected() const { return detected_; }
    bool enabled() const { return enabled_; }

    // The chosen kind's pop-up tag (100 or 101) and the axis number the commands go to.
    int selectedKindTag() const { return kindTag_; }
    int axisNo() const { return axisNo_; }
    bool addAxisShown() const { return addAxisShown_; }
    const std::string& addAxisTitle() const { return addAxisTitle_; }
    bool sheetWanted() const { return sheetWanted_; }

    // True for a tag it knows. Button tags read the row's fields first and write them back after.
    bool itemActionWithTag(int tag);
    // Tag 100 the Z axis, 101 the marking unit; another tag changes nothing.
    void selectAxisWithTag(int tag);
    // The pop-up shows a kind without selecting it (what "Add Axis" reads).
    void showKindTag(int tag) { kindTag_ = tag; }

    // The aging timer's step.
    void aging();
    bool agingRunning() const { return agingTimer_ != 0; }
    int agingCount() const { return agingNum_; }

    // The EX sheet was dismissed.
    void sheetEnded();
    // The panel closed: the window is forgotten.
    void released();

    // Told after every change of the values or the controls, and when the panel must close.
    std::function<void()> changed;
    std::function<void()> closeWindow;

private:
    ePI04M();
    void notify();
    void refreshSpeedFields(int tag);
    void stopAging();
    // The first axis number 0..63 whose kind parameter reads 0 with a prompt; -1 when none.
    static int findUnconfiguredAxis();

    std::map<std::string, int> values_;
    std::string detected_;
    bool enabled_ = false;
    int kindTag_ = kExtraAxisZTag;
    int axisNo_ = 0;
    bool addAxisShown_ = true;
    std::string addAxisTitle_ = "Add Axis";
    bool sheetWanted_ = false;
    runloop::TimerId agingTimer_ = 0;
    runloop::TimerId closeTimer_ = 0;
    int agingNum_ = 0;
    bool inAging_ = false;
};

} // namespace q7n::machine
