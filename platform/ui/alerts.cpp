// The alert calls: what each panel says and returns, and the idle timer of the panels that keep
// the idle step running.
#include "platform/ui/alerts.h"

#include <cstdio>
#include <string>

#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/run_loop.h"
#include "platform/system/text_encoding.h"
#include "platform/ui/alert_services.h"

using q7n::ui::AlertButton;
using q7n::ui::AlertPanel;
using q7n::ui::AlertStyle;
using q7n::ui::ModalSession;

// Builds the operator's alert panels from message texts, button titles and a style, hands each to
// a modal presenter and turns its answer into a return code. The caution calls funnel into
// toolkitCaution, which numbers buttons 1 to 3 by place. The myAlert group presents through one of
// two helpers, one with a repeating idle timer and one that clears the modem buffer afterwards.
// 8-bit texts pass through shown on their way to a panel, while string_view texts are copied
// unchanged. The NoIdle calls share the flag below and hold it at 0 until the wrapped call
// returns.
SInt32 IdleAlertEnable = 0;

namespace {

constexpr const char* kStopIcon = "stopIcon.png";
constexpr const char* kOK = "OK";

using q7n::alerts::alertTableText;
using q7n::alerts::numberedText;
using q7n::alerts::present;
using q7n::alerts::toolkitMessage;
using q7n::alerts::toolkitPascal;

std::string cautionFirst() {
    return alertTableText("DITL129_1", kOK);
}
std::string cautionSecond() {
    return alertTableText("DITL129_2", "Cancel");
}

// The byte at p[0] is the length and the text starts at p + 1, so no terminator is needed. A null
// pointer gives an empty string.
std::string pascalBytes(ConstStr255Param p) {
    return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}

// The program's 8-bit text as shown.
std::string shown(const std::string& bytes) {
    // Passing c_str() means that a zero byte inside a Pascal text ends what gets converted.
    return q7n::alerts::shownText(bytes.c_str());
}
std::string shown(const char* text) {
    return q7n::alerts::shownText(text);
}

// Clears IdleAlertEnable for the life of the object and puts the old value back.
class NoIdle {
public:
    // The old value is saved before the body clears the flag. Guards can therefore nest: an inner
    // one saves and restores 0, and the outermost brings back the first value.
    NoIdle() : saved_(IdleAlertEnable) { IdleAlertEnable = 0; }
    ~NoIdle() { IdleAlertEnable = saved_; }
    // A copy would write the saved value back a second time, at the end of its own life.
    NoIdle(const NoIdle&) = delete;
    NoIdle& operator=(const NoIdle&) = delete;

private:
    SInt32 saved_;
};

// A panel of this layer that keeps the idle step running: a repeating run-loop timer of the
// single-precision interval 0.1, first firing at once, lives exactly as long as the panel.
int presentWithIdleStep(const AlertPanel& panel) {
    ModalSession session;
    auto& loop = q7n::runloop::RunLoop::main();
    // The callback holds a reference to the local session, so the timer must not outlive this
    // call.
    auto timer = loop.addTimer(double(0.1f), 0, true, [&session] { idleTimer(session); });
    // The session is passed explicitly so that idleTimer stops the very one this modal run is
    // watching.
    int result = q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal(panel, session);
    loop.invalidate(timer);
    return result;
}

// A panel of this layer without the idle step: the controller's lines that arrived meanwhile
// are dropped when it closes.
int presentWithoutIdleStep(const AlertPanel& panel) {
    int result = present(panel);
    q7n::hooks::Hooks<q7n::ui::AlertServices>::get().clearModemBuffer();
    return result;
}

// The toolkit's caution: titled buttons with the codes 1, 2 and 3 by their place.
short toolkitCaution(const std::string& message, const std::string& b1, const std::string& b2,
                     const std::string& b3) {
    AlertPanel panel;
    panel.title = alertTableText("Caution", "Caution");
    panel.message = message;
    panel.style = AlertStyle::Critical;
    panel.keepsSerialEvents = true;
    panel.buttons.push_back({b1, 1});
    // Codes follow the place and not the count: with an empty b2 and a titled b3 the panel has two
    // buttons, with codes 1 and 3.
    if (!b2.empty()) panel.buttons.push_back({b2, 2});
    if (!b3.empty()) panel.buttons.push_back({b3, 3});
    return short(present(panel));
}

// The buttons of this layer's panels: default 1, alternate 0, other -1, each only when titled.
std::vector<AlertButton> panelButtons(const std::string& def, const std::string& alt,
                                      const std::string& other) {
    // The default button is added even without a title, so a panel has at least one way out.
    // Titles "", "No" and "" give OK with 1 and No with 0.
    std::vector<AlertButton> b{{def.empty() ? std::string(kOK) : def, 1}};
    if (!alt.empty()) b.push_back({alt, 0});
    if (!other.empty()) b.push_back({other, -1});
    return b;
}

} // namespace

void idleTimer(ModalSession& session) {
    // A firing after the stop must neither run the step again nor replace the code already given.
    if (session.stopped()) return;
    // The idle step runs as part of this test, so each firing on a session still open performs it
    // once.
    if (q7n::hooks::Hooks<q7n::ui::AlertServices>::get().idling(1) == q7n::ui::kIdleCodeCloseAlert)
        session.stop(q7n::ui::kAlertClosedByIdle);
}

void doMemError(short list, short index) {
    doError(list, index);
}
void doNote(short list, short index) {
    toolkitMessage(numberedText(list, index), AlertStyle::Warning);
}

void doNoteNoIdle(short list, short index) {
    NoIdle guard;
    doNote(list, index);
}

short doCaution(short list, short index) {
    return toolkitCaution(numberedText(list, index), cautionFirst(), cautionSecond(), "");
}

short saveOr_Caution(short kind) {
    AlertPanel panel;
    panel.message = numberedText(129, kind == 3 ? 3 : 17);
    // Differs from toolkitCaution in the Warning style and in leaving the panel's title unset.
    panel.style = AlertStyle::Warning;
    panel.keepsSerialEvents = true;
    panel.buttons = {{alertTableText("DITL133_1", "Save"), 1},
                     {alertTableText("DITL133_2", "Don't Save"), 2},
                     {alertTableText("DITL133_3", "Cancel"), 3}};
    return short(present(panel));
}

short doCautionNoIdle(short list, short index) {
    NoIdle guard;
    // The result is taken before the guard is destroyed, so the flag stays 0 until the caution has
    // been answered.
    return doCaution(list, index);
}

short doCautionMousePos(short list, short index) {
    return doCaution(list, index);
}

void doErrorOut2(ConstStr255Param text) {
    // The log call comes first and has no length check here, so a text that the panel refuses
    // still reaches Write2Log.
    Write2Log(text);
    toolkitPascal(text, AlertStyle::Critical);
}

void doErrorOut2NoIdle(ConstStr255Param text) {
    NoIdle guard;
    doErrorOut2(text);
}

void doNote2(ConstStr255Param text) {
    toolkitPascal(text, AlertStyle::Warning);
}

void doNote2NoIdle(ConstStr255Param text) {
    NoIdle guard;
    doNote2(text);
}

short doCaution2(ConstStr255Param message, ConstStr255Param second) {
    // The bytes are joined with nothing between them and converted once. Two Pascal strings can
    // give 510 bytes, more than one could hold, hence the std::string.
    return toolkitCaution(shown(pascalBytes(message) + pascalBytes(second)), cautionFirst(), cautionSecond(),
                          "");
}

short doCaution2NoIdle(ConstStr255Param message, ConstStr255Param second) {
    // Runs before the guard exists, so IdleAlertEnable still has the caller's value during this
    // call.
    q7n::hooks::Hooks<q7n::ui::AlertServices>::get().hsEmergency(0);
    NoIdle guard;
    return doCaution2(message, second);
}

short doCaution22(ConstStr255Param message, ConstStr255Param second, ConstStr255Param button1,
                  ConstStr255Param button2) {
    std::string b1 = pascalBytes(button1), b2 = pascalBytes(button2);
    return toolkitCaution(shown(pascalBytes(message) + pascalBytes(second)),
                          b1.empty() ? cautionFirst() : shown(b1), b2.empty() ? cautionSecond() : shown(b2),
                          "");
}

short doCaution4(ConstStr255Param message, ConstStr255Param button1, ConstStr255Param button2,
                 ConstStr255Param button3) {
    std::string b1 = pascalBytes(button1);
    return toolkitCaution(shown(pascalBytes(message)), b1.empty() ? cautionFirst() : shown(b1),
                          shown(pascalBytes(button2)), shown(pascalBytes(button3)));
}

short doCaution5(const char* message, const char* button1, const char* button2, const char* button3) {
    // The log gets the unconverted bytes, and an empty string in place of null.
    Write2Log(message ? message : "");
    std::string b1 = shown(button1);
    return toolkitCaution(shown(message), b1.empty() ? cautionFirst() : b1, shown(button2), shown(button3));
}

int myAlert(const char* message, const char* defaultButton, const char* alternateButton,
            const char* otherButton) {
    AlertPanel panel;
    panel.message = shown(message);
    panel.icon = kStopIcon;
    panel.buttons = panelButtons(shown(defaultButton), shown(alternateButton), shown(otherButton));
    return presentWithIdleStep(panel);
}

void myAlert(const char* message) {
    AlertPanel panel;
    panel.message = shown(message);
    panel.icon = kStopIcon;
    panel.buttons = {{kOK, 1}};
    // The result is dropped, so the caller cannot tell a press of OK from a close by the idle
    // step.
    presentWithIdleStep(panel);
}

void myAlertWithNSString(std::string_view message, int kind) {
    AlertPanel panel;
    panel.message = std::string(message);
    // Kinds outside 0 to 3 keep the panel's default icon and style. The upper bound keeps the cast
    // within the three styles.
    if (kind == 0)
        panel.icon = kStopIcon;
    else if (kind >= 1 && kind <= 3)
        panel.style = AlertStyle(kind - 1);
    panel.buttons = {{kOK, 1}};
    presentWithIdleStep(panel);
}

int myAlertWithNoEvent(const char* message) {
    AlertPanel panel;
    panel.message = shown(message);
    panel.buttons = {{kOK, 1}, {"Exit", 0}};
    return presentWithoutIdleStep(panel);
}

int myAlertWithNoEvent(const char* message, const char* defaultButton, const char* alternateButton) {
    AlertPanel panel;
    panel.message = shown(message);
    panel.icon = kStopIcon;
    panel.buttons = panelButtons(shown(defaultButton), shown(alternateButton), "");
    return presentWithoutIdleStep(panel);
}

int myAlertWithNoEventOKOnly(std::string_view message) {
    AlertPanel panel;
    panel.message = std::string(message);
    panel.buttons = {{kOK, 1}};
    return presentWithoutIdleStep(panel);
}

int myCautiontWithLocalized(const char* messageKey, const char* defaultKey, const char* alternateKey) {
    auto localized = [](const char* key) -> std::string {
        // A null or empty key gives an empty text, which panelButtons turns into "OK" for the
        // default button and into no button for the alternate.
        if (!key || !*key) return {};
        return q7n::res::localizedString(key).value_or(key);
    };
    AlertPanel panel;
    panel.message = localized(messageKey);
    panel.style = AlertStyle::Critical;
    panel.buttons = panelButtons(localized(defaultKey), localized(alternateKey), "");
    return presentWithoutIdleStep(panel);
}
