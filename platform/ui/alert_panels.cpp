// The alert object: the panel through the alert seam, its 0.1 s timer on the controller line and
// the remote links, and the machine paused around a critical alert; then the text builders.
//
// Invariant: the timer lives exactly from just before the modal run to just after it, and a
// critical alert's stopMachine is always followed by its removeMachine, whatever the answer.
#include "platform/ui/alert_panels.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/alert_hook.h"
#include "platform/system/run_loop.h"
#include "platform/system/text_encoding.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/alerts.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/line_peers.h"
#include "platform/ui/sounds.h"

// Null means no filter. ALRTs::tick tests it for null and does not call it.
AlertModalFilterProcPtr gModalFilterProcPtr = nullptr;

namespace {

using q7n::ui::AlertPanel;
using q7n::ui::AlertStyle;

constexpr char kEventByteReturnKey = 'C';
constexpr char kEventErrorReport = '!';
constexpr short kRemoteEscape = 27, kRemoteReturn = 13;
constexpr short kRemoteButtonStop = 67;
constexpr short kCommandJobRun = 6;
constexpr short kLineEventAlertOpen = 9, kLineEventAlertClosed = 10;
constexpr short kResultServerBusy = 0, kResultServerReady = 1;
constexpr int kRemoteActionStop = 2, kRemoteActionRemove = 3;
// The hex escape ends at R, which is no hex digit, so the frame is the byte 2, the letters RRB, CR
// and LF. A first letter from A to F would be read into the escape.
constexpr char kLoaderFrameStop[] = "\x02RRB\r\n";
constexpr char kLoaderFrameRemove[] = "\x02RR0\r\n";
// A Pascal text of the alerts holds at most this many bytes.
constexpr std::size_t kPascalAlertBytes = 253;
constexpr std::size_t kModemLineBytes = 257;

q7n::ui::AlertServices& panelServices() {
    return q7n::hooks::Hooks<q7n::ui::AlertServices>::get();
}

std::string panelStr(const char* s) {
    return s ? std::string(s) : std::string();
}

// A title or message of the alert string table; the key itself when the table lacks it.
std::string panelTable(const char* key) {
    return q7n::alerts::alertTableText(key, key);
}

// The text of a Pascal string in the C-string encoding. An empty text stays empty; one over 253
// bytes is cut there, at a whole character, rather than lost.
std::string panelPascalText(ConstStr255Param p) {
    // p[0] is the length, so the text starts at p + 1 and has at most 255 bytes. Null counts as
    // empty.
    if (!p || p[0] == 0) return {};
    std::string_view bytes(reinterpret_cast<const char*>(p + 1), p[0]);
    const StringEncoding e = C_Encoding();
    // For example, 255 one-byte characters are cut to 253, but a two-byte character starting at
    // offset 252 would cross the limit, so the cut then falls at 252.
    if (bytes.size() > kPascalAlertBytes)
        bytes = bytes.substr(0, q7n::enc::fitCharacters(bytes, e, kPascalAlertBytes));
    if (auto utf8 = q7n::enc::toUTF8(bytes, e)) return *utf8;
    // Bytes that do not convert go through shownText as a C string, so a NUL among them ends the
    // text there.
    return q7n::alerts::shownText(std::string(bytes).c_str());
}

// The text as written to the log: in the C-string encoding, or the note that it is not.
std::string panelLogText(const std::string& utf8) {
    if (utf8.empty()) return {};
    if (auto bytes = q7n::enc::fromUTF8(utf8, C_Encoding())) return *bytes;
    return "encode error...";
}

int panelRunAlert(const std::string& message, const std::string& def, const std::string& alt,
                  const std::string& other, const std::string& informative, SInt32 style) {
    ALRTs a;
    a.setMessageText(message);
    a.setDefaultButtonText(def);
    a.setAlternateButtonText(alt);
    a.setOtherButton(other);
    a.setAInformative(informative);
    a.setAlertStyle(style);
    DebugPrintfWithTime(">> %s /%s", panelLogText(message).c_str(), panelLogText(informative).c_str());
    const int result = a.alert();
    DebugPrintfWithTime("<< [%d]", result);
    return result;
}

// 1 default, 0 alternate, -1 other as 1, 2, 3.
short panelOneTwoThree(int result) {
    return result == 1 ? 1 : result == 0 ? 2 : 3;
}

std::string panelCautionFirst() {
    return panelTable("DITL129_1");
}
std::string panelCautionSecond() {
    return panelTable("DITL129_2");
}

} // namespace

int ALRTs::alert() {
    auto& s = panelServices();
    // Drops input received before the alert, which the first tick could otherwise take as an
    // answer.
    s.clearModemBuffer();
    q7n::ui::tellResultServers(kResultServerBusy);
    q7n::ui::tellLineEvent(kLineEventAlertOpen);
    const bool critical = style_ == kStyleCritical;
    if (critical) stopMachine();

    AlertPanel panel;
    panel.message = message_;
    panel.informative = informative_;
    panel.style = critical ? AlertStyle::Critical : AlertStyle::Warning;
    // The first button is always present, so an empty default title becomes OK. Codes follow the
    // title's role, not its position: a default and an other title without an alternate give 1 and
    // -1, not 1 and 0.
    panel.buttons.push_back({default_.empty() ? std::string("OK") : default_, 1});
    if (!alternate_.empty()) panel.buttons.push_back({alternate_, 0});
    if (!other_.empty()) panel.buttons.push_back({other_, -1});
    panel.escapeOnLastButton = panel.buttons.size() > 1;

    q7n::ui::ModalSession session;
    auto& loop = q7n::runloop::RunLoop::main();
    // The callback refers to this object and to the local session, so it must not outlive this
    // call. The stopped check comes first so that a late tick neither takes another controller
    // line nor replaces the code.
    const auto timer = loop.addTimer(0.1, 0.1, true, [this, &session] {
        int code = 0;
        if (!session.stopped() && tick(&code)) session.stop(code);
    });
    const int result = q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal(panel, session);
    // Must come before the return, since a later tick would use a destroyed session.
    loop.invalidate(timer);

    // The closing steps mirror the opening ones: the machine is released first, and the result
    // servers hear that it is ready last.
    if (critical) removeMachine();
    s.clearModemBuffer();
    q7n::ui::tellLineEvent(kLineEventAlertClosed);
    q7n::ui::tellResultServers(kResultServerReady);
    return result;
}

// Checks the controller line, then the remote keys, then the remote serial button, and returns at
// the first that answers. At most one controller line is read per tick, and *code is written only
// when the result is true.
bool ALRTs::tick(int* code) {
    auto& s = panelServices();
    ++count_;
    if (s.GetModemLen() >= 2) {
        char line[kModemLineBytes] = {};
        if (s.GetModemLine(line)) {
            line[kModemLineBytes - 1] = 0;
            const char c = s.eventCode(line);
            // An error report has this meaning only in the custom mode; otherwise '!' goes on to
            // DetectPCB below like other codes. If a board is waiting, the sensor moves to its
            // remove state before the alert ends with 0.
            if (c == kEventErrorReport && s.PCBSensor_IsCustom_Brell()) {
                if (s.PCBSensor_IsWaitingInspection()) s.PCBSensor_ChangeToRemovePCBState();
                *code = 0;
                return true;
            }
            if (c == kEventByteReturnKey) {
                // While a board waits for inspection, the return key's line is used up without
                // ending the alert.
                if (!s.PCBSensor_IsWaitingInspection()) {
                    *code = 0;
                    return true;
                }
            } else if (c != 0) {
                // The cast through unsigned char keeps codes above 127 positive: 0xE9 becomes 233,
                // where a signed char would give -23.
                if (s.DetectPCB(short(static_cast<unsigned char>(c))) != 0) {
                    *code = 0;
                    return true;
                }
                s.clearModemBuffer();
            }
        }
    }
    if (gModalFilterProcPtr) {
        // The remote key is fetched only while a filter is set. Escape ends the alert with 0 and
        // return with 1, the one place where this method answers as the default button.
        const short key = s.remoteKey();
        if (key == kRemoteEscape) {
            *code = 0;
            return true;
        }
        if (key == kRemoteReturn) {
            *code = 1;
            return true;
        }
    }
    // Needs no filter. A non-zero button ends the alert with 0, but only 67 is cleared here.
    if (const short button = q7n::ui::remoteSerialButton(); button != 0) {
        if (button == kRemoteButtonStop) q7n::ui::clearRemoteSerialButton();
        *code = 0;
        return true;
    }
    return false;
}

void ALRTs::stopMachine() {
    auto& s = panelServices();
    if (q7n::ui::activeCommandJob() == kCommandJobRun) q7n::ui::activePauseButton();
    s.unpauseVideo();
    sysbeep();
    if (s.GetVelkoraInlineType() != 0) s.sendLoaderFrame(kLoaderFrameStop);
    s.RemoteControl_doAction(kRemoteActionStop);
    s.MMCBErrorSignal(true);
}

// Reverses the loader frame, the remote action and the error signal, but leaves the pause button
// and live video as stopMachine set them.
void ALRTs::removeMachine() {
    auto& s = panelServices();
    if (s.GetVelkoraInlineType() != 0) s.sendLoaderFrame(kLoaderFrameRemove);
    s.RemoteControl_doAction(kRemoteActionRemove);
    s.PatrolLightBuzzerOFF();
    s.MMCBErrorSignal(false);
}

void setModalFilterProcPtr_vuzo(AlertModalFilterProcPtr filter) {
    gModalFilterProcPtr = filter;
}

int Alert(const char* message, const char* defaultButton, const char* alternateButton,
          const char* otherButton, const char* informative) {
    return panelRunAlert(panelStr(message), panelStr(defaultButton), panelStr(alternateButton),
                         panelStr(otherButton), panelStr(informative), ALRTs::kStyleCritical);
}

int Caution(const char* message, const char* defaultButton, const char* alternateButton,
            const char* otherButton, const char* informative) {
    std::string m = panelStr(message);
    if (m.empty()) m = panelTable("Caution");
    return panelRunAlert(m, panelStr(defaultButton), panelStr(alternateButton), panelStr(otherButton),
                         panelStr(informative), ALRTs::kStyleWarning);
}

int Note(const char* message, const char* defaultButton, const char* alternateButton, const char* otherButton,
         const char* informative) {
    return panelRunAlert(panelStr(message), panelStr(defaultButton), panelStr(alternateButton),
                         panelStr(otherButton), panelStr(informative), ALRTs::kStyleWarning);
}

// Takes the informative text second, where Alert takes it last. The parameters all have one type,
// so swapped arguments still compile.
int _Q7N_NSRunAlertPanel(const char* title, const char* informative, const char* defaultButton,
                         const char* alternateButton, const char* otherButton) {
    std::string m = panelStr(title);
    if (m.empty()) m = panelTable("Caution");
    return panelRunAlert(m, panelStr(defaultButton), panelStr(alternateButton), panelStr(otherButton),
                         panelStr(informative), ALRTs::kStyleCritical);
}

std::string getSTR_ByID_ITEM(short list, short index) {
    char key[32];
    std::snprintf(key, sizeof key, "STR%d_%d", list, index);
    if (auto s = q7n::res::localizedString(key, "AlertStr")) return *s;
    if (auto s = q7n::res::indString(list, index)) return *s;
    return key;
}

void doError_vuzo(short list, short index) {
    panelRunAlert(getSTR_ByID_ITEM(list, index), panelTable("DITL128_1"), "", "", "", ALRTs::kStyleCritical);
}

void doNote_vuzo(short list, short index) {
    panelRunAlert(getSTR_ByID_ITEM(list, index), panelTable("DITL128_1"), "", "", "", ALRTs::kStyleWarning);
}

void doError2_vuzo(ConstStr255Param text) {
    const std::string m = panelPascalText(text);
    // Returns before an alert object exists, so an empty text does not pause the machine either.
    if (m.empty()) return;
    panelRunAlert(m, panelTable("DITL128_1"), "", "", "", ALRTs::kStyleCritical);
}

void doNote2_vuzo(ConstStr255Param text) {
    const std::string m = panelPascalText(text);
    if (m.empty()) return;
    panelRunAlert(m, panelTable("DITL128_1"), "", "", "", ALRTs::kStyleWarning);
}

short doCaution_vuzo(short list, short index) {
    return panelOneTwoThree(panelRunAlert(getSTR_ByID_ITEM(list, index), panelCautionFirst(),
                                          panelCautionSecond(), "", "", ALRTs::kStyleWarning));
}

short doCaution3Item_vuzo(short list, short index, short list2, short index2) {
    const int r = panelRunAlert(getSTR_ByID_ITEM(list, index), panelCautionFirst(), panelCautionSecond(),
                                getSTR_ByID_ITEM(list2, index2), "", ALRTs::kStyleWarning);
    // Differs from panelOneTwoThree: 2 means the third button here, but the second in the
    // functions that return 1, 2, 3.
    return r == 1 ? 1 : r == 0 ? 0 : 2;
}

short doCaution2_vuzo(ConstStr255Param text1, ConstStr255Param text2, ConstStr255Param button1,
                      ConstStr255Param button2) {
    std::string b1 = panelPascalText(button1), b2 = panelPascalText(button2);
    if (b1.empty()) b1 = panelCautionFirst();
    if (b2.empty()) b2 = panelCautionSecond();
    // Each half is cut to 253 bytes on its own, so the message can come from up to 506 bytes.
    return panelOneTwoThree(
        panelRunAlert(panelPascalText(text1) + panelPascalText(text2), b1, b2, "", "", ALRTs::kStyleWarning));
}

short doCaution3_vuzo(ConstStr255Param text, ConstStr255Param button1, ConstStr255Param button2,
                      ConstStr255Param button3) {
    std::string b1 = panelPascalText(button1), b2 = panelPascalText(button2);
    if (b1.empty()) b1 = panelCautionFirst();
    if (b2.empty()) b2 = panelCautionSecond();
    return panelOneTwoThree(
        panelRunAlert(panelPascalText(text), b1, b2, panelPascalText(button3), "", ALRTs::kStyleWarning));
}

short doCaution4_vuzo(ConstStr255Param text, ConstStr255Param button1, ConstStr255Param button2,
                      ConstStr255Param button3) {
    std::string b1 = panelPascalText(button1);
    if (b1.empty()) b1 = panelCautionFirst();
    // Unlike doCaution3_vuzo, an empty button2 gets no default title; if button3 is given, the
    // buttons then return 1 and 3.
    return panelOneTwoThree(panelRunAlert(panelPascalText(text), b1, panelPascalText(button2),
                                          panelPascalText(button3), "", ALRTs::kStyleWarning));
}

short doCaution5_vuzo(const char* text, const char* button1, const char* button2, const char* button3) {
    auto shown = [](const char* t) { return q7n::alerts::shownText(t); };
    return panelOneTwoThree(
        panelRunAlert(shown(text), shown(button1), shown(button2), shown(button3), "", ALRTs::kStyleWarning));
}

short searchRecentFile(const char* fileName) {
    const std::string m = q7n::alerts::shownText(fileName) + " " + getSTR_ByID_ITEM(128, 61);
    return panelOneTwoThree(panelRunAlert(m, panelTable("DITL199_1"), panelTable("DITL199_2"),
                                          panelTable("DITL199_3"), "", ALRTs::kStyleWarning));
}

short manualAdjustMarker_Caution() {
    return panelOneTwoThree(panelRunAlert(getSTR_ByID_ITEM(128, 11), panelTable("DITL159_1"),
                                          panelTable("DITL159_2"), panelTable("DITL159_3"), "",
                                          ALRTs::kStyleWarning));
}

void doError_vuzo_from_Thread(short list, short index) {
    // Looks only in the numbered string list, not in the AlertStr table, and a missing text
    // becomes empty. It calls toolkitMessage without an ALRTs object, so this function starts no
    // timer and does not call stopMachine.
    q7n::alerts::toolkitMessage(q7n::res::indString(list, index).value_or(""), AlertStyle::Critical);
}

void stopMachine() {
    // A temporary object is enough because stopMachine uses no member, so removeMachine can later
    // run on a different one.
    ALRTs().stopMachine();
}

void removeMachine() {
    ALRTs().removeMachine();
}
