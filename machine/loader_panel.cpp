// The loader panel's controls and actions. The panel owns the control states; every action that
// changes one tells the window through `changed`, once, at its end.
#include "machine/loader_panel.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/inspection_name.h"
#include "machine/controller_errors.h"
#include "machine/doors_signals.h"
#include "machine/fixed_positions.h"
#include "machine/line_links.h"
#include "machine/loader_channel.h"
#include "machine/loader_hooks.h"
#include "machine/loader_sequencer.h"
#include "machine/loader_width.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/origin_return.h"
#include "machine/stage_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/log/message_strings.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/system/text_encoding.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/alerts.h"
#include "platform/ui/click_counting.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/line_peers.h"
#include "platform/ui/sounds.h"

// Keeps the loader panel's numbered controls in step with the machine position, the preference
// record and the loader, and turns their use into loader frames, rail moves and stored settings.
// Clicks enter through clicked(), which stores the new state before myAction2() picks the handler;
// a handler that is refused puts its control back. Idle() follows the machine position and unlocks
// the controls that need the put position. The free functions at the end let other code reach the
// one shared panel and do little or nothing while none exists. Rail widths are hundredths of a
// millimetre in the record and millimetres in the shown text.
Q7N_HOOK_BAG(q7n::machine::LoaderPanelHooks)

Boolean gCanMoveWidth = 0;
// The width the rails still have, in 0.01 mm, while a newly required width has not been reached; 0
// when no change is pending. loaderSwitch() will not start the loader while this is set and
// differs from the record.
long gNowLoaderWidth = 0;
Point loaderWinOffset = {0, 0};

namespace q7n::machine {

int faceType = 0;
// Borrowed from panelOwner(), which holds the object; null before createLoaderPanel() and after
// disposeLoaderPanel().
LoaderPanel* gLoaderPanel = nullptr;

namespace {

constexpr short kLoaderPanelList = 155;
constexpr short kLoaderPanelMessageList = 154;
// The gMyPosition value at which pass mode, eject and rail width change (controls 3, 4 and 5) can
// be used.
constexpr SInt16 kLoaderPanelPutPosition = 4;
// At 60 ticks a second this is 43,200 seconds, so the stop message may stay up for 12 hours.
constexpr long kLoaderStopMessageTicks = 2'592'000;
constexpr double kLoaderMinRailWidth = 18.0;
constexpr double kLoaderMaxRailWidth = 700.0;

std::unique_ptr<LoaderPanel>& panelOwner() {
    static std::unique_ptr<LoaderPanel> owner;
    return owner;
}

SInt32 panelPref(std::size_t offset) {
    return q7n::prefs::read<SInt32>(offset);
}

void setPanelPref(std::size_t offset, SInt32 value) {
    q7n::prefs::write<SInt32>(offset, value);
}

bool autoStartOn() {
    return (panelPref(kPrefInlineLoaderBits) & 1) != 0;
}

bool passModeStored() {
    return panelPref(kPrefInlinePassMode) != 0;
}

bool optionKeyHeld() {
    return checkKey(kKeyMaskOption) != 0;
}

bool isOstrimModel() {
    return q7n::hooks::Hooks<MachineEventHooks>::get().isOstrim();
}

bool lineLinkInUse() {
    return loaderPanelHooks().LoaderPanel_NeximInterface_isAvailable();
}

void lineEvent(unsigned long event) {
    q7n::ui::tellLineEvent(event);
}

// Any of the low four sensor bits counts as a board; bit 0x20, which doPCBEject() tests, does not,
// so a reading of 0x20 alone gives false.
bool boardOnLoader() {
    return (GetVelkoraInlineSensor() & 0x0F) != 0;
}

} // namespace

// The bits of 0x4E win over 0x10: 0x12 gives 0 because bit 0x02 is set, 0x10 alone gives 2, and
// 0x01 gives 1.
int LoaderPanelFace(SInt32 displayMode) {
    if (displayMode & 0x4E) return 0;
    if (displayMode & 0x10) return 2;
    return 1;
}

// The face counts only when the panel is made; a later call returns the existing panel with the
// face it already has.
LoaderPanel& createLoaderPanel(int face) {
    auto& owner = panelOwner();
    if (!owner) owner = std::make_unique<LoaderPanel>(face);
    gLoaderPanel = owner.get();
    return *owner;
}

// The shared pointer is cleared first, so a free function called during destruction finds no panel
// instead of a dying one.
void disposeLoaderPanel() {
    gLoaderPanel = nullptr;
    panelOwner().reset();
}

const LoaderControl& LoaderPanel::control(short tag) const {
    static const LoaderControl none;
    if (tag < 1 || tag > kLoaderControlCount) return none;
    return controls_[std::size_t(tag)];
}

// A tag out of range gets a scratch control, reset on each such call, so a stray write is dropped
// and cannot show up in a later read.
LoaderControl& LoaderPanel::at(short tag) {
    static LoaderControl scratch;
    if (tag < 1 || tag > kLoaderControlCount) return scratch = LoaderControl{};
    return controls_[std::size_t(tag)];
}

void LoaderPanel::notify() {
    if (changed) changed();
}

void LoaderPanel::enable(short tag, bool on) {
    at(tag).enabled = on;
}

void LoaderPanel::setVisible(bool on) {
    visible_ = on;
    notify();
}

void LoaderPanel::setUp() {
    // With face 2 and no in-line type the panel stays inert: controls 1 to 9 are off, no frame is
    // sent and the timer flag is not set. Idle() makes the same test, so a position change cannot
    // enable them again.
    if (face_ == 2 && GetVelkoraInlineType() == 0) {
        for (short tag = 1; tag <= 9; ++tag) enable(tag, false);
        at(10).shown = false;
        at(11).shown = false;
        notify();
        return;
    }
    setUp_startTime();
    timer_ = true;
    notify();
}

// Brings controls and loader to a common start: states come from the record, then each condition
// only takes controls away, so the order of the tests does not matter. Enabling is left to Idle()
// and the switch handlers.
void LoaderPanel::setUp_startTime() {
    at(2).state = autoStartOn() ? 1 : 0;
    at(3).state = passModeStored() ? 1 : 0;
    at(4).state = 0;
    at(5).state = 0;
    if (nowPosition_ != kLoaderPanelPutPosition) {
        enable(3, false);
        enable(4, false);
        enable(5, false);
    }
    if (at(3).state) {
        enable(2, false);
        enable(4, false);
        enable(6, false);
    }
    if (isOstrimModel()) {
        enable(5, false);
        enable(9, false);
    }
    if (lineLinkInUse()) enable(4, false);
    SetLoaderWidthStr(panelPref(kPrefConfigWord43));
    demoMode_ = 0;
    at(11).shown = false;
    // The loader is stopped before its mode is set. In pass mode the auto start word is held back
    // until passModeSwitch() turns the mode off.
    sendVelkoraInlineFrame("LC");
    if (at(3).state) {
        sendVelkoraInlineFrame("L2");
        // Makes the next use of the loader switch show a note once; switching pass mode by hand
        // cancels it.
        passDeStart_ = 1;
    } else {
        sendVelkoraInlineFrame(autoStartOn() ? "A1" : "A0");
    }
    Draw();
}

// Only hides the panel and ends its timer; the object and its control states live on until
// disposeLoaderPanel().
void LoaderPanel::close() {
    visible_ = false;
    timer_ = false;
    notify();
}

void LoaderPanel::timerLoop() {
    if (visible_) Idle();
}

void LoaderPanel::Idle() {
    if (face_ == 2 && GetVelkoraInlineType() == 0) return;
    // Work is done only when the position has changed, so frequent timer calls do not undo enable
    // states set by the handlers in between.
    if (gMyPosition == nowPosition_) return;
    nowPosition_ = gMyPosition;
    if (nowPosition_ == kLoaderPanelPutPosition) {
        // While this link flag is set, control 3 is not enabled on arrival and keeps its state,
        // and eject stays off.
        const bool jm = lineLinks().btqJM;
        if (!jm) enable(3, true);
        if (at(3).state) {
            enable(4, false);
            enable(6, false);
        } else {
            enable(4, !jm && !lineLinkInUse());
            enable(6, true);
        }
        enable(5, !isOstrimModel());
    } else {
        enable(3, false);
        enable(4, false);
        enable(5, false);
    }
    Draw();
    notify();
}

// Rebuilds the counter text without telling the window; callers must notify. Option bit 0 shows
// the counter and bit 1 turns it into a countdown: limit 50 and counter 12 show 38. Past the limit
// the number goes negative.
void LoaderPanel::Draw() {
    ++draws_;
    const SInt32 options = panelPref(kPrefInlineOptions);
    if ((options & 1) == 0) {
        at(10).title.clear();
        return;
    }
    const long count = (options & 2)
                           ? long(panelPref(kPrefInlineCounterLimit)) - panelPref(kPrefInlineCounter)
                           : long(panelPref(kPrefInlineCounter));
    at(10).title = std::to_string(count);
}

void LoaderPanel::clicked(short tag, short state) {
    if (tag < 1 || tag > kLoaderControlCount || !control(tag).enabled) return;
    at(tag).state = state;
    myAction2(tag);
}

// Runs the action for a state already stored in the control, so callers must set the state first.
// Handlers may change it again, which is why the window is told only after the switch.
void LoaderPanel::myAction2(short tag) {
    DebugPrintfWithTime("LoaderPanel buttonAction:%d", int(tag));
    const bool on = control(tag).state != 0;
    switch (tag) {
    case 1:
        loaderSwitch(on);
        break;
    case 2:
        // Only bit 0 is changed; the word's other bits are kept.
        setPanelPref(kPrefInlineLoaderBits,
                     on ? (panelPref(kPrefInlineLoaderBits) | 1) : (panelPref(kPrefInlineLoaderBits) & ~1));
        sendVelkoraInlineFrame(on ? "A1" : "A0");
        break;
    case 3:
        passModeSwitch(on);
        break;
    case 4:
        doPCBEject();
        break;
    case 5:
        railWidthChange();
        break;
    case 6:
        clampSwitch(on);
        break;
    case 7:
        if (on) {
            // A nonzero result from opening the window puts the button back to off.
            if (loaderPanelHooks().OpenLoaderManualWindow() != 0) at(7).state = 0;
        } else {
            loaderPanelHooks().CloseLoaderManualWindow();
        }
        break;
    case 8:
        if (!getDoubleClick()) {
            if (optionKeyHeld())
                OpenCh2EditorWindow();
            else
                editInlineExtra(false);
        }
        break;
    default:
        break;
    }
    notify();
}

void LoaderPanel::loaderSwitch(bool on) {
    // Refuses to start on rails of the wrong width, before any frame goes out. With 15000 pending
    // and 16000 in the record, the alert shows 150.00 against 160.00 and the button goes back to
    // off.
    if (on && gNowLoaderWidth != 0 && gNowLoaderWidth != panelPref(kPrefConfigWord43)) {
        char key[512];
        GetCStringsByKey("Rail width unmatched", key);
        char text[768];
        std::snprintf(text, sizeof text, "%s\rNow = %0.2f  Requirement = %0.2f", key,
                      double(gNowLoaderWidth) / 100.0, double(panelPref(kPrefConfigWord43)) / 100.0);
        ErrorX(q7n::PascalString(text).p());
        at(1).state = 0;
        return;
    }
    // On this model the clamp and manual window buttons are locked while the loader runs.
    if (isOstrimModel()) {
        enable(6, !on);
        enable(7, !on);
    }
    const UInt8 oldDemo = demoMode_;
    demoMode_ = 0;
    if (on) {
        // The mode word goes out before the start word; holding Option adds the demo word and
        // lights control 11. Any stop or plain start ends demo mode.
        sendVelkoraInlineFrame(control(3).state ? "L2" : "L1");
        sendVelkoraInlineFrame("LG");
        if (optionKeyHeld()) {
            sendVelkoraInlineFrame("LD");
            demoMode_ = 1;
        }
        lineEvent(12);
    } else {
        sendVelkoraInlineFrame("LC");
        lineEvent(10);
    }
    if (demoMode_ != oldDemo) at(11).shown = demoMode_ != 0;
    if (passDeStart_) doNote(kLoaderPanelList, 7);
    passDeStart_ = 0;
}

void LoaderPanel::passModeSwitch(bool on) {
    passDeStart_ = 0;
    if (on) {
        // Pass mode needs this step to succeed; otherwise the button goes back to off and the
        // loader gets no frame. On success the pending width is dropped, so it no longer blocks a
        // start.
        if (eventOut(27)) {
            gNowLoaderWidth = 0;
            sendVelkoraInlineFrame("L2");
            enable(2, false);
            enable(4, false);
            enable(6, false);
        } else {
            at(3).state = 0;
        }
    } else {
        sendVelkoraInlineFrame("L1");
        enable(2, true);
        if (!lineLinkInUse()) enable(4, true);
        // The clamp stays locked if SetLoaderWidth() found a board in the way, until a width
        // change is allowed again.
        if (gCanMoveWidth) enable(6, true);
        sendVelkoraInlineFrame(autoStartOn() ? "A1" : "A0");
    }
    // Reads the control, not `on`, because a refused switch has already been turned back and must
    // be stored as off.
    setPanelPref(kPrefInlinePassMode, control(3).state ? 1 : 0);
}

// Moves the rails to the typed width after the operator confirms. Stop conditions, range and a
// board on the loader are all checked before the record changes, so a refusal leaves the old width
// in force.
void LoaderPanel::railWidthChange() {
    if (doCautionNoIdle(kLoaderPanelList, 8) != 1) return;
    if (gMyPosition == kLoaderPanelPutPosition) {
        short code = 0;
        // The first match decides the code: with both the emergency stop and the area sensor
        // active, 16 is reported.
        if (isEmergencyStopFromSerial())
            code = 16;
        else if (isSafetyStopFromSerial())
            code = 17;
        else if (isSafetyAreaSensorOn())
            code = 18;
        if (code != 0) {
            const short r = doSDXError(code, nullptr);
            needGotoOrigin = 0;
            DebugPrintfWithTime("[HomePosition] LoaderWidth cann't be changed ret:%d code:%d", int(r),
                                int(code));
            return;
        }
    }
    // Text without a leading number reads as 0, falls below the minimum and ends in a beep.
    const double mm = std::strtod(control(9).title.c_str(), nullptr);
    if (mm < kLoaderMinRailWidth || mm > kLoaderMaxRailWidth) {
        sysbeep();
        return;
    }
    clearModemBuffer();
    if (boardOnLoader()) {
        std::string first = getCStrings(kLoaderPanelList, 1);
        std::string second = getCStrings(kLoaderPanelList, 2);
        const q7n::PascalString empty;
        if (doCaution22(q7n::PascalString(first).p(), q7n::PascalString(second).p(), empty.p(), empty.p()) !=
            1)
            return;
    }
    // Adding 0.5 before the truncating cast rounds to the nearest hundredth: 123.456 mm becomes
    // 12346, not 12345.
    setPanelPref(kPrefConfigWord43, SInt32(mm * 100.0 + (mm >= 0 ? 0.5 : -0.5)));
    gCanMoveWidth = 1;
    // The pending width is done with only once the rails really reached the new one.
    if (moveBackUpPlate(-5000) && eventOut(28)) gNowLoaderWidth = 0;
}

// The clamp word is sent only after the matching machine step succeeds, in both directions.
// Closing first sends "L3" and waits before that step.
void LoaderPanel::clampSwitch(bool on) {
    if (on) {
        sendVelkoraInlineFrame("L3");
        delay(15);
        if (eventOut(25)) sendVelkoraInlineFrame("C1");
    } else if (eventOut(26)) {
        sendVelkoraInlineFrame("C0");
    }
}

// Changes the shown text only; nothing is stored or moved until control 5 runs railWidthChange(),
// which reads this text back.
void LoaderPanel::railWidthEntered(double mm) {
    setRailWidthStr(mm);
    notify();
}

bool LoaderPanel::setRailWidthStr(double mm) {
    // Written as a negated range so that NaN is refused too. A refused value leaves the previous
    // text in place.
    if (!(mm > kLoaderMinRailWidth && mm < kLoaderMaxRailWidth)) return false;
    char text[32];
    // One decimal is kept, and railWidthChange() reads it back: a record of 15034 shows as 150.3,
    // and confirming that text stores 15030.
    std::snprintf(text, sizeof text, "%0.1f", mm);
    at(9).title = text;
    return true;
}

void LoaderPanel::SetLoaderWidthStr(long width) {
    setRailWidthStr(double(width) / 100.0);
}

// Sets the state without running the action, even on a disabled control; use ActiveButton() to
// have the action run as well.
void LoaderPanel::SetButton(short tag, short state) {
    at(tag).state = state;
    notify();
}

short LoaderPanel::GetButton(short tag) const {
    return control(tag).state;
}

// Acts like a click but ignores the enabled flag, and does nothing when the state is already the
// wanted one. Control 9 holds the width text, so it has no action to run.
void LoaderPanel::ActiveButton(short tag, short state) {
    if (tag < 1 || tag > kLoaderControlCount || control(tag).state == state) return;
    at(tag).state = state;
    if (tag == 9) return;
    myAction2(tag);
}

void LoaderPanel::SetClinchStat(bool on) {
    nowClinch_ = on ? 1 : 0;
    at(6).state = nowClinch_;
    notify();
}

void LoaderPanel::setDemoMode(bool on) {
    demoMode_ = on ? 1 : 0;
    at(11).shown = on;
    notify();
}

// Makes a width the required one and moves the rails if possible. True means they were moved;
// false also covers a width equal to the one in the record, where no move is tried, so it does not
// by itself mean an error.
bool LoaderPanel::SetLoaderWidth(long width, long clamp) {
    DebugPrintfWithTime("SetLoaderWidth:%d(%d)>>>", int(width), int(clamp));
    if (width == 0) {
        doError(kLoaderPanelList, 3);
        return false;
    }
    loaderPanelHooks().CloseLoaderManualWindow();
    SetLoaderWidthStr(width);
    bool result = false;
    const long inForce = panelPref(kPrefConfigWord43);
    if (width != inForce) {
        // The old width must be saved before the record is overwritten. Going from 15000 to 16000
        // with a board present leaves 15000 pending and 16000 required, and loaderSwitch() refuses
        // to start.
        gNowLoaderWidth = inForce;
        setPanelPref(kPrefConfigWord43, SInt32(width));
        if (boardOnLoader()) {
            doError(kLoaderPanelList, 4);
            gCanMoveWidth = 0;
            enable(6, false);
        } else if (gMyPosition == kLoaderPanelPutPosition) {
            gCanMoveWidth = 1;
            // A width move that fails leaves the old width pending, so the loader is not started
            // on rails that never reached the board's width.
            result = eventOut(27) != 0;
            enable(6, true);
            if (result) gNowLoaderWidth = 0;
        } else {
            doError(kLoaderPanelList, 10);
            enable(6, false);
        }
    }
    DebugPrintfWithTime("SetLoaderWidth:%d(%d):%d", int(width), int(clamp), int(result));
    // Reached on every path except width 0, so width and clamp are stored even when the rails
    // could not move.
    setPanelPref(kPrefConfigWord43, SInt32(width));
    setPanelPref(kPrefConfigWord44, SInt32(clamp));
    ClearLastLoaderWidthMem();
    notify();
    return result;
}

} // namespace q7n::machine

using q7n::machine::gLoaderPanel;

void CloseCLoaderWindow() {
    if (gLoaderPanel) gLoaderPanel->close();
}

bool isLoaderWindowOpened() {
    return gLoaderPanel && gLoaderPanel->visible();
}

void SetLoaderButton(short tag, short state) {
    if (gLoaderPanel) gLoaderPanel->SetButton(tag, state);
}

short GetLoaderButton(short tag) {
    return gLoaderPanel ? gLoaderPanel->GetButton(tag) : 0;
}

void ActiveLoaderButton(short tag, short state) {
    if (gLoaderPanel) gLoaderPanel->ActiveButton(tag, state);
}

void SetClinchStat(short on) {
    if (gLoaderPanel) gLoaderPanel->SetClinchStat(on != 0);
}

// Runs the position update even while the panel is hidden, unlike timerLoop().
void UpDateLoaderButtons() {
    if (gLoaderPanel) gLoaderPanel->Idle();
}

void DrawLoaderWin() {
    if (!gLoaderPanel) return;
    gLoaderPanel->Draw();
    if (gLoaderPanel->changed) gLoaderPanel->changed();
}

bool isLoaderDemoMode() {
    return gLoaderPanel && gLoaderPanel->demoMode();
}

// Sends the stop word itself and uses SetButton(), so loaderSwitch() does not run and the word is
// not sent twice.
void StopLoader() {
    if (!gLoaderPanel) return;
    sendVelkoraInlineFrame("LC");
    gLoaderPanel->SetButton(1, 0);
}

// Stops the loader before showing why. Kind 0 does nothing, 2 and 3 have their own texts, and
// other kinds share message 9.
void StopLoader(unsigned char kind) {
    if (!gLoaderPanel || kind == 0) return;
    StopLoader();
    std::string text;
    if (kind == 2)
        text = getCStrings(q7n::machine::kLoaderPanelList, 16);
    else if (kind == 3)
        text = "A problem happens for the LAN connection.";
    else
        text = getCStrings(q7n::machine::kLoaderPanelList, 9);
    q7n::machine::loaderPanelHooks().LoaderPanel_OpenWarningMessage(text,
                                                                    q7n::machine::kLoaderStopMessageTicks);
}

// Despite its name this stops nothing: it only sends the text, with the inspection name added when
// there is one.
void StopLoaderMsg(unsigned char kind) {
    if (!gLoaderPanel || kind == 0) return;
    auto& loader = q7n::machine::loaderHooks();
    std::string text = getCStrings(q7n::machine::kLoaderPanelList, kind == 2 ? 16 : 9);
    const std::string name = q7n::files::GetInspectionName(gMainWin, 2);
    if (!name.empty()) text += " " + name;
    loader.SendErrorStrings(text);
}

// Ejects a board, which needs the loader switched on. The order is fixed: move to the put
// position, release, wait, then tell the loader; a failed move or release ends it before the eject
// word is sent.
void doPCBEject() {
    if (!gLoaderPanel) return;
    if (gLoaderPanel->GetButton(1) == 0) {
        doNote(q7n::machine::kLoaderPanelList, 6);
        return;
    }
    q7n::ui::activeStopButton();
    // The NG position is used only with Option held and a nonzero Y stored for it; otherwise the
    // normal put position is taken.
    const bool ngPosition = checkKey(kKeyMaskOption) != 0 && q7n::prefs::read<SInt32>(kPrefInlineNGPutY) != 0;
    const bool moved = ngPosition ? movePCBPutPositionForNG_Y() : movePCBPutPosition(nullptr);
    if (!moved) return;
    const bool released = eventOut(27) != 0;
    delay(30);
    if (!released) return;
    sendVelkoraInlineFrame("L");
    if (GetVelkoraInlineSensor() & 0x20)
        q7n::model::boardDisplay::drawMsg(getCStrings(q7n::machine::kLoaderPanelMessageList, 10));
}

void doPCBEjectAuto() {
    if (!gLoaderPanel) return;
    if (gLoaderPanel->GetButton(4) != 0) {
        doPCBEject();
        return;
    }
    // Shows the button as pressed during the eject. ActiveButton() would start a second eject
    // through myAction2().
    gLoaderPanel->SetButton(4, 1);
    doPCBEject();
    // The panel is looked up again because it may have been disposed of while the eject ran.
    if (gLoaderPanel) gLoaderPanel->SetButton(4, 0);
}

bool SetVelkoraInlineLoaderWidth(bool move) {
    if (!gLoaderPanel) return false;
    // A nonzero word 46 in the configuration makes its words 45 and 46 win over the record; with 0
    // the copy goes the other way and fills the configuration.
    if (myConfig[kConfigPrefCopy46] != 0) {
        q7n::prefs::write<SInt32>(kPrefConfigWord45, myConfig[kConfigPrefCopy45]);
        q7n::prefs::write<SInt32>(kPrefConfigWord46, myConfig[kConfigPrefCopy46]);
    } else {
        myConfig[kConfigPrefCopy45] = q7n::prefs::read<SInt32>(kPrefConfigWord45);
        myConfig[kConfigPrefCopy46] = q7n::prefs::read<SInt32>(kPrefConfigWord46);
    }
    if (move) {
        moveBackUpPlate(-5000);
        return gLoaderPanel->SetLoaderWidth(myConfig[kConfigPrefCopy43], myConfig[kConfigPrefCopy44]);
    }
    // Without a move only the shown width changes; the required width in the record and any
    // pending width stay as they are.
    gLoaderPanel->SetLoaderWidthStr(myConfig[kConfigPrefCopy43]);
    if (gLoaderPanel->changed) gLoaderPanel->changed();
    return false;
}

// Sends both conveyor speeds, if an in-line type is set and bit 1 of the flags allows it. Each is
// forced into 10 to 590 and written back, so the record matches what was sent: 5 becomes 10, and
// 600 goes out as "LS1=590".
void SetVelkoraInlineLoaderSpeed() {
    if (!gLoaderPanel || GetVelkoraInlineType() == 0) return;
    if ((q7n::prefs::read<SInt32>(kPrefInlineFlags) & 2) == 0) return;
    const std::pair<std::size_t, const char*> speeds[] = {{kPrefInlineWord1274, "LS1=%ld"},
                                                          {kPrefInlineWord1278, "LS2=%ld"}};
    bool first = true;
    for (const auto& [offset, format] : speeds) {
        if (!first) delay(3);
        first = false;
        long speed = q7n::prefs::read<SInt32>(offset);
        if (speed <= 9) speed = 10;
        if (speed >= 591) speed = 590;
        q7n::prefs::write<SInt32>(offset, SInt32(speed));
        char word[32];
        std::snprintf(word, sizeof word, format, speed);
        sendVelkoraInlineFrame(word);
    }
}
